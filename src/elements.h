// The element data: the fixed list of element symbols, the lookup that
// resolves an atom name to its element, and the element property table read
// from the element file.
//
// Element file: a header line, read and ignored, then one line per element,
// "number red green blue radius 'texture'", fields separated by white space.
// A later line for the same atomic number replaces an earlier one.
#pragma once

#include "fault.h"

#include <cstdint>

// A symbol as it stands in columns 13-14 of an atom name: upper case and
// right-justified, so one-letter symbols have a leading blank (" C").
struct name_entry {
    char symbol[2];
    std::int16_t number;
};

// 105 symbols in search order, then a terminator row of two zero characters.
constexpr int name_count = 105;
extern const name_entry name_list[name_count + 1];

// How an element's atoms are drawn.
struct el_entry {
    float red;
    float green;
    float blue;
    float radius;
    char texture[10];
};

// Indexed by atomic number minus one; all zero until the element file is read.
constexpr int el_rows = 120;
struct element_table {
    el_entry rows[el_rows];
};

// The element that the two characters of a record's element column name
// (PDB columns 77-78): one or two letters of name_list, in either case, with
// blanks (or the line's LF) on either side, or D or T, hydrogen's isotopes.
// Writes the symbol as name_list spells it (" D", " T" for the isotopes) to
// symbol[0..1] and returns true; returns false, writing nothing, for
// anything else.
bool column_symbol(char first, char second, char* symbol);

// The atomic number of a symbol as name_list spells it (compared exactly,
// case-sensitively), or 0 when it is not one of the list's. Hydrogen's
// isotopes " D" and " T" are not listed but give 1: the table is by atomic
// number, so they take hydrogen's row (and the run draws them as hydrogen).
std::int16_t el_lookup(const char* symbol);

// Whether `letter` alone is the symbol of an element (H, C, N, O, ...).
bool one_letter_element(char letter);

// Reads the element file at `path` into `table`. Fails with status 2 when the
// file cannot be opened or its header line cannot be read, and refuses (one
// line, "... is not an element table ...", status 2) a file that holds a
// structure (a PDB record on any line, or a first word that starts mmCIF,
// compressed or not) or no element line at all; other lines that cannot be
// stored, and a read error after the header, are warned about on standard
// error and the loading goes on.
fault load_el_table(const char* path, element_table& table);

// Removes the quotes around a texture token in place: the first character goes,
// and the text ends before the next single quote.
void trim_quotes(char* token);
