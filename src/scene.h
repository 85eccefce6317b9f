// The scene writer: the text of the scene file, in the order a run writes it.
//
//   preamble      header comment and the colour and texture includes
//   el_scan       first pass: one "#declare ATOM_X" sphere per element present
//   intro         the "// Atoms" comment
//   make_molecule second pass: one object line per accepted atom, the extent
//                 of the molecule, and the count of records read as atoms on
//                 stdout
//   finale        a camera and two lights placed from that extent
#pragma once

#include <cstdint>
#include <limits>

struct atom_rec;
struct coordinate_decimal;
struct text_stream;

// The bounds of the accepted atoms.
struct extent_values {
    float xmax;
    float xmin;
    float ymax;
    float ymin;
    float zmax;
    float zmin;
};
// Before any atom is accepted: each maximum below and each minimum above every
// coordinate, so that the first accepted atom sets all six.
constexpr float no_coordinate = std::numeric_limits<float>::infinity();
constexpr extent_values extent_start = {-no_coordinate, no_coordinate, -no_coordinate,
                                        no_coordinate,  -no_coordinate, no_coordinate};
extern extent_values extent;

// Records read as atoms by the second pass, placed or dropped.
extern std::int64_t atom_count;

void preamble(text_stream* scene);
void el_scan(text_stream* pdb, text_stream* scene);
void do_el(text_stream* pdb, text_stream* scene);
// The record handlers both readers feed. el_record, in the first pass,
// declares the element at its first atom; atom_record, in the second, counts
// the atom and places it when its element is known and its coordinates are
// in bounds: numbers of magnitude at most 10000, beyond anything a PDB
// coordinate field holds. `decimals`, when given, are rec's coordinates as read from their
// text (scan_coordinates); the object line is written from them.
void el_record(atom_rec& rec, text_stream* scene);
void atom_record(atom_rec& rec, const coordinate_decimal* decimals, text_stream* scene);
// The count of the second pass on standard output, after its messages.
void count_line();
void def_atom(const atom_rec& rec, text_stream* scene);
void intro(text_stream* scene);
void make_molecule(text_stream* pdb, text_stream* scene);
void do_rec(text_stream* pdb, text_stream* scene);
// The camera and the lights from the extent; with no atom accepted, from
// maxima of -100 and minima of 100.
void finale(text_stream* scene);

// Writes `value` widened to double exactly as printf's "%g" does, without a
// terminator, and returns the end of the text: at most 13 characters, but
// the 16 bytes from `out` on may be written.
char* put_g(char* out, float value);

// put_g of a coordinate; `decimal`, when given, is the decimal it was read
// from (scan_coordinates), and the text is made from it.
char* put_coordinate(char* out, float value, const coordinate_decimal* decimal);
