/*
 * Sorts the drawn atoms into spheres with near neighbours together, and draws them into square
 * height maps seen along a chosen direction. The spheres come from drawn_spheres, their ball from
 * bound and a frame from axes_toward; frame_map then sizes and empties a map, and a draw function
 * fills it by per-pixel maximum. build_pyramid condenses the finished map so that lowest_over and
 * highest_over answer for a rectangle in a few reads, while front_somewhere tests one sphere at
 * the pixel centres. A pyramid holds no link to its map, so it has to be built again after a
 * redraw.
 */
#include "steps/depth_map.h"

#include <algorithm>
#include <cmath>

namespace {

// The cells of a grid of 8 Å over the atoms' box, in raster order: the
// order the maps get their spheres in, so that neighbours in space are
// neighbours in memory and the pixels they touch stay in the cache, in
// every direction. Files list atoms in chain order, which mostly does the
// same, but not for a structure that comes in pieces or in random order.
std::vector<std::uint32_t> grid_cells(const structure_model& model, const std::vector<std::uint32_t>& atoms,
                                      std::uint32_t& cell_count) {
    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    const std::vector<float>* axes[3] = {&model.x, &model.y, &model.z};
    for (const std::uint32_t i : atoms)
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], (*axes[k])[i]);
            hi[k] = std::max(hi[k], (*axes[k])[i]);
        }
    // No more cells than about two an atom, so that a few atoms far apart
    // make no large grid: the cells widen instead.
    const double most_cells = 2.0 * static_cast<double>(atoms.size()) + 64;
    // Two atoms 1000 Å apart along x may have 68 cells: a side of 8 Å gives 126, too many, and 16
    // Å gives 63. The cap of 255 keeps the product within 2^24, so cell numbers fit 32 bits.
    double cell = 8;
    std::uint32_t n[3];
    for (;;) {
        // No atoms leave the bounds crossed: one cell then.
        for (int k = 0; k < 3; ++k)
            n[k] = static_cast<std::uint32_t>(std::min(std::max(0.0, (static_cast<double>(hi[k]) - lo[k]) / cell), 255.0)) + 1;
        if (static_cast<double>(n[0]) * n[1] * n[2] <= most_cells) break;
        cell *= 2;
    }
    cell_count = n[0] * n[1] * n[2];
    std::vector<std::uint32_t> cells;
    cells.reserve(atoms.size());
    for (const std::uint32_t i : atoms) {
        std::uint32_t c[3];
        // This offset is rounded to float while n came from doubles, so without the clamp to n[k]
        // - 1 an atom on the far edge could fall one cell past the last.
        for (int k = 0; k < 3; ++k)
            c[k] = std::min(static_cast<std::uint32_t>(std::min(((*axes[k])[i] - lo[k]) / cell, 255.0)), n[k] - 1);
        // x runs fastest: with n = {4, 3, 2}, cell {1, 2, 1} is number (1 * 3 + 2) * 4 + 1 = 21 of
        // 0 to 23.
        cells.push_back((c[2] * n[1] + c[1]) * n[0] + c[0]);
    }
    return cells;
}

} // namespace

sphere_list drawn_spheres(const structure_model& model, const std::vector<float>& radii) {
    std::vector<std::uint32_t> atoms;
    atoms.reserve(model.size());
    for (std::size_t i = 0; i < model.size(); ++i)
        if (model.drawn[i] != 0) atoms.push_back(static_cast<std::uint32_t>(i));
    std::uint32_t cell_count = 0;
    const std::vector<std::uint32_t> cells = grid_cells(model, atoms, cell_count);
    // A counting sort by cell: linear, and stable, so file order within a cell.
    std::vector<std::uint32_t> start(cell_count + 1, 0);
    // Counting one place up makes the running sum leave in start[c] the first slot of cell c.
    // Cells {1, 0, 1} count to {0, 1, 2} and sum to {0, 1, 3}, so the three atoms take slots 1, 0
    // and 2.
    for (const std::uint32_t c : cells) ++start[c + 1];
    for (std::uint32_t c = 0; c < cell_count; ++c) start[c + 1] += start[c];
    sphere_list list;
    list.spheres.resize(atoms.size());
    list.atom.resize(atoms.size());
    for (std::size_t k = 0; k < atoms.size(); ++k) {
        const std::uint32_t i = atoms[k], at = start[cells[k]]++;
        list.spheres[at] = {model.x[i], model.y[i], model.z[i], radii[i]};
        list.atom[at] = i;
    }
    return list;
}

// The radius is half the box's diagonal, so a single sphere of radius 1.5 gets a ball of about
// 2.6. An empty list gets a unit ball, and the floor of 1 below keeps the radius that sizes the
// maps away from zero.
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
    // The smallest component of a unit vector is at most 0.58, so the cross product below is at
    // least 0.81 long and len stays well away from zero. For toward = {0, 0, 1} the seed is x,
    // across is {0, -1, 0} and up is {1, 0, 0}.
    seed[ax <= ay && ax <= az ? 0 : ay <= az ? 1 : 2] = 1;
    const auto cross = [](const std::array<double, 3>& p, const std::array<double, 3>& q) {
        return std::array<double, 3>{p[1] * q[2] - p[2] * q[1], p[2] * q[0] - p[0] * q[2], p[0] * q[1] - p[1] * q[0]};
    };
    std::array<double, 3> across = cross(seed, toward);
    const double len = std::sqrt(across[0] * across[0] + across[1] * across[1] + across[2] * across[2]);
    for (double& c : across) c /= len;
    return {across, cross(toward, across), toward};
}

float capped_pixel(const bounding_ball& ball, float pixel) {
    // Two pixels of margin and one of rounding.
    // A ball past float's range (coordinates read as 1e38) still makes a
    // map of finite pixels.
    const double widest = std::min(2 * ball.radius / (most_map_side - 3), 1e36);
    return widest > pixel ? static_cast<float>(widest) : pixel;
}

void frame_map(depth_map& map, const map_axes& axes, const bounding_ball& ball, float pixel) {
    pixel = capped_pixel(ball, pixel);
    map.axes = axes;
    map.pixel = pixel;
    map.inv_pixel = 1 / pixel;
    const mapped_sphere c = to_map(axes, {static_cast<float>(ball.centre[0]), static_cast<float>(ball.centre[1]),
                                          static_cast<float>(ball.centre[2]), 0});
    // A radius of 10 with pixels of 0.5 takes 40 + 2 = 42 pixels, which leaves one spare on each
    // side once the map is centred on the ball.
    const double wanted = std::ceil(2 * ball.radius / pixel) + 2;
    const auto side = wanted <= most_map_side ? static_cast<std::int32_t>(wanted) : most_map_side; // NaN too
    map.width = map.height = side;
    map.a0 = c.a - static_cast<float>(side) * pixel / 2;
    map.b0 = c.b - static_cast<float>(side) * pixel / 2;
    map.front.assign(static_cast<std::size_t>(side) * static_cast<std::size_t>(side), no_surface);
}

std::array<std::int32_t, 2> pixel_of(const depth_map& map, float a, float b) {
    const auto cell = [&map](float v, std::int32_t n) {
        return std::clamp(floor_int(v * map.inv_pixel), 0, n - 1);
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
        // The row's run of pixel centres inside the outline, so that the
        // inner loop has no test.
        const pixel_box run = pixels_near(map, s.a, map.centre_b(row), std::sqrt(left));
        float* line = map.front.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(map.width);
        for (std::int32_t col = run.c0; col <= run.c1; ++col) {
            const float da = map.centre_a(col) - s.a;
            // Rounding in the run's ends may admit a centre just outside the outline; the clamp to
            // 0 keeps the root from becoming NaN.
            line[col] = std::max(line[col], s.h + std::sqrt(std::max(left - da * da, 0.0f)));
        }
    }
}

// A pixel counts only when its farthest corner lies inside the outline, hence the half pixel added
// to both distances. With r = 2, pixels of 1 and the sphere centred on a pixel, rest is 4 - 0.25 -
// 0.25 = 3.5 and the height 1.87, where draw_front gives 2. A sphere narrower than a pixel draws
// nothing.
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
    draw_covered_part(map, list, 0, list.spheres.size());
}

// Does not clear the map, and its update of a pixel is not atomic, so threads that run together
// need a map each; a per-pixel maximum then joins them.
void draw_covered_part(depth_map& map, const sphere_list& list, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) draw_covered_front(map, to_map(map.axes, list.spheres[i]));
}

// Both maps must be framed beforehand with the same axes, ball and pixel: positions are worked out
// from toward alone and index both.
void draw_both_ways(depth_map& toward, depth_map& away, const sphere_list& list) {
    std::fill(toward.front.begin(), toward.front.end(), no_surface);
    std::fill(away.front.begin(), away.front.end(), no_surface);
    for (const packed_sphere& p : list.spheres) {
        const mapped_sphere s = to_map(toward.axes, p);
        const pixel_box box = pixels_near(toward, s.a, s.b, s.r);
        const float r2 = s.r * s.r;
        for (std::int32_t row = box.r0; row <= box.r1; ++row) {
            const float db = toward.centre_b(row) - s.b;
            const float left = r2 - db * db;
            if (left < 0) continue;
            const pixel_box run = pixels_near(toward, s.a, toward.centre_b(row), std::sqrt(left));
            const std::size_t line = static_cast<std::size_t>(row) * static_cast<std::size_t>(toward.width);
            for (std::int32_t col = run.c0; col <= run.c1; ++col) {
                const float da = toward.centre_a(col) - s.a;
                const float half_chord = std::sqrt(std::max(left - da * da, 0.0f));
                float& t = toward.front[line + static_cast<std::size_t>(col)];
                float& w = away.front[line + static_cast<std::size_t>(col)];
                t = std::max(t, s.h + half_chord);
                // The back surface lies at s.h - half_chord, and looking the other way flips its
                // sign: h = 5 and a half chord of 1.5 give 6.5 in toward and -3.5 in away.
                w = std::max(w, half_chord - s.h);
            }
        }
    }
}

void draw_fronts(depth_map& map, const sphere_list& list) {
    std::fill(map.front.begin(), map.front.end(), no_surface);
    for (const packed_sphere& s : list.spheres) draw_front(map, to_map(map.axes, s));
}

namespace {

// One level from the one below (w by h), each block the lowest or highest of
// its four, the last row's and column's of fewer.
template <class Pick>
void halve(const float* below, std::int32_t w, std::int32_t h, std::vector<float>& level, Pick pick) {
    // Rounding up keeps an odd last column: 5 columns make 3 blocks, and the last block reads
    // column 4 twice, which changes neither a minimum nor a maximum.
    const std::int32_t nw = (w + 1) / 2, nh = (h + 1) / 2;
    level.resize(static_cast<std::size_t>(nw) * static_cast<std::size_t>(nh));
    const auto at = [below, w](std::int32_t r, std::int32_t c) {
        return below[static_cast<std::size_t>(r) * static_cast<std::size_t>(w) + static_cast<std::size_t>(c)];
    };
    for (std::int32_t r = 0; r < nh; ++r) {
        const std::int32_t r0 = 2 * r, r1 = std::min(2 * r + 1, h - 1);
        for (std::int32_t c = 0; c < nw; ++c) {
            const std::int32_t c0 = 2 * c, c1 = std::min(2 * c + 1, w - 1);
            level[static_cast<std::size_t>(r) * static_cast<std::size_t>(nw) + static_cast<std::size_t>(c)] =
                pick(pick(at(r0, c0), at(r0, c1)), pick(at(r1, c0), at(r1, c1)));
        }
    }
}

float low_of(float p, float q) { return std::min(p, q); }
float high_of(float p, float q) { return std::max(p, q); }

// The level whose blocks are at least as wide as the box, so that the box
// meets at most 2 by 2 of them, and the pick over those.
template <class Pick>
float over_box(const std::vector<std::vector<float>>& levels, const map_pyramid& pyramid, const depth_map& map,
               const pixel_box& box, Pick pick) {
    // Columns 6 to 10 span 5, so k = 3 and blocks 0 and 1 are read, which stand for columns 0 to
    // 15. The box must be clipped to the map, or k could pass the last level built.
    const std::int32_t span = std::max(box.c1 - box.c0, box.r1 - box.r0) + 1;
    std::size_t k = 0;
    while ((std::int32_t{1} << k) < span) ++k;
    const float* data = k == 0 ? map.front.data() : levels[k - 1].data();
    const std::int32_t w = k == 0 ? map.width : pyramid.widths[k - 1];
    float out = data[static_cast<std::size_t>(box.r0 >> k) * static_cast<std::size_t>(w) + static_cast<std::size_t>(box.c0 >> k)];
    for (std::int32_t r = box.r0 >> k; r <= box.r1 >> k; ++r)
        for (std::int32_t c = box.c0 >> k; c <= box.c1 >> k; ++c)
            out = pick(out, data[static_cast<std::size_t>(r) * static_cast<std::size_t>(w) + static_cast<std::size_t>(c)]);
    return out;
}

} // namespace

void build_pyramid(map_pyramid& pyramid, const depth_map& map, bool highs) {
    std::int32_t w = map.width, h = map.height;
    std::size_t k = 0;
    for (; w > 1 || h > 1; ++k) {
        if (pyramid.lows.size() <= k) pyramid.lows.emplace_back();
        if (pyramid.highs.size() <= k) pyramid.highs.emplace_back();
        if (pyramid.widths.size() <= k) pyramid.widths.push_back(0);
        halve(k == 0 ? map.front.data() : pyramid.lows[k - 1].data(), w, h, pyramid.lows[k], low_of);
        if (highs) halve(k == 0 ? map.front.data() : pyramid.highs[k - 1].data(), w, h, pyramid.highs[k], high_of);
        w = (w + 1) / 2;
        h = (h + 1) / 2;
        pyramid.widths[k] = w;
    }
    // Levels left from a larger map are dropped, and without highs their list is emptied, so
    // highest_over must not follow such a build.
    pyramid.lows.resize(k);
    pyramid.highs.resize(highs ? k : 0);
    pyramid.widths.resize(k);
}

// Blocks may reach past the box, so the answer can be too low but not too high: a sphere whose top
// lies under it is hidden over the whole box. One empty pixel among them gives no_surface.
float lowest_over(const map_pyramid& pyramid, const depth_map& map, const pixel_box& box) {
    return over_box(pyramid.lows, pyramid, map, box, low_of);
}

float highest_over(const map_pyramid& pyramid, const depth_map& map, const pixel_box& box) {
    return over_box(pyramid.highs, pyramid, map, box, high_of);
}

bool front_somewhere(const depth_map& map, const mapped_sphere& s, float tolerance) {
    const float r2 = s.r * s.r;
    const auto front_at = [&](std::int32_t col, std::int32_t row) {
        const float da = map.centre_a(col) - s.a, db = map.centre_b(row) - s.b;
        // draw_front subtracts the two squares in the other order, so a sphere's own surface can
        // differ from the map by rounding; tolerance absorbs that.
        const float rest = r2 - da * da - db * db;
        return rest >= 0 && s.h + std::sqrt(rest) + tolerance >= map.at(col, row);
    };
    const auto cell = pixel_of(map, s.a, s.b);
    if (front_at(cell[0], cell[1])) return true;
    const pixel_box box = pixels_near(map, s.a, s.b, s.r);
    // A sphere of radius 1 over the corner of 2.5 Å pixels is 1.77 Å from the nearest centre and
    // covers none; without this flag it would count as hidden.
    bool covers_a_centre = false;
    for (std::int32_t row = box.r0; row <= box.r1; ++row)
        for (std::int32_t col = box.c0; col <= box.c1; ++col) {
            if (front_at(col, row)) return true;
            const float da = map.centre_a(col) - s.a, db = map.centre_b(row) - s.b;
            covers_a_centre = covers_a_centre || da * da + db * db <= r2;
        }
    // A sphere smaller than the pixels (of a map whose pixels grew with a
    // wide extent) drew nothing: it is the front when nothing drawn there
    // stands above its top.
    return !covers_a_centre && s.h + s.r + tolerance >= map.at(cell[0], cell[1]);
}

std::vector<std::array<double, 3>> sphere_directions(int pairs) {
    std::vector<std::array<double, 3>> out;
    out.reserve(static_cast<std::size_t>(pairs));
    const double golden = 3.14159265358979323846 * (3 - std::sqrt(5.0));
    for (int i = 0; i < pairs; ++i) {
        // Equal steps in z cut bands of equal area on the sphere, and the half step stays off the
        // pole and the rim: 32 pairs run from z = 0.984 down to 0.016, so no direction is
        // another's opposite.
        const double z = 1 - (i + 0.5) / pairs;
        const double ring = std::sqrt(1 - z * z);
        const double phi = golden * i;
        out.push_back({ring * std::cos(phi), ring * std::sin(phi), z});
    }
    return out;
}
