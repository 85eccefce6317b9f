#include "scene.h"

#include "elements.h"
#include "pdb_reader.h"
#include "textio.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

extent_values extent = extent_start;
std::int64_t atom_count = 0;

namespace {

constexpr double coordinate_bound = 10000.0;
// The extent a scene without accepted atoms is placed from: the camera then
// stands far below the origin, looking at it.
constexpr extent_values empty_extent = {-100.0f, 100.0f, -100.0f, 100.0f, -100.0f, 100.0f};
// The camera stands this many spans beyond the largest y, where a direction
// of length 10 and a right vector of 1.33 fit the span into the picture.
constexpr double distance_factor = 10.722534560122817;

constexpr double pow10_exact[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};

char* put_text(char* out, const char* text) {
    const std::size_t len = std::strlen(text);
    std::memcpy(out, text, len);
    return out + len;
}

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
    int decade = (binary_exponent * 1233) >> 12; // floor(log10(2^e))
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
    const std::uint64_t text = pair_bits(n / 10000) | pair_bits(n / 100 % 100) << 16 |
                               pair_bits(n % 100) << 32;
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

// The decimal whole + decimals / 1000 (whole below 1000) as "%g" shows it:
// no leading zeros but one, no trailing zeros after the point, no point
// after the last digit; a minus first when negative, so -0 for a negative zero.
char* put_decimal(char* out, std::uint32_t whole, std::uint32_t decimals, bool negative) {
    *out = '-';
    out += negative;
    std::memcpy(out, thousandths_text_of.whole[whole], 4);
    out += thousandths_text_of.whole_len[whole];
    std::memcpy(out, thousandths_text_of.frac[decimals], 4);
    return out + thousandths_text_of.frac_len[decimals];
}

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

void write_range(text_stream* scene, const char* begin, const char* end) {
    ts_write(scene, begin, static_cast<std::size_t>(end - begin));
}

// "ATOM_" and the element symbol: the second character alone when the first
// is a blank.
char* put_object_name(char* out, const char* symbol) {
    out = put_text(out, "ATOM_");
    if (symbol[0] != ' ') *out++ = symbol[0];
    *out++ = symbol[1];
    return out;
}

// `decimals`, when given, are the three coordinates as read (put_coordinate).
// Inlined, so that the object line, the hot caller, tests `decimals` once.
[[gnu::always_inline]] inline char* put_vector(char* out, float x, float y, float z,
                                              const coordinate_decimal* decimals = nullptr) {
    *out++ = '<';
    out = put_coordinate(out, x, decimals ? &decimals[0] : nullptr);
    *out++ = ' ';
    out = put_coordinate(out, y, decimals ? &decimals[1] : nullptr);
    *out++ = ' ';
    out = put_coordinate(out, z, decimals ? &decimals[2] : nullptr);
    *out++ = '>';
    return out;
}

bool within_bound(float v) { return std::fabs(static_cast<double>(v)) <= coordinate_bound; }

// The first failing axis is reported; an atom yields one message at most.
// NaN fails, as no comparison holds for it, and so does an infinity.
[[gnu::noinline]] bool report_out_of_bounds(atom_rec& rec) {
    const float coords[3] = {rec.x, rec.y, rec.z};
    const char axes[3] = {'x', 'y', 'z'};
    for (int i = 0; i < 3; ++i) {
        if (!within_bound(coords[i])) {
            if (rec.serial_deferred) read_serial(rec);
            std::fprintf(stderr, "atom %d (%s) has %c coordinate %f: out of bounds\n", rec.serial,
                         rec.name, axes[i], static_cast<double>(coords[i]));
            return false;
        }
    }
    return true;
}

bool in_bounds(atom_rec& rec) {
    return (within_bound(rec.x) && within_bound(rec.y) && within_bound(rec.z)) || report_out_of_bounds(rec);
}

// As "if (v > max) max = v", without a branch. From extent_start, the first
// accepted value sets both.
void widen(float v, float& max, float& min) {
    max = v > max ? v : max;
    min = v < min ? v : min;
}

// Written in place in the scene's buffer: the line is most of the output.
// `decimals`, when given, are the coordinates of rec as read.
void write_object(const atom_rec& rec, const coordinate_decimal* decimals, text_stream* scene) {
    char* p = put_text(ts_line_space(scene, 96), "object { ");
    p = put_object_name(p, rec.element);
    p = put_text(p, " translate ");
    p = put_vector(p, rec.x, rec.y, rec.z, decimals);
    *p++ = '}';
    ts_end_line(scene, p);
}

// Stores an extended-precision result as the 32-bit value the scene shows.
float stored(long double v) { return static_cast<float>(v); }

void write_light(text_stream* scene, float x, float y, float z) {
    char line[96];
    char* p = put_text(line, "object {light_source { ");
    p = put_vector(p, x, y, z);
    p = put_text(p, " colour White}}\n");
    write_range(scene, line, p);
}

void write_g_line(text_stream* scene, const char* head, float v) {
    char line[48];
    char* p = put_text(line, head);
    p = put_g(p, v);
    *p++ = '\n';
    write_range(scene, line, p);
}

void write_vector_line(text_stream* scene, const char* head, float x, float y, float z) {
    char line[96];
    char* p = put_text(line, head);
    p = put_vector(p, x, y, z);
    *p++ = '\n';
    write_range(scene, line, p);
}

} // namespace

char* put_g(char* out, float value) {
    const double v = value;
    if (v == 0) return put_text(out, std::signbit(v) ? "-0" : "0");
    if (char* end = put_g_thousandths(out, value)) return end;
    if (char* end = put_g_fixed(out, v)) return end;
    char text[32];
    const int len = std::snprintf(text, sizeof text, "%g", v);
    std::memcpy(out, text, static_cast<std::size_t>(len));
    return out + len;
}

// "%g" of the nearest float to a decimal of at most six digits shows that
// decimal (see put_g_thousandths), so a coordinate read as one is written
// from its digits.
char* put_coordinate(char* out, float value, const coordinate_decimal* decimal) {
    if (decimal == nullptr) return put_g(out, value);
    return put_decimal(out, decimal->whole, decimal->thousandths, std::signbit(value));
}

void preamble(text_stream* scene) {
    ts_puts(scene, "/* Converted from PDB */\n#include \"colors.inc\"\n#include \"textures.inc\"\n\n");
}

void el_scan(text_stream* pdb, text_stream* scene) {
    start_pdb_pass();
    while (!ts_eof(pdb)) do_el(pdb, scene);
}

void do_el(text_stream* pdb, text_stream* scene) {
    if (!read_pdb_line(pdb) || !is_wanted_record()) return;
    atom_rec rec;
    read_atom_name(rec);
    el_record(rec, scene);
}

void el_record(atom_rec& rec, text_stream* scene) {
    if (el_lookup(rec, 1)) def_atom(rec, scene);
}

void def_atom(const atom_rec& rec, text_stream* scene) {
    char text[256];
    char* p = put_text(text, "#declare ");
    p = put_object_name(p, rec.element);
    // The two-letter head ends in a blank, so its sphere line starts one further in.
    p = put_text(p, rec.element[0] == ' ' ? " =\nobject {\n" : " =\nobject {\n ");
    p = put_text(p, "   sphere {<0.0 0.0 0.0> ");
    p = put_g(p, rec.radius);
    p = put_text(p, "\n          texture { ");
    p = put_text(p, rec.texture);
    p = put_text(p, "\n                  colour red ");
    p = put_g(p, rec.red);
    p = put_text(p, " green ");
    p = put_g(p, rec.green);
    p = put_text(p, " blue ");
    p = put_g(p, rec.blue);
    p = put_text(p, "\n                  }\n          }\n}\n\n");
    write_range(scene, text, p);
}

void intro(text_stream* scene) { ts_puts(scene, "// Atoms\n"); }

void make_molecule(text_stream* pdb, text_stream* scene) {
    start_pdb_pass();
    while (!ts_eof(pdb)) do_rec(pdb, scene);
    count_line();
}

void count_line() {
    std::fflush(stderr); // the pass's messages come before its count
    std::printf("%" PRId64 " atoms.\n", atom_count);
}

void do_rec(text_stream* pdb, text_stream* scene) {
    if (!read_pdb_line(pdb) || !is_wanted_record()) return;
    atom_rec rec;
    coordinate_decimal decimals[3];
    const bool as_decimals = read_atom_placement(rec, decimals);
    atom_record(rec, as_decimals ? decimals : nullptr, scene);
}

void atom_record(atom_rec& rec, const coordinate_decimal* decimals, text_stream* scene) {
    ++atom_count;
    if (!el_lookup(rec, 0) || !in_bounds(rec)) return;
    widen(rec.x, extent.xmax, extent.xmin);
    widen(rec.y, extent.ymax, extent.ymin);
    widen(rec.z, extent.zmax, extent.zmin);
    write_object(rec, decimals, scene);
}

void finale(text_stream* scene) {
    const bool none_accepted = extent.xmax < extent.xmin;
    const extent_values& e = none_accepted ? empty_extent : extent;
    using ld = long double;
    const float centre_x = stored((ld(e.xmax) + e.xmin) / 2.0);
    const float centre_y = stored((ld(e.ymax) + e.ymin) / 2.0);
    const float centre_z = stored((ld(e.zmax) + e.zmin) / 2.0);
    const ld x_extent = ld(e.xmax) - e.xmin;
    const ld z_extent = ld(e.zmax) - e.zmin;
    const ld span = x_extent > z_extent ? x_extent : z_extent;
    const float camera_y = stored(span * distance_factor + e.ymax);
    const float hither = stored((ld(e.ymax) - camera_y) * 0.25);
    const float yon = stored((ld(e.ymin) - camera_y) * 2.0);
    const float light_y = stored((ld(camera_y) + centre_y) / 2.0);

    ts_puts(scene, "camera {\n location <0 0 0>\n");
    write_vector_line(scene, " translate ", centre_x, camera_y, centre_z);
    ts_puts(scene, " direction <0 10 0>\n");
    write_vector_line(scene, " look_at ", centre_x, centre_y, centre_z);
    ts_puts(scene, " up <0 0 1>\n sky <0 0 1>\n right <1.33 0 0>\n");
    write_g_line(scene, " // hither ", hither);
    write_g_line(scene, " // yon ", yon);
    ts_puts(scene, "}\n\n");
    write_light(scene, -centre_x, light_y, centre_z);
    write_light(scene, centre_x, light_y, centre_z);
}
