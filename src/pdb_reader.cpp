#include "pdb_reader.h"

#include "elements.h"
#include "textio.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#ifdef __x86_64__
#include <immintrin.h>
#endif

char line_buf[line_buf_size];
const char* line_text = line_buf;
std::size_t line_len = 0;

namespace {

constexpr std::int16_t max_field = 255;

bool is_c_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Where a field of `width` characters at `field` ends: at its width or at the
// line's terminator.
const char* field_end(const char* field, std::int16_t width) {
    if (width > max_field) width = max_field;
    return field + (width > 0 ? strnlen(field, static_cast<std::size_t>(width)) : 0);
}

const char* skip_space(const char* p, const char* stop) {
    while (p < stop && is_c_space(*p)) ++p;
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
    w = (w * 10 + (w >> 8)) & 0x00FF00FF00FF00FFull;            // pairs of digits
    w = (w * 100 + (w >> 16)) & 0x0000FFFF0000FFFFull;          // groups of four
    return static_cast<std::uint32_t>(w * 10000 + (w >> 32)); // all eight
}

// A float of the given magnitude, negative when asked: -0 for a zero.
float with_sign(float magnitude, bool negative) {
    std::uint32_t bits;
    std::memcpy(&bits, &magnitude, sizeof bits);
    bits |= static_cast<std::uint32_t>(negative) << 31;
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The layout "%8.3f" writes, as PDB coordinates stand: four columns of blanks,
// an optional minus and at least one digit, then a point and three digits.
// It is told apart without a branch per character, which keeps the common case
// fast; its value is m / 1000 with m < 10^7.
bool scan_coordinate_digits(const char* field, std::uint32_t* thousandths, bool* negative) {
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "byte order of load8");
    const auto* f = reinterpret_cast<const unsigned char*>(field);
    const unsigned code = column_class.of[f[0]] | column_class.of[f[1]] << 2 |
                          column_class.of[f[2]] << 4 | column_class.of[f[3]] << 6;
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

// The same layout, correctly rounded to a float.
bool scan_coordinate(const char* field, float* value) {
    std::uint32_t m = 0;
    bool negative = false;
    if (!scan_coordinate_digits(field, &m, &negative)) return false;
    *value = with_sign(thousandths_to_float(m), negative);
    return true;
}

// "%d" over [p, stop), modulo 2^32: exact for fields of up to nine digits,
// and the low 16 bits right for any length.
std::uint32_t scan_int32(const char* p, const char* stop) {
    p = skip_space(p, stop);
    bool negative = false;
    if (p < stop && (*p == '-' || *p == '+')) negative = *p++ == '-';
    std::uint32_t value = 0;
    for (; p < stop && *p >= '0' && *p <= '9'; ++p)
        value = value * 10 + static_cast<std::uint32_t>(*p - '0');
    return negative ? 0u - value : value;
}

} // namespace

std::int16_t scan_int(const char* p, const char* stop) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(scan_int32(p, stop)));
}

namespace {

// "%f" over [p, stop), correctly rounded to a float.
float scan_float(const char* p, const char* stop) {
    p = skip_space(p, stop);
    float value = 0.0f;
    if (scan_plain_decimal(p, stop, &value)) return value;
    char work[max_field + 1];
    const auto len = static_cast<std::size_t>(stop - p);
    std::memcpy(work, p, len);
    work[len] = '\0';
    return std::strtof(work, nullptr);
}

// A float field over [field, stop): the coordinate layout first, as most
// fields are, then the general reader.
float field_float(const char* field, const char* stop) {
    float value;
    if (stop - field == 8 && scan_coordinate(field, &value)) return value;
    return scan_float(field, stop);
}

// Column helpers: a field that starts at or beyond the end of the line holds
// no number, and a text column there is a blank. A field ends at its width or
// at the line's end; text columns keep any NUL they hold, and a number ends at
// one, as no number continues past a NUL.
char column(int col) {
    const auto at = static_cast<std::size_t>(col - 1);
    return at < line_len ? line_text[at] : ' ';
}

void copy_columns(char* out, int first_col, int width) {
    const auto at = static_cast<std::size_t>(first_col - 1);
    if (at + static_cast<std::size_t>(width) <= line_len)
        std::memcpy(out, line_text + at, static_cast<std::size_t>(width));
    else
        for (int i = 0; i < width; ++i) out[i] = column(first_col + i);
    out[width] = '\0';
}

const char* columns_end(std::size_t at, std::size_t width) {
    return line_text + (at + width < line_len ? at + width : line_len);
}

std::int16_t int_columns(int first_col, std::size_t width) {
    const auto at = static_cast<std::size_t>(first_col - 1);
    return at < line_len ? scan_int(line_text + at, columns_end(at, width)) : 0;
}

float float_columns(int first_col, std::size_t width) {
    const auto at = static_cast<std::size_t>(first_col - 1);
    return at < line_len ? field_float(line_text + at, columns_end(at, width)) : 0.0f;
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
// Columns 7-14 of a MODEL record: eight columns, so "%d" cannot overflow.
std::int32_t model_field() {
    return static_cast<std::int32_t>(line_len > 6 ? scan_int32(line_text + 6, columns_end(6, 8)) : 0);
}

#ifdef __x86_64__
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
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(parts));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 2), _mm256_extracti128_si256(parts, 1));
    // whole * 1000 + decimals, gathered into the first three lanes.
    const __m256i thousandths = _mm256_madd_epi16(_mm256_packs_epi32(parts, parts),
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
#endif

} // namespace

bool scan_coordinates_portable(const char* fields, coordinate_decimal* out, float* xyz) {
    for (int i = 0; i < 3; ++i) {
        std::uint32_t m = 0;
        bool negative = false;
        if (!scan_coordinate_digits(fields + 8 * i, &m, &negative) || m >= 1000000) return false;
        out[i] = {m / 1000, m % 1000};
        xyz[i] = with_sign(thousandths_to_float(m), negative);
    }
    return true;
}

bool scan_coordinates(const char* fields, coordinate_decimal* out, float* xyz) {
#ifdef __x86_64__
    if (cpu_has_avx2) return scan_coordinates_avx2(fields, out, xyz);
#endif
    return scan_coordinates_portable(fields, out, xyz);
}

std::size_t read_line(text_stream* stream) {
    std::size_t text_len = 0;
    const std::size_t got = ts_gets(line_buf, line_buf_size, stream, &text_len);
    if (got > 0) {
        line_text = line_buf;
        line_len = text_len;
    }
    return got;
}

void end_on_read_error(const text_stream* structure) {
    // A compressed file says what is wrong with its data.
    const char* text = ts_error_text(structure);
    if (text != nullptr)
        std::fprintf(stderr, "%s\n", text);
    else
        std::fputs("Error reading PDB input record.\n", stderr);
    std::exit(2);
}

bool read_pdb_line(text_stream* pdb) {
    std::size_t got = 0;
    std::size_t text_len = 0;
    const char* text = ts_getline(pdb, line_buf, line_buf_size, &got, &text_len);
    if (text == nullptr) {
        // A read error yields no line. With no line, none is current: a line
        // left in the stream's block may be gone with the block.
        if (ts_error(pdb)) end_on_read_error(pdb);
        line_text = line_buf;
        line_len = 0;
        return false;
    }
    // The NULs of a structure line are characters of it: fields after one
    // read as they stand.
    line_text = text;
    line_len = got;
    return true;
}

bool is_atom_record() {
    // One word compare instead of a library call: every line is tested. The
    // eight bytes loaded lie within line_buf or the stream's block and its
    // room past the data; the two past the tag are masked off.
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "byte order of the tag");
    constexpr std::uint64_t tag = std::uint64_t{'A'} | std::uint64_t{'T'} << 8 | std::uint64_t{'O'} << 16 |
                                  std::uint64_t{'M'} << 24 | std::uint64_t{' '} << 32 | std::uint64_t{' '} << 40;
    std::uint64_t head;
    std::memcpy(&head, line_text, sizeof head);
    return line_len >= 6 && (head & 0xFFFFFFFFFFFFull) == tag;
}

namespace {

// Whether the records of the current model are read: every record asks,
// MODEL records and the start of a pass change it.
bool model_read = true;

void set_model(std::int32_t model) { model_read = model_wanted(model); }

bool has_tag(const char* tag) { return line_len >= 6 && std::memcmp(line_text, tag, 6) == 0; }

// Every line that is not an ATOM record comes here, out of the ATOM records'
// way.
[[gnu::noinline]] bool other_record_wanted() {
    if (has_tag("HETATM")) {
        char res_name[4];
        res_name_field(res_name);
        return model_read && hetatm_wanted(res_name);
    }
    if (has_tag("MODEL ")) set_model(model_field());
    return false;
}

// The element that columns 13-14 of the name hold, but a four-character name
// (column 16 not blank) that starts with H is a hydrogen's: mercury, helium,
// holmium and hafnium atoms never carry one, hydrogens often do (HG11, HE21,
// HO2').
void element_from_name(atom_rec& rec) {
    const bool hydrogen = rec.name[0] == 'H' && rec.name[3] != ' ';
    rec.element[0] = hydrogen ? ' ' : rec.name[0];
    rec.element[1] = hydrogen ? 'H' : rec.name[1];
}

// The element column 77-78 when it names an element, else the name's.
void element_field(atom_rec& rec) {
    if (!column_symbol(column(77), column(78), rec.element)) element_from_name(rec);
}

} // namespace

void start_pdb_pass() { set_model(1); }

bool is_wanted_record() { return is_atom_record() ? model_read : other_record_wanted(); }

void read_atom_name(atom_rec& rec) {
    name_field(rec.name);
    element_field(rec);
}

void read_serial(atom_rec& rec) {
    rec.serial = serial_field();
    rec.serial_deferred = false;
}

bool read_atom_placement(atom_rec& rec, coordinate_decimal* decimals) {
    name_field(rec.name);
    element_field(rec);
    rec.serial_deferred = true;
    // Nearly every line holds the three fields whole, in the usual layout.
    coordinate_decimal d[3];
    float xyz[3];
    if (line_len >= 54 && scan_coordinates(line_text + 30, decimals ? decimals : d, xyz)) {
        rec.x = xyz[0];
        rec.y = xyz[1];
        rec.z = xyz[2];
        return true;
    }
    rec.x = x_field();
    rec.y = y_field();
    rec.z = z_field();
    return false;
}

void read_atom(atom_rec& rec) {
    rec.serial = serial_field();
    rec.serial_deferred = false;
    name_field(rec.name);
    element_field(rec);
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
    return scan_int(field, field_end(field, width));
}

float get_float(const char* field, std::int16_t width) {
    return field_float(field, field_end(field, width));
}
