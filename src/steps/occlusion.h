// Ambient occlusion per atom, precomputed as Tarini, Cignoni and Montani
// (IEEE TVCG 12(5), 2006) do for molecules: each drawn atom's exposure is
// the share of a fixed, even set of directions in which its front-most
// point is the front-most surface of a depth map of all the drawn spheres,
// and its shade the darkness that share gives.
#pragma once

#include "model/model.h"

#include <cstdint>
#include <vector>

struct occlusion_options {
    int directions = 0;   // over the whole sphere, in opposite pairs (an odd count is rounded up); 0: 64; at most 254
                          // (fewer makes the levels jump)
    unsigned threads = 0; // 0: the machine's, at most 8
};

constexpr int default_directions = 64;
constexpr int most_directions = 254;

// Writes model.shade for every drawn atom (0 full light .. shade_levels - 1);
// the others keep theirs. radii: one per atom of the model.
void shade_by_occlusion(structure_model& model, const std::vector<float>& radii);
void shade_by_occlusion(structure_model& model, const std::vector<float>& radii, const occlusion_options& options);

// The shade of an atom seen from `exposure` (0..1) of all directions. An
// atom on a flat face sees half of them and is fully lit; below that the
// darkness grows in step with the hemisphere's lost share, so that a crevice
// reads mid-dark and only what sees nothing is the darkest level.
std::uint8_t shade_for_exposure(double exposure);
