// The ball-and-stick and sticks representations: the atoms of the model
// joined by the bonds step's bonds. A stick is drawn in two halves, each in
// its own atom's look, so that a bond shows which atoms it joins; a bond
// whose two atoms look alike is one stick, which draws the same.
#pragma once

#include "draw/drawing.h"

#include <cstdint>
#include <vector>

// Sizes as molecular viewers commonly draw them (Å, or a share of the van
// der Waals radius of the element table): balls at a quarter of the van der
// Waals radius (viewers use 20-30%), so that a carbon's ball (0.43 Å) is
// wider than its sticks and narrower than half a C-C bond; sticks of
// 0.15 Å beside the balls, 0.2 Å when sticks are all there is, as thick as
// licorice styles draw them without hiding the bond angles.
constexpr float ball_fraction = 0.25f;
constexpr float ball_stick_radius = 0.15f;
constexpr float stick_radius = 0.2f;
// An atom without bonds in the sticks style (an ion, a water's oxygen) is a
// ball of the ball-and-stick size, so it stays in sight.
constexpr float lone_atom_fraction = ball_fraction;

// A ball for each drawn atom, a stick for each bond.
void draw_ball_and_stick(const drawing_input& in, primitive_sink& out);

// Sticks, with a ball of the stick's radius at each bonded atom so that the
// joints are round; an atom without bonds is a small ball.
void draw_sticks(const drawing_input& in, primitive_sink& out);

// Ball-and-stick of the atoms marked in `which` (one entry per atom; 0: not
// drawn here) and the bonds between two marked atoms: the ligands beside a
// cartoon.
void draw_ball_and_stick_of(const drawing_input& in, const std::vector<std::uint8_t>& which, primitive_sink& out);
