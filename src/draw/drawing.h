// What every representation is handed: the structure model with what the
// steps found, and the sink its primitives go to.
#pragma once

#include "draw/primitives.h"
#include "model/derived.h"
#include "model/element_table.h"
#include "model/model.h"

#include <vector>

struct drawing_input {
    const structure_model& model;
    const element_table& elements;
    const std::vector<bond>& bonds;       // empty unless the style asks for them
    const residue_letters& secondary;     // empty unless the style asks for it
    // The picture's scale, which meshes are made fine enough for; 0 when
    // the picture's size is not known.
    double pixels_per_angstrom = 0;
};

using draw_function = void (*)(const drawing_input& in, primitive_sink& out);
