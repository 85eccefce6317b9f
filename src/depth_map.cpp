#include "depth_map.h"

#include <algorithm>
#include <cmath>

sphere_list drawn_spheres(const structure_model& model, const std::vector<float>& radii) {
    sphere_list list;
    const std::size_t n = model.size();
    list.spheres.reserve(n);
    list.atom.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (model.drawn[i] == 0) continue;
        list.spheres.push_back({model.x[i], model.y[i], model.z[i], radii[i]});
        list.atom.push_back(static_cast<std::uint32_t>(i));
    }
    return list;
}

bounding_ball bound(const sphere_list& list) {
    if (list.spheres.empty()) return {{0, 0, 0}, 1};
    double lo[3] = {1e30, 1e30, 1e30}, hi[3] = {-1e30, -1e30, -1e30};
    for (const packed_sphere& s : list.spheres) {
        const double c[3] = {s.x, s.y, s.z};
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], c[k] - s.r);
            hi[k] = std::max(hi[k], c[k] + s.r);
        }
    }
    bounding_ball ball{};
    double r2 = 0;
    for (int k = 0; k < 3; ++k) {
        ball.centre[k] = (lo[k] + hi[k]) / 2;
        r2 += (hi[k] - lo[k]) * (hi[k] - lo[k]) / 4;
    }
    ball.radius = std::max(std::sqrt(r2), 1.0);
    return ball;
}

map_axes axes_toward(const std::array<double, 3>& toward) {
    // Any axis far from `toward` seeds the frame; the file's least-aligned one.
    const double ax = std::fabs(toward[0]), ay = std::fabs(toward[1]), az = std::fabs(toward[2]);
    std::array<double, 3> seed{0, 0, 0};
    seed[ax <= ay && ax <= az ? 0 : ay <= az ? 1 : 2] = 1;
    const auto cross = [](const std::array<double, 3>& p, const std::array<double, 3>& q) {
        return std::array<double, 3>{p[1] * q[2] - p[2] * q[1], p[2] * q[0] - p[0] * q[2], p[0] * q[1] - p[1] * q[0]};
    };
    std::array<double, 3> across = cross(seed, toward);
    const double len = std::sqrt(across[0] * across[0] + across[1] * across[1] + across[2] * across[2]);
    for (double& c : across) c /= len;
    return {across, cross(toward, across), toward};
}

void frame_map(depth_map& map, const map_axes& axes, const bounding_ball& ball, float pixel) {
    map.axes = axes;
    map.pixel = pixel;
    const mapped_sphere c = to_map(axes, {static_cast<float>(ball.centre[0]), static_cast<float>(ball.centre[1]),
                                          static_cast<float>(ball.centre[2]), 0});
    const auto side = static_cast<std::int32_t>(std::ceil(2 * ball.radius / pixel)) + 2;
    map.width = map.height = side;
    map.a0 = c.a - static_cast<float>(side) * pixel / 2;
    map.b0 = c.b - static_cast<float>(side) * pixel / 2;
    map.front.assign(static_cast<std::size_t>(side) * static_cast<std::size_t>(side), no_surface);
}

pixel_box pixels_near(const depth_map& map, float a, float b, float reach) {
    const float inv = 1 / map.pixel;
    // Centre of column c is a0 + (c + 0.5) * pixel.
    const auto lo = [inv](float v) { return static_cast<std::int32_t>(std::ceil(v * inv - 0.5f)); };
    const auto hi = [inv](float v) { return static_cast<std::int32_t>(std::floor(v * inv - 0.5f)); };
    pixel_box box{lo(a - reach - map.a0), hi(a + reach - map.a0), lo(b - reach - map.b0), hi(b + reach - map.b0)};
    box.c0 = std::max(box.c0, 0);
    box.r0 = std::max(box.r0, 0);
    box.c1 = std::min(box.c1, map.width - 1);
    box.r1 = std::min(box.r1, map.height - 1);
    if (box.r0 > box.r1) box.c0 = box.c1 + 1;
    return box;
}

std::array<std::int32_t, 2> pixel_of(const depth_map& map, float a, float b) {
    const auto cell = [&map](float v, std::int32_t n) {
        return std::clamp(static_cast<std::int32_t>(std::floor(v / map.pixel)), 0, n - 1);
    };
    return {cell(a - map.a0, map.width), cell(b - map.b0, map.height)};
}

namespace {

void draw_front(depth_map& map, const mapped_sphere& s) {
    const pixel_box box = pixels_near(map, s.a, s.b, s.r);
    const float r2 = s.r * s.r;
    for (std::int32_t row = box.r0; row <= box.r1; ++row) {
        const float db = map.centre_b(row) - s.b;
        const float left = r2 - db * db;
        if (left < 0) continue;
        float* line = map.front.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(map.width);
        for (std::int32_t col = box.c0; col <= box.c1; ++col) {
            const float da = map.centre_a(col) - s.a;
            const float rest = left - da * da;
            if (rest < 0) continue;
            line[col] = std::max(line[col], s.h + std::sqrt(rest));
        }
    }
}

void draw_covered_front(depth_map& map, const mapped_sphere& s) {
    const float half = map.pixel / 2;
    const pixel_box box = pixels_near(map, s.a, s.b, s.r - half);
    const float r2 = s.r * s.r;
    for (std::int32_t row = box.r0; row <= box.r1; ++row) {
        const float db = std::fabs(map.centre_b(row) - s.b) + half;
        const float left = r2 - db * db;
        if (left < 0) continue;
        float* line = map.front.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(map.width);
        for (std::int32_t col = box.c0; col <= box.c1; ++col) {
            const float da = std::fabs(map.centre_a(col) - s.a) + half;
            const float rest = left - da * da;
            if (rest < 0) continue;
            line[col] = std::max(line[col], s.h + std::sqrt(rest));
        }
    }
}

} // namespace

void draw_covered_fronts(depth_map& map, const sphere_list& list) {
    std::fill(map.front.begin(), map.front.end(), no_surface);
    for (const packed_sphere& s : list.spheres) draw_covered_front(map, to_map(map.axes, s));
}

void draw_fronts(depth_map& map, const sphere_list& list) {
    std::fill(map.front.begin(), map.front.end(), no_surface);
    for (const packed_sphere& s : list.spheres) draw_front(map, to_map(map.axes, s));
}

bool front_somewhere(const depth_map& map, const mapped_sphere& s, float tolerance) {
    const float r2 = s.r * s.r;
    const auto front_at = [&](std::int32_t col, std::int32_t row) {
        const float da = map.centre_a(col) - s.a, db = map.centre_b(row) - s.b;
        const float rest = r2 - da * da - db * db;
        return rest >= 0 && s.h + std::sqrt(rest) + tolerance >= map.at(col, row);
    };
    const auto cell = pixel_of(map, s.a, s.b);
    if (front_at(cell[0], cell[1])) return true;
    const pixel_box box = pixels_near(map, s.a, s.b, s.r);
    for (std::int32_t row = box.r0; row <= box.r1; ++row)
        for (std::int32_t col = box.c0; col <= box.c1; ++col)
            if (front_at(col, row)) return true;
    return false;
}

std::vector<std::array<double, 3>> sphere_directions(int count) {
    std::vector<std::array<double, 3>> out;
    out.reserve(static_cast<std::size_t>(count));
    const double golden = 3.14159265358979323846 * (3 - std::sqrt(5.0));
    for (int i = 0; i < count; ++i) {
        const double z = 1 - (2 * i + 1.0) / count;
        const double ring = std::sqrt(1 - z * z);
        const double phi = golden * i;
        out.push_back({ring * std::cos(phi), ring * std::sin(phi), z});
    }
    return out;
}
