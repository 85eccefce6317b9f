// The scene writer: the text of the scene file, in the order a run writes it.
//
//   preamble      header comment and the colour and texture includes
//   el_scan       first pass: one "#declare ATOM_X" sphere per element present
//   intro         the "// Atoms" comment
//   make_molecule second pass: one object line per accepted atom, the extent
//                 of the molecule, and the count of ATOM records on stdout
//   finale        a camera and two lights placed from that extent
#pragma once

#include <cstdint>

struct atom_rec;
struct coordinate_decimal;
struct text_stream;

// The bounds of the accepted atoms. Each maximum starts at the lower
// coordinate bound and each minimum at the upper one.
struct extent_values {
    float xmax;
    float xmin;
    float ymax;
    float ymin;
    float zmax;
    float zmin;
};
extern extent_values extent;

// ATOM records seen by the second pass, placed or dropped.
extern std::int64_t atom_count;

void preamble(text_stream* scene);
void el_scan(text_stream* pdb, text_stream* scene);
void do_el(text_stream* pdb, text_stream* scene);
// The record handlers both readers feed. el_record, in the first pass,
// declares the element at its first atom; atom_record, in the second, counts
// the atom and places it when its element is known and its coordinates are
// in bounds. `decimals`, when given, are rec's coordinates as read from their
// text (scan_coordinates); the object line is written from them.
void el_record(atom_rec& rec, text_stream* scene);
void atom_record(atom_rec& rec, const coordinate_decimal* decimals, text_stream* scene);
// The count of the second pass on standard output, after its messages.
void count_line();
void def_atom(const atom_rec& rec, text_stream* scene);
void intro(text_stream* scene);
void make_molecule(text_stream* pdb, text_stream* scene);
void do_rec(text_stream* pdb, text_stream* scene);
void finale(text_stream* scene);

// Writes `value` widened to double exactly as printf's "%g" does, without a
// terminator, and returns the end of the text: at most 13 characters, but
// the 16 bytes from `out` on may be written.
char* put_g(char* out, float value);

// put_g of a coordinate; `decimal`, when given, is the decimal it was read
// from (scan_coordinates), and the text is made from it.
char* put_coordinate(char* out, float value, const coordinate_decimal* decimal);
