// The view step: which way the camera looks at the molecule. A view is a
// proper rotation of the file's axes into the picture's: u to the right, v
// up, w toward the camera. The scene draws the atoms in the file's
// coordinates inside a union moved by that rotation, and the camera looks
// along -w from the +w side of the spheres' extent.
//
// The camera and lights, in the view's axes (what culling and occlusion may
// rely on). With the spheres' extent in view axes [u0,u1] x [v0,v1] x
// [w0,w1], centre c = ((u0+u1)/2, (v0+v1)/2), half-widths hu, hv, the
// picture's aspect a = width / height, and the view's tangents a / 20
// across and 1 / 20 up (POV-Ray direction 10, up 1, right a):
//   D = max(hu * sqrt(1 + 400 / a^2), hv * sqrt(401), 1) / 0.92
//   camera at (c.u, c.v, w1_centres + D), looking along -w, perspective
//   key light (casts shadows) at camera + D * (-0.5, 0.5, 0)   (upper left)
//   fill light (shadowless, half strength) at camera + D * (0.5, -0.3, 0)
// where w1_centres is the largest w of the atoms' centres. A portrait
// picture (a < 1) swaps u and v (turns the first axis upright), w stays.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

struct view_frame {
    // Rows: u, v, w as unit vectors in the file's axes; a proper rotation.
    std::array<std::array<double, 3>, 3> axes{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    void apply(const float in[3], double out[3]) const {
        for (int r = 0; r < 3; ++r) out[r] = axes[r][0] * in[0] + axes[r][1] * in[1] + axes[r][2] * in[2];
    }
};

struct structure_model;

// The views --view names: the molecule's own axes (auto = front, side,
// top; front turned to the axis view that shows the main ligand most when
// the principal one hides it, principal not), the file's (file: from +y, z
// up, as the POV-Ray 1.0 scene
// shows it) or a file axis (+x ... -z: the camera on that side, up +z, or
// +y for the z views).
enum class view_kind { automatic, side, top, file, plus_x, minus_x, plus_y, minus_y, plus_z, minus_z, principal };

// The view of a --view word, or false.
bool view_of_name(const char* name, view_kind* kind);

// Whether a picture taller than wide turns the view a quarter about w, so
// that the first axis runs along the picture's longer side.
inline bool turns_upright(view_kind kind) {
    return kind == view_kind::automatic || kind == view_kind::side || kind == view_kind::top ||
           kind == view_kind::principal;
}

// The principal axes of the drawn atoms' centres (unweighted covariance),
// largest spread first, as rows; signed so that the first drawn atom lies
// on the negative side of the first two, the third their cross product.
// Ties are broken by the file's axes; with fewer than three atoms, or no
// spread at all, the file view.
view_frame principal_view(const structure_model& model);

view_frame view_for(const structure_model& model, view_kind kind);

// The main ligand: the drawn atoms of the largest HETATM residue (not a
// water, not a modified residue of a chain) of ligand_least_atoms or more;
// empty when there is none.
constexpr std::size_t ligand_least_atoms = 6;
std::vector<std::uint32_t> main_ligand(const structure_model& model);

// The share of `ligand`'s atoms that no other drawn atom covers from a
// camera on the side w of the view (an atom in front of it, nearer the
// camera by more than 1 Å, whose centre is within ligand_cover of its line
// of sight).
constexpr double ligand_cover = 2.0;
double ligand_seen(const structure_model& model, const std::vector<std::uint32_t>& ligand, const view_frame& view);

// Below this share seen, the principal view hides the ligand.
constexpr double ligand_hidden = 0.5;

// The frame a portrait picture uses: a quarter turn about w (right = -v, up = u).
view_frame upright(const view_frame& view);
