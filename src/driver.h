// The conversion driver: the command line, the file names and the fixed order
// of a run.
//
//   pdbscene [--hetatm] [--water] [--model N] [--] pdbfilename [elementfile]
//
// Reads the element file (default "element.tab" in the current directory,
// else the table installed with the program), then the structure file once
// (PDB text or mmCIF, either gzip-compressed), and writes the scene file: the
// structure file's name, less a final ".gz", with the text after its last dot
// replaced by "pov". Exit status 0 when the scene is complete, 2 when a file
// cannot be opened or read (or the command line is wrong), 255 when the scene
// file could not be written.
#pragma once

#include "fault.h"

#include <string>

struct run_state;
struct text_stream;

// A whole run; returns the exit status. Every failure comes back here as a
// value: this is the one place that ends a run.
int pdbscene_main(int argc, char** argv);

// The conversion itself, once the files are open: the scene's text from the
// structure's records (named `structure_name` in messages), the count line
// and the warnings about the scene.
fault convert(run_state& run, const char* structure_name, text_stream& structure, text_stream& scene);

// The scene name: everything after the last dot becomes "pov"; a name
// without any dot gets ".pov" appended. A final ".gz" is set aside first.
void change_end(std::string& name);
