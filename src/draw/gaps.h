// Gaps: where residues are missing from a chain (its residue numbers jump
// and no bond spans the ends), a dashed line across, in the chain's colour,
// so that the chain reads as one even where its ribbon stops.
#pragma once

#include "draw/drawing.h"

#include <cstdint>
#include <vector>

// The two guide atoms (Cα of amino acids, P of nucleotides) on either side
// of a gap.
struct chain_gap {
    std::uint32_t from;
    std::uint32_t to;
};

// Every gap of the model, chain by chain, between drawn guide atoms.
std::vector<chain_gap> find_gaps(const structure_model& model);

// A dash every gap_period Å along each gap, gap_dash Å long.
constexpr float gap_period = 1.6f;
constexpr float gap_dash = 1.0f;
constexpr float gap_radius = 0.18f;
// The most dashes of one gap: a gap farther than this many periods (a
// chain's ends far apart) is drawn with longer spaces.
constexpr int gap_most_dashes = 120;

void draw_gaps(const drawing_input& in, primitive_sink& out);
