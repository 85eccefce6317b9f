#include "read/elements.h"

#include <cstdio>
#include <initializer_list>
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

// Hydrogen's isotopes, as neutron and tritium-labelled structures name
// them: the table is by atomic number, so they are drawn with hydrogen's row.
constexpr char isotopes_of_hydrogen[] = {'D', 'T'};

constexpr row_index make_row_index() {
    row_index t{};
    for (auto& r : t.row) r = name_count;
    for (int i = name_count - 1; i >= 0; --i)
        t.row[symbol_key(name_list[i].symbol[0], name_list[i].symbol[1])] = static_cast<unsigned char>(i);
    for (const char isotope : isotopes_of_hydrogen) t.row[symbol_key(' ', isotope)] = t.row[symbol_key(' ', 'H')];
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

// One letter, right- or left-justified; a line that ends after column 77
// has its LF in column 78.
constexpr void add_one_letter(column_index& t, char letter) {
    const std::uint16_t key = symbol_key(' ', letter);
    for (const char c : {letter, lower(letter)})
        for (const char blank : {' ', '\n'}) {
            t.symbol[symbol_key(' ', c)] = key;
            t.symbol[symbol_key(c, blank)] = key;
        }
}

// An isotope's column reads as hydrogen's.
constexpr void add_isotope(column_index& t, char isotope) {
    for (const char c : {isotope, lower(isotope)})
        for (const char blank : {' ', '\n'}) {
            t.symbol[symbol_key(' ', c)] = symbol_key(' ', 'H');
            t.symbol[symbol_key(c, blank)] = symbol_key(' ', 'H');
        }
}

constexpr column_index make_column_index() {
    column_index t{};
    for (const char isotope : isotopes_of_hydrogen) add_isotope(t, isotope);
    for (int i = 0; i < name_count; ++i) {
        const char first = name_list[i].symbol[0];
        const char second = name_list[i].symbol[1];
        const std::uint16_t key = symbol_key(first, second);
        if (first == ' ') {
            add_one_letter(t, second);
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

} // namespace

bool column_symbol(char first, char second, char* symbol) {
    const std::uint16_t key = column_symbols.symbol[symbol_key(first, second)];
    if (key == 0) return false;
    symbol[0] = static_cast<char>(key & 0xFF);
    symbol[1] = static_cast<char>(key >> 8);
    return true;
}

std::int16_t el_lookup(const char* symbol) { return find_symbol(symbol).number; }

void element_from_name(const char* name, char* symbol) {
    const bool four = name[3] != ' ';
    const bool hydrogen = four && name[0] == 'H';
    const bool letter_digit =
        four && name[1] >= '0' && name[1] <= '9' && name[0] >= 'A' && name[0] <= 'Z' && one_letter_element(name[0]);
    const bool one_letter = hydrogen || letter_digit;
    symbol[0] = one_letter ? ' ' : name[0];
    symbol[1] = one_letter ? name[0] : name[1];
    const bool isotope = symbol[0] == ' ' && (symbol[1] == 'D' || symbol[1] == 'T');
    if (isotope) symbol[1] = 'H';
}

bool one_letter_element(char letter) {
    const char symbol[2] = {' ', letter};
    return el_lookup(symbol) != 0;
}
