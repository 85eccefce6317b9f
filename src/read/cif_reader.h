// The mmCIF reader: the rows of _atom_site in the first data block of a
// PDBx/mmCIF file, each handed to the sink as the PDB record it stands for.
//
//   read_cif(stream, file_name, filter, sink)   one pass: sink(atom) for
//                                               each row read as an atom
#pragma once

#include "io/fault.h"
#include "read/annotations.h"
#include "read/records.h"

#include <cstddef>

struct text_stream;

// True when `text` (the first characters of a structure, decompressed)
// starts, past white space and '#' comment lines, with a word that begins
// with "data_", "loop_" or "global_" in any case, or with a tag ("_" and a
// name): the start of a CIF file.
bool is_cif_start(const char* text, std::size_t len);

// The sink of read_cif_rows: a function and what it is called with.
// With `notes`, each row's details are read too and the categories the
// steps over the whole structure read are kept there.
struct atom_callback {
    void* context;
    void (*take)(void* context, const atom_rec& atom);
    annotations* notes = nullptr;
    // The HETATM rows the filter left out are counted here, when given.
    skipped_records* skipped = nullptr;
};

// One pass over an mmCIF structure: each _atom_site row the filter takes
// becomes an atom_rec for the sink, in file order. A syntax error, or an
// _atom_site without the columns an atom needs, fails with status 2 and one
// line naming the file and the line ("x.cif:12: syntax error: ..."); a read
// error as a PDB reader's does.
fault read_cif_rows(text_stream& in, const char* file_name, const record_filter& filter, atom_callback sink);

// read_cif_rows with any sink: the parse costs far more than the call.
template <class Sink>
fault read_cif(text_stream& in, const char* file_name, const record_filter& filter, Sink& sink) {
    atom_callback callback{&sink, [](void* s, const atom_rec& atom) { (*static_cast<Sink*>(s))(atom); }};
    if constexpr (keeps_details<Sink>::value) callback.notes = &sink.notes();
    skipped_records skipped;
    if constexpr (takes_skipped<Sink>::value) callback.skipped = &skipped;
    const fault failed = read_cif_rows(in, file_name, filter, callback);
    if constexpr (takes_skipped<Sink>::value) sink.skipped(skipped);
    return failed;
}
