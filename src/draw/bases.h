// Nucleic acid bases as filled ring slabs, as the field's viewers draw them
// beside a cartoon: the pyrimidine ring (N1 C2 N3 C4 C5 C6) of every base,
// and a purine's five-membered ring (C4 C5 N7 C8 N9) beside it, each a
// prism base_slab_half_thickness either side of the ring's plane, in the
// colour of the residue's C4' (its chain's in a cartoon) and the shade of
// its glycosidic nitrogen. Of the polymer's residues only (ATOM records and
// the modified residues bonded into a chain).
#pragma once

#include "draw/drawing.h"

constexpr float base_slab_half_thickness = 0.3f;

// A prism over a ring of `count` points (x, y, z each), closed top and
// bottom, with flat normals; empty for fewer than three points or a ring
// without a plane.
triangle_mesh ring_slab(const float* points, int count, float half_thickness);

void draw_base_slabs(const drawing_input& in, primitive_sink& out);
