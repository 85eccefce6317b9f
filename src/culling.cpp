// Why a depth map along the source's axis is enough, with a margin.
//
// The camera (and each key light) stands on a fixed ray from the middle of
// the extent, at a distance the picture's aspect chooses but never below
// the nearest one the camera's rule allows (the rule's value as the aspect
// grows without bound; a portrait picture, turned or not, only stands
// further back). Seen from the source, every ray that meets a sphere runs
// within a small angle of the ray's axis: for a point p off the axis by
// `lateral` and `along` it, the ray to a source at s leans by lateral /
// (s - along), largest at the nearest s. So one orthographic map along the
// axis shows what every source position sees, up to that lean.
//
// A sphere is kept when some part of it may be front-most: when a pixel of
// the map within its outline, widened by how far its rays can lean before
// they clear what stands over it, shows no surface higher than the sphere's
// top (with a pixel's depth of slack for the map's sampling). The widening
// is the lean times the height from the sphere's lowest point to the
// highest surface over its outline, plus a pixel: a ray that leaves the
// sphere and gets out past the spheres above it does so within that reach,
// through a part of the map where the surface dips to the sphere's level.
// A ray that could climb further under an overhang and out of its side
// would need an open shaft, leaning with the ray, below the surface; the
// spheres of a structure leave none as wide as an atom.
//
// The key light gets the same test along its own axis, and an atom it may
// reach first is kept whether the camera sees it or not: any shadow that
// falls on what the camera sees is cast by a sphere the light reaches first
// on that shadow's ray, so keeping those keeps every shadow.
#include "culling.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace {

using vec3 = std::array<double, 3>;

double dot(const vec3& p, const vec3& q) { return p[0] * q[0] + p[1] * q[1] + p[2] * q[2]; }

vec3 unit(const vec3& p) {
    const double n = std::sqrt(dot(p, p));
    return {p[0] / n, p[1] / n, p[2] / n};
}

vec3 combine(const view_frame& view, double u, double v, double w) {
    const auto& a = view.axes;
    return {u * a[0][0] + v * a[1][0] + w * a[2][0], u * a[0][1] + v * a[1][1] + w * a[2][1],
            u * a[0][2] + v * a[1][2] + w * a[2][2]};
}

// How far a ray to the source may lean from its axis at a sphere: infinite
// when the nearest source position stands too close for the bound to say
// anything, and the sphere is then kept.
float lean(const point_source& src, const packed_sphere& s) {
    const vec3 p{s.x - src.origin[0], s.y - src.origin[1], s.z - src.origin[2]};
    const double along = dot(p, src.toward);
    const vec3 off{p[0] - along * src.toward[0], p[1] - along * src.toward[1], p[2] - along * src.toward[2]};
    const double room = src.nearest - along - s.r;
    if (room <= 0.05 * src.nearest) return std::numeric_limits<float>::infinity();
    return static_cast<float>((std::sqrt(dot(off, off)) + s.r) / room);
}

// Pixels of about a fifth of a carbon's diameter on small structures, and
// at most 400 across the largest, where a map costs a few milliseconds.
float culling_pixel(const bounding_ball& ball) {
    return std::clamp(static_cast<float>(2 * ball.radius / 400), 0.3f, 1.0f);
}

// Whether a pixel whose centre lies within `reach` of the sphere's axis shows
// no surface above `level`; `highest` gets the highest surface seen there.
bool dips_to(const depth_map& map, const mapped_sphere& s, float reach, float level, float& highest) {
    const pixel_box box = pixels_near(map, s.a, s.b, reach);
    const float reach2 = reach * reach;
    for (std::int32_t row = box.r0; row <= box.r1; ++row) {
        const float db = map.centre_b(row) - s.b;
        for (std::int32_t col = box.c0; col <= box.c1; ++col) {
            const float da = map.centre_a(col) - s.a;
            if (da * da + db * db > reach2) continue;
            const float f = map.at(col, row);
            if (f <= level) return true;
            highest = std::max(highest, f);
        }
    }
    return false;
}

// The pyramid's blocks cover the boxes asked of it and a little more, so its
// answers only bound the pixels': a block that dips is a hint, and the
// pixels themselves decide.
bool may_be_front(const depth_map& map, const map_pyramid& pyramid, const mapped_sphere& s, float tilt) {
    if (!std::isfinite(tilt)) return true;
    const float level = s.h + s.r + 1e-3f;
    const auto cell = pixel_of(map, s.a, s.b);
    if (map.at(cell[0], cell[1]) <= level) return true;
    const pixel_box outline = pixels_near(map, s.a, s.b, s.r);
    float highest = map.at(cell[0], cell[1]);
    if (outline.c0 <= outline.c1) {
        if (lowest_over(pyramid, map, outline) <= level && dips_to(map, s, s.r, level, highest)) return true;
        highest = std::max(highest, highest_over(pyramid, map, outline));
    }
    const float reach = s.r + tilt * (highest - (s.h - s.r)) + map.pixel;
    const pixel_box box = pixels_near(map, s.a, s.b, reach);
    if (box.c0 > box.c1 || lowest_over(pyramid, map, box) > level) return false;
    return dips_to(map, s, reach, level, highest);
}

} // namespace

std::vector<point_source> scene_sources(const sphere_list& list, const view_frame& view) {
    double lo[2] = {1e30, 1e30}, hi[2] = {-1e30, -1e30}, top = -1e30;
    for (const packed_sphere& s : list.spheres) {
        const float c[3] = {s.x, s.y, s.z};
        double m[3];
        view.apply(c, m);
        for (int k = 0; k < 2; ++k) {
            lo[k] = std::min(lo[k], m[k] - s.r);
            hi[k] = std::max(hi[k], m[k] + s.r);
        }
        top = std::max(top, m[2]);
    }
    if (list.spheres.empty()) lo[0] = lo[1] = hi[0] = hi[1] = top = 0;
    const double hu = (hi[0] - lo[0]) / 2, hv = (hi[1] - lo[1]) / 2;
    // The camera's rule, at the aspect's limit; nine tenths of it, so that
    // an extent the scene takes a little differently (other primitives, its
    // own rounding) still stands no nearer than assumed here.
    const double nearest = 0.9 * std::max({hu, hv * std::sqrt(401.0), 1.0}) / 0.92;
    const vec3 origin = combine(view, (lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, top);
    std::vector<point_source> out;
    out.push_back({origin, combine(view, 0, 0, 1), nearest});
    // Key light: camera + D * (-0.5, 0.5, 0) in the picture's frame; the
    // portrait frame's right is -v and its up u, which puts it at (0.5, 0.5).
    for (const double u : {-0.5, 0.5}) {
        const vec3 offset = combine(view, u, 0.5, 1);
        out.push_back({origin, unit(offset), nearest * std::sqrt(dot(offset, offset))});
    }
    return out;
}

namespace {

// A source's map of covered fronts and its pyramid, built once and then
// asked by every thread.
struct source_map {
    point_source source;
    depth_map map;
    map_pyramid pyramid;
};

void build_source_map(source_map& out, const sphere_list& list, const bounding_ball& ball) {
    frame_map(out.map, axes_toward(out.source.toward), ball, culling_pixel(ball));
    draw_covered_fronts(out.map, list);
    build_pyramid(out.pyramid, out.map, true);
}

bool seen_by(const source_map& m, const packed_sphere& s) {
    return may_be_front(m.map, m.pyramid, to_map(m.map.axes, s), lean(m.source, s));
}

} // namespace

std::vector<std::uint8_t> reachable(const sphere_list& list, const point_source& source) {
    std::vector<std::uint8_t> out(list.spheres.size(), 0);
    if (list.spheres.empty()) return out;
    source_map m{source, {}, {}};
    build_source_map(m, list, bound(list));
    for (std::size_t i = 0; i < list.spheres.size(); ++i) out[i] = seen_by(m, list.spheres[i]) ? 1 : 0;
    return out;
}

std::size_t cull_hidden(structure_model& model, const std::vector<float>& radii, const view_frame& view) {
    const sphere_list list = drawn_spheres(model, radii);
    if (list.spheres.empty()) return 0;
    const bounding_ball ball = bound(list);
    std::vector<source_map> maps;
    for (const point_source& src : scene_sources(list, view)) maps.push_back({src, {}, {}});
    // The maps side by side, then the spheres in slices over every thread:
    // the maps are only read by then.
    std::vector<std::thread> pool;
    for (std::size_t k = 1; k < maps.size(); ++k)
        pool.emplace_back(build_source_map, std::ref(maps[k]), std::cref(list), std::cref(ball));
    build_source_map(maps[0], list, ball);
    for (std::thread& t : pool) t.join();
    pool.clear();
    const std::size_t n = list.spheres.size();
    const std::size_t threads = std::min<std::size_t>(std::clamp(std::thread::hardware_concurrency(), 1u, 16u), n / 4096 + 1);
    std::vector<std::uint8_t> keep(n, 0);
    const auto slice = [&](std::size_t t) {
        for (std::size_t i = n * t / threads; i < n * (t + 1) / threads; ++i)
            for (const source_map& m : maps)
                if (seen_by(m, list.spheres[i])) {
                    keep[i] = 1;
                    break;
                }
    };
    for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(slice, t);
    slice(0);
    for (std::thread& t : pool) t.join();
    std::size_t left_out = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (keep[i] != 0) continue;
        model.drawn[list.atom[i]] = 0;
        ++left_out;
    }
    return left_out;
}
