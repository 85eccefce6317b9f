// Micro benchmarks of the number paths against the C library.
#include "pdb_reader.h"
#include "scene.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

std::vector<float> coordinates() {
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> thousandths(-99999, 99999);
    std::vector<float> v(4096);
    for (float& x : v) x = static_cast<float>(thousandths(rng)) / 1000.0f;
    return v;
}

void put_g_coordinates(benchmark::State& state) {
    const std::vector<float> v = coordinates();
    char out[32];
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(put_g(out, v[i++ % v.size()]));
}

void printf_g_coordinates(benchmark::State& state) {
    const std::vector<float> v = coordinates();
    char out[32];
    std::size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(std::snprintf(out, sizeof out, "%g", static_cast<double>(v[i++ % v.size()])));
}

std::vector<std::string> fields() {
    std::vector<std::string> texts;
    char text[16];
    for (float x : coordinates()) {
        std::snprintf(text, sizeof text, "%8.3f", static_cast<double>(x));
        texts.push_back(text);
    }
    return texts;
}

void get_float_fields(benchmark::State& state) {
    const std::vector<std::string> t = fields();
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(get_float(t[i++ % t.size()].c_str(), 8));
}

void strtof_fields(benchmark::State& state) {
    const std::vector<std::string> t = fields();
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(std::strtof(t[i++ % t.size()].c_str(), nullptr));
}

// Columns 31-54 of lines, three fields each, with a register's room after them.
std::vector<std::string> field_triples() {
    const std::vector<std::string> t = fields();
    std::vector<std::string> triples;
    for (std::size_t i = 0; i + 2 < t.size(); i += 3) triples.push_back(t[i] + t[i + 1] + t[i + 2] + "        ");
    return triples;
}

// The three coordinates of a line, as the second pass decodes them.
void scan_coordinates_triples(benchmark::State& state, bool portable) {
    const std::vector<std::string> t = field_triples();
    coordinate_decimal decimals[3];
    float xyz[3];
    std::size_t i = 0;
    for (auto _ : state) {
        const char* fields = t[i++ % t.size()].c_str();
        benchmark::DoNotOptimize(portable ? scan_coordinates_portable(fields, decimals, xyz)
                                          : scan_coordinates(fields, decimals, xyz));
        benchmark::DoNotOptimize(xyz);
    }
}

// The same three by the general field decoder.
void get_float_triples(benchmark::State& state) {
    const std::vector<std::string> t = field_triples();
    std::size_t i = 0;
    for (auto _ : state) {
        const char* fields = t[i++ % t.size()].c_str();
        for (int f = 0; f < 3; ++f) benchmark::DoNotOptimize(get_float(fields + 8 * f, 8));
    }
}

} // namespace

BENCHMARK_CAPTURE(scan_coordinates_triples, dispatched, false);
BENCHMARK_CAPTURE(scan_coordinates_triples, portable, true);
BENCHMARK(get_float_triples);
BENCHMARK(put_g_coordinates);
BENCHMARK(printf_g_coordinates);
BENCHMARK(get_float_fields);
BENCHMARK(strtof_fields);
