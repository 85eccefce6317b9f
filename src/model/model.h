// The structure model: the atoms a scene draws, held whole, for the steps
// that need the whole structure at once (the view, occlusion, bonds,
// secondary structure, cartoons, assemblies, culling). Built once from the
// records the readers hand over, then walked by small functions; nothing in
// it is written after the build but the columns the steps own (colour,
// shade, drawn).
//
// Columns, one entry per atom in file order (about 40 bytes an atom):
//   x y z       coordinates (Å)
//   element     atomic number, 1..el_rows (unknown elements are not in the model)
//   residue     index into `residues`, which gives the chain and the model
//   name        PDB columns 13-16 ("CA  ", " CA " as the file wrote it)
//   altloc      PDB column 17, mmCIF label_alt_id; ' ' for none
//   serial      as written (PDB columns 7-11, mmCIF id)
//   bfactor     PDB columns 61-66, mmCIF B_iso_or_equiv; NaN when not given
//   flags       atom_flag bits
//   colour      the colouring step's colour (an index of the scene's colours)
//   shade       0 (full light) .. shade_levels - 1, from occlusion
//   drawn       1 unless a step (culling) leaves the atom out
#pragma once

#include "read/annotations.h"
#include "read/records.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

enum atom_flag : std::uint8_t {
    atom_hetatm = 1, // a HETATM record (mmCIF: a row the reader took for one)
    atom_water = 2,  // of a water residue
};

struct residue_row {
    char name[6];            // "ALA", "HOH", "NAG"; terminated, up to 5 characters
    std::int32_t seq;        // PDB columns 23-26, mmCIF auth_seq_id
    char icode;              // PDB column 27, mmCIF pdbx_PDB_ins_code; ' ' for none
    std::uint32_t chain;     // index into `chains`
    std::uint32_t first_atom;
    std::uint32_t atom_count;
};

// A run of residues of one chain id in one model. A chain id that comes back
// later in the file (its waters after the polymer) is a chain row of its own,
// with the same id.
struct chain_row {
    std::string id;          // PDB column 22, mmCIF auth_asym_id (else label_asym_id)
    std::string entity;      // mmCIF label_entity_id; PDB from COMPND, else empty
    std::string label_asym;  // mmCIF label_asym_id (what assemblies list); PDB: the chain id
    std::int64_t model;      // the model number
    std::uint32_t first_residue;
    std::uint32_t residue_count;
};

constexpr int shade_levels = 16;

struct structure_model {
    std::vector<float> x, y, z;
    std::vector<std::int16_t> element;
    std::vector<std::uint32_t> residue;
    std::vector<std::array<char, 4>> name;
    std::vector<char> altloc;
    std::vector<std::int32_t> serial;
    std::vector<float> bfactor;
    std::vector<std::uint8_t> flags;
    std::vector<std::uint16_t> colour;
    std::vector<std::uint8_t> shade;
    std::vector<std::uint8_t> drawn;

    std::vector<residue_row> residues;
    std::vector<chain_row> chains;
    annotations notes;

    std::size_t size() const { return x.size(); }
    const residue_row& residue_of(std::size_t atom) const { return residues[residue[atom]]; }
    const chain_row& chain_of(std::size_t atom) const { return chains[residues[residue[atom]].chain]; }
    bool is_hetatm(std::size_t atom) const { return (flags[atom] & atom_hetatm) != 0; }
    bool is_water(std::size_t atom) const { return (flags[atom] & atom_water) != 0; }
    // The atom name without its blanks ("CA", "OXT", "O5'").
    std::string atom_name(std::size_t atom) const;
    // Whether the atom's name is `n` (without blanks): is_named(i, "CA").
    bool is_named(std::size_t atom, const char* n) const;
};

// Appends one record read as an atom, of element `number` (from el_lookup;
// not 0), starting a new residue or chain row when the record's differ from
// the last atom's.
void add_atom(structure_model& model, const atom_rec& atom, std::int16_t number);
