// What representations hand the scene style: spheres, cylinders and
// triangle meshes, each in a look. Representations decide what is drawn and
// where; only the style knows how POV-Ray writes it.
#pragma once

#include <cstdint>
#include <vector>

// How a primitive looks: one of the scene's colours (structure_model's
// colour column, an index of scene_colours), the element whose finish it
// takes (0: the plain matte finish, for cartoons), and its shade from
// occlusion (0 = full light).
struct look_key {
    std::uint16_t colour;
    std::int16_t element;
    std::uint8_t shade;
};

inline bool operator==(const look_key& a, const look_key& b) {
    return a.colour == b.colour && a.element == b.element && a.shade == b.shade;
}

// A triangle mesh with a normal at each vertex: vertices and normals as
// x, y, z triples, faces as three vertex indices each; and, when a
// representation shades it vertex by vertex, a shade for each vertex (empty:
// the look's shade throughout).
struct triangle_mesh {
    std::vector<float> vertices;
    std::vector<float> normals;
    std::vector<std::uint32_t> faces;
    std::vector<std::uint8_t> shades;
    std::size_t vertex_count() const { return vertices.size() / 3; }
};

class primitive_sink {
public:
    virtual ~primitive_sink() = default;
    virtual void sphere(const float centre[3], float radius, look_key look) = 0;
    // A cylinder from a to b, open ends (the spheres at its ends close it).
    virtual void cylinder(const float a[3], const float b[3], float radius, look_key look) = 0;
    virtual void mesh(const triangle_mesh& mesh, look_key look) = 0;
    // A stick from a to b, the half at each end in that end's look: two
    // half cylinders unless a style has a cheaper form.
    virtual void stick(const float a[3], const float b[3], float radius, look_key at_a, look_key at_b) {
        if (at_a == at_b) return cylinder(a, b, radius, at_a);
        const float mid[3] = {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2};
        cylinder(a, mid, radius, at_a);
        cylinder(mid, b, radius, at_b);
    }
};
