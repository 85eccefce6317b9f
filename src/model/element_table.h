// The element property table read from the element file: how each element's
// atoms are drawn.
//
// Element file: a header line, read and ignored, then one line per element,
// "number red green blue radius 'texture'", fields separated by white space.
// A later line for the same atomic number replaces an earlier one.
#pragma once

#include "io/fault.h"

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
