// Representations: what the atoms of the structure model are drawn as. Each
// walks the model (and what the steps found: bonds, secondary structure)
// and hands primitives to the scene style. A new representation is a file
// pair with its draw function and a row of `representations` in
// representation.cpp.
#pragma once

#include "draw/drawing.h"

enum class draw_style { spacefill, ball_and_stick, sticks, cartoon };

struct representation {
    const char* name;     // as --style names it
    draw_style style;
    draw_function draw;
    bool needs_bonds;
    bool needs_secondary;
};

// The table of representations; find_representation gives the row of a
// --style name, or nullptr.
const representation* find_representation(const char* name);
const representation& representation_of(draw_style style);

// Space-filling: a sphere of its element's radius for every atom drawn.
void draw_spacefill(const drawing_input& in, primitive_sink& out);
