#include "elements.h"

#include "driver.h"
#include "pdb_reader.h"
#include "textio.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Hydrogen to copper first, the elements of nearly every structure, then the
// rest by atomic number.
constexpr name_entry name_list[name_count + 1] = {
    {{' ', 'H'}, 1},   {{' ', 'C'}, 6},   {{' ', 'N'}, 7},   {{' ', 'O'}, 8},   {{' ', 'S'}, 16},
    {{'C', 'U'}, 29},  {{'H', 'E'}, 2},   {{'L', 'I'}, 3},   {{'B', 'E'}, 4},   {{' ', 'B'}, 5},
    {{' ', 'F'}, 9},   {{'N', 'E'}, 10},  {{'N', 'A'}, 11},  {{'M', 'G'}, 12},  {{'A', 'L'}, 13},
    {{'S', 'I'}, 14},  {{' ', 'P'}, 15},  {{'C', 'L'}, 17},  {{'A', 'R'}, 18},  {{' ', 'K'}, 19},
    {{'C', 'A'}, 20},  {{'S', 'C'}, 21},  {{'T', 'I'}, 22},  {{' ', 'V'}, 23},  {{'C', 'R'}, 24},
    {{'M', 'N'}, 25},  {{'F', 'E'}, 26},  {{'C', 'O'}, 27},  {{'N', 'I'}, 28},  {{'Z', 'N'}, 30},
    {{'G', 'A'}, 31},  {{'G', 'E'}, 32},  {{'A', 'S'}, 33},  {{'S', 'E'}, 34},  {{'B', 'R'}, 35},
    {{'K', 'R'}, 36},  {{'R', 'B'}, 37},  {{'S', 'R'}, 38},  {{' ', 'Y'}, 39},  {{'Z', 'R'}, 40},
    {{'N', 'B'}, 41},  {{'M', 'O'}, 42},  {{'T', 'C'}, 43},  {{'R', 'U'}, 44},  {{'R', 'H'}, 45},
    {{'P', 'D'}, 46},  {{'A', 'G'}, 47},  {{'C', 'D'}, 48},  {{'I', 'N'}, 49},  {{'S', 'N'}, 50},
    {{'S', 'B'}, 51},  {{'T', 'E'}, 52},  {{' ', 'I'}, 53},  {{'X', 'E'}, 54},  {{'C', 'S'}, 55},
    {{'B', 'A'}, 56},  {{'L', 'A'}, 57},  {{'C', 'E'}, 58},  {{'P', 'R'}, 59},  {{'N', 'D'}, 60},
    {{'P', 'M'}, 61},  {{'S', 'M'}, 62},  {{'E', 'U'}, 63},  {{'G', 'D'}, 64},  {{'T', 'B'}, 65},
    {{'D', 'Y'}, 66},  {{'H', 'O'}, 67},  {{'E', 'R'}, 68},  {{'T', 'M'}, 69},  {{'Y', 'B'}, 70},
    {{'L', 'U'}, 71},  {{'H', 'F'}, 72},  {{'T', 'A'}, 73},  {{' ', 'W'}, 74},  {{'R', 'E'}, 75},
    {{'O', 'S'}, 76},  {{'I', 'R'}, 77},  {{'P', 'T'}, 78},  {{'A', 'U'}, 79},  {{'H', 'G'}, 80},
    {{'T', 'L'}, 81},  {{'P', 'B'}, 82},  {{'B', 'I'}, 83},  {{'P', 'O'}, 84},  {{'A', 'T'}, 85},
    {{'R', 'N'}, 86},  {{'F', 'R'}, 87},  {{'R', 'A'}, 88},  {{'A', 'C'}, 89},  {{'T', 'H'}, 90},
    {{'P', 'A'}, 91},  {{' ', 'U'}, 92},  {{'N', 'P'}, 93},  {{'P', 'U'}, 94},  {{'A', 'M'}, 95},
    {{'C', 'M'}, 96},  {{'B', 'K'}, 97},  {{'C', 'F'}, 98},  {{'E', 'S'}, 99},  {{'F', 'M'}, 100},
    {{'M', 'D'}, 101}, {{'N', 'O'}, 102}, {{'L', 'R'}, 103}, {{'R', 'F'}, 104}, {{'H', 'A'}, 105},
    {{'\0', '\0'}, 0},
};

el_entry el_table[el_rows];

namespace {

// Each row's two symbol characters as one number, the first in the low byte.
constexpr std::uint16_t symbol_key(char first, char second) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(first) |
                                      static_cast<unsigned char>(second) << 8);
}

// For every pair of characters, the first row whose symbol it is, or the
// terminator row: one load answers what a search of the rows would (every
// atom is looked up in both passes). Filled from the last row up, so a symbol
// listed twice would keep its first row, as the search from the top does.
struct row_index {
    unsigned char row[65536];
};

constexpr row_index make_row_index() {
    row_index t{};
    for (auto& r : t.row) r = name_count;
    for (int i = name_count - 1; i >= 0; --i)
        t.row[symbol_key(name_list[i].symbol[0], name_list[i].symbol[1])] = static_cast<unsigned char>(i);
    return t;
}

constexpr row_index symbol_rows = make_row_index();
static_assert(name_count < 256, "row numbers fit a byte");

// For every pair of characters, the symbol (as symbol_key) of the element
// an element column of those characters names, or 0: one load per record.
struct column_index {
    std::uint16_t symbol[65536];
};

constexpr char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr column_index make_column_index() {
    column_index t{};
    for (int i = 0; i < name_count; ++i) {
        const char first = name_list[i].symbol[0];
        const char second = name_list[i].symbol[1];
        const std::uint16_t key = symbol_key(first, second);
        if (first == ' ') {
            // One letter, right- or left-justified; a line that ends after
            // column 77 has its LF in column 78.
            for (const char letter : {second, lower(second)})
                for (const char blank : {' ', '\n'}) {
                    t.symbol[symbol_key(' ', letter)] = key;
                    t.symbol[symbol_key(letter, blank)] = key;
                }
        } else {
            for (const char a : {first, lower(first)})
                for (const char b : {second, lower(second)}) t.symbol[symbol_key(a, b)] = key;
        }
    }
    return t;
}

constexpr column_index column_symbols = make_column_index();

// The row where the search stops: the first whose symbol matches, or the
// terminator row. A zero in a row's symbol ends its comparison, so only the
// terminator row matches a name that starts with a terminator; no listed
// symbol holds a zero, so such names find no row in the index either.
const name_entry& find_symbol(const char* name) {
    return name_list[symbol_rows.row[symbol_key(name[0], name[1])]];
}

// One element line, as "%d %f %f %f %f %s" scans it.
struct el_line {
    long long number; // as written, before it is cut to a row index
    float values[4];
    char token[line_buf_size];
};

bool is_c_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

const char* skip_space(const char* p) {
    while (is_c_space(*p)) ++p;
    return p;
}

// "%d" with the value kept whole, saturated far beyond any row.
bool scan_number(const char** text, long long* number) {
    const char* p = skip_space(*text);
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    if (*p < '0' || *p > '9') return false;
    long long value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        if (value < 1000000) value = value * 10 + (*p - '0');
    *number = negative ? -value : value;
    *text = p;
    return true;
}

// Returns how many of the six fields the line yields.
int scan_el_line(const char* text, el_line* out) {
    if (!scan_number(&text, &out->number)) return 0;
    for (int i = 0; i < 4; ++i) {
        char* end = nullptr;
        out->values[i] = std::strtof(text, &end);
        if (end == text) return 1 + i;
        text = end;
    }
    text = skip_space(text);
    std::size_t len = 0;
    while (text[len] != '\0' && !is_c_space(text[len])) ++len;
    if (len == 0) return 5;
    std::memcpy(out->token, text, len);
    out->token[len] = '\0';
    return 6;
}

bool is_blank_line(const char* text) { return *skip_space(text) == '\0'; }

void warn_line(int line_no, const char* why) {
    std::fprintf(stderr, "warning: element table line %d %s; skipped.\n", line_no, why);
}

// Stores the current line of the element file, or says why it is skipped.
void store_el_line(int line_no) {
    el_line line;
    if (scan_el_line(line_buf, &line) < 6) {
        if (!is_blank_line(line_buf)) warn_line(line_no, "has fewer than six fields");
        return;
    }
    if (line.number < 1 || line.number > el_rows) {
        warn_line(line_no, "has an atomic number outside 1 to 120");
        return;
    }
    if (std::strlen(line.token) > sizeof el_table[0].texture - 1) {
        warn_line(line_no, "has a texture token longer than nine characters");
        return;
    }
    el_entry& row = el_table[line.number - 1];
    row.red = line.values[0];
    row.green = line.values[1];
    row.blue = line.values[2];
    row.radius = line.values[3];
    trim_quotes(line.token);
    std::memcpy(row.texture, line.token, std::strlen(line.token) + 1);
    row.used = 0;
}

} // namespace

namespace {

// The rare ends of a lookup, out of line so that the common ones inline
// into both passes.
[[gnu::noinline]] std::int16_t report_unknown(const atom_rec& rec) {
    std::fprintf(stderr, "Couldn't find element entry for %s\n", rec.name);
    return 0;
}

[[gnu::noinline]] std::int16_t claim_element(el_entry& el, atom_rec& rec) {
    el.used = 1;
    rec.red = el.red;
    rec.green = el.green;
    rec.blue = el.blue;
    rec.radius = el.radius;
    std::memcpy(rec.texture, el.texture, sizeof rec.texture);
    return 1;
}

} // namespace

bool column_symbol(char first, char second, char* symbol) {
    const std::uint16_t key = column_symbols.symbol[symbol_key(first, second)];
    if (key == 0) return false;
    symbol[0] = static_cast<char>(key & 0xFF);
    symbol[1] = static_cast<char>(key >> 8);
    return true;
}

std::int16_t el_lookup(atom_rec& rec, std::int16_t claim) {
    const name_entry& row = find_symbol(rec.element);
    if (row.number == 0) return claim ? report_unknown(rec) : 0;
    if (!claim) return 1;
    el_entry& el = el_table[row.number - 1];
    return el.used ? 0 : claim_element(el, rec);
}

void load_el_table(const char* path) {
    std::int16_t open_failed = 0;
    text_stream* table = fsetup(path, "r", &open_failed);
    if (open_failed) std::exit(2);
    if (read_line(table) == 0) {
        std::fputs("Error reading element table input record.\n", stderr);
        std::exit(2);
    }
    int line_no = 1;
    while (!ts_eof(table) && read_line(table) > 0) store_el_line(++line_no);
    if (ts_error(table)) std::fputs("warning: error reading element table data.\n", stderr);
    ts_close(table);
}

void trim_quotes(char* token) {
    std::size_t i = 1;
    for (; token[i] != '\0' && token[i] != '\''; ++i) token[i - 1] = token[i];
    token[i - 1] = '\0';
}
