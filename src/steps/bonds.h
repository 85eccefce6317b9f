// The bonds step: which atoms of the structure model are joined by a
// covalent bond, for the styles that draw sticks.
//
// First the file's own connections: PDB CONECT records, mmCIF struct_conn
// rows of the covalent types (covale and its subtypes, disulf; never metalc
// or hydrogen bonds). Then a distance rule for the rest, with Cordero's
// covalent radii (Dalton Trans. 2008, 2832):
//     0.4 Å < d <= r1 + r2 + 0.45 Å
// Never between two different non-blank alternate locations, never between
// models, never by distance to or from a metal (a metal's neighbours are
// mostly coordinated, not bonded: only the file says when one is bonded).
// Only drawn atoms take part.
#pragma once

#include "model/derived.h"
#include "model/model.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Bond lengths of the distance rule (Å).
constexpr double bond_tolerance = 0.45;
constexpr double bond_min_distance = 0.4;

// The covalent radius (Å) of an atomic number; gemmi's copy of Cordero's
// table, 0.5 for a number it has none for.
float covalent_radius(std::int16_t number);
// The elements the distance rule leaves alone: gemmi's metals.
bool is_metal(std::int16_t number);

struct bond_census {
    std::size_t total;
    std::size_t from_file; // found in the file's records (CONECT, struct_conn)
};

// The bonds of the drawn atoms, the file's first, then the distance rule's,
// each once with a < b. `census`, when given, is filled with the counts.
std::vector<bond> find_bonds(const structure_model& model, bond_census* census);

// The scene's comment line: "// Bonds: N (M from the file's records)".
std::string bonds_comment(const bond_census& census);

