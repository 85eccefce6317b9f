// verify_numbers: proves the hand-written number paths exact by comparing
// them with the C library over their whole domains. Takes minutes.
//
//   verify_numbers [--threads N] [--shard K/M] [coordinates|decimals|general|put_g|kernels ...]
//
// The checks, by the name that runs each alone:
//
// put_g: 1. put_g against printf("%g") for every float of magnitude 1e-4 to 1e6,
//    both signs: the range of the fixed-form and three-decimal paths, of
//    every coordinate within the bound of 10000, and of the camera's values
//    (below 500000 for a molecule 20000 across).
// coordinates: 2. get_float against strtof for every text "%8.3f" writes with 8 columns,
//    -999.999 to 9999.999: the coordinate layout.
// decimals: 3. get_float against strtof for every [-]digits.digits text of at most
//    eight digits whose digits read as a number up to 2^24: the plain path.
// general: 7. get_float against strtof on 100 million texts of up to 12
//    characters drawn from the bytes numbers are made of, and the edges of
//    the float range: the forms left to std::from_chars and strtof.
// kernels, for each instruction set's decoder:
// 4. scan_coordinates and put_coordinate, which decode columns 31-54 at once
//    and write a coordinate from its digits, against strtof and printf("%g")
//    for every "%8.3f" text with a whole part below 1000, in each of the three
//    fields: each must be decoded, to strtof's float, and written as printf
//    writes that float.
// 5. scan_coordinates against get_float (check 2 and 3 prove it) on every
//    8-byte field built from blanks, signs, digits, points, an exponent
//    letter, an x and a tab in the first five bytes and digits, blanks,
//    points and minus signs in the last three, in the x and the z field:
//    whatever it decodes must be get_float's float, written as printf would.
//    Its line gives the fields tried and the ones the decoder took, each
//    checked; it leaves the others to get_float.
// 6. scan_coordinates (both forms) on every "%8.3f" text with a whole part
//    of 1000 to 9999, in each of the three fields: each must be declined,
//    left to get_float (check 2) and written by put_g (check 1).
// Prints, for each, the count checked and the count differing (must be 0);
// the exit status is 1 when any differs. Each check's domain may be split
// into shards run one at a time (--shard K/M), as the "numbers" tests do.
#include "io/kernels.h"
#include "io/numbers.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Counts of one thread, summed when the threads are done: a counter shared
// by all of them would cost more than most checks.
struct tally {
    std::uint64_t checked = 0;
    std::uint64_t differing = 0;
};

// The part of each check's domain this run takes: shard `index` of `count`.
struct shard {
    std::uint64_t index = 0;
    std::uint64_t count = 1;
};
shard this_shard;
unsigned threads = 1;

// Runs body(i) for the shard's part of [0, count), split over the threads.
void parallel(std::uint64_t count, const std::function<void(std::uint64_t, tally&)>& body, tally& t) {
    const std::uint64_t from = count * this_shard.index / this_shard.count;
    const std::uint64_t to = count * (this_shard.index + 1) / this_shard.count;
    std::vector<tally> tallies(threads);
    std::vector<std::thread> pool;
    for (unsigned k = 0; k < threads; ++k)
        pool.emplace_back([&, k] {
            for (std::uint64_t i = from + k; i < to; i += threads) body(i, tallies[k]);
        });
    for (auto& th : pool) th.join();
    for (const tally& each : tallies) {
        t.checked += each.checked;
        t.differing += each.differing;
    }
}

// Whether any check found a difference: the exit status says it.
bool any_differing = false;

void report(const char* what, const tally& t) {
    any_differing = any_differing || t.differing != 0;
    std::printf("%-68s checked %12llu  differing %llu\n", what,
                static_cast<unsigned long long>(t.checked), static_cast<unsigned long long>(t.differing));
}

float from_bits(std::uint32_t bits) {
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

std::uint32_t to_bits(float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

void check_put_g() {
    const std::uint32_t low = to_bits(1e-4f) - 16;  // a margin below and above the range
    const std::uint32_t high = to_bits(1e6f) + 16;
    tally t;
    parallel(high - low, [&](std::uint64_t i, tally& tl) {
        const std::uint32_t bits = low + static_cast<std::uint32_t>(i);
        // printf writes -v as a minus and what it writes for v (v is no NaN
        // here), so one call gives the reference text of both signs.
        char ref[32] = "-";
        std::snprintf(ref + 1, sizeof ref - 1, "%g", static_cast<double>(from_bits(bits)));
        for (std::uint32_t sign : {0u, 0x80000000u}) {
            const float v = from_bits(bits | sign);
            char mine[32];
            *put_g(mine, v) = '\0';
            ++tl.checked;
            if (std::strcmp(mine, sign ? ref : ref + 1) != 0) {
                if (tl.differing++ < 5) std::printf("  put_g %s, printf %s\n", mine, sign ? ref : ref + 1);
            }
        }
    }, t);
    report("put_g vs printf %g, |v| in [1e-4, 1e6]", t);
}

void compare_float(const char* text, std::int16_t width, tally& t, const float* known = nullptr) {
    const float mine = get_float(text, width);
    const float ref = known != nullptr ? *known : std::strtof(text, nullptr);
    ++t.checked;
    if (std::memcmp(&mine, &ref, sizeof mine) != 0 && t.differing++ < 5)
        std::printf("  \"%s\": get_float %a, strtof %a\n", text, static_cast<double>(mine),
                    static_cast<double>(ref));
}

void check_coordinates() {
    tally t;
    parallel(10000000, [&](std::uint64_t m, tally& tl) {
        char text[32];
        const unsigned whole = static_cast<unsigned>(m / 1000);
        const unsigned frac = static_cast<unsigned>(m % 1000);
        std::snprintf(text, sizeof text, "%4u.%03u", whole, frac);
        compare_float(text, 8, tl);
        if (m < 1000000) {
            std::snprintf(text, sizeof text, "%4s.%03u", ("-" + std::to_string(whole)).c_str(), frac);
            compare_float(text, 8, tl);
        }
    }, t);
    report("get_float vs strtof, every \"%8.3f\" text", t);
}

void check_plain_decimals() {
    tally t;
    const std::uint64_t values = (1u << 24) + 1;
    parallel(values, [&](std::uint64_t m, tally& tl) {
        char digits[16];
        const int n = std::snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(m));
        for (int decimals = 0; decimals <= 8; ++decimals) {
            // A minus, then the digits with a point `decimals` places from
            // the right, zeros put in front where the digits are too few.
            const int width = decimals == 0 ? n : std::max(n, decimals + 1);
            if (width > 8) continue; // more than eight digits
            char text[16];
            char* p = text;
            *p++ = '-';
            for (int k = 0; k < width; ++k) {
                if (decimals > 0 && k == width - decimals) *p++ = '.';
                const int from = k - (width - n);
                *p++ = from < 0 ? '0' : digits[from];
            }
            *p = '\0';
            const auto len = static_cast<std::int16_t>(p - text);
            // strtof reads "-x" as the negated float of "x".
            const float ref = -std::strtof(text + 1, nullptr);
            const float positive = -ref;
            compare_float(text + 1, static_cast<std::int16_t>(len - 1), tl, &positive);
            compare_float(text, len, tl, &ref);
        }
    }, t);
    report("get_float vs strtof, [-]digits.digits up to 2^24", t);
}

// Texts of every other form "%f" reads, which get_float leaves to
// std::from_chars or to strtof: random texts of up to 12 characters of the
// bytes numbers and their neighbours are made of (exponents, signs, hex
// digits and its x and p, the letters of inf and nan, parentheses), each
// drawn from its own index so that shards draw the same texts, then the
// edges of the float range.
void check_general_texts() {
    tally t;
    static const char alphabet[] = " +-0123456789.eExXpPinfaNIFAty()_";
    constexpr std::uint64_t count = 100000000;
    parallel(count, [&](std::uint64_t i, tally& tl) {
        std::uint64_t bits = (i + 1) * 0x9E3779B97F4A7C15ull; // a different draw for each index
        char text[16];
        const int len = 1 + static_cast<int>(bits % 12);
        for (int k = 0; k < len; ++k) {
            bits = bits * 6364136223846793005ull + 1442695040888963407ull;
            text[k] = alphabet[(bits >> 33) % (sizeof alphabet - 1)];
        }
        text[len] = '\0';
        compare_float(text, static_cast<std::int16_t>(len), tl);
    }, t);
    for (const char* edge : {"1e-40", "1e-45", "7e-46", "1e-46", "-1e-50", "1e39", "-1e39", "3.4028235e38",
                             "3.4028236e38", "inf", "-Infinity", "nan", "nan(12)", "-nan(x)", "0x1p3", "-0x1.8p1",
                             "+0x10", "1e", "1.5e+", "+.5", "-.e5", "+-1", "-+1", "infinit"})
        compare_float(edge, static_cast<std::int16_t>(std::strlen(edge)), t);
    report("get_float vs strtof, texts of other forms", t);
}

// The three fields with `field` (8 characters) in place `at` and a plain
// coordinate in the others; true when scan_coordinates decoded them, with
// the float of that field in *value and its text, as the scene writes it, in
// `text`.
using decoder = bool (*)(const char*, coordinate_decimal*, float*);

bool decode_in_place(decoder decode, const char* field, int at, float* value, char* text) {
    char fields[24 + 32]; // the decoder may load past the 24 characters
    std::memset(fields, ' ', sizeof fields);
    for (int i = 0; i < 3; ++i) std::memcpy(fields + 8 * i, i == at ? field : "   1.500", 8);
    coordinate_decimal decimals[3];
    float xyz[3];
    if (!decode(fields, decimals, xyz)) return false;
    *value = xyz[at];
    *put_coordinate(text, xyz[at], &decimals[at]) = '\0';
    return true;
}

bool same_float(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void check_coordinate_fields(decoder decode, const char* name) {
    tally t;
    parallel(2000000, [&](std::uint64_t i, tally& tl) {
        const unsigned m = static_cast<unsigned>(i / 2);
        char field[32];
        std::snprintf(field, sizeof field, "%s%u.%03u", i % 2 ? "-" : "", m / 1000, m % 1000);
        char padded[32];
        std::snprintf(padded, sizeof padded, "%8s", field);
        const float ref = std::strtof(padded, nullptr);
        char ref_text[32];
        std::snprintf(ref_text, sizeof ref_text, "%g", static_cast<double>(ref));
        for (int at = 0; at < 3; ++at) {
            float value = 0;
            char text[48];
            ++tl.checked;
            const bool ok = decode_in_place(decode, padded, at, &value, text) && same_float(value, ref) &&
                            std::strcmp(text, ref_text) == 0;
            if (!ok && tl.differing++ < 5)
                std::printf("  \"%s\" in field %d: not decoded as strtof and printf give it\n", padded, at);
        }
    }, t);
    report((std::string(name) + ", put_coordinate, every \"%8.3f\" below 1000").c_str(), t);
}

void check_large_coordinates(decoder decode, const char* name) {
    tally t;
    parallel(9000000, [&](std::uint64_t i, tally& tl) {
        const std::uint64_t m = 1000000 + i;
        char field[32];
        std::snprintf(field, sizeof field, "%4u.%03u", static_cast<unsigned>(m / 1000), static_cast<unsigned>(m % 1000));
        for (int at = 0; at < 3; ++at) {
            float value = 0;
            char text[48];
            ++tl.checked;
            if (decode_in_place(decode, field, at, &value, text) && tl.differing++ < 5)
                std::printf("  \"%s\" in field %d: decoded, not left to get_float\n", field, at);
        }
    }, t);
    report((std::string(name) + " declines every \"%8.3f\" of 1000 to 9999.999").c_str(), t);
}

void check_coordinate_bytes(decoder decode, const char* name) {
    static const char head[] = " -+019.ex\t";
    static const char tail[] = "059 .-";
    constexpr std::uint64_t heads = sizeof head - 1;
    constexpr std::uint64_t tails = sizeof tail - 1;
    const std::uint64_t count = heads * heads * heads * heads * heads * tails * tails * tails;
    tally t; // checked: the fields the decoder takes, the rest it leaves to get_float
    parallel(count, [&](std::uint64_t i, tally& tl) {
        char field[9] = {};
        for (int b = 7; b >= 5; --b, i /= tails) field[b] = tail[i % tails];
        for (int b = 4; b >= 0; --b, i /= heads) field[b] = head[i % heads];
        const float ref = get_float(field, 8);
        char ref_text[32];
        std::snprintf(ref_text, sizeof ref_text, "%g", static_cast<double>(ref));
        for (int at : {0, 2}) {
            float value = 0;
            char text[48];
            if (!decode_in_place(decode, field, at, &value, text)) continue; // left to get_float itself
            ++tl.checked;
            if ((!same_float(value, ref) || std::strcmp(text, ref_text) != 0) && tl.differing++ < 5)
                std::printf("  \"%s\" in field %d: decoded as %a \"%s\", get_float %a \"%s\"\n", field, at,
                            static_cast<double>(value), text, static_cast<double>(ref), ref_text);
        }
    }, t);
    const std::uint64_t tried = 2 * count; // each field in the x and the z place
    any_differing = any_differing || t.differing != 0;
    std::printf("%-68s tried %12llu  taken %llu  differing %llu\n",
                (std::string(name) + " vs get_float, mixed bytes").c_str(), static_cast<unsigned long long>(tried),
                static_cast<unsigned long long>(t.checked), static_cast<unsigned long long>(t.differing));
}

// Each kernel set's coordinate decoder once: sets that share one are checked
// under the first set's name.
void check_kernels() {
    const kernel_list sets = runnable_kernels();
    for (std::size_t k = 0; k < sets.count; ++k) {
        const decoder decode = sets.sets[k]->scan_coordinates;
        bool seen = false;
        for (std::size_t j = 0; j < k; ++j) seen = seen || sets.sets[j]->scan_coordinates == decode;
        if (seen) continue;
        std::string names = sets.sets[k]->name;
        for (std::size_t j = k + 1; j < sets.count; ++j)
            if (sets.sets[j]->scan_coordinates == decode) names += std::string(", ") + sets.sets[j]->name;
        const std::string name_text = "scan_coordinates (" + names + ")";
        const char* name = name_text.c_str();
        check_coordinate_fields(decode, name);
        check_coordinate_bytes(decode, name);
        check_large_coordinates(decode, name);
    }
}

const struct {
    const char* name;
    void (*run)();
} checks[] = {
    {"coordinates", check_coordinates},
    {"decimals", check_plain_decimals},
    {"general", check_general_texts},
    {"put_g", check_put_g},
    {"kernels", check_kernels},
};

int usage() {
    std::fputs("usage: verify_numbers [--threads N] [--shard K/M] [coordinates|decimals|general|put_g|kernels ...]\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    threads = std::thread::hardware_concurrency();
    std::vector<std::string> wanted;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--threads" && i + 1 < argc) {
            threads = static_cast<unsigned>(std::atoi(argv[++i]));
        } else if (arg == "--shard" && i + 1 < argc) {
            unsigned long long k = 0;
            unsigned long long m = 0;
            if (std::sscanf(argv[++i], "%llu/%llu", &k, &m) != 2 || m == 0 || k >= m) return usage();
            this_shard = {k, m};
        } else if (arg[0] == '-') {
            return usage();
        } else {
            wanted.push_back(arg);
        }
    }
    if (threads == 0) threads = 1;
    std::printf("verifying with %u threads, shard %llu of %llu\n", threads,
                static_cast<unsigned long long>(this_shard.index), static_cast<unsigned long long>(this_shard.count));
    bool any = false;
    for (const auto& check : checks) {
        bool run = wanted.empty();
        for (const std::string& w : wanted) run = run || w == check.name;
        if (run) check.run();
        any = any || run;
    }
    if (!any) return usage();
    return any_differing ? 1 : 0;
}
