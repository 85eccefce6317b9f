// The conversion driver: the command line, the file names and the fixed order
// of a run.
//
//   pdbscene [--hetatm] [--water] [--model N] [--] pdbfilename [elementfile]
//
// Reads the element file (default "element.tab" in the current directory,
// else the table installed with the program), then the structure file twice
// (PDB text or mmCIF, either gzip-compressed), and writes the scene file: the
// structure file's name, less a final ".gz", with the text after its last dot
// replaced by "pov". Exit status
// 0 when the scene is complete, 2 when a file cannot be opened or read (or the
// command line is wrong), 255 when the scene file could not be written.
#pragma once

#include <cstdint>
#include <string>

struct text_stream;

// A whole run; returns the exit status. Fatal failures end the process from
// where they are met.
int pdbscene_main(int argc, char** argv);

// Opens a file with ts_open. On failure writes "Error opening NAME" to
// standard error, raises *open_failed and returns nullptr.
text_stream* fsetup(const char* name, const char* mode, std::int16_t* open_failed);

// The scene name: everything after the last dot becomes "pov"; a name
// without any dot gets ".pov" appended. A final ".gz" is set aside first.
void change_end(std::string& name);
