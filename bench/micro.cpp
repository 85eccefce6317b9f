// bench_micro: the number paths against the C library and <charconv>, for
// the table of numeric forms in src/io/numbers.h.
#include "io/kernels.h"
#include "io/numbers.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// The generator is seeded afresh with 3 on each call, so every benchmark that calls this gets the
// same 4096 values, and their times can be compared. Drawing whole thousandths keeps each value to
// three decimals: -12500 gives -12.5, and the extremes are -99.999 and 99.999.
std::vector<float> coordinates() {
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> thousandths(-99999, 99999);
    std::vector<float> v(4096);
    for (float& x : v) x = static_cast<float>(thousandths(rng)) / 1000.0f;
    return v;
}

// Values beyond the fast forms of "%g": large and small magnitudes.
std::vector<float> far_values() {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> exponent(-30.0f, 30.0f);
    std::vector<float> v(4096);
    for (float& x : v) {
        // Exponents within 30 of zero keep the powers clear of a float's overflow and of its
        // subnormals.
        x = std::pow(10.0f, exponent(rng));
        // Moves the middle magnitudes out of the way: 1e-4 up to 1e6 becomes 1e6 up to 1e16, so
        // 2.5 turns into 2.5e10.
        if (x >= 1e-4f && x < 1e6f) x *= 1e10f;
    }
    return v;
}

template <typename Write>
void write_each(benchmark::State& state, const std::vector<float>& v, Write write) {
    char out[32];
    std::size_t i = 0;
    // The index wraps round the values, as the library chooses the number of iterations. The
    // caller has built the vector by now, so the loop times only the picking of a value and the
    // write.
    for (auto _ : state) benchmark::DoNotOptimize(write(out, v[i++ % v.size()]));
}

// snprintf returns a length; adding it to `out` gives the end of the text, the same result the
// other writers return.
char* printf_g(char* out, float v) { return out + std::snprintf(out, 32, "%g", static_cast<double>(v)); }
char* to_chars_g(char* out, float v) {
    // The general form with precision 6 is what "%g" means by default, so both do the same
    // rounding.
    return std::to_chars(out, out + 32, static_cast<double>(v), std::chars_format::general, 6).ptr;
}

void put_g_coordinates(benchmark::State& state) { write_each(state, coordinates(), put_g); }
void printf_g_coordinates(benchmark::State& state) { write_each(state, coordinates(), printf_g); }
void to_chars_coordinates(benchmark::State& state) { write_each(state, coordinates(), to_chars_g); }
void put_g_far(benchmark::State& state) { write_each(state, far_values(), put_g); }
void printf_g_far(benchmark::State& state) { write_each(state, far_values(), printf_g); }
void to_chars_far(benchmark::State& state) { write_each(state, far_values(), to_chars_g); }

std::vector<std::string> fields() {
    std::vector<std::string> texts;
    char text[16];
    for (float x : coordinates()) {
        // Each text is exactly 8 characters, as the longest value, -99.999, takes 7. field_triples
        // relies on that width.
        std::snprintf(text, sizeof text, "%8.3f", static_cast<double>(x));
        texts.push_back(text);
    }
    return texts;
}

// Fields of the form the general reader gets: an exponent.
std::vector<std::string> exponent_fields() {
    std::vector<std::string> texts;
    char text[16];
    for (float x : coordinates()) {
        // For example, 12.5 becomes "1.250e+01".
        std::snprintf(text, sizeof text, "%.3e", static_cast<double>(x));
        texts.push_back(text);
    }
    return texts;
}

template <typename Read>
void read_each(benchmark::State& state, const std::vector<std::string>& t, Read read) {
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(read(t[i++ % t.size()]));
}

float get_float_of(const std::string& s) { return get_float(s.c_str(), static_cast<std::int16_t>(s.size())); }
float strtof_of(const std::string& s) { return std::strtof(s.c_str(), nullptr); }
float from_chars_of(const std::string& s) {
    // std::from_chars skips no leading blanks, which the "%8.3f" fields have, so they are stepped
    // over here, within the time measured.
    const char* p = s.c_str();
    while (*p == ' ') ++p;
    // std::from_chars leaves v alone when it fails, hence the starting value.
    float v = 0;
    std::from_chars(p, s.c_str() + s.size(), v);
    return v;
}

void get_float_fields(benchmark::State& state) { read_each(state, fields(), get_float_of); }
void strtof_fields(benchmark::State& state) { read_each(state, fields(), strtof_of); }
void from_chars_fields(benchmark::State& state) { read_each(state, fields(), from_chars_of); }
void get_float_exponents(benchmark::State& state) { read_each(state, exponent_fields(), get_float_of); }
void strtof_exponents(benchmark::State& state) { read_each(state, exponent_fields(), strtof_of); }
void from_chars_exponents(benchmark::State& state) { read_each(state, exponent_fields(), from_chars_of); }

// Serial numbers as columns 7-11 hold them, with room to read past them.
std::vector<std::string> serials() {
    std::vector<std::string> texts;
    char text[16];
    for (int i = 0; i < 4096; ++i) {
        // 7919 shares no factor with 100000, so the 4096 serials all differ, and their widths
        // vary: i = 1 gives " 7919", i = 13 gives " 2947". The largest product, about 32 million,
        // fits an int.
        std::snprintf(text, sizeof text, "%5d   ", (i * 7919) % 100000);
        texts.push_back(text);
    }
    return texts;
}

std::uint32_t right_justified_of(const std::string& s) {
    std::uint32_t v = 0;
    scan_right_justified5(s.c_str(), &v);
    return v;
}
std::int16_t scan_int_of(const std::string& s) { return scan_int(s.c_str(), s.c_str() + 5); }
// strtol takes no length, so the five columns are cut out first; that copy is part of its time.
long strtol_of(const std::string& s) { return std::strtol(s.substr(0, 5).c_str(), nullptr, 10); }

void right_justified_serials(benchmark::State& state) { read_each(state, serials(), right_justified_of); }
void scan_int_serials(benchmark::State& state) { read_each(state, serials(), scan_int_of); }
void strtol_serials(benchmark::State& state) { read_each(state, serials(), strtol_of); }

// Columns 31-54 of lines, three fields each, with a register's room after them.
std::vector<std::string> field_triples() {
    const std::vector<std::string> t = fields();
    std::vector<std::string> triples;
    // 4096 fields make 1365 triples, with one field left over. Each string is 24 characters and 8
    // blanks, 32 bytes.
    for (std::size_t i = 0; i + 2 < t.size(); i += 3) triples.push_back(t[i] + t[i + 1] + t[i + 2] + "        ");
    return triples;
}

// The three coordinates of a line by each instruction set's decoder.
void scan_coordinates_triples(benchmark::State& state, const char* set) {
    // The choice of set outlasts this function, so it must be made before the loop calls
    // kernels().
    if (!use_kernels(set)) {
        state.SkipWithError("not on this processor");
        return;
    }
    const std::vector<std::string> t = field_triples();
    coordinate_decimal decimals[3];
    float xyz[3];
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(kernels().scan_coordinates(t[i++ % t.size()].c_str(), decimals, xyz));
        // Marks the floats as used too, since the call's own result doesn't depend visibly on
        // them.
        benchmark::DoNotOptimize(xyz);
    }
    // Puts the first runnable set back, so that later benchmarks don't run with the one chosen
    // here.
    use_kernels(runnable_kernels().sets[0]->name);
}

// The same three by the general field decoder.
void get_float_triples(benchmark::State& state) {
    const std::vector<std::string> t = field_triples();
    std::size_t i = 0;
    for (auto _ : state) {
        const char* fields = t[i++ % t.size()].c_str();
        // Fields start at 0, 8 and 16. One iteration reads three numbers, so its time compares
        // with scan_coordinates_triples, not with get_float_fields, which reads one.
        for (int f = 0; f < 3; ++f) benchmark::DoNotOptimize(get_float(fields + 8 * f, 8));
    }
}

} // namespace

// The second argument names the variant in the report, the third is passed as `set`. A processor
// that can't run it reports an error for this entry and goes on to the next.
BENCHMARK_CAPTURE(scan_coordinates_triples, avx2, "avx2");
BENCHMARK_CAPTURE(scan_coordinates_triples, portable, "portable");
BENCHMARK(get_float_triples);
BENCHMARK(put_g_coordinates);
BENCHMARK(printf_g_coordinates);
BENCHMARK(to_chars_coordinates);
BENCHMARK(put_g_far);
BENCHMARK(printf_g_far);
BENCHMARK(to_chars_far);
BENCHMARK(get_float_fields);
BENCHMARK(strtof_fields);
BENCHMARK(from_chars_fields);
BENCHMARK(get_float_exponents);
BENCHMARK(strtof_exponents);
BENCHMARK(from_chars_exponents);
BENCHMARK(right_justified_serials);
BENCHMARK(scan_int_serials);
BENCHMARK(strtol_serials);
