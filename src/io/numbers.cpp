#include "io/numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::int16_t max_field = 255;

const char* skip_space(const char* p, const char* stop) {
    while (p < stop && is_c_space(*p)) ++p;
    return p;
}

// Where a field of `width` characters at `field` ends: at its width or at the
// line's terminator.
const char* field_end(const char* field, std::int16_t width) {
    if (width > max_field) width = max_field;
    return field + (width > 0 ? strnlen(field, static_cast<std::size_t>(width)) : 0);
}

constexpr float float_pow10[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f};

// The usual form of a PDB number, [sign]digits[.digits] with at most eight
// digits: its value m / 10^k has m <= 2^24 and 10^k <= 10^8, both exact in a
// float, so one correctly rounded float division gives the correctly rounded
// value. Returns false for every other form, left to strtof.
bool scan_plain_decimal(const char* p, const char* stop, float* value) {
    bool negative = false;
    if (p < stop && (*p == '-' || *p == '+')) negative = *p++ == '-';
    std::uint32_t digits_value = 0;
    int digits = 0;
    int decimals = 0;
    bool point = false;
    for (; p < stop; ++p) {
        const char c = *p;
        if (c >= '0' && c <= '9') {
            if (++digits > 8) return false;
            digits_value = digits_value * 10 + static_cast<std::uint32_t>(c - '0');
            decimals += point;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (digits == 0 || digits_value > (1u << 24)) return false;
    // An exponent, or the x of a hexadecimal number, would continue it.
    if (p < stop && (*p == 'e' || *p == 'E' || *p == 'x' || *p == 'X')) return false;
    const float magnitude = static_cast<float>(digits_value) / float_pow10[decimals];
    *value = negative ? -magnitude : magnitude;
    return true;
}

// strtof over [p, stop), for the forms std::from_chars reads otherwise.
float strtof_of(const char* p, const char* stop) {
    char work[max_field + 1];
    const auto len = static_cast<std::size_t>(stop - p);
    std::memcpy(work, p, len);
    work[len] = '\0';
    return std::strtof(work, nullptr);
}

// "%f" of any other text: std::from_chars gives strtof's float faster,
// except where it reads otherwise: a '+' (which it does not take), a
// hexadecimal number (which it reads as its leading 0), a NaN's payload
// ("nan(12)", which it drops) and a value beyond a float's range (which it
// leaves unread) go to strtof itself.
float scan_general(const char* p, const char* stop) {
    const char* number = p < stop && *p == '+' ? p + 1 : p;
    const char* digits = number < stop && (*number == '-' || *number == '+') ? number + 1 : number;
    if (number != p && digits != number) return 0.0f; // "+-1" is no number
    const bool hex = stop - digits >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
    if (hex || (digits < stop && (*digits == 'n' || *digits == 'N'))) return strtof_of(p, stop);
    float value = 0.0f;
    const std::from_chars_result read = std::from_chars(number, stop, value);
    if (read.ec == std::errc::result_out_of_range) return strtof_of(p, stop);
    return read.ec == std::errc{} ? value : 0.0f;
}

// "%f" over [p, stop), correctly rounded to a float.
float scan_float(const char* p, const char* stop) {
    p = skip_space(p, stop);
    float value = 0.0f;
    if (scan_plain_decimal(p, stop, &value)) return value;
    return scan_general(p, stop);
}

// Column classes of the four integer columns, two bits each: blank 0,
// minus 1, digit 2, anything else 3.
struct class_table {
    unsigned char of[256];
};

constexpr class_table make_class_table() {
    class_table t{};
    for (int c = 0; c < 256; ++c)
        t.of[c] = static_cast<unsigned char>(c == ' ' ? 0 : c == '-' ? 1 : (c >= '0' && c <= '9') ? 2 : 3);
    return t;
}

constexpr class_table column_class = make_class_table();

// Which class patterns of the four integer columns are blanks, an optional
// minus, then digits to the point.
constexpr bool integer_layout_ok(unsigned code) {
    int i = 0;
    while (i < 4 && ((code >> (2 * i)) & 3u) == 0) ++i;
    if (i < 4 && ((code >> (2 * i)) & 3u) == 1) ++i;
    const int first_digit = i;
    while (i < 4 && ((code >> (2 * i)) & 3u) == 2) ++i;
    return i == 4 && first_digit < 4;
}

// For each class pattern of the four integer columns, the bytes that hold
// digits (0xFF each); 0 when the pattern is not blanks, an optional minus,
// then digits to the point.
struct layout_table {
    std::uint32_t digit_bytes[256];
};

constexpr layout_table make_layout_table() {
    layout_table t{};
    for (unsigned code = 0; code < 256; ++code) {
        if (!integer_layout_ok(code)) continue;
        for (unsigned i = 0; i < 4; ++i)
            if (((code >> (2 * i)) & 3u) == 2) t.digit_bytes[code] |= 0xFFu << (8 * i);
    }
    return t;
}

constexpr layout_table integer_layouts = make_layout_table();

// The eight bytes of a field, the first in the lowest byte.
std::uint64_t load8(const char* p) {
    std::uint64_t bytes;
    std::memcpy(&bytes, p, sizeof bytes);
    return bytes;
}

// The eight decimal digit values in the bytes of w (first digit in the lowest
// byte) as one number, by three multiplications instead of eight steps.
std::uint32_t eight_digits(std::uint64_t w) {
    w = (w * 10 + (w >> 8)) & 0x00FF00FF00FF00FFull;          // pairs of digits
    w = (w * 100 + (w >> 16)) & 0x0000FFFF0000FFFFull;        // groups of four
    return static_cast<std::uint32_t>(w * 10000 + (w >> 32)); // all eight
}

// The same layout, correctly rounded to a float.
bool scan_coordinate(const char* field, float* value) {
    std::uint32_t m = 0;
    bool negative = false;
    if (!scan_coordinate_digits(field, &m, &negative)) return false;
    *value = with_sign(thousandths_to_float(m), negative);
    return true;
}

constexpr double pow10_exact[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};

// Rounds a double in [0, 2^52) to an integer, ties to even, as the default
// rounding mode does: adding and taking away 2^52 leaves no fraction bits.
double round_even(double x) { return (x + 0x1p52) - 0x1p52; }

// Two digits per entry, for turning six-digit integers into text.
struct digit_pairs {
    char text[200];
};

constexpr digit_pairs make_digit_pairs() {
    digit_pairs t{};
    for (int i = 0; i < 100; ++i) {
        t.text[2 * i] = static_cast<char>('0' + i / 10);
        t.text[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return t;
}

constexpr digit_pairs pairs = make_digit_pairs();

std::uint64_t pair_bits(std::uint32_t two_digits) {
    std::uint16_t pair;
    std::memcpy(&pair, pairs.text + 2 * two_digits, 2);
    return pair;
}

void store8(char* out, std::uint64_t bytes) { std::memcpy(out, &bytes, 8); }

// How many zero digits end each two-digit number; 2 for 00.
struct zero_counts {
    unsigned char count[100];
};

constexpr zero_counts make_zero_counts() {
    zero_counts t{};
    for (int i = 0; i < 100; ++i) t.count[i] = static_cast<unsigned char>(i == 0 ? 2 : i % 10 == 0 ? 1 : 0);
    return t;
}

constexpr zero_counts trailing = make_zero_counts();

// Zero digits at the end of n, 0 < n < 10^6.
int trailing_zeros(std::uint32_t n) {
    int zeros = trailing.count[n % 100];
    if (zeros == 2) {
        zeros += trailing.count[n / 100 % 100];
        if (zeros == 4) zeros += trailing.count[n / 10000];
    }
    return zeros;
}

// "%g" for |v| in [1e-4, 999999.5), where it takes the fixed form with
// 5 - X decimals, X being the decimal exponent after rounding to six digits.
// A float has 24 significant bits and 10^k = 2^k 5^k with 5^9 < 2^21, so
// v * 10^k is exact in a double for k <= 9 and rounding it to an integer
// (ties to even, as printf rounds an exact tie) gives printf's six digits.
// Writes up to 16 bytes at out, of which the returned end tells the text;
// returns nullptr outside that range.
char* put_g_fixed(char* out, double v) {
    const double a = std::fabs(v);
    if (!(a >= 1e-4 && a < 999999.5)) return nullptr;
    // a * 10^4 is exact too, so its decade is found by exact comparisons:
    // the binary exponent gives it, or one more.
    const double scaled = a * 1e4;
    std::uint64_t bits;
    std::memcpy(&bits, &scaled, sizeof bits);
    const int binary_exponent = static_cast<int>(bits >> 52) - 1023; // scaled >= 1: normal
    int decade = (binary_exponent * 1233) >> 12;                     // floor(log10(2^e))
    if (decade < 9 && scaled >= pow10_exact[decade + 1]) ++decade;
    int decimals = 9 - decade;
    double digits = round_even(a * pow10_exact[decimals]);
    if (digits >= 1e6) {
        if (decimals == 0) return nullptr; // rounds up to 1e+06
        --decimals;
        digits = round_even(a * pow10_exact[decimals]);
    }
    const auto n = static_cast<std::uint32_t>(digits);
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "byte order of store8");
    // The six digit characters in one register, the first in the lowest byte,
    // so the text goes out in fixed-size stores and is never read back.
    const std::uint64_t text = pair_bits(n / 10000) | pair_bits(n / 100 % 100) << 16 | pair_bits(n % 100) << 32;
    *out = '-';
    out += v < 0;
    const int int_digits = 6 - decimals;
    int frac_digits = decimals - trailing_zeros(n);
    if (frac_digits < 0) frac_digits = 0;
    if (int_digits <= 0) {
        // 0.000ddd: up to three zeros after the point, then the six digits.
        std::memcpy(out, "0.000\0\0", 8);
        store8(out + 2 - int_digits, text);
        return out + 2 + frac_digits;
    }
    const unsigned shift = 8u * static_cast<unsigned>(int_digits);
    const std::uint64_t low = shift < 64 ? text & ((std::uint64_t{1} << shift) - 1) : text;
    const std::uint64_t high = shift < 48 ? text >> shift : 0;
    store8(out, low | std::uint64_t{'.'} << shift % 64 | high << (shift + 8) % 64);
    return frac_digits == 0 ? out + int_digits : out + int_digits + 1 + frac_digits;
}

// Text of the whole part 0-999 (no leading zeros) and of the fraction
// 0-999 as ".ddd" without trailing zeros ("" for 0), four bytes an entry, so
// that each goes out in one store.
struct thousandths_text {
    char whole[1000][4];
    unsigned char whole_len[1000];
    char frac[1000][4];
    unsigned char frac_len[1000];
};

constexpr thousandths_text make_thousandths_text() {
    thousandths_text t{};
    for (int n = 0; n < 1000; ++n) {
        const char d[3] = {static_cast<char>('0' + n / 100), static_cast<char>('0' + n / 10 % 10),
                           static_cast<char>('0' + n % 10)};
        const int skip = n >= 100 ? 0 : n >= 10 ? 1 : 2;
        for (int i = skip; i < 3; ++i) t.whole[n][i - skip] = d[i];
        t.whole_len[n] = static_cast<unsigned char>(3 - skip);
        const int keep = n == 0 ? 0 : n % 100 == 0 ? 1 : n % 10 == 0 ? 2 : 3;
        if (keep > 0) t.frac[n][0] = '.';
        for (int i = 0; i < keep; ++i) t.frac[n][1 + i] = d[i];
        t.frac_len[n] = static_cast<unsigned char>(keep > 0 ? keep + 1 : 0);
    }
    return t;
}

constexpr thousandths_text thousandths_text_of = make_thousandths_text();

// Floats that are the nearest float to a decimal of three decimals below
// 1000, as PDB coordinates are. Such a decimal has at most six significant
// digits, and a decimal of at most six digits is what its nearest float gives
// back when rounded to six digits (FLT_DIG is 6), so "%g" shows the decimal
// itself with its trailing zeros dropped. Returns nullptr for other values.
// Zero is not one of them: a = 0 gives m = 0, whose nearest float is 0, so
// the caller handles it first; nor is anything that rounds to 1000.000.
char* put_g_thousandths(char* out, float value) {
    const float a = std::fabs(value);
    if (!(a < 1000.0f)) return nullptr;
    const double m = round_even(static_cast<double>(a) * 1000.0);
    if (static_cast<float>(m * 0.001) != a) return nullptr; // as thousandths_to_float
    const auto thousandths = static_cast<std::uint32_t>(m);
    return put_decimal(out, thousandths / 1000, thousandths % 1000, value < 0);
}

} // namespace

scanned_int scan_d(const char* p, const char* stop, overflow rule) {
    const char* const start = p;
    p = skip_space(p, stop);
    bool negative = false;
    if (p < stop && (*p == '-' || *p == '+')) negative = *p++ == '-';
    const char* const digits = p;
    // Modulo 2^64, so the low bits of any length of digits are right.
    std::uint64_t value = 0;
    for (; p < stop && *p >= '0' && *p <= '9'; ++p) {
        const auto digit = static_cast<std::uint64_t>(*p - '0');
        if (rule == overflow::wrap)
            value = value * 10 + digit;
        else if (value < static_cast<std::uint64_t>(saturation_limit))
            value = std::min<std::uint64_t>(value * 10 + digit, saturation_limit);
    }
    if (p == digits) return {0, start};
    return {static_cast<std::int64_t>(negative ? 0 - value : value), p};
}

// Tested a word at a time, the first column in the lowest byte: every byte
// a blank or a digit, the blanks before the digits, the last one a digit.
bool scan_right_justified5(const char* field, std::uint32_t* value) {
    constexpr std::uint64_t bytes = 0xFFFFFFFFFFull;
    constexpr std::uint64_t ones = 0x0101010101ull;
    const std::uint64_t w = load8(field) & bytes;
    // A blank (0x20) lacks the 0x10 bit that every digit has; with it added,
    // a blank reads as a zero digit.
    const std::uint64_t digits = w | 0x10 * ones;
    const std::uint64_t above = (digits + 0x46 * ones) | (digits - 0x30 * ones);
    const std::uint64_t blanks = (~w >> 4 & ones) * 0xFF; // 0xFF for each blank byte
    if (((above & 0x80 * ones) | (w & 0xC0C0C0C0C0ull)) != 0 || (blanks & (blanks + 1)) != 0 || blanks == bytes)
        return false;
    // The digits' values in bytes 3-7, zeros before them.
    *value = eight_digits((digits - 0x30 * ones) << 24);
    return true;
}

std::int16_t scan_int(const char* p, const char* stop) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(scan_d(p, stop, overflow::wrap).value));
}

std::int16_t get_int(const char* field, std::int16_t width) { return scan_int(field, field_end(field, width)); }

float get_float(const char* field, std::int16_t width) { return field_float(field, field_end(field, width)); }

float field_float(const char* field, const char* stop) {
    float value;
    if (stop - field == 8 && scan_coordinate(field, &value)) return value;
    return scan_float(field, stop);
}

float with_sign(float magnitude, bool negative) {
    std::uint32_t bits;
    std::memcpy(&bits, &magnitude, sizeof bits);
    bits |= static_cast<std::uint32_t>(negative) << 31;
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Told apart without a branch per character, which keeps the common case
// fast; its value is m / 1000 with m < 10^7.
bool scan_coordinate_digits(const char* field, std::uint32_t* thousandths, bool* negative) {
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "byte order of load8");
    const auto* f = reinterpret_cast<const unsigned char*>(field);
    const unsigned code = column_class.of[f[0]] | column_class.of[f[1]] << 2 | column_class.of[f[2]] << 4 |
                          column_class.of[f[3]] << 6;
    const std::uint64_t w = load8(field);
    // Bytes 5-7 digits, byte 4 the point: add 0x46 to see bytes above '9'.
    const std::uint64_t frac = w & 0xFFFFFF0000000000ull;
    const std::uint64_t shifted = frac - 0x3030300000000000ull;
    const bool frac_digits = ((frac + 0x4646460000000000ull) | shifted) & 0x8080800000000000ull;
    const std::uint64_t digit_mask = integer_layouts.digit_bytes[code];
    if (digit_mask == 0 || f[4] != '.' || frac_digits) return false;
    // Blanks and the minus count as leading zeros; the point is taken out and
    // a zero put in front, leaving the seven digits in bytes 1-7.
    const std::uint64_t whole = ((w & digit_mask) - (0x30303030ull & digit_mask)) << 8;
    *thousandths = eight_digits(whole | shifted);
    *negative = (code & 0x55u) != 0; // a minus is class 1
    return true;
}

char* put_text(char* out, const char* text) {
    const std::size_t len = std::strlen(text);
    std::memcpy(out, text, len);
    return out + len;
}

char* put_decimal(char* out, std::uint32_t whole, std::uint32_t thousandths, bool negative) {
    *out = '-';
    out += negative;
    std::memcpy(out, thousandths_text_of.whole[whole], 4);
    out += thousandths_text_of.whole_len[whole];
    std::memcpy(out, thousandths_text_of.frac[thousandths], 4);
    return out + thousandths_text_of.frac_len[thousandths];
}

char* put_g(char* out, float value) {
    const double v = value;
    if (v == 0) return put_text(out, std::signbit(v) ? "-0" : "0");
    if (char* end = put_g_thousandths(out, value)) return end;
    if (char* end = put_g_fixed(out, v)) return end;
    return std::to_chars(out, out + 16, v, std::chars_format::general, 6).ptr;
}

// "%g" of the nearest float to a decimal of at most six digits shows that
// decimal (see put_g_thousandths), so a coordinate read as one is written
// from its digits.
char* put_coordinate(char* out, float value, const coordinate_decimal* decimal) {
    if (decimal == nullptr) return put_g(out, value);
    return put_decimal(out, decimal->whole, decimal->thousandths, std::signbit(value));
}
