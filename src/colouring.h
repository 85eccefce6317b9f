// The colouring step: each atom of the structure model gets one of the
// scene's colours, by element, chain, entity, B-factor or secondary
// structure. The scene declares a texture for each look it draws, so the
// number of declarations is bounded by the colours and the elements, never
// by the chain ids of a file.
#pragma once

#include "elements.h"
#include "model.h"
#include "representation.h"

#include <cstdint>
#include <vector>

struct rgb {
    float red;
    float green;
    float blue;
};

enum class colour_by { element, chain, entity, bfactor, ss };

// The scene's colours: the element table's first (index = atomic number,
// index 0 unused), then those a colouring adds.
struct scene_colours {
    std::vector<rgb> list;
    std::uint16_t add(rgb colour) {
        list.push_back(colour);
        return static_cast<std::uint16_t>(list.size() - 1);
    }
};

// The categorical palette for chains and entities: CARTO's "Safe" twelve
// first, then further colours apart from each other and from the light
// background. palette_colour(k) for any k; the first chain_palette_distinct
// differ.
constexpr std::uint32_t chain_palette_distinct = 48;
rgb palette_colour(std::uint32_t k);

// Fills model.colour and returns the colours. HETATM atoms keep their
// element's colour with chain and entity colours. `secondary` is needed for
// colour_by::ss (one letter per residue).
scene_colours colour_atoms(structure_model& model, colour_by by, const element_table& elements,
                           const residue_letters& secondary);

// A line for the scene's comment about the colouring (the B-factor range), or empty.
std::string colouring_comment(const structure_model& model, colour_by by);
