// The close-up of a ligand (--view ligand[=NAME]): the ligand, the residues
// within pocket_reach of it, and a view from the pocket's open side, with
// what stands between the camera and the ligand left out.
#pragma once

#include "model/model.h"
#include "steps/view.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr float pocket_reach = 6.0f;

struct close_up {
    std::vector<std::uint32_t> ligand;  // its drawn atoms
    std::vector<std::uint8_t> pocket;   // per atom: 1 for the pocket's residues' atoms (not the ligand's)
    view_frame view;
};

// The close-up of the ligand `name` (a residue name; empty: the main
// ligand): false when the model has no such ligand.
bool find_close_up(const structure_model& model, const std::string& name, close_up* out);

// Leaves out (drawn = 0) every atom nearer the camera than the ligand's
// front by more than clip_margin Å, so that nothing hides it: the pocket
// is cut open on the camera's side.
constexpr double clip_margin = 1.5;
void clip_in_front(structure_model& model, const close_up& c);
