// Depth maps of spheres and the two steps built on them: occlusion's shades
// and culling's hidden atoms, on scenes small enough to know by hand, and
// culling checked against exact rays.
#include "model/model.h"
#include "read/elements.h"
#include "steps/culling.h"
#include "steps/depth_map.h"
#include "steps/occlusion.h"
#include "steps/workers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stdexcept>
#include <vector>

namespace {

struct scene {
    structure_model model;
    std::vector<float> radii;
};

void put(scene& s, double x, double y, double z, float r = 1.5f) {
    atom_rec a{};
    a.element[0] = ' ';
    a.element[1] = 'C';
    std::snprintf(a.name, sizeof a.name, " CA ");
    a.x = static_cast<float>(x);
    a.y = static_cast<float>(y);
    a.z = static_cast<float>(z);
    a.chain = "A";
    a.chain_len = 1;
    std::snprintf(a.res_name, sizeof a.res_name, "ALA");
    a.seq = static_cast<std::int32_t>(s.model.size() + 1);
    a.icode = ' ';
    a.altloc = ' ';
    a.serial_number = static_cast<std::int32_t>(s.model.size() + 1);
    a.model = 1;
    add_atom(s.model, a, el_lookup(" C"));
    s.radii.push_back(r);
}

// ---- the maps ----

TEST(DepthMap, FrontIsTheHighestSurfaceOverEachPixel) {
    scene s;
    put(s, 0, 0, 0, 2.0f);
    put(s, 0, 0, -1, 2.5f); // lower and larger: in the middle its front loses, beyond 2 it is alone
    const sphere_list list = drawn_spheres(s.model, s.radii);
    depth_map map;
    frame_map(map, axes_toward({0, 0, 1}), bound(list), 0.25f);
    draw_fronts(map, list);
    // Both centres stand on the map's axis (0, 0), so at a pixel centre d
    // from it the fronts are sqrt(4 - d^2) and -1 + sqrt(6.25 - d^2).
    const auto front_at = [](double d2) {
        double f = -HUGE_VAL;
        if (d2 <= 4) f = std::sqrt(4 - d2);
        if (d2 <= 6.25) f = std::max(f, -1 + std::sqrt(6.25 - d2));
        return f;
    };
    for (const double x : {0.1, 1.0, 1.9, 2.1, 2.4, 2.6}) {
        const mapped_sphere m = to_map(map.axes, {static_cast<float>(x), 0, 0, 0});
        const auto cell = pixel_of(map, m.a, m.b);
        const double ca = map.centre_a(cell[0]), cb = map.centre_b(cell[1]);
        const double expected = front_at(ca * ca + cb * cb);
        if (std::isinf(expected)) {
            EXPECT_EQ(map.at(cell[0], cell[1]), no_surface) << x;
        } else {
            EXPECT_NEAR(map.at(cell[0], cell[1]), expected, 1e-4) << x;
        }
    }
}

TEST(DepthMap, PyramidBoundsEveryBoxItIsAsked) {
    // Random heights on a map of odd sides (the pyramid's last blocks are
    // partial): the lowest and highest pixel of each box, found pixel by
    // pixel, lie within the pyramid's answers, which culling's proof of a
    // hidden sphere rests on; a single pixel's are exact.
    depth_map map;
    map.width = 37;
    map.height = 23;
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> height(-10, 10);
    for (int i = 0; i < 37 * 23; ++i) map.front.push_back(rng() % 7 == 0 ? no_surface : height(rng));
    map_pyramid lows;
    build_pyramid(lows, map, true);
    for (int trial = 0; trial < 2000; ++trial) {
        pixel_box box{};
        box.c0 = static_cast<std::int32_t>(rng() % 37);
        box.c1 = box.c0 + static_cast<std::int32_t>(rng() % static_cast<unsigned>(37 - box.c0));
        box.r0 = static_cast<std::int32_t>(rng() % 23);
        box.r1 = box.r0 + static_cast<std::int32_t>(rng() % static_cast<unsigned>(23 - box.r0));
        float low = HUGE_VALF, high = -HUGE_VALF;
        for (std::int32_t r = box.r0; r <= box.r1; ++r)
            for (std::int32_t c = box.c0; c <= box.c1; ++c) {
                low = std::min(low, map.at(c, r));
                high = std::max(high, map.at(c, r));
            }
        ASSERT_LE(lowest_over(lows, map, box), low);
        ASSERT_GE(highest_over(lows, map, box), high);
        if (box.c0 == box.c1 && box.r0 == box.r1) {
            ASSERT_EQ(lowest_over(lows, map, box), low);
            ASSERT_EQ(highest_over(lows, map, box), high);
        }
    }
}

TEST(DepthMap, DirectionsWithTheirOppositesCoverTheSphereEvenly) {
    auto dirs = sphere_directions(48);
    for (std::size_t i = 0; i < 48; ++i) dirs.push_back({-dirs[i][0], -dirs[i][1], -dirs[i][2]});
    const auto angle = [](const std::array<double, 3>& p, const std::array<double, 3>& q) {
        return std::acos(std::clamp(p[0] * q[0] + p[1] * q[1] + p[2] * q[2], -1.0, 1.0));
    };
    double closest = 10;
    for (std::size_t i = 0; i < dirs.size(); ++i) {
        const auto& d = dirs[i];
        EXPECT_NEAR(d[0] * d[0] + d[1] * d[1] + d[2] * d[2], 1, 1e-12);
        for (std::size_t j = 0; j < i; ++j) closest = std::min(closest, angle(d, dirs[j]));
    }
    // 96 equal caps have a radius of acos(1 - 2/96) = 0.205 rad. No two
    // directions closer than half of that (no clump, not even across the
    // equator where the halves meet), and no probe further than 0.3 from
    // its nearest (no hole).
    EXPECT_GT(closest, 0.1);
    std::mt19937 rng(5);
    std::normal_distribution<double> g;
    for (int k = 0; k < 2000; ++k) {
        std::array<double, 3> p{g(rng), g(rng), g(rng)};
        const double n = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        for (double& c : p) c /= n;
        double nearest = 10;
        for (const auto& d : dirs) nearest = std::min(nearest, angle(p, d));
        ASSERT_LT(nearest, 0.3);
    }
}

// ---- occlusion ----

// A cube of n^3 atoms on a 1.5 Å lattice, touching and overlapping as
// bonded atoms do; the centre one is index (n^3 - 1) / 2 for odd n.
scene cube(int n) {
    scene s;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < n; ++k) put(s, 1.5 * i, 1.5 * j, 1.5 * k, 1.7f);
    return s;
}

TEST(Occlusion, ShadeFollowsTheHemisphereShare) {
    // dark = 1 - min(1, 2 * exposure), in 15 steps, rounded.
    const struct {
        double exposure;
        int shade;
    } cases[] = {{1.0, 0}, {0.6, 0}, {0.5, 0}, {0.25, 8}, {0.1, 12}, {0.0, 15}};
    for (const auto& c : cases) EXPECT_EQ(shade_for_exposure(c.exposure), c.shade) << c.exposure;
}

TEST(Occlusion, LoneAtomIsFullyLit) {
    scene s;
    put(s, 3, -2, 7);
    s.model.shade[0] = 9;
    shade_by_occlusion(s.model, s.radii);
    EXPECT_EQ(s.model.shade[0], 0);
}

TEST(Occlusion, CubeCentreDarkestItsCornerLit) {
    scene s = cube(7);
    shade_by_occlusion(s.model, s.radii);
    EXPECT_EQ(s.model.shade[(7 * 7 * 7 - 1) / 2], shade_levels - 1);
    EXPECT_EQ(s.model.shade[0], 0); // a convex corner sees most of the sphere
    // A face's middle sees about a hemisphere, less its neighbours' flanks.
    EXPECT_LE(s.model.shade[3 * 49 + 3 * 7 + 0], 3);
}

TEST(Occlusion, LeftOutAtomsNeitherShadeNorOcclude) {
    scene s = cube(5);
    const std::size_t centre = (5 * 5 * 5 - 1) / 2;
    for (std::size_t i = 0; i < s.model.size(); ++i) s.model.drawn[i] = i == centre;
    s.model.shade[0] = 7;
    shade_by_occlusion(s.model, s.radii);
    EXPECT_EQ(s.model.shade[centre], 0);
    EXPECT_EQ(s.model.shade[0], 7);
}

// Nothing drawn (every atom left out, or none at all): both steps leave the
// model as it is, and no box of no atoms is taken for a grid.
TEST(DepthMap, NothingDrawnIsNothingToDo) {
    scene s = cube(3);
    for (std::size_t i = 0; i < s.model.size(); ++i) s.model.drawn[i] = 0;
    EXPECT_TRUE(drawn_spheres(s.model, s.radii).spheres.empty());
    shade_by_occlusion(s.model, s.radii);
    EXPECT_EQ(cull_hidden(s.model, s.radii, view_frame{}), 0u);
    for (std::size_t i = 0; i < s.model.size(); ++i) EXPECT_EQ(s.model.shade[i], 0);
}

// An atom far out widens the pixels, not the map: every map stays within
// its cap, whatever the extent, and the two atoms still shade as lone atoms.
TEST(DepthMap, AMapIsNeverWiderThanItsCap) {
    const struct {
        const char* what;
        double far;   // where the second atom stands on each axis
        float pixel;  // asked for
    } cases[] = {
        {"a small structure keeps the pixel asked for", 10, 0.25f},
        {"PDB's widest coordinates", 9999.999, 0.1f},
        {"past float's range of products", 1e30, 0.1f},
    };
    for (const auto& c : cases) {
        scene s;
        put(s, -c.far, -c.far, -c.far);
        put(s, c.far, c.far, c.far);
        const sphere_list list = drawn_spheres(s.model, s.radii);
        const bounding_ball ball = bound(list);
        depth_map map;
        frame_map(map, axes_toward({0, 0, 1}), ball, c.pixel);
        EXPECT_LE(map.width, most_map_side) << c.what;
        EXPECT_EQ(map.front.size(), static_cast<std::size_t>(map.width) * static_cast<std::size_t>(map.height)) << c.what;
        // The map still holds the ball's shadow.
        EXPECT_GE(map.pixel * static_cast<float>(map.width), static_cast<float>(2 * ball.radius)) << c.what;
        if (c.far == 10) {
            EXPECT_EQ(map.pixel, c.pixel) << c.what;
        }
    }
    scene s;
    put(s, -9999, -9999, -9999);
    put(s, 9999, 9999, 9999);
    shade_by_occlusion(s.model, s.radii);
    EXPECT_EQ(s.model.shade[0], 0);
    EXPECT_EQ(s.model.shade[1], 0);
    EXPECT_EQ(cull_hidden(s.model, s.radii, view_frame{}), 0u);
}

// A task's failure, in a thread or in the caller's share, reaches the
// caller once every task has ended; the other tasks still run to their end.
TEST(Workers, AFailureInAnyTaskReachesTheJoin) {
    for (const int failing : {-1, 0, 3}) { // -1: none; 0: the caller's own share
        std::vector<int> done(6, 0);
        worker_group pool;
        for (int t = 1; t < 6; ++t)
            pool.run([&done, t, failing] {
                if (t == failing) throw std::bad_alloc();
                done[static_cast<std::size_t>(t)] = 1;
            });
        pool.run_here([&done, failing] {
            if (failing == 0) throw std::length_error("too long");
            done[0] = 1;
        });
        if (failing < 0) {
            EXPECT_NO_THROW(pool.join());
        } else if (failing == 0) {
            EXPECT_THROW(pool.join(), std::length_error);
        } else {
            EXPECT_THROW(pool.join(), std::bad_alloc);
        }
        for (int t = 0; t < 6; ++t) EXPECT_EQ(done[static_cast<std::size_t>(t)], t == failing ? 0 : 1) << failing << " " << t;
    }
}

// A thick bowl: the lattice points between 8 and 12 Å from the origin with
// z <= 0, so it opens toward +z (the view's w in an unturned view).
TEST(Occlusion, BowlDarkerInsideThanOnItsRim) {
    scene s;
    for (double x = -12; x <= 12; x += 1.5)
        for (double y = -12; y <= 12; y += 1.5)
            for (double z = -12; z <= 0; z += 1.5) {
                const double d = std::sqrt(x * x + y * y + z * z);
                if (d >= 8 && d <= 12) put(s, x, y, z, 1.7f);
            }
    shade_by_occlusion(s.model, s.radii);
    // The inner face near the bottom sees only the opening, about 45° wide
    // from there: (1 - cos 45°) / 2 = 0.15 of the sphere, a shade near 11.
    // The rim's top face (z = 0) sees the sky's half.
    double inner = 0, rim = 0;
    int inner_n = 0, rim_n = 0;
    for (std::size_t i = 0; i < s.model.size(); ++i) {
        const double x = s.model.x[i], y = s.model.y[i], z = s.model.z[i];
        const double d = std::sqrt(x * x + y * y + z * z);
        if (d < 9 && z < -6) inner += s.model.shade[i], ++inner_n;
        if (z == 0 && d > 9 && d < 11) rim += s.model.shade[i], ++rim_n;
    }
    ASSERT_GT(inner_n, 0);
    ASSERT_GT(rim_n, 0);
    EXPECT_GE(inner / inner_n, 8);
    EXPECT_LE(rim / rim_n, 3);
}

TEST(Occlusion, SameShadesOnAnyThreadCount) {
    scene s = cube(6);
    put(s, 20, 0, 0);
    shade_by_occlusion(s.model, s.radii, occlusion_options{64, 1});
    const std::vector<std::uint8_t> one = s.model.shade;
    shade_by_occlusion(s.model, s.radii, occlusion_options{64, 5});
    EXPECT_EQ(s.model.shade, one);
}

// ---- culling ----

// The wall: one layer of atoms 1.2 Å apart in the plane z = 0, over
// [-12, 12]^2, with a hole of radius `hole` about the z axis.
scene wall(double hole) {
    scene s;
    for (double x = -12; x <= 12.01; x += 1.2)
        for (double y = -12; y <= 12.01; y += 1.2)
            if (x * x + y * y >= hole * hole) put(s, x, y, 0);
    return s;
}

TEST(Culling, WallHidesWhatStandsBehindIt) {
    // The unturned view looks along -z; from the key light, 35° off, the
    // atom 5 Å behind is still under the wall.
    scene s = wall(0);
    put(s, 0, 0, -5);
    const std::size_t behind = s.model.size() - 1;
    EXPECT_EQ(cull_hidden(s.model, s.radii, view_frame{}), 1u);
    EXPECT_EQ(s.model.drawn[behind], 0);
}

TEST(Culling, AtomSeenThroughAGapStays) {
    scene s = wall(3.5);
    put(s, 0, 0, -5);
    cull_hidden(s.model, s.radii, view_frame{});
    EXPECT_EQ(s.model.drawn.back(), 1);
}

TEST(Culling, AtomCastingAShadowOnWhatIsSeenStays) {
    // V is seen; S stands 10 Å from it toward the key light, (-0.5, 0.5, 1)
    // normalised, and a ball of radius 3 right over S hides S from the
    // camera but not from the light (its centre is 4.2 Å off the light's
    // ray through S, and 4.2 Å off the one through V).
    scene s;
    put(s, 0, 0, 0);
    const double k = 10 / std::sqrt(1.5);
    put(s, -0.5 * k, 0.5 * k, k);
    put(s, -0.5 * k, 0.5 * k, k + 6, 3.0f);
    const sphere_list list = drawn_spheres(s.model, s.radii);
    const auto sources = scene_sources(list, view_frame{});
    EXPECT_EQ(reachable(list, sources[0])[1], 0) << "the camera alone would leave S out";
    EXPECT_EQ(cull_hidden(s.model, s.radii, view_frame{}), 0u);
}

TEST(Culling, CountsOnlyWhatItLeavesOut) {
    // Nothing drawn, nothing to leave out; an atom another step left out
    // stays out, and neither it nor the empty model is counted.
    scene empty;
    EXPECT_EQ(cull_hidden(empty.model, empty.radii, view_frame{}), 0u);
    scene s = wall(0);
    put(s, 0, 0, -5);
    s.model.drawn[0] = 0;
    EXPECT_EQ(cull_hidden(s.model, s.radii, view_frame{}), 1u);
    EXPECT_EQ(s.model.drawn[0], 0);
    EXPECT_EQ(s.model.drawn.back(), 0);
}

// ---- culling against exact rays ----

struct ray_hit {
    int sphere = -1;
    double t = HUGE_VAL;
};

// The first sphere the ray o + t d (t in (t0, t1)) meets.
ray_hit first_hit(const std::vector<std::array<double, 4>>& spheres, const double o[3], const double d[3], double t0,
                  double t1) {
    ray_hit best;
    const double dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    for (std::size_t i = 0; i < spheres.size(); ++i) {
        const auto& s = spheres[i];
        const double p[3] = {o[0] - s[0], o[1] - s[1], o[2] - s[2]};
        const double b = p[0] * d[0] + p[1] * d[1] + p[2] * d[2];
        const double c = p[0] * p[0] + p[1] * p[1] + p[2] * p[2] - s[3] * s[3];
        const double disc = b * b - dd * c;
        if (disc < 0) continue;
        const double root = std::sqrt(disc);
        for (const double t : {(-b - root) / dd, (-b + root) / dd})
            if (t > t0 && t < t1 && t < best.t) {
                best.t = t;
                best.sphere = static_cast<int>(i);
            }
    }
    return best;
}

// The picture's camera and key light in the view's axes, worked out afresh
// from the rule in view.h: right and up are u and v in an unturned frame,
// -v and u in a portrait's turned one.
struct eye {
    double camera[3], light[3];
};
eye eye_for(double lo_u, double hi_u, double lo_v, double hi_v, double top, double aspect, bool turned) {
    const double right[2] = {turned ? 0.0 : 1.0, turned ? -1.0 : 0.0};
    const double up[2] = {turned ? 1.0 : 0.0, turned ? 0.0 : 1.0};
    const double hu = (hi_u - lo_u) / 2, hv = (hi_v - lo_v) / 2;
    const double across = turned ? hv : hu, upward = turned ? hu : hv;
    const double d = std::max({across * std::sqrt(1 + 400 / (aspect * aspect)), upward * std::sqrt(401.0), 1.0}) / 0.92;
    eye e{{(lo_u + hi_u) / 2, (lo_v + hi_v) / 2, top + d}, {}};
    for (int k = 0; k < 2; ++k) e.light[k] = e.camera[k] + d * (-0.5 * right[k] + 0.5 * up[k]);
    e.light[2] = e.camera[2];
    return e;
}

TEST(Culling, KeepsEverySphereAnExactRayMeetsFirst) {
    // 2000 atoms at random in a ball of 17 Å, about a protein's density,
    // seen through a view turned off the file's axes.
    scene s;
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> unit(-1, 1);
    const float radii[] = {1.2f, 1.7f, 1.55f, 1.52f, 1.8f};
    while (s.model.size() < 2000) {
        const double p[3] = {unit(rng), unit(rng), unit(rng)};
        if (p[0] * p[0] + p[1] * p[1] + p[2] * p[2] > 1) continue;
        put(s, 17 * p[0] + 5, 17 * p[1] - 3, 17 * p[2] + 1, radii[rng() % 5]);
    }
    view_frame view;
    const double c = std::cos(0.6), sn = std::sin(0.6), c2 = std::cos(0.3), s2 = std::sin(0.3);
    view.axes = {{{c, sn, 0}, {-sn * c2, c * c2, s2}, {sn * s2, -c * s2, c2}}};
    std::vector<std::array<double, 4>> spheres; // in the view's axes
    double lo[2] = {HUGE_VAL, HUGE_VAL}, hi[2] = {-HUGE_VAL, -HUGE_VAL}, top = -HUGE_VAL;
    for (std::size_t i = 0; i < s.model.size(); ++i) {
        const float p[3] = {s.model.x[i], s.model.y[i], s.model.z[i]};
        double m[3];
        view.apply(p, m);
        spheres.push_back({m[0], m[1], m[2], s.radii[i]});
        for (int k = 0; k < 2; ++k) {
            lo[k] = std::min(lo[k], m[k] - s.radii[i]);
            hi[k] = std::max(hi[k], m[k] + s.radii[i]);
        }
        top = std::max(top, m[2]);
    }
    const scene whole = s;
    const std::size_t left_out = cull_hidden(s.model, s.radii, view);
    // The interior goes: at least a third of the atoms left out.
    EXPECT_GT(left_out, s.model.size() / 3);
    int rays = 0, misses = 0, shadow_misses = 0;
    const struct {
        double aspect;
        bool turned;
    } pictures[] = {{0.25, false}, {0.25, true}, {1, false}, {4, false}};
    // Culled for a picture of any shape, then for each picture's own shape
    // (its camera's distance and its one place of the light), which leaves
    // out at least as much.
    for (const bool known : {false, true})
    for (const auto& pic : pictures) {
        if (known) {
            s = whole;
            const picture_shape shape{pic.aspect, pic.turned};
            EXPECT_GE(cull_hidden(s.model, s.radii, view, &shape), left_out) << pic.aspect;
        }
        std::vector<std::array<double, 4>> kept;
        for (std::size_t k = 0; k < spheres.size(); ++k)
            if (s.model.drawn[k] != 0) kept.push_back(spheres[k]);
        const eye e = eye_for(lo[0], hi[0], lo[1], hi[1], top, pic.aspect, pic.turned);
        // Rays aimed at a grid over the extent's box in the plane of the
        // ball's centre: the edges' rays lean the most.
        constexpr int grid = 90;
        for (int i = 0; i <= grid; ++i)
            for (int j = 0; j <= grid; ++j) {
                const double target[3] = {lo[0] + (hi[0] - lo[0]) * i / grid, lo[1] + (hi[1] - lo[1]) * j / grid,
                                          top - 17};
                const double d[3] = {target[0] - e.camera[0], target[1] - e.camera[1], target[2] - e.camera[2]};
                const ray_hit hit = first_hit(spheres, e.camera, d, 0, HUGE_VAL);
                if (hit.sphere < 0) continue;
                ++rays;
                if (s.model.drawn[static_cast<std::size_t>(hit.sphere)] == 0) ++misses;
                // The shadow ray to the key light: blocked in the whole
                // scene, it must be blocked by a kept sphere too.
                const double x[3] = {e.camera[0] + hit.t * d[0], e.camera[1] + hit.t * d[1], e.camera[2] + hit.t * d[2]};
                const double l[3] = {e.light[0] - x[0], e.light[1] - x[1], e.light[2] - x[2]};
                const ray_hit block = first_hit(spheres, x, l, 1e-7, 1);
                if (block.sphere < 0) continue;
                if (first_hit(kept, x, l, 1e-7, 1).sphere < 0) ++shadow_misses;
            }
    }
    EXPECT_GT(rays, 10000);
    EXPECT_EQ(misses, 0) << "of " << rays << " rays; " << left_out << " left out";
    EXPECT_EQ(shadow_misses, 0);
}

} // namespace
