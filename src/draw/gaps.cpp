#include "draw/gaps.h"

#include <cmath>

namespace {

// Beyond these, two neighbouring guide atoms are not bonded through the
// backbone (Cα-Cα 3.8 Å; P-P at most some 7.5 Å).
constexpr float amino_reach = 4.2f;
constexpr float nucleic_reach = 8.0f;

// The residue's guide atom (drawn) and whether it is a nucleotide's P; -1
// for a residue with neither.
std::int64_t guide_of(const structure_model& m, const residue_row& r, bool* nucleic) {
    for (std::uint32_t i = r.first_atom; i < r.first_atom + r.atom_count; ++i) {
        if (!m.drawn[i]) continue;
        if (m.is_named(i, "CA") && m.element[i] == 6) return *nucleic = false, i;
        if (m.is_named(i, "P")) return *nucleic = true, i;
    }
    return -1;
}

float distance(const structure_model& m, std::uint32_t a, std::uint32_t b) {
    const float dx = m.x[a] - m.x[b], dy = m.y[a] - m.y[b], dz = m.z[a] - m.z[b];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

} // namespace

std::vector<chain_gap> find_gaps(const structure_model& m) {
    std::vector<chain_gap> gaps;
    for (const chain_row& chain : m.chains) {
        std::int64_t last = -1;
        bool last_nucleic = false;
        std::int64_t last_seq = 0;
        for (std::uint32_t r = chain.first_residue; r < chain.first_residue + chain.residue_count; ++r) {
            const residue_row& row = m.residues[r];
            if (m.is_water(row.first_atom)) continue;
            bool nucleic = false;
            const std::int64_t guide = guide_of(m, row, &nucleic);
            if (guide < 0) continue;
            if (last >= 0 && nucleic == last_nucleic && std::int64_t{row.seq} - last_seq >= 2) {
                const auto a = static_cast<std::uint32_t>(last), b = static_cast<std::uint32_t>(guide);
                if (distance(m, a, b) > (nucleic ? nucleic_reach : amino_reach)) gaps.push_back({a, b});
            }
            last = guide;
            last_nucleic = nucleic;
            last_seq = row.seq;
        }
    }
    return gaps;
}

// Dashes centred on the gap, so that both ends stand in a space's middle
// and the line neither starts nor stops inside the ribbon's end.
void draw_gaps(const drawing_input& in, primitive_sink& out) {
    const structure_model& m = in.model;
    for (const chain_gap& g : find_gaps(m)) {
        const float a[3] = {m.x[g.from], m.y[g.from], m.z[g.from]};
        const float d[3] = {m.x[g.to] - a[0], m.y[g.to] - a[1], m.z[g.to] - a[2]};
        const float length = distance(m, g.from, g.to);
        int dashes = static_cast<int>(std::floor(length / gap_period));
        if (dashes < 1) continue;
        if (dashes > gap_most_dashes) dashes = gap_most_dashes;
        const float period = length / static_cast<float>(dashes);
        const float dash = std::fmin(gap_dash, 0.7f * period);
        const look_key look{m.colour[g.from], 0, 0};
        for (int k = 0; k < dashes; ++k) {
            const float middle = (static_cast<float>(k) + 0.5f) * period;
            const float s = (middle - dash / 2) / length, e = (middle + dash / 2) / length;
            const float p[3] = {a[0] + s * d[0], a[1] + s * d[1], a[2] + s * d[2]};
            const float q[3] = {a[0] + e * d[0], a[1] + e * d[1], a[2] + e * d[2]};
            out.cylinder(p, q, gap_radius, look);
            out.sphere(p, gap_radius, look);
            out.sphere(q, gap_radius, look);
        }
    }
}
