// Why a depth map along each source's axis is enough, with a margin.
//
// The camera (and each key light) stands on a fixed ray from the middle of
// the extent, at a distance the picture's aspect chooses but never below
// the nearest one the camera's rule allows (the rule's value as the aspect
// grows without bound; a portrait picture, turned or not, only stands
// further back). Seen from the source, every ray that meets a sphere runs
// within a small angle of the ray's axis: for a point off the axis by
// `lateral` and `along` it, the ray to a source at s leans by lateral /
// (s - along), largest at the nearest s. So one orthographic map along the
// axis shows what every source position sees, up to that lean.
//
// The map is of covered fronts: a pixel holds a height no point of the
// front surface over the whole pixel lies below. Without the lean that
// alone is exact: a point of a sphere that nothing covers lies in a pixel
// whose covered front is no higher than the sphere's front at the pixel's
// nearest point, and the test asks exactly that of every pixel that meets
// the outline.
//
// The lean: a ray that leaves a point of the sphere (which faces the
// source, so stands no lower than its equator) climbs, while it passes what
// stands over the outline, at most to the highest surface there, and moves
// sideways by at most the lean times that climb. The test widens the
// sphere's front sideways by that much, so the ray's way out through a dip
// in the surface next to the sphere is seen. A ray that could climb further
// under an overhang and out of its side would need an open shaft leaning
// with the ray below the surface, which one map cannot tell from a solid
// column: that is the bound's one gap. A structure's spheres rarely leave
// such a shaft; over random blobs of several shapes the exact ray test met
// one sphere reached through one, a sliver, in about 800,000 rays.
//
// Shadows: only the key light casts them. A shadow that falls on a point
// the camera sees is cast by the sphere the light reaches first on that
// point's shadow ray; that sphere passes the same test along the light's
// axis, and stands over the point in the light's map, within the shadow
// ray's lean of it and above it. So a sphere is kept when the camera may
// see it, or when the light may reach it and some sphere the camera may see
// has a point below its top within that reach.
#include "steps/culling.h"

#include "steps/workers.h"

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

// The covered map loses the seams between spheres that share a pixel, so
// the finer the pixels the more it proves hidden: as fine as about eight
// million pixels of outlines per map allow (a few milliseconds), down to
// 0.1 Å, and never wider than 2048 across.
float culling_pixel(const bounding_ball& ball, std::size_t spheres) {
    const double by_count = std::sqrt(7.0 * static_cast<double>(spheres) / 8e6);
    return static_cast<float>(std::clamp(std::max(by_count, 2 * ball.radius / 2048), 0.1, 1.0));
}

// Whether some pixel shows no surface above the sphere's front widened
// sideways by `widen`: at a pixel whose nearest point stands e from the
// sphere's axis, the front of the sphere at e - widen (its top when that is
// below 0). With widen 0 that is the sphere being front-most somewhere: a
// point of its front that nothing covers lies in some pixel, whose covered
// front is no higher than that point, which is no higher than the sphere's
// front at the pixel's nearest point.
bool shows_widened(const depth_map& map, const mapped_sphere& s, float widen) {
    const float half = map.pixel / 2, reach = s.r + widen, r2 = s.r * s.r;
    const pixel_box box = pixels_near(map, s.a, s.b, reach + half);
    for (std::int32_t row = box.r0; row <= box.r1; ++row) {
        const float db = std::max(std::fabs(map.centre_b(row) - s.b) - half, 0.0f);
        for (std::int32_t col = box.c0; col <= box.c1; ++col) {
            const float da = std::max(std::fabs(map.centre_a(col) - s.a) - half, 0.0f);
            const float e = std::max(std::sqrt(da * da + db * db) - widen, 0.0f);
            if (e > s.r) continue;
            if (map.at(col, row) <= s.h + std::sqrt(r2 - e * e) + 1e-3f) return true;
        }
    }
    return false;
}

// The highest covered front over the pixels that meet the sphere's outline.
float highest_in(const depth_map& map, const pixel_box& box) {
    float high = no_surface;
    for (std::int32_t row = box.r0; row <= box.r1; ++row)
        for (std::int32_t col = box.c0; col <= box.c1; ++col) high = std::max(high, map.at(col, row));
    return high;
}

// A point of the sphere that a ray to the source can leave from faces the
// source, so stands no lower than its equator (less a lean's worth, which
// the lean bound's own slack covers); its ray climbs to the highest surface
// over the outline within `tilt` times that climb sideways. The pyramid's
// blocks cover the boxes asked of it and a little more, so its answers only
// bound the pixels': it first proves most spheres hidden in a few reads,
// with the climb it bounds from above, and the pixels decide the rest.
bool may_be_front(const depth_map& map, const map_pyramid& pyramid, const mapped_sphere& s, float tilt) {
    if (!std::isfinite(tilt)) return true;
    const float half = map.pixel / 2, top = s.h + s.r + 1e-3f;
    const pixel_box outline = pixels_near(map, s.a, s.b, s.r + half);
    if (outline.c0 > outline.c1) return true; // off the map: nothing there to hide it
    const auto widen_for = [&](float highest) { return tilt * std::max(highest - s.h, 0.0f); };
    const auto low_near = [&](float widen) {
        return lowest_over(pyramid, map, pixels_near(map, s.a, s.b, s.r + widen + half)) <= top;
    };
    if (!low_near(widen_for(highest_over(pyramid, map, outline)))) return false;
    const float widen = widen_for(highest_in(map, outline));
    return low_near(widen) && shows_widened(map, s, widen);
}

} // namespace

std::vector<point_source> scene_sources(const sphere_list& list, const view_frame& view, const picture_shape* shape) {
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
    // The camera's rule, at the aspect's limit, or at the picture's own
    // aspect (in the frame a portrait picture may turn to); nine tenths of
    // it, so that an extent the scene takes a little differently (other
    // primitives, its own rounding) still stands no nearer than assumed here.
    double rule = std::max({hu, hv * std::sqrt(401.0), 1.0});
    bool turned = false;
    if (shape != nullptr && shape->aspect > 0) {
        turned = shape->upright_in_portrait && shape->aspect < 1;
        const double across = turned ? hv : hu, up = turned ? hu : hv;
        rule = std::max({across * std::sqrt(1 + 400 / (shape->aspect * shape->aspect)), up * std::sqrt(401.0), 1.0});
    }
    const double nearest = 0.9 * rule / 0.92;
    const vec3 origin = combine(view, (lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, top);
    std::vector<point_source> out;
    out.push_back({origin, combine(view, 0, 0, 1), nearest});
    // Key light: camera + D * (-0.5, 0.5, 0) in the picture's frame; the
    // portrait frame's right is -v and its up u, which puts it at (0.5, 0.5).
    for (const double u : {-0.5, 0.5}) {
        if (shape != nullptr && (u > 0) != turned) continue;
        const vec3 offset = combine(view, u, 0.5, 1);
        out.push_back({origin, unit(offset), nearest * std::sqrt(dot(offset, offset))});
    }
    return out;
}

namespace {

std::size_t machine_threads() { return std::clamp(std::thread::hardware_concurrency(), 1u, 16u); }

// A source's map of covered fronts and its pyramid, built once and then
// asked by every thread.
struct source_map {
    point_source source;
    depth_map map;
    map_pyramid pyramid;
};

// `parts` threads each draw a share of the spheres (neighbours in space, in
// the list's order, so a share touches a patch of the map) into a map of
// its own, and the maps are merged by their maxima.
void build_source_map(source_map& out, const sphere_list& list, const bounding_ball& ball, std::size_t parts) {
    frame_map(out.map, axes_toward(out.source.toward), ball, culling_pixel(ball, list.spheres.size()));
    const std::size_t n = list.spheres.size();
    parts = std::max<std::size_t>(1, std::min(parts, n / 65536 + 1));
    std::vector<depth_map> shares(parts - 1, out.map);
    worker_group pool;
    for (std::size_t k = 1; k < parts; ++k)
        pool.run([&, k] { draw_covered_part(shares[k - 1], list, n * k / parts, n * (k + 1) / parts); });
    pool.run_here([&] { draw_covered_part(out.map, list, 0, n / parts); });
    pool.join();
    for (const depth_map& share : shares)
        for (std::size_t p = 0; p < out.map.front.size(); ++p) out.map.front[p] = std::max(out.map.front[p], share.front[p]);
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
    build_source_map(m, list, bound(list), 1);
    for (std::size_t i = 0; i < list.spheres.size(); ++i) out[i] = seen_by(m, list.spheres[i]) ? 1 : 0;
    return out;
}

namespace {

// Where, in a key light's frame, the spheres the camera may see could take
// a shadow: each pixel that meets one's outline holds the lowest point of
// those there, so that a sphere the light reaches shadows nothing the camera
// sees when every such point near it lies above its top.
struct receiver_map {
    depth_map map;
    map_pyramid pyramid;
    float lean = 0; // the most any shadow ray in this frame leans
};

void build_receivers(receiver_map& out, const source_map& light, const sphere_list& list, const bounding_ball& ball,
                     const std::vector<std::uint8_t>& seen) {
    out.map = light.map;
    std::fill(out.map.front.begin(), out.map.front.end(), std::numeric_limits<float>::infinity());
    // The ball as one sphere bounds every sphere's lean in it.
    out.lean = lean(light.source, {static_cast<float>(ball.centre[0]), static_cast<float>(ball.centre[1]),
                                   static_cast<float>(ball.centre[2]), static_cast<float>(ball.radius)});
    const float half = out.map.pixel / 2;
    for (std::size_t i = 0; i < list.spheres.size(); ++i) {
        if ((seen[i] & 1) == 0) continue;
        const mapped_sphere s = to_map(out.map.axes, list.spheres[i]);
        const pixel_box box = pixels_near(out.map, s.a, s.b, s.r + half);
        for (std::int32_t row = box.r0; row <= box.r1; ++row)
            for (std::int32_t col = box.c0; col <= box.c1; ++col) {
                float& low = out.map.front[static_cast<std::size_t>(row) * static_cast<std::size_t>(out.map.width) +
                                           static_cast<std::size_t>(col)];
                low = std::min(low, s.h - s.r);
            }
    }
    build_pyramid(out.pyramid, out.map, false);
}

// Whether a shadow ray from a point the camera may see can meet the sphere
// on its way to the light: the point lies below the sphere's top, and off
// its outline by no more than the ray leans over its climb.
bool may_shadow(const receiver_map& r, const mapped_sphere& s) {
    if (!std::isfinite(r.lean)) return true;
    const depth_map& map = r.map;
    const float half = map.pixel / 2, top = s.h + s.r;
    const float lowest = lowest_over(r.pyramid, map, pixels_near(map, s.a, s.b, s.r + half));
    float reach = s.r + half;
    if (lowest >= top) {
        // Nothing under the outline itself; further out only as far as a
        // climb from the lowest point around could carry a ray.
        const float around = lowest_over(r.pyramid, map, pixel_box{0, map.width - 1, 0, map.height - 1});
        reach += r.lean * std::max(top - around, 0.0f);
        const float near = lowest_over(r.pyramid, map, pixels_near(map, s.a, s.b, reach));
        if (near >= top) return false;
        reach = s.r + half + r.lean * (top - near);
    }
    const pixel_box box = pixels_near(map, s.a, s.b, reach);
    for (std::int32_t row = box.r0; row <= box.r1; ++row) {
        const float db = std::max(std::fabs(map.centre_b(row) - s.b) - half, 0.0f);
        for (std::int32_t col = box.c0; col <= box.c1; ++col) {
            const float da = std::max(std::fabs(map.centre_a(col) - s.a) - half, 0.0f);
            const float off = std::max(std::sqrt(da * da + db * db) - s.r, 0.0f);
            const float low = map.at(col, row);
            if (low >= top) continue;
            if (off == 0 || off <= r.lean * (top - low)) return true;
        }
    }
    return false;
}

// Each slice of the spheres over its own thread; the maps are only read.
template <class Step>
void over_slices(std::size_t n, Step step) {
    const std::size_t threads = std::min<std::size_t>(machine_threads(), n / 4096 + 1);
    worker_group pool;
    for (std::size_t t = 1; t < threads; ++t)
        pool.run([&step, n, t, threads] { step(n * t / threads, n * (t + 1) / threads); });
    pool.run_here([&step, n, threads] { step(0, n / threads); });
    pool.join();
}

} // namespace

// The camera's map first: which spheres it may see (bit 0). Then each key
// light's (bit k): a sphere only a light reaches stays when it may shadow
// one of those.
std::size_t cull_hidden(structure_model& model, const std::vector<float>& radii, const view_frame& view,
                        const picture_shape* shape) {
    const sphere_list list = drawn_spheres(model, radii);
    if (list.spheres.empty()) return 0;
    const bounding_ball ball = bound(list);
    std::vector<source_map> maps;
    for (const point_source& src : scene_sources(list, view, shape)) maps.push_back({src, {}, {}});
    const std::size_t parts = std::max<std::size_t>(1, machine_threads() / maps.size());
    {
        worker_group pool;
        for (std::size_t k = 1; k < maps.size(); ++k)
            pool.run([&, k] { build_source_map(maps[k], list, ball, parts); });
        pool.run_here([&] { build_source_map(maps[0], list, ball, parts); });
        pool.join();
    }
    const std::size_t n = list.spheres.size();
    std::vector<std::uint8_t> seen(n, 0);
    over_slices(n, [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            if (seen_by(maps[0], list.spheres[i])) {
                seen[i] = 1;
                continue;
            }
            for (std::size_t k = 1; k < maps.size(); ++k)
                if (seen_by(maps[k], list.spheres[i])) seen[i] |= static_cast<std::uint8_t>(1u << k);
        }
    });
    std::vector<receiver_map> receivers(maps.size());
    {
        worker_group pool;
        for (std::size_t k = 1; k < maps.size(); ++k)
            pool.run([&, k] { build_receivers(receivers[k], maps[k], list, ball, seen); });
        pool.join();
    }
    std::vector<std::uint8_t> keep(n, 0);
    over_slices(n, [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            keep[i] = seen[i] & 1;
            for (std::size_t k = 1; k < maps.size() && keep[i] == 0; ++k)
                if ((seen[i] >> k & 1) != 0 && may_shadow(receivers[k], to_map(receivers[k].map.axes, list.spheres[i])))
                    keep[i] = 1;
        }
    });
    std::size_t left_out = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (keep[i] != 0) continue;
        model.drawn[list.atom[i]] = 0;
        ++left_out;
    }
    return left_out;
}
