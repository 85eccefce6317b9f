#include "steps/occlusion.h"

#include "steps/depth_map.h"
#include "steps/workers.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace {

// Pixels of a quarter of an Å on small structures, 384 across larger ones
// up to 1 Å, so that a map stays under a megabyte per thread and the cost
// per sphere under about ten pixels; past 384 Å the pixels stay 1 Å. An
// extent past the maps' own cap (most_map_side) widens them anyway: then
// they take 384 across again, so that an outlier atom costs no memory.
float occlusion_pixel(const bounding_ball& ball) {
    const auto across = static_cast<float>(2 * ball.radius);
    const float fine = std::clamp(across / 384, 0.25f, 1.0f);
    return across / fine > static_cast<float>(most_map_side - 3) ? across / 384 : fine;
}

// Whether light from the map's direction reaches some part of the sphere:
// whether it is the front-most surface at some pixel. (Its single point
// facing the direction would do for loose spheres, but between bonded
// neighbours that point is mostly inside a neighbour, and a flat face would
// read dark.) Most atoms of a large structure lie under a surface higher
// than their top wherever they are; four reads of the pyramid tell those.
bool lit_from(const depth_map& map, const map_pyramid& lows, const mapped_sphere& s) {
    constexpr float tolerance = 1e-3f;
    const pixel_box box = pixels_near(map, s.a, s.b, s.r);
    if (box.c0 <= box.c1 && lowest_over(lows, map, box) > s.h + s.r + tolerance) return false;
    return front_somewhere(map, s, tolerance);
}

// Counts, for each sphere, the directions of pairs `first, first + step,
// ...` and their opposites from which light reaches it.
void count_exposures(const sphere_list& list, const bounding_ball& ball, const std::vector<std::array<double, 3>>& dirs,
                     std::size_t first, std::size_t step, std::vector<std::uint8_t>& counts) {
    depth_map toward, away;
    map_pyramid toward_lows, away_lows;
    const float pixel = occlusion_pixel(ball);
    for (std::size_t d = first; d < dirs.size(); d += step) {
        frame_map(toward, axes_toward(dirs[d]), ball, pixel);
        frame_map(away, toward.axes, ball, pixel);
        draw_both_ways(toward, away, list);
        build_pyramid(toward_lows, toward, false);
        build_pyramid(away_lows, away, false);
        for (std::size_t i = 0; i < list.spheres.size(); ++i) {
            const mapped_sphere s = to_map(toward.axes, list.spheres[i]);
            counts[i] = static_cast<std::uint8_t>(counts[i] + lit_from(toward, toward_lows, s) +
                                                   lit_from(away, away_lows, {s.a, s.b, -s.h, s.r}));
        }
    }
}

unsigned thread_count(unsigned asked, std::size_t directions) {
    // Each thread holds a count a sphere and two depth maps: past eight
    // threads the memory grows faster than the time shrinks.
    unsigned n = asked != 0 ? asked : std::min(std::max(std::thread::hardware_concurrency(), 1u), 8u);
    return std::max(1u, std::min(n, static_cast<unsigned>(directions)));
}

} // namespace

std::uint8_t shade_for_exposure(double exposure) {
    const double dark = 1 - std::min(1.0, std::max(0.0, 2 * exposure));
    return static_cast<std::uint8_t>(std::lround(dark * (shade_levels - 1)));
}

void shade_by_occlusion(structure_model& model, const std::vector<float>& radii) {
    shade_by_occlusion(model, radii, occlusion_options{});
}

void shade_by_occlusion(structure_model& model, const std::vector<float>& radii, const occlusion_options& options) {
    const sphere_list list = drawn_spheres(model, radii);
    if (list.spheres.empty()) return;
    const bounding_ball ball = bound(list);
    // A byte counts each thread's directions: at most most_directions.
    const int count = std::min(options.directions > 0 ? options.directions : default_directions, most_directions);
    const auto dirs = sphere_directions((count + 1) / 2);
    const unsigned threads = thread_count(options.threads, dirs.size());
    // One count array per thread: a direction's map is the thread's own, and
    // the counts are summed once at the end instead of shared per atom.
    std::vector<std::vector<std::uint8_t>> counts(threads, std::vector<std::uint8_t>(list.spheres.size(), 0));
    worker_group pool;
    for (unsigned t = 1; t < threads; ++t)
        pool.run([&, t] { count_exposures(list, ball, dirs, t, threads, counts[t]); });
    pool.run_here([&] { count_exposures(list, ball, dirs, 0, threads, counts[0]); });
    pool.join();
    for (std::size_t i = 0; i < list.spheres.size(); ++i) {
        unsigned seen = 0;
        for (const auto& c : counts) seen += c[i];
        model.shade[list.atom[i]] = shade_for_exposure(static_cast<double>(seen) / static_cast<double>(2 * dirs.size()));
    }
}
