// bench_depth: the cost of occlusion and culling on the synthetic structure
// of bench_run, beside the plain conversion they add to.
//
//   bench_depth [ATOMS [PLAIN_SECONDS [THREADS [cull|all [FILE...]]]]]
//
// Defaults: 1000000 atoms, 0.075 s, the machine's threads, all. With `cull`
// it times culling alone (for a profiler). Each FILE, a real structure,
// gets a line of the share of its atoms culling keeps, in its principal
// view: the synthetic structure is a cube filled at random, and a protein's
// surface is a larger share of it.
//
// Writes the structure with make_structure to a temporary file, reads it
// into the structure model, and times cull_hidden (its three maps on three
// threads) and shade_by_occlusion on THREADS threads and on one, each the
// best of three runs, with the growth of the peak resident memory each
// brings (culling first, the smaller). PLAIN_SECONDS is the plain 3.7
// scene's conversion of the same file, from bench_run.
#include "model/element_table.h"
#include "model/model_reader.h"
#include "steps/culling.h"
#include "steps/occlusion.h"
#include "steps/view.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

long peak_kb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

double cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The best wall time of three runs, and the processor time of that run (all
// threads), which a busy machine inflates less.
struct timing {
    double wall = 1e30, cpu = 0;
};

template <class F>
timing best_of_three(F&& step) {
    timing best;
    for (int run = 0; run < 3; ++run) {
        const double c0 = cpu_seconds();
        const auto t0 = std::chrono::steady_clock::now();
        step();
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (wall < best.wall) best = {wall, cpu_seconds() - c0};
    }
    return best;
}

} // namespace

// The share of a structure file's atoms (ATOM records) that culling keeps.
void kept_share(const char* path, const element_table& table) {
    structure_model model;
    if (const fault f = read_model(path, record_filter{false, false, 0}, model)) {
        std::fprintf(stderr, "bench_depth: %s\n", f.message.c_str());
        return;
    }
    std::vector<float> radii(model.size());
    for (std::size_t i = 0; i < model.size(); ++i) radii[i] = table.rows[model.element[i] - 1].radius;
    const std::size_t left_out = cull_hidden(model, radii, principal_view(model));
    std::printf("%-60s %7zu atoms, kept %.3f\n", path, model.size(),
                1 - static_cast<double>(left_out) / static_cast<double>(model.size()));
}

int main(int argc, char** argv) {
    const long atoms = argc > 1 ? std::atol(argv[1]) : 1000000;
    const double plain = argc > 2 ? std::atof(argv[2]) : 0.075;
    const unsigned threads = argc > 3 ? static_cast<unsigned>(std::atoi(argv[3]))
                                      : std::min(std::max(std::thread::hardware_concurrency(), 1u), 16u);
    char path[] = "/tmp/bench_depth_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return 1;
    close(fd);
    const std::string make = std::string(MAKE_STRUCTURE_EXE) + " " + std::to_string(atoms) + " > " + path;
    if (std::system(make.c_str()) != 0) return 1;

    element_table table{};
    structure_model model;
    const auto t0 = std::chrono::steady_clock::now();
    fault f = load_el_table(ELEMENT_TABLE, table);
    if (!f) f = read_model(path, record_filter{true, true, 0}, model);
    const double read = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    unlink(path);
    if (f) {
        std::fprintf(stderr, "bench_depth: %s\n", f.message.c_str());
        return 1;
    }
    std::vector<float> radii(model.size());
    for (std::size_t i = 0; i < model.size(); ++i) radii[i] = table.rows[model.element[i] - 1].radius;
    const view_frame view = principal_view(model);
    std::printf("%zu atoms, read into the model in %.3f s; plain conversion %.3f s\n", model.size(), read, plain);

    const long before = peak_kb();
    std::size_t left_out = 0;
    const timing cull = best_of_three([&] {
        std::fill(model.drawn.begin(), model.drawn.end(), 1);
        left_out = cull_hidden(model, radii, view);
    });
    const long after_cull = peak_kb();
    const double kept = 1 - static_cast<double>(left_out) / static_cast<double>(model.size());
    std::printf("cull_hidden          %7.3f s (cpu %6.3f s)  %5.2f x plain (target <= 2)  +%ld MB  kept %.3f of the atoms (target <= 0.5)\n",
                cull.wall, cull.cpu, cull.wall / plain, (after_cull - before) / 1024, kept);
    for (int k = 5; k < argc; ++k) kept_share(argv[k], table);
    if (argc > 4 && std::string(argv[4]) == "cull") return 0;
    std::fill(model.drawn.begin(), model.drawn.end(), 1);
    const timing many = best_of_three([&] { shade_by_occlusion(model, radii, occlusion_options{0, threads}); });
    const long after_occlusion = peak_kb();
    const double one_cpu = cpu_seconds();
    const auto one_start = std::chrono::steady_clock::now();
    shade_by_occlusion(model, radii, occlusion_options{0, 1});
    const double one = std::chrono::duration<double>(std::chrono::steady_clock::now() - one_start).count();
    const double one_cpu_used = cpu_seconds() - one_cpu;
    int levels[shade_levels] = {};
    for (const std::uint8_t s : model.shade) ++levels[s];

    std::printf("shade_by_occlusion   %7.3f s (cpu %6.3f s)  %5.1f x plain on %u threads  +%ld MB\n", many.wall, many.cpu,
                many.wall / plain, threads, (after_occlusion - after_cull) / 1024);
    std::printf("shade_by_occlusion   %7.3f s (cpu %6.3f s)  %5.1f x plain on 1 thread\n", one, one_cpu_used, one / plain);
    std::printf("shade levels 0..15:");
    for (const int n : levels) std::printf(" %d", n);
    std::printf("\n");
    return 0;
}
