// The element symbols: the fixed list of symbols with their atomic numbers and
// the lookups that resolve a record's element column or atom name to one.
#pragma once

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

// The element that the two characters of a record's element column name
// (PDB columns 77-78): one or two letters of name_list, in either case, with
// blanks (or the line's LF) on either side, or D or T, hydrogen's isotopes.
// Writes the symbol as name_list spells it to symbol[0..1] (" H" for the
// isotopes, which are drawn as the hydrogen they are) and returns true;
// returns false, writing nothing, for anything else.
bool column_symbol(char first, char second, char* symbol);

// The atomic number of a symbol as name_list spells it (compared exactly,
// case-sensitively), or 0 when it is not one of the list's. Hydrogen's
// isotopes " D" and " T" are not listed but give 1: the table is by atomic
// number, so they take hydrogen's row (and the run draws them as hydrogen).
std::int16_t el_lookup(const char* symbol);

// The element an atom name gives, as PDB columns 13-16 hold it: columns 13-14,
// with two exceptions for four-character names (column 16 not blank). One
// that starts with H is a hydrogen's: mercury, helium, holmium and hafnium
// atoms never carry one, hydrogens often do (HG11, HE21, HO2'). One whose
// column 13 is a letter that is an element and column 14 a digit is that
// element's (O1PA, C10A). Hydrogen's isotopes give " H", as above.
void element_from_name(const char* name, char* symbol);

// Whether `letter` alone is the symbol of an element (H, C, N, O, ...).
bool one_letter_element(char letter);
