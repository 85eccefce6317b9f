#include "steps/view.h"

#include "model/colouring.h"
#include "model/model.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace {

using vec = std::array<double, 3>;
using mat = std::array<vec, 3>;

vec cross(const vec& a, const vec& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const vec& a, const vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
vec scaled(const vec& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
vec minus(const vec& a, const vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
vec unit(const vec& a) { return scaled(a, 1 / std::sqrt(dot(a, a))); }

view_frame frame_of(const vec& u, const vec& v, const vec& w) {
    view_frame f;
    f.axes = {u, v, w};
    return f;
}

// The camera on the side `w` of the molecule, `v` up.
view_frame from_side(const vec& w, const vec& v) { return frame_of(cross(v, w), v, w); }

// Jacobi's rotations on a symmetric 3x3 matrix: its eigenvalues, and the
// eigenvectors as the columns of `vectors`. Exact enough for a covariance,
// and the same on every machine for the same input.
void eigen(mat a, vec& values, mat& vectors) {
    vectors = {vec{1, 0, 0}, vec{0, 1, 0}, vec{0, 0, 1}};
    for (int sweep = 0; sweep < 50; ++sweep) {
        const double off = a[0][1] * a[0][1] + a[0][2] * a[0][2] + a[1][2] * a[1][2];
        if (off < 1e-30) break;
        for (int p = 0; p < 2; ++p)
            for (int q = p + 1; q < 3; ++q) {
                if (std::fabs(a[p][q]) < 1e-300) continue;
                const double theta = (a[q][q] - a[p][p]) / (2 * a[p][q]);
                const double t = (theta >= 0 ? 1 : -1) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
                const double c = 1 / std::sqrt(t * t + 1);
                const double s = t * c;
                for (int k = 0; k < 3; ++k) {
                    const double akp = a[k][p], akq = a[k][q];
                    a[k][p] = c * akp - s * akq;
                    a[k][q] = s * akp + c * akq;
                }
                for (int k = 0; k < 3; ++k) {
                    const double apk = a[p][k], aqk = a[q][k];
                    a[p][k] = c * apk - s * aqk;
                    a[q][k] = s * apk + c * aqk;
                }
                for (int k = 0; k < 3; ++k) {
                    const double vkp = vectors[k][p], vkq = vectors[k][q];
                    vectors[k][p] = c * vkp - s * vkq;
                    vectors[k][q] = s * vkp + c * vkq;
                }
            }
    }
    values = {a[0][0], a[1][1], a[2][2]};
}

// Of a plane's directions (normal n), the one nearest the file's axis that
// stands most across n: a deterministic choice where the spread ties.
vec in_plane(const vec& n) {
    const vec axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    vec best{};
    double best_len = -1;
    for (const vec& a : axes) {
        const vec p = minus(a, scaled(n, dot(a, n)));
        const double len = dot(p, p);
        if (len > best_len + 1e-12) best = p, best_len = len;
    }
    return unit(best);
}

// Two spreads closer than this share of the largest are a tie.
constexpr double tie = 1e-3;

struct spread {
    vec mean{};
    mat covariance{};
    std::size_t count = 0;
    vec first{};
};

spread spread_of(const structure_model& m) {
    spread s;
    for (std::size_t i = 0; i < m.size(); ++i) {
        if (!m.drawn[i]) continue;
        const vec p{m.x[i], m.y[i], m.z[i]};
        if (s.count == 0) s.first = p;
        for (int k = 0; k < 3; ++k) s.mean[k] += p[k];
        ++s.count;
    }
    if (s.count == 0) return s;
    s.mean = scaled(s.mean, 1.0 / static_cast<double>(s.count));
    for (std::size_t i = 0; i < m.size(); ++i) {
        if (!m.drawn[i]) continue;
        const vec d = minus(vec{m.x[i], m.y[i], m.z[i]}, s.mean);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) s.covariance[r][c] += d[r] * d[c];
    }
    return s;
}

// The ligand atoms judged for how much of it a view shows, at most.
constexpr std::size_t ligand_sample = 48;

view_frame showing_ligand(const structure_model& m, const view_frame& front);

} // namespace

bool view_of_name(const char* name, view_kind* kind) {
    constexpr std::pair<const char*, view_kind> names[] = {
        {"auto", view_kind::automatic}, {"front", view_kind::automatic}, {"side", view_kind::side},
        {"top", view_kind::top},        {"file", view_kind::file},       {"+x", view_kind::plus_x},
        {"-x", view_kind::minus_x},     {"+y", view_kind::plus_y},       {"-y", view_kind::minus_y},
        {"+z", view_kind::plus_z},      {"-z", view_kind::minus_z},     {"principal", view_kind::principal},
    };
    for (const auto& n : names)
        if (std::strcmp(name, n.first) == 0) return *kind = n.second, true;
    return false;
}

view_frame principal_view(const structure_model& m) {
    const spread s = spread_of(m);
    const view_frame file = from_side({0, 1, 0}, {0, 0, 1});
    if (s.count < 3) return file;
    vec values;
    mat vectors;
    eigen(s.covariance, values, vectors);
    int order[3] = {0, 1, 2};
    for (int i = 0; i < 3; ++i)
        for (int j = i + 1; j < 3; ++j)
            if (values[order[j]] > values[order[i]]) std::swap(order[i], order[j]);
    const double l1 = values[order[0]], l2 = values[order[1]], l3 = values[order[2]];
    if (!(l1 > 0) || l1 - l3 <= tie * l1) return file;
    const auto column = [&vectors](int c) { return unit(vec{vectors[0][c], vectors[1][c], vectors[2][c]}); };
    vec e1 = column(order[0]);
    vec e2 = column(order[1]);
    if (l1 - l2 <= tie * l1) { // a disc: the camera's axis is sure, the picture's are not
        const vec n = column(order[2]);
        e1 = in_plane(n);
        e2 = cross(n, e1);
    } else if (l2 - l3 <= tie * l1) { // a rod: only its length is sure
        e2 = in_plane(e1);
    }
    const vec first = minus(s.first, s.mean);
    if (dot(first, e1) > 0) e1 = scaled(e1, -1);
    if (dot(first, e2) > 0) e2 = scaled(e2, -1);
    return frame_of(e1, e2, cross(e1, e2));
}

view_frame upright(const view_frame& v) {
    return frame_of(scaled(v.axes[1], -1), v.axes[0], v.axes[2]);
}

view_frame view_for(const structure_model& m, view_kind kind) {
    switch (kind) {
    case view_kind::file: return from_side({0, 1, 0}, {0, 0, 1});
    case view_kind::plus_x: return from_side({1, 0, 0}, {0, 0, 1});
    case view_kind::minus_x: return from_side({-1, 0, 0}, {0, 0, 1});
    case view_kind::plus_y: return from_side({0, 1, 0}, {0, 0, 1});
    case view_kind::minus_y: return from_side({0, -1, 0}, {0, 0, 1});
    case view_kind::plus_z: return from_side({0, 0, 1}, {0, 1, 0});
    case view_kind::minus_z: return from_side({0, 0, -1}, {0, 1, 0});
    default: break;
    }
    const view_frame front = principal_view(m);
    const vec& u = front.axes[0];
    const vec& v = front.axes[1];
    const vec& w = front.axes[2];
    // A quarter turn about the picture's vertical (side) or horizontal (top) axis.
    if (kind == view_kind::side) return frame_of(scaled(w, -1), v, u);
    if (kind == view_kind::top) return frame_of(u, scaled(w, -1), v);
    if (kind == view_kind::principal) return front;
    return showing_ligand(m, front);
}

std::vector<std::uint32_t> main_ligand(const structure_model& m) {
    const std::vector<std::uint8_t> modified = modified_residues(m);
    std::vector<std::uint32_t> best;
    std::vector<std::uint32_t> atoms;
    for (std::uint32_t r = 0; r < m.residues.size(); ++r) {
        const residue_row& row = m.residues[r];
        if (row.atom_count == 0 || !m.is_hetatm(row.first_atom) || m.is_water(row.first_atom) || modified[r]) continue;
        atoms.clear();
        for (std::uint32_t i = row.first_atom; i < row.first_atom + row.atom_count; ++i)
            if (m.drawn[i]) atoms.push_back(i);
        if (atoms.size() >= ligand_least_atoms && atoms.size() > best.size()) best = atoms;
    }
    return best;
}

double ligand_seen(const structure_model& m, const std::vector<std::uint32_t>& ligand, const view_frame& view) {
    if (ligand.empty()) return 1;
    std::vector<std::uint8_t> in_ligand(m.size(), 0);
    for (const std::uint32_t i : ligand) in_ligand[i] = 1;
    // A large ligand is judged by an even sample of its atoms.
    const std::size_t step = ligand.size() / ligand_sample + 1;
    std::size_t judged = 0, seen = 0;
    for (std::size_t k = 0; k < ligand.size(); k += step) {
        const std::uint32_t a = ligand[k];
        double p[3];
        const float at[3] = {m.x[a], m.y[a], m.z[a]};
        view.apply(at, p);
        bool covered = false;
        for (std::size_t i = 0; i < m.size() && !covered; ++i) {
            if (!m.drawn[i] || in_ligand[i]) continue;
            double q[3];
            const float bt[3] = {m.x[i], m.y[i], m.z[i]};
            view.apply(bt, q);
            const double du = q[0] - p[0], dv = q[1] - p[1];
            covered = q[2] - p[2] > 1.0 && du * du + dv * dv < ligand_cover * ligand_cover;
        }
        ++judged;
        seen += covered ? 0 : 1;
    }
    return static_cast<double>(seen) / static_cast<double>(judged);
}

namespace {

// The principal view, unless it hides the main ligand: then of the other
// axis views the one that shows it most, the earlier on a tie. The back,
// top and bottom keep the longest axis across the picture; the two sides,
// which do not, are taken only when those three hide it too.
view_frame showing_ligand(const structure_model& m, const view_frame& front) {
    const std::vector<std::uint32_t> ligand = main_ligand(m);
    if (ligand.empty()) return front;
    const double in_front = ligand_seen(m, ligand, front);
    if (in_front >= ligand_hidden) return front;
    const vec& u = front.axes[0];
    const vec& v = front.axes[1];
    const vec& w = front.axes[2];
    const view_frame across[] = {frame_of(scaled(u, -1), v, scaled(w, -1)), frame_of(u, scaled(w, -1), v),
                                 frame_of(u, w, scaled(v, -1))};
    const view_frame sides[] = {frame_of(scaled(w, -1), v, u), frame_of(w, v, scaled(u, -1))};
    view_frame best = front;
    double best_seen = in_front;
    for (const view_frame& f : across) {
        const double seen = ligand_seen(m, ligand, f);
        if (seen > best_seen) best = f, best_seen = seen;
    }
    if (best_seen >= ligand_hidden) return best;
    for (const view_frame& f : sides) {
        const double seen = ligand_seen(m, ligand, f);
        if (seen > best_seen) best = f, best_seen = seen;
    }
    return best;
}

} // namespace
