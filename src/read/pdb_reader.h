// The PDB text reader: the lines of a structure file, the record tags, and
// the fixed columns of an ATOM or HETATM record.
//
//   read_pdb(stream, filter, sink)   one pass: sink(atom) for each record
//                                    the filter reads as an atom
//
// Columns are counted from 1 at the first character of a line, so column n is
// text[n - 1]. A structure line is all the characters read, NUL bytes
// included; columns at or beyond its end read as blanks, never as what an
// earlier, longer line left behind. A line is at most 255 characters: a
// longer one comes in pieces, each read as a line.
#pragma once

#include "io/fault.h"
#include "read/annotations.h"
#include "read/records.h"

#include <cstddef>
#include <cstdint>

struct text_stream;

// The lines of one pass over a structure, and the record in the current one.
class pdb_lines {
public:
    pdb_lines(text_stream& in, const record_filter& filter);
    // Reads the next line; false when the data have ended or a read failed.
    bool next();
    // Whether the current line is a record the run reads as an atom: an ATOM
    // record, or a HETATM record whose residue the filter takes, of a model
    // it takes. A MODEL record (the number in columns 7-14, as "%d" reads
    // it; 0 without one) sets the model of the records after it; the records
    // before any MODEL record are model 1.
    bool wanted();
    // Fills every field of `atom` from the current record.
    void decode(atom_rec& atom) const;
    // Fills the details the structure model keeps (residue, altLoc,
    // B-factor, the serial as written).
    void decode_details(atom_rec& atom) const;
    // The B-factor alone, for a run that asks for it (record_filter::bfactor).
    void decode_bfactor(atom_rec& atom) const;
    // Keeps the current line when it is a record the steps over the whole
    // structure read (annotations.h).
    void keep_record(annotations& notes) const;
    // Once next() has returned false: why, when a read failed.
    fault status() const;
    // The HETATM records of the lines read that the filter left out.
    const skipped_records& skipped() const { return skipped_; }

    // The current line, for the tests of the decoders.
    void set_line(const char* text, std::size_t len);

private:
    bool other_record_wanted();

    text_stream& in_;
    const record_filter& filter_;
    // Lines that do not lie whole in one block of the stream are put together here.
    char buf_[256];
    const char* text_ = buf_;
    std::size_t len_ = 0;
    std::int64_t model_ = 1;
    bool model_read_;
    skipped_records skipped_;
};

// One pass over PDB text: each record read as an atom, in file order, goes
// to sink(atom). Fails with status 2 on a read error: "Error reading PDB input
// record.", or the line a compressed file's stream gives about its data.
// A sink whose `notes()` gives annotations (the structure model's) gets the
// atoms' details and the records kept too; the plain scene's pays nothing.
// Every call of the loop inlined into it, across files (by the link-time
// optimiser): it runs for every line.
template <bool bfactor, class Sink>
[[gnu::flatten]] void read_pdb_lines(pdb_lines& lines, Sink& sink) {
    atom_rec atom{};
    while (lines.next()) {
        if (!lines.wanted()) {
            if constexpr (keeps_details<Sink>::value) lines.keep_record(sink.notes());
            continue;
        }
        lines.decode(atom);
        if constexpr (keeps_details<Sink>::value)
            lines.decode_details(atom);
        else if constexpr (bfactor)
            lines.decode_bfactor(atom);
        sink(atom);
    }
}

template <class Sink>
fault read_pdb(text_stream& in, const char* /*file_name*/, const record_filter& filter, Sink& sink) {
    pdb_lines lines(in, filter);
    // Told once, not for every atom: the plain scene's loop has no B-factor in it.
    if (filter.bfactor && !keeps_details<Sink>::value)
        read_pdb_lines<true>(lines, sink);
    else
        read_pdb_lines<false>(lines, sink);
    if constexpr (takes_skipped<Sink>::value) sink.skipped(lines.skipped());
    return lines.status();
}
