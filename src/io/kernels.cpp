#include "io/kernels.h"

#include "io/numbers.h"

#include <cstdint>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#ifdef __x86_64__
#include <immintrin.h>
#endif

namespace {

std::size_t find_control_portable(const char* from, std::size_t n) {
    std::size_t i = 0;
    while (i < n && static_cast<unsigned char>(from[i]) >= 32) ++i;
    return i;
}

bool scan_coordinates_portable(const char* fields, coordinate_decimal* out, float* xyz) {
    for (int i = 0; i < 3; ++i) {
        std::uint32_t m = 0;
        bool negative = false;
        if (!scan_coordinate_digits(fields + 8 * i, &m, &negative) || m >= 1000000) return false;
        out[i] = {static_cast<std::uint16_t>(m / 1000), static_cast<std::uint16_t>(m % 1000)};
        xyz[i] = with_sign(thousandths_to_float(m), negative);
    }
    return true;
}

constexpr kernel_set portable = {"portable", find_control_portable, scan_coordinates_portable};

#ifdef __SSE2__
// Most structure lines are longer than 64 bytes, so their first 64 bytes are
// tested at once.
std::size_t find_control_sse2(const char* from, std::size_t n) {
    const __m128i top = _mm_set1_epi8(31);
    const auto controls_in = [&](std::size_t at) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at));
        return _mm_cmpeq_epi8(_mm_min_epu8(v, top), v);
    };
    std::size_t i = 0;
    if (n >= 49 && _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(controls_in(0), controls_in(16)),
                                                  _mm_or_si128(controls_in(32), controls_in(48)))) == 0)
        i = 64;
    for (; i < n; i += 16) {
        const auto bits = static_cast<unsigned>(_mm_movemask_epi8(controls_in(i)));
        if (bits != 0) {
            const std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(bits));
            return at < n ? at : n;
        }
    }
    return n;
}

constexpr kernel_set sse2 = {"sse2", find_control_sse2, scan_coordinates_portable};
#endif

#ifdef __x86_64__
[[gnu::target("avx2")]] unsigned controls_in_avx2(const char* at) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    return static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_min_epu8(v, _mm256_set1_epi8(31)), v)));
}

// A line of 65 to 96 bytes is told by the first three blocks with two tests.
[[gnu::target("avx2")]] std::size_t find_control_avx2(const char* from, std::size_t n) {
    std::size_t i = 0;
    if (n >= 65) {
        const std::uint64_t first = controls_in_avx2(from) | std::uint64_t{controls_in_avx2(from + 32)} << 32;
        if (first != 0) return static_cast<std::size_t>(__builtin_ctzll(first));
        const unsigned third = controls_in_avx2(from + 64);
        if (third != 0) {
            const std::size_t at = 64 + static_cast<std::size_t>(__builtin_ctz(third));
            return at < n ? at : n;
        }
        i = 96;
    }
    for (; i < n; i += 32) {
        const unsigned bits = controls_in_avx2(from + i);
        if (bits != 0) {
            const std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(bits));
            return at < n ? at : n;
        }
    }
    return n;
}

// Whether the classes of the bytes of three fields, one byte of bits per
// field (x in bits 0-7, y in 8-15, z in 16-23; higher bits are not looked
// at), make the layout of scan_coordinate_digits: `blank_point` marks the
// blanks of columns 1-4 and the point of column 5.
bool coordinate_layout(unsigned digit, unsigned minus, unsigned blank_point) {
    constexpr unsigned whole_columns = 0x0F0F0F;
    // The non-digit columns before the digits: a run from column 1, so that
    // adding one carries through all of it.
    const unsigned before = ~digit & whole_columns;
    const unsigned past_run = before + 0x010101;
    return (blank_point & 0x101010) == 0x101010 &&                      // the point in column 5
           (digit & 0xE8E8E8) == 0xE8E8E8 &&                            // digits in 4 and 6-8
           ((digit | minus | blank_point) & whole_columns) == whole_columns &&
           (before & past_run) == 0 &&                                  // the digits end the whole part
           (minus & ~(past_run >> 1) & whole_columns) == 0;             // a minus just before them
}

// One bit for each byte of a comparison's result.
[[gnu::target("avx2")]] unsigned byte_bits(__m256i m) { return static_cast<unsigned>(_mm256_movemask_epi8(m)); }

// The three fields in one 32-byte register, a field to each of its first
// three quarters: the classes of their bytes by comparisons, their digits to
// numbers by multiply-adds, the numbers to floats four lanes at a time.
[[gnu::target("avx2")]] bool scan_coordinates_avx2(const char* fields, coordinate_decimal* out, float* xyz) {
    // Bytes 24-31 lie past column 54 but within the line's buffer; they are
    // loaded with the rest and left out of every result.
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(fields));
    const __m256i shifted = _mm256_sub_epi8(v, _mm256_set1_epi8('0'));
    const __m256i is_digit = _mm256_cmpeq_epi8(_mm256_min_epu8(shifted, _mm256_set1_epi8(9)), shifted);
    const __m256i is_minus = _mm256_cmpeq_epi8(v, _mm256_set1_epi8('-'));
    // Blanks in columns 1-4 and the point in column 5, in one comparison.
    const __m256i blanks_point = _mm256_setr_epi8(' ', ' ', ' ', ' ', '.', ' ', ' ', ' ', ' ', ' ', ' ', ' ', '.', ' ',
                                                  ' ', ' ', ' ', ' ', ' ', ' ', '.', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                                  '.', ' ', ' ', ' ');
    if (!coordinate_layout(byte_bits(is_digit), byte_bits(is_minus), byte_bits(_mm256_cmpeq_epi8(v, blanks_point))))
        return false;
    // Pairs of digits (the point weighs 0), then each field's whole part and
    // its three decimals: x's, y's, z's, and two lanes past the fields.
    const __m256i digits = _mm256_and_si256(shifted, is_digit);
    const __m256i pairs = _mm256_maddubs_epi16(
        digits, _mm256_setr_epi8(10, 1, 10, 1, 0, 1, 10, 1, 10, 1, 10, 1, 0, 1, 10, 1, 10, 1, 10, 1, 0, 1, 10, 1, 10, 1,
                                 10, 1, 0, 1, 10, 1));
    const __m256i parts = _mm256_madd_epi16(pairs, _mm256_setr_epi16(100, 1, 100, 1, 100, 1, 100, 1, 100, 1, 100, 1,
                                                                     100, 1, 100, 1));
    // Whole parts of 1000 and more are left to the other decoders.
    const __m256i limits = _mm256_setr_epi32(999, 999, 999, 999, 999, 999, 0x7FFFFFFF, 0x7FFFFFFF);
    if (_mm256_movemask_epi8(_mm256_cmpgt_epi32(parts, limits)) != 0) return false;
    // The parts as 16-bit numbers: x's and y's in the low eight bytes, z's
    // in the low four of the upper half.
    const __m256i parts16 = _mm256_packs_epi32(parts, parts);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(parts16));
    const int z_parts = _mm_cvtsi128_si32(_mm256_extracti128_si256(parts16, 1));
    std::memcpy(out + 2, &z_parts, sizeof z_parts);
    // whole * 1000 + decimals, gathered into the first three lanes.
    const __m256i thousandths = _mm256_madd_epi16(parts16,
                                                  _mm256_setr_epi16(1000, 1, 1000, 1, 1000, 1, 1000, 1, 1000, 1,
                                                                    1000, 1, 1000, 1, 1000, 1));
    const __m128i xyz_thousandths =
        _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(thousandths, _mm256_setr_epi32(0, 1, 4, 5, 0, 0, 0, 0)));
    // The nearest floats, as thousandths_to_float gives them; a field is
    // negative when a minus stood in it, which its quarter's byte sum says.
    const __m256d magnitudes = _mm256_mul_pd(_mm256_cvtepi32_pd(xyz_thousandths), _mm256_set1_pd(0.001));
    const __m256i minus_sums = _mm256_sad_epu8(is_minus, _mm256_setzero_si256());
    const __m256i signs = _mm256_and_si256(_mm256_cmpgt_epi64(minus_sums, _mm256_setzero_si256()),
                                           _mm256_set1_epi64x(static_cast<long long>(0x8000000000000000ull)));
    const __m128 floats = _mm256_cvtpd_ps(_mm256_or_pd(magnitudes, _mm256_castsi256_pd(signs)));
    _mm_storel_pi(reinterpret_cast<__m64*>(xyz), floats);
    xyz[2] = _mm_cvtss_f32(_mm_movehl_ps(floats, floats));
    return true;
}

constexpr kernel_set avx2 = {"avx2", find_control_avx2, scan_coordinates_avx2};

bool has_avx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}
#endif

struct runnable {
    const kernel_set* sets[3];
    std::size_t count;
};

runnable find_runnable() {
    runnable r{{}, 0};
#ifdef __x86_64__
    if (has_avx2()) r.sets[r.count++] = &avx2;
#endif
#ifdef __SSE2__
    r.sets[r.count++] = &sse2;
#endif
    r.sets[r.count++] = &portable;
    return r;
}

const runnable& runnable_sets() {
    static const runnable sets = find_runnable();
    return sets;
}

// The one choice the process makes about its processor: every stream and
// reader asks here.
const kernel_set* in_use = runnable_sets().sets[0];

} // namespace

const kernel_set& kernels() { return *in_use; }

kernel_list runnable_kernels() { return {runnable_sets().sets, runnable_sets().count}; }

bool use_kernels(const char* name) {
    for (std::size_t i = 0; i < runnable_sets().count; ++i)
        if (std::strcmp(runnable_sets().sets[i]->name, name) == 0) {
            in_use = runnable_sets().sets[i];
            return true;
        }
    return false;
}
