// Culling: leaves out the drawn atoms that no ray from the camera reaches
// and that cast no shadow on anything the camera sees, for a picture of any
// shape. Only the key light casts shadows (the fill is shadowless).
#pragma once

#include "model/model.h"
#include "steps/depth_map.h"
#include "steps/view.h"

#include <array>
#include <cstdint>
#include <vector>

// A point that looks at the spheres or lights them from somewhere on the
// ray origin + s * toward, s >= nearest (file axes; `toward` a unit vector):
// the picture's shape decides s, so a step that does not know the shape
// takes every s the camera's rule allows.
struct point_source {
    std::array<double, 3> origin;
    std::array<double, 3> toward;
    double nearest;
};

// The shape of the picture, when it is known: its width over its height,
// and whether the view turns a portrait picture's frame a quarter.
struct picture_shape {
    double aspect;
    bool upright_in_portrait;
};

// The camera and every place the key light can take for the view (view.h):
// the camera on the axis through the extent's middle, the key light up and
// to the left of it, in a landscape picture's frame and in the quarter-turned
// frame of a portrait one. For a picture of known shape, the camera at the
// distance the scene places it for that shape, and the one place of the
// light in that shape's frame.
std::vector<point_source> scene_sources(const sphere_list& list, const view_frame& view,
                                        const picture_shape* shape = nullptr);

// For each sphere of the list, whether some ray from `source` may reach it
// first (1) or whether every one meets another sphere before it (0).
std::vector<std::uint8_t> reachable(const sphere_list& list, const point_source& source);

// Sets model.drawn[i] = 0 for the drawn atoms that neither the camera nor
// the key light reaches; returns how many it left out. radii: one per atom.
std::size_t cull_hidden(structure_model& model, const std::vector<float>& radii, const view_frame& view,
                        const picture_shape* shape = nullptr);
