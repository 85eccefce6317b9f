#include "scene.h"

#include "elements.h"
#include "pdb_reader.h"
#include "textio.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

extent_values extent = {-100.0f, 100.0f, -100.0f, 100.0f, -100.0f, 100.0f};
std::int64_t atom_count = 0;

namespace {

constexpr double coordinate_bound = 100.0;
// The camera stands this many spans beyond the largest y, where a direction
// of length 10 and a right vector of 1.33 fit the span into the picture.
constexpr double distance_factor = 10.722534560122817;

constexpr double pow10_exact[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};

char* put_text(char* out, const char* text) {
    const std::size_t len = std::strlen(text);
    std::memcpy(out, text, len);
    return out + len;
}

// "%g" for |v| in [1e-4, 999999.5), where it takes the fixed form with
// 5 - X decimals, X being the decimal exponent after rounding to six digits.
// A float has 24 significant bits and 10^k = 2^k 5^k with 5^9 < 2^21, so
// v * 10^k is exact in a double for k <= 9 and rounding it to an integer
// (ties to even, as printf rounds an exact tie) gives printf's six digits.
// Returns nullptr outside that range.
char* put_g_fixed(char* out, double v) {
    const double a = std::fabs(v);
    if (!(a >= 1e-4 && a < 999999.5)) return nullptr;
    // a * 10^4 is exact too, so the decade is found by exact comparisons.
    const double scaled = a * 1e4;
    int exponent = -4;
    while (exponent < 5 && scaled >= pow10_exact[exponent + 5]) ++exponent;
    int decimals = 5 - exponent;
    double digits = std::nearbyint(a * pow10_exact[decimals]);
    if (digits >= 1e6) {
        if (exponent == 5) return nullptr;
        --decimals;
        digits = std::nearbyint(a * pow10_exact[decimals]);
    }
    char d[6];
    auto n = static_cast<std::uint32_t>(digits);
    for (int i = 5; i >= 0; --i, n /= 10) d[i] = static_cast<char>('0' + n % 10);
    if (v < 0) *out++ = '-';
    int last = 5; // last digit kept: trailing zeros of the fraction go
    const int int_digits = 6 - decimals;
    while (last >= int_digits && last >= 0 && d[last] == '0') --last;
    if (int_digits <= 0) {
        *out++ = '0';
        *out++ = '.';
        for (int i = 0; i < -int_digits; ++i) *out++ = '0';
        std::memcpy(out, d, static_cast<std::size_t>(last + 1));
        return out + last + 1;
    }
    std::memcpy(out, d, static_cast<std::size_t>(int_digits));
    out += int_digits;
    if (last >= int_digits) {
        *out++ = '.';
        const auto frac = static_cast<std::size_t>(last + 1 - int_digits);
        std::memcpy(out, d + int_digits, frac);
        out += frac;
    }
    return out;
}

void write_range(text_stream* scene, const char* begin, const char* end) {
    ts_write(scene, begin, static_cast<std::size_t>(end - begin));
}

// "ATOM_" and the symbol: the second character alone when the first is a blank.
char* put_object_name(char* out, const char* name) {
    out = put_text(out, "ATOM_");
    if (name[0] != ' ') *out++ = name[0];
    *out++ = name[1];
    return out;
}

char* put_vector(char* out, float x, float y, float z) {
    *out++ = '<';
    out = put_g(out, x);
    *out++ = ' ';
    out = put_g(out, y);
    *out++ = ' ';
    out = put_g(out, z);
    *out++ = '>';
    return out;
}

// The first failing axis is reported; an atom yields one message at most.
bool in_bounds(const atom_rec& rec) {
    const float coords[3] = {rec.x, rec.y, rec.z};
    const char axes[3] = {'x', 'y', 'z'};
    for (int i = 0; i < 3; ++i) {
        // Written so that NaN fails as well.
        if (!(std::fabs(static_cast<double>(coords[i])) <= coordinate_bound)) {
            std::fprintf(stderr, "atom %d (%s) has %c coordinate %f: out of bounds\n", rec.serial,
                         rec.name, axes[i], static_cast<double>(coords[i]));
            return false;
        }
    }
    return true;
}

void widen(float v, float& max, float& min) {
    if (v > max) max = v;
    if (v < min) min = v;
}

void write_object(const atom_rec& rec, text_stream* scene) {
    char line[96];
    char* p = put_text(line, "object { ");
    p = put_object_name(p, rec.name);
    p = put_text(p, " translate ");
    p = put_vector(p, rec.x, rec.y, rec.z);
    p = put_text(p, "}\n");
    write_range(scene, line, p);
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
    if (char* end = put_g_fixed(out, v)) return end;
    char text[32];
    const int len = std::snprintf(text, sizeof text, "%g", v);
    std::memcpy(out, text, static_cast<std::size_t>(len));
    return out + len;
}

void preamble(text_stream* scene) {
    ts_puts(scene, "/* Converted from PDB */\n#include \"colors.inc\"\n#include \"textures.inc\"\n\n");
}

void el_scan(text_stream* pdb, text_stream* scene) {
    while (!ts_eof(pdb)) do_el(pdb, scene);
}

void do_el(text_stream* pdb, text_stream* scene) {
    if (!read_pdb_line(pdb) || !is_atom_record()) return;
    atom_rec rec;
    read_atom_name(rec);
    if (el_lookup(rec, 1)) def_atom(rec, scene);
}

void def_atom(const atom_rec& rec, text_stream* scene) {
    char text[256];
    char* p = put_text(text, "#declare ");
    p = put_object_name(p, rec.name);
    // The two-letter head ends in a blank, so its sphere line starts one further in.
    p = put_text(p, rec.name[0] == ' ' ? " =\nobject {\n" : " =\nobject {\n ");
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
    while (!ts_eof(pdb)) do_rec(pdb, scene);
    std::printf("%" PRId64 " atoms.\n", atom_count);
}

void do_rec(text_stream* pdb, text_stream* scene) {
    if (!read_pdb_line(pdb) || !is_atom_record()) return;
    ++atom_count;
    atom_rec rec;
    read_atom(rec);
    if (!el_lookup(rec, 0) || !in_bounds(rec)) return;
    widen(rec.x, extent.xmax, extent.xmin);
    widen(rec.y, extent.ymax, extent.ymin);
    widen(rec.z, extent.zmax, extent.zmin);
    write_object(rec, scene);
}

void finale(text_stream* scene) {
    const extent_values& e = extent;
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
