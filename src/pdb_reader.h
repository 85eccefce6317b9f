// The structure reader: lines of a text file, the record tags, and the fixed
// columns of an ATOM or HETATM record.
//
// Columns are counted from 1 at the first character of a line, so column n is
// line_text[n - 1]. A structure line is all the characters read, NUL bytes
// included; columns at or beyond its end read as blanks, never as what an
// earlier, longer line left behind.
#pragma once

#include <cstddef>
#include <cstdint>

#include "records.h"

struct text_stream;

// Every line of the element file is read here, and the lines of the
// structure file that do not lie whole in one block of the stream.
constexpr std::size_t line_buf_size = 256;
extern char line_buf[line_buf_size];
// The current line: line_buf, or the place in the stream's block where the
// structure line stands, read there without a copy.
extern const char* line_text;
// Characters of the current line: for a structure line every character read,
// its LF included; for an element file line those before its first NUL.
extern std::size_t line_len;


// Reads the next line (at most 255 characters, its LF kept) into line_buf,
// terminated, and makes it the current line.
// Returns its length, 0 when the stream yielded no line.
std::size_t read_line(text_stream* stream);

// The reading step of both passes: reads the next structure line and ends
// the run on a read error. Returns false when the file has ended.
bool read_pdb_line(text_stream* pdb);

// Ends the run on a read error of the structure file, whatever its format:
// "Error reading PDB input record.", or the line a compressed file's stream
// gives about its data (ts_error_text).
[[noreturn, gnu::noinline]] void end_on_read_error(const text_stream* structure);

// True when the current line carries the tag "ATOM  " in columns 1-6.
bool is_atom_record();

// Starts a pass over a structure: the records before any MODEL record are
// model 1.
void start_pdb_pass();

// True when the current line is a record the run reads as an atom: an ATOM
// record, or a HETATM record whose residue hetatm_wanted takes, of a model
// model_wanted takes. A MODEL record (the number in columns 7-14, as "%d"
// reads it; 0 without one) sets the model of the records after it.
bool is_wanted_record();

// Fills rec.name and rec.element: all the first pass needs.
void read_atom_name(atom_rec& rec);

// Fills the thirteen fields that come from the line, serial to footnote, and
// rec.element.
void read_atom(atom_rec& rec);

// A coordinate as its columns gave it, in the layout "%8.3f" writes with a
// whole part below 1000: whole + thousandths / 1000, with the sign of its
// float, which is the float nearest to that (-0 for a negative zero).
struct coordinate_decimal {
    std::uint32_t whole;
    std::uint32_t thousandths;
};

// Decodes the 24 characters of columns 31-54 at `fields` when all three
// coordinates stand in that layout, with whole parts below 1000: fills
// decimals[0..2] and xyz[0..2] (x, y, z). Returns false, and may have
// written to both, for any other text, left to the general decoders. Reads
// 32 bytes at `fields`, a whole register; the 8 past the fields change
// nothing.
bool scan_coordinates(const char* fields, coordinate_decimal* decimals, float* xyz);
// The same decoding one field after another: what scan_coordinates does on a
// processor without AVX2 (its wide registers decode all three at once).
bool scan_coordinates_portable(const char* fields, coordinate_decimal* decimals, float* xyz);

// Fills what placing an atom takes: the name, the element and the
// coordinates. The other fields change no scene, and decoding them would
// double the cost of reading a record; the serial number is read by
// read_serial when a message needs it.
// Returns true, and fills decimals[0..2] (x, y, z) when given, when the
// coordinates stood in that layout.
bool read_atom_placement(atom_rec& rec, coordinate_decimal* decimals = nullptr);
void read_serial(atom_rec& rec);

// Decode the number at the start of a field of `width` (1 to 255) characters,
// as "%d" and "%f" would scan the field cut to its columns; the field ends early
// at a terminator. The columns of a structure line are decoded the same way,
// each field cut at a NUL inside it. A field that holds no number reads as 0.
// get_int keeps the low 16 bits; get_float rounds correctly to a 32-bit float.
std::int16_t get_int(const char* field, std::int16_t width);
float get_float(const char* field, std::int16_t width);
// get_int over the text [p, stop), of any length: a value that is not cut
// to columns.
std::int16_t scan_int(const char* p, const char* stop);

// The float nearest to m / 1000, for m < 10^7: a coordinate of three decimals.
// A division would give it too (m and 1000 are exact floats), but its latency
// is most of a field's cost; the product in double, rounded to float, is the
// same float for every m of the range (bench/verify_numbers checks each).
inline float thousandths_to_float(std::uint32_t m) {
    return static_cast<float>(static_cast<double>(m) * 0.001);
}
