// The mesh2 text of a triangle mesh, in as few bytes as the picture needs:
// each coordinate and each normal rounded to the digits the picture can
// show, the vertices that are then one (same place, same normal, same
// texture) written once, the faces that lose their area left out, the
// positions from the mesh's lowest corner (a translate puts them back), and
// no separator POV-Ray does not need (it reads <1,2,3><4,5,6> as two vectors).
//
// A mesh is in one texture, or in one texture a vertex (POV-Ray blends the
// vertices' textures across each face): `per_vertex` then names, for each
// vertex, its texture.
#pragma once

#include "draw/primitives.h"

#include <cstdint>
#include <string>
#include <vector>

struct text_stream;

// The decimals of a mesh's numbers: positions (Å) and normals. Each is at
// most mesh_max_decimals.
struct mesh_digits {
    int position = 3;
    int normal = 3;
};
constexpr int mesh_max_decimals = 6;

// The position decimals for a picture of `pixels_per_angstrom` (0: unknown,
// three decimals, a thousandth of an Ångström): the fewest that keep every
// vertex within a quarter of a pixel of its place.
int position_decimals(double pixels_per_angstrom);

// The normal decimals for a picture of that scale (0: unknown, three):
// two, or one where the thinnest tube is under three pixels wide, too
// narrow to show a shade's steps of a tenth.
int normal_decimals(double pixels_per_angstrom);

// One texture per vertex: texture names (declared identifiers) and, for
// each vertex of the mesh, the index of its texture among them.
struct vertex_textures {
    const std::vector<std::string>* names = nullptr;
    const std::vector<std::uint32_t>* of_vertex = nullptr;
    bool given() const { return names != nullptr && of_vertex != nullptr; }
};

// What one mesh became in the text: the vertices and faces written.
struct mesh_written {
    std::size_t vertices = 0;
    std::size_t faces = 0;
};

// Writes `mesh` as a mesh2 in `texture` (a declared identifier), or with
// per_vertex given, in its vertices' textures; `modifiers` (such as
// "no_shadow") before its closing brace. Nothing for a mesh whose faces all
// lose their area.
mesh_written write_mesh2(text_stream& out, const triangle_mesh& mesh, const std::string& texture,
                         const mesh_digits& digits, const vertex_textures& per_vertex = {},
                         const char* modifiers = "");
