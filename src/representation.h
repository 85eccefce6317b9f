// Representations: what the atoms of the structure model are drawn as. Each
// walks the model (and what the steps found: bonds, secondary structure)
// and hands primitives to the scene style. A new representation is a file
// pair with its draw function and a row of `representations` in
// representation.cpp.
#pragma once

#include "elements.h"
#include "model.h"
#include "primitives.h"

#include <cstdint>
#include <vector>

// Two atoms of the model (indices) joined by a covalent bond, a < b.
struct bond {
    std::uint32_t a;
    std::uint32_t b;
};

// One letter per residue of the model: 'H' helix, 'E' strand, '-' other.
using residue_letters = std::vector<char>;

struct drawing_input {
    const structure_model& model;
    const element_table& elements;
    const std::vector<bond>& bonds;       // empty unless the style asks for them
    const residue_letters& secondary;     // empty unless the style asks for it
};

using draw_function = void (*)(const drawing_input& in, primitive_sink& out);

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
