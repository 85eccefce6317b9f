/*
 * Picks a ligand, marks the residues around it, aims a camera at it from the molecule's outside,
 * and hides the atoms in front of it. find_close_up fills the ligand, pocket and view;
 * clip_in_front then uses that ligand and view to clear drawn flags. The order matters, since the
 * pocket search and the molecule's middle both read the flags that the clip changes.
 */
#include "steps/pocket.h"


#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using vec = std::array<double, 3>;

vec cross(const vec& a, const vec& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const vec& a, const vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

vec unit_or(const vec& a, const vec& fallback) {
    const double l = std::sqrt(dot(a, a));
    return l > 1e-9 ? vec{a[0] / l, a[1] / l, a[2] / l} : fallback;
}

// The atoms of the largest residue named `name` (HETATM, not a water).
std::vector<std::uint32_t> ligand_named(const structure_model& m, const std::string& name) {
    std::vector<std::uint32_t> best, atoms;
    for (const residue_row& r : m.residues) {
        if (r.atom_count == 0 || !m.is_hetatm(r.first_atom) || m.is_water(r.first_atom) || name != r.name) continue;
        atoms.clear();
        for (std::uint32_t i = r.first_atom; i < r.first_atom + r.atom_count; ++i)
            if (m.drawn[i]) atoms.push_back(i);
        // Strictly larger, so among equals the first in m.residues stays. The indices are in
        // rising order, which the binary search in clip_in_front needs.
        if (atoms.size() > best.size()) best = atoms;
    }
    return best;
}

vec centre_of(const structure_model& m, const std::vector<std::uint32_t>& atoms) {
    vec c{0, 0, 0};
    for (const std::uint32_t i : atoms) c = {c[0] + m.x[i], c[1] + m.y[i], c[2] + m.z[i]};
    const double n = static_cast<double>(atoms.size());
    return {c[0] / n, c[1] / n, c[2] / n};
}

} // namespace

bool find_close_up(const structure_model& m, const std::string& name, close_up* out) {
    out->ligand = name.empty() ? main_ligand(m) : ligand_named(m, name);
    // Leaving here also keeps centre_of from dividing by a count of zero.
    if (out->ligand.empty()) return false;
    // The pocket: every residue with an atom within reach of the ligand's.
    out->pocket.assign(m.size(), 0);
    std::vector<std::uint8_t> in_ligand(m.size(), 0);
    for (const std::uint32_t i : out->ligand) in_ligand[i] = 1;
    constexpr float reach2 = pocket_reach * pocket_reach;
    for (const residue_row& r : m.residues) {
        if (r.atom_count == 0 || m.is_water(r.first_atom) || in_ligand[r.first_atom]) continue;
        bool near = false;
        for (std::uint32_t i = r.first_atom; i < r.first_atom + r.atom_count && !near; ++i) {
            if (!m.drawn[i]) continue;
            for (const std::uint32_t a : out->ligand) {
                const float dx = m.x[i] - m.x[a], dy = m.y[i] - m.y[a], dz = m.z[i] - m.z[a];
                if (dx * dx + dy * dy + dz * dz <= reach2) {
                    near = true;
                    break;
                }
            }
        }
        if (near)
            for (std::uint32_t i = r.first_atom; i < r.first_atom + r.atom_count; ++i) out->pocket[i] = 1;
    }
    // The camera on the pocket's open side: from the whole molecule's middle
    // out through the ligand; the principal view's up where it can be.
    std::vector<std::uint32_t> every;
    for (std::uint32_t i = 0; i < m.size(); ++i)
        if (m.drawn[i]) every.push_back(i);
    const vec lig = centre_of(m, out->ligand), mid = centre_of(m, every);
    const view_frame principal = principal_view(m);
    // The fallback serves when ligand and molecule share a middle, as when nothing else is drawn.
    const vec w = unit_or({lig[0] - mid[0], lig[1] - mid[1], lig[2] - mid[2]}, principal.axes[2]);
    vec v = principal.axes[1];
    // Within about 18 degrees of w, little of the up axis would be left once its part along w is
    // taken away, so another axis stands in.
    if (std::fabs(dot(v, w)) > 0.95) v = principal.axes[0];
    v = unit_or({v[0] - dot(v, w) * w[0], v[1] - dot(v, w) * w[1], v[2] - dot(v, w) * w[2]}, principal.axes[0]);
    out->view.axes = {cross(v, w), v, w};
    return true;
}

// The plane is set by the ligand's atom centre nearest the camera, plus clip_margin. An empty
// ligand would leave it near -1e300 and clear the drawn atoms, so call this only after
// find_close_up has returned true.
void clip_in_front(structure_model& m, const close_up& c) {
    double front = -1e300;
    for (const std::uint32_t i : c.ligand) {
        double q[3];
        const float p[3] = {m.x[i], m.y[i], m.z[i]};
        c.view.apply(p, q);
        front = std::max(front, q[2]);
    }
    front += clip_margin;
    for (std::uint32_t i = 0; i < m.size(); ++i) {
        if (!m.drawn[i] || std::binary_search(c.ligand.begin(), c.ligand.end(), i)) continue;
        double q[3];
        const float p[3] = {m.x[i], m.y[i], m.z[i]};
        c.view.apply(p, q);
        if (q[2] > front) m.drawn[i] = 0;
    }
}
