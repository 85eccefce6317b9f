#include "pdb_reader.h"

#include "textio.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

char line_buf[line_buf_size];
std::size_t line_len = 0;

namespace {

constexpr std::int16_t max_field = 255;

bool is_c_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The field's characters up to its width or its terminator, leading white
// space skipped, as [*first, stop).
const char* field_start(const char* field, std::int16_t width, const char** stop) {
    if (width > max_field) width = max_field;
    const std::size_t n = width > 0 ? strnlen(field, static_cast<std::size_t>(width)) : 0;
    *stop = field + n;
    const char* p = field;
    while (p < *stop && is_c_space(*p)) ++p;
    return p;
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

// Column helpers: a field that starts at or beyond the end of the line holds
// no number, and a text column there is a blank.
char column(int col) {
    const auto at = static_cast<std::size_t>(col - 1);
    return at < line_len ? line_buf[at] : ' ';
}

void copy_columns(char* out, int first_col, int width) {
    for (int i = 0; i < width; ++i) out[i] = column(first_col + i);
    out[width] = '\0';
}

std::int16_t int_columns(int first_col, std::int16_t width) {
    const auto at = static_cast<std::size_t>(first_col - 1);
    return at < line_len ? get_int(line_buf + at, width) : 0;
}

float float_columns(int first_col, std::int16_t width) {
    const auto at = static_cast<std::size_t>(first_col - 1);
    return at < line_len ? get_float(line_buf + at, width) : 0.0f;
}

// Columns 7-11.
std::int16_t serial_field() { return int_columns(7, 5); }
// Columns 13-16: the element symbol, right-justified, then the atom's own label.
void name_field(char* out) { copy_columns(out, 13, 4); }
// Column 17.
char alt_loc_field() { return column(17); }
// Columns 18-20.
void res_name_field(char* out) { copy_columns(out, 18, 3); }
// Column 22.
char chain_id_field() { return column(22); }
// Columns 23-26.
std::int16_t res_seq_field() { return int_columns(23, 4); }
// Column 27.
char i_code_field() { return column(27); }
// Columns 31-38, 39-46 and 47-54.
float x_field() { return float_columns(31, 8); }
float y_field() { return float_columns(39, 8); }
float z_field() { return float_columns(47, 8); }
// Columns 55-60.
float occupancy_field() { return float_columns(55, 6); }
// Columns 61-66.
float temp_factor_field() { return float_columns(61, 6); }
// Columns 68-70.
std::int16_t footnote_field() { return int_columns(68, 3); }

} // namespace

std::size_t read_line(text_stream* stream) {
    const std::size_t got = ts_gets(line_buf, line_buf_size, stream);
    if (got > 0) line_len = strnlen(line_buf, got);
    return got;
}

bool read_pdb_line(text_stream* pdb) {
    const std::size_t got = read_line(pdb);
    if (ts_error(pdb)) {
        std::fputs("Error reading PDB input record.\n", stderr);
        std::exit(2);
    }
    return got > 0;
}

bool is_atom_record() { return line_len >= 6 && std::memcmp(line_buf, "ATOM  ", 6) == 0; }

void read_atom_name(atom_rec& rec) { name_field(rec.name); }

void read_atom(atom_rec& rec) {
    rec.serial = serial_field();
    name_field(rec.name);
    rec.alt_loc = alt_loc_field();
    res_name_field(rec.res_name);
    rec.chain_id = chain_id_field();
    rec.res_seq = res_seq_field();
    rec.i_code = i_code_field();
    rec.x = x_field();
    rec.y = y_field();
    rec.z = z_field();
    rec.occupancy = occupancy_field();
    rec.temp_factor = temp_factor_field();
    rec.footnote = footnote_field();
}

std::int16_t get_int(const char* field, std::int16_t width) {
    const char* stop = nullptr;
    const char* p = field_start(field, width, &stop);
    bool negative = false;
    if (p < stop && (*p == '-' || *p == '+')) negative = *p++ == '-';
    // Arithmetic modulo 2^32 keeps the low 16 bits right for any length.
    std::uint32_t value = 0;
    for (; p < stop && *p >= '0' && *p <= '9'; ++p)
        value = value * 10 + static_cast<std::uint32_t>(*p - '0');
    if (negative) value = 0u - value;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
}

float get_float(const char* field, std::int16_t width) {
    const char* stop = nullptr;
    const char* p = field_start(field, width, &stop);
    float value = 0.0f;
    if (scan_plain_decimal(p, stop, &value)) return value;
    char work[max_field + 1];
    const auto len = static_cast<std::size_t>(stop - p);
    std::memcpy(work, p, len);
    work[len] = '\0';
    return std::strtof(work, nullptr);
}
