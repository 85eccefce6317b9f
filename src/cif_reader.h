// The mmCIF reader: the rows of _atom_site in the first data block of a
// PDBx/mmCIF file, handed to the same record handlers as PDB ATOM records.
#pragma once

#include <cstddef>

struct text_stream;

// True when `text` (the first characters of a structure, decompressed)
// starts, past white space and '#' comment lines, with a word that begins
// with "data_" in any case: the start of a CIF file.
bool is_cif_start(const char* text, std::size_t len);

// One pass over an mmCIF structure: each _atom_site row the filter takes
// becomes an atom_rec for el_record (first pass) or atom_record (second
// pass). A syntax error, or an _atom_site without the columns an atom needs,
// ends the run with status 2 after one line naming the file and the line.
void cif_scan(text_stream* in, const char* file_name, text_stream* scene, bool first_pass);

// What stops a pass early.
struct cif_failure {
    bool read_error;  // the stream failed; `line` and `text` are not set
    std::size_t line; // where the fault was found, from 1
    char text[160];   // what is wrong, e.g. "syntax error: unterminated text field"
};

// The pass of cif_scan without its ending: returns false and fills *failure
// where cif_scan would end the run, for callers that go on (fuzz targets).
bool cif_pass(text_stream* in, text_stream* scene, bool first_pass, cif_failure* failure);
