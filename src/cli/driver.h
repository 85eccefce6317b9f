// The conversion driver: the command line, the file names and the fixed order
// of a run.
//
//   pdbscene [options] pdbfilename [elementfile]
//
// Reads the element file (default "element.tab" in the current directory,
// else the table installed with the program), then the structure file once
// (PDB text or mmCIF, either gzip-compressed; "-" for standard input), and
// writes the scene: to -o FILE, else to standard output for a structure read
// from a stream, else beside the structure, under its name with a final
// ".gz" set aside and the text after the last dot of its file name replaced
// by "pov". Exit status 0 when the scene is complete, 2 when a file cannot be
// opened or read (or the command line is wrong), 255 when the scene could
// not be written.
#pragma once

#include "io/fault.h"

#include <cstdio>
#include <string>

struct run_state;
struct text_stream;

// A whole run; returns the exit status. Every failure comes back here as a
// value: this is the one place that ends a run.
int pdbscene_main(int argc, char** argv);

// The conversion itself, once the files are open: the scene's text from the
// structure's records (named `structure_name` in messages), the count line
// and the warnings about the scene.
// The count line goes to `count_out`.
fault convert(run_state& run, const char* structure_name, text_stream& structure, text_stream& scene,
              std::FILE* count_out);

// The scene name of a structure: of the file's own name (the last part of
// the path), everything after the last dot becomes "pov", once a final ".gz"
// is set aside; a file name without a dot, or whose only dot is its first
// character, gets ".pov" appended. The folders stay as given.
void change_end(std::string& name);
