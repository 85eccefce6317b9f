// The colouring step: each atom of the structure model gets one of the
// scene's colours, by element, chain, entity, B-factor or secondary
// structure. The scene declares a texture for each look it draws, so the
// number of declarations is bounded by the colours and the elements, never
// by the chain ids of a file.
#pragma once

#include "model/derived.h"
#include "model/element_table.h"
#include "model/model.h"

#include <cstdint>
#include <string>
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

constexpr rgb from_hex(unsigned hex) {
    return {static_cast<float>(hex >> 16) / 255.0f, static_cast<float>(hex >> 8 & 0xFF) / 255.0f,
            static_cast<float>(hex & 0xFF) / 255.0f};
}

// CARTO's "Safe" scheme: twelve colours told apart with any of the common
// colour vision deficiencies, for the first twelve chains of the 1.0 scene.
constexpr rgb safe_palette[] = {
    from_hex(0x88CCEE), from_hex(0xCC6677), from_hex(0xDDCC77), from_hex(0x117733),
    from_hex(0x332288), from_hex(0xAA4499), from_hex(0x44AA99), from_hex(0x999933),
    from_hex(0x882255), from_hex(0x661100), from_hex(0x6699CC), from_hex(0x888888),
};

// The 3.7 scene's first twelve chain colours: Tol's "bright" six and
// Okabe and Ito's strong ones, with CARTO's indigo and brown lightened, so
// that no two stand closer than 22 (CIE76), none is so pale that a single
// chain fades into the light background (Weber contrast), nor so dark that
// occlusion takes it to black. A single chain takes the mid-tone blue.
constexpr rgb chain_palette_37[] = {
    from_hex(0x4477AA), from_hex(0xEE6677), from_hex(0x228833), from_hex(0xCCBB44),
    from_hex(0x66CCEE), from_hex(0xAA3377), from_hex(0x44AA99), from_hex(0x5544BB),
    from_hex(0x994411), from_hex(0xE69F00), from_hex(0xD55E00), from_hex(0xCC79A7),
};

// The 3.7 scene's background unless --background says otherwise: a light
// off-white, against which the palette's dark colours stand out.
constexpr rgb default_background = {0.96f, 0.96f, 0.94f};

// The categorical palette for chains and entities: chain_palette_37's twelve
// first, then further colours at least palette_min_distance apart (CIE76
// colour difference, in which 2.3 is just noticeable) from each other and
// from the light and the white background. palette_colour(k) for any k; the
// first chain_palette_distinct differ, then they come round again.
constexpr std::uint32_t chain_palette_distinct = 48;
constexpr double palette_min_distance = 12.0;
rgb palette_colour(std::uint32_t k);

// CIE76: the Euclidean distance of two colours (sRGB, D65) in CIELAB.
double colour_distance(const rgb& a, const rgb& b);
double colour_distance_lab(double l1, double a1, double b1, double l2, double a2, double b2);

// B-factors: the range of the drawn atoms' given values, and the step of
// the blue-white-red scale a value takes (the middle, white, for an atom
// without one or a structure whose values are all equal).
struct bfactor_range {
    float low;
    float high;
    bool any;
};
bfactor_range bfactor_range_of(const structure_model& model);
int bfactor_step(const bfactor_range& range, float b);
rgb bfactor_colour(int step);
// What a scene says of the scale: its range and steps, without comment marks.
std::string bfactor_comment(const bfactor_range& range);

// Fills model.colour and returns the colours. HETATM atoms keep their
// element's colour with chain and entity colours. `secondary` is needed for
// colour_by::ss (one letter per residue).
scene_colours colour_atoms(structure_model& model, colour_by by, const element_table& elements,
                           const residue_letters& secondary);

// Modified residues: for each residue, 1 when it is a HETATM residue of
// its chain's polymer, as selenomethionine is: one the file declares (PDB
// MODRES records, mmCIF pdbx_struct_mod_residue rows, by chain, name,
// number and insertion code), or one bonded into the chain (its N to the C
// before it or its C to the N after it, or its P to the O3' before it or
// its O3' to the P after it, within polymer_link_reach). They take their
// chain's colour like the polymer's own residues.
constexpr float polymer_link_reach = 1.9f;
std::vector<std::uint8_t> modified_residues(const structure_model& model);

// The backbone atoms a cartoon is drawn through (CA, P, C4') of the polymer
// chains in their chain's colour.
void backbone_by_chain(structure_model& model, scene_colours& colours);

// A line for the scene's comment about the colouring (the B-factor range), or empty.
std::string colouring_comment(const structure_model& model, colour_by by);
