// The secondary-structure step: one letter per residue of the structure
// model, 'H' helix, 'E' strand, '-' other, for the cartoon and for
// --color ss.
//
// A chain takes its letters from the file's own records when the file has
// any for its id (PDB HELIX and SHEET, mmCIF struct_conf and
// struct_sheet_range); a protein chain without records is assigned from its
// backbone by Kabsch and Sander's hydrogen-bond method (Biopolymers 22:2577,
// 1983), as DSSP does, with its 3-10 and pi helices read as 'H' and its
// isolated bridges as 'E'.
#pragma once

#include "model/derived.h"
#include "model/model.h"

#include <string>
#include <vector>

enum class ss_source { records, assigned, none };

struct secondary_structure {
    residue_letters letters;               // one per model.residues
    std::vector<ss_source> chain_source;   // one per model.chains
};

// The letters of every residue, each chain's from its records or from its
// backbone.
secondary_structure find_secondary(const structure_model& model);

// For --print-ss: one line per piece of a chain row (a run of protein
// residues without a gap), "CHAIN FIRST-RESIDUE LETTERS SOURCE", e.g.
// "A 1 --HHHHHHHH---EEEE-- assigned". A blank or empty chain id is shown as
// '_', an insertion code after the number ("52A"). Chains whose source is
// none have no line.
std::string print_secondary(const structure_model& model, const secondary_structure& ss);

// The two halves of find_secondary, for the comparisons with other
// assignments.
//
// The letters the file's records give; chain_named[c] tells whether any
// record names the id of chain row c.
residue_letters record_letters(const structure_model& model, std::vector<bool>& chain_named);
// The letters assigned from the backbone for every protein residue, the
// records ignored; '-' for every other residue.
residue_letters assign_letters(const structure_model& model);

// Whether a residue has the backbone of an amino acid in a chain: N, CA and C.
bool is_protein_residue(const structure_model& model, std::uint32_t residue);
