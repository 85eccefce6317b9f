// Orthographic depth maps of spheres: the drawn atoms seen along one
// direction, each pixel holding the height (along the direction, toward
// whoever looks) of the front-most sphere surface above its centre. The
// occlusion and culling steps build their maps here and ask them, atom by
// atom, what lies in front.
#pragma once

#include "model/model.h"

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

// A sphere packed for the maps' loops: the centre in the file's axes and
// the radius.
struct packed_sphere {
    float x, y, z, r;
};

// The drawn atoms as spheres, and the index of each in the model, in an
// order that keeps neighbours in space together.
struct sphere_list {
    std::vector<packed_sphere> spheres;
    std::vector<std::uint32_t> atom;
};
sphere_list drawn_spheres(const structure_model& model, const std::vector<float>& radii);

// The smallest ball around all the spheres' extent (the box's), so that a
// map of every direction has one size.
struct bounding_ball {
    double centre[3];
    double radius;
};
bounding_ball bound(const sphere_list& list);

// An orthonormal frame whose third axis is `toward` (a unit vector, the way
// to the eye or the light); the first two are the map's columns and rows.
struct map_axes {
    std::array<double, 3> across, up, toward;
};
map_axes axes_toward(const std::array<double, 3>& toward);

// A sphere in a map's frame: a, b across and up, h its centre's height.
struct mapped_sphere {
    float a, b, h, r;
};
inline mapped_sphere to_map(const map_axes& f, const packed_sphere& s) {
    const auto dot = [&s](const std::array<double, 3>& v) {
        return static_cast<float>(v[0] * s.x + v[1] * s.y + v[2] * s.z);
    };
    return {dot(f.across), dot(f.up), dot(f.toward), s.r};
}

constexpr float no_surface = -std::numeric_limits<float>::infinity();

struct depth_map {
    map_axes axes;
    float a0 = 0, b0 = 0; // the map frame's a and b of pixel (0, 0)'s low corner
    float pixel = 1;      // the pixels' side (Å)
    float inv_pixel = 1;
    std::int32_t width = 0, height = 0;
    std::vector<float> front; // row-major, no_surface where no sphere is

    float at(std::int32_t column, std::int32_t row) const {
        return front[static_cast<std::size_t>(row) * static_cast<std::size_t>(width) + static_cast<std::size_t>(column)];
    }
    // The map frame's a and b of a pixel's centre.
    float centre_a(std::int32_t column) const { return a0 + (static_cast<float>(column) + 0.5f) * pixel; }
    float centre_b(std::int32_t row) const { return b0 + (static_cast<float>(row) + 0.5f) * pixel; }
};

// The most pixels a map has across. The scene is drawn for a picture of
// any size, 800 by 800 by default, in which the structure's extent spans at
// most 800 pixels: a map finer than that shows the steps nothing the
// picture would, and costs memory. A larger extent takes larger pixels, so
// that an atom far out costs nothing extra.
constexpr std::int32_t most_map_side = 800;

// The pixel a map of the ball takes: `pixel`, or larger when the map would
// be wider than most_map_side.
float capped_pixel(const bounding_ball& ball, float pixel);

// A map square over the ball's shadow with pixels of side
// capped_pixel(ball, pixel), empty; `map.front` keeps its storage when it is
// already large enough, so that a loop over directions allocates once.
void frame_map(depth_map& map, const map_axes& axes, const bounding_ball& ball, float pixel);

// Clears the map and draws every sphere's front into it, at the pixels'
// centres.
void draw_fronts(depth_map& map, const sphere_list& list);

// Both maps of one pass over the spheres, for a direction and its opposite:
// `toward` as draw_fronts makes it; `away` on the same pixels, its heights
// along -toward (a sphere's there: the same a and b, height -h). The back
// of each sphere costs one more maximum per pixel instead of a second pass.
void draw_both_ways(depth_map& toward, depth_map& away, const sphere_list& list);

// Clears the map and draws, for each pixel, a height that no point of the
// front surface over the whole pixel lies below: each sphere gives only the
// pixels it covers whole, its front at their farthest corner. A point of a
// sphere that nothing covers therefore lies in a pixel that shows no more
// than its height, whatever the sampling.
void draw_covered_fronts(depth_map& map, const sphere_list& list);
// The same for spheres [from, to) of the list, into a map already cleared
// (or holding others'), so that threads can each draw a part.
void draw_covered_part(depth_map& map, const sphere_list& list, std::size_t from, std::size_t to);

// floor and ceil without the library's calls, which the baseline x86-64
// instruction set makes of them; for the maps' range of values.
inline std::int32_t floor_int(float v) {
    const auto i = static_cast<std::int32_t>(v);
    return i - (v < static_cast<float>(i));
}
inline std::int32_t ceil_int(float v) {
    const auto i = static_cast<std::int32_t>(v);
    return i + (v > static_cast<float>(i));
}

// The pixels whose centres lie within `reach` of (a, b), clipped to the map,
// as a rectangle of columns [c0, c1] and rows [r0, r1]; empty when c0 > c1.
// Inline: the maps' loops ask for one per sphere and per row.
struct pixel_box {
    std::int32_t c0, c1, r0, r1;
};
inline pixel_box pixels_near(const depth_map& map, float a, float b, float reach) {
    // Column c's centre is a0 + (c + 0.5) * pixel.
    const float ia = (a - map.a0) * map.inv_pixel - 0.5f, ib = (b - map.b0) * map.inv_pixel - 0.5f;
    const float ir = reach * map.inv_pixel;
    pixel_box box{ceil_int(ia - ir), floor_int(ia + ir), ceil_int(ib - ir), floor_int(ib + ir)};
    box.c0 = box.c0 < 0 ? 0 : box.c0;
    box.r0 = box.r0 < 0 ? 0 : box.r0;
    box.c1 = box.c1 >= map.width ? map.width - 1 : box.c1;
    box.r1 = box.r1 >= map.height ? map.height - 1 : box.r1;
    if (box.r0 > box.r1) box.c0 = box.c1 + 1;
    return box;
}

// The column and row of the pixel that holds (a, b), clipped to the map.
std::array<std::int32_t, 2> pixel_of(const depth_map& map, float a, float b);

// The lowest (and, when asked, the highest) surface over blocks of 2^k by
// 2^k pixels, for each k, so that the lowest or highest over any rectangle
// of pixels costs four reads (of blocks that cover it, and may cover a
// little more). Storage is kept between builds.
struct map_pyramid {
    std::vector<std::vector<float>> lows, highs; // [k-1]: blocks of side 2^k
    std::vector<std::int32_t> widths;
};
void build_pyramid(map_pyramid& pyramid, const depth_map& map, bool highs);
// A height no pixel of the box lies below, and one none lies above (the
// box must not be empty; the second needs the highs built).
float lowest_over(const map_pyramid& pyramid, const depth_map& map, const pixel_box& box);
float highest_over(const map_pyramid& pyramid, const depth_map& map, const pixel_box& box);

// Whether the sphere is the front-most surface (within `tolerance`) at some
// pixel centre under its outline, the one under its centre tried first; a
// sphere whose outline holds no pixel centre, whether nothing drawn at the
// pixel of its centre stands above its top.
bool front_somewhere(const depth_map& map, const mapped_sphere& s, float tolerance);

// Directions spread evenly over a hemisphere (a Fibonacci lattice), the same
// for the same count; with their opposites, evenly over the whole sphere.
std::vector<std::array<double, 3>> sphere_directions(int pairs);
