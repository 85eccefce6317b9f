// pdbscene: converts the atoms of a structure file (PDB text or mmCIF, either
// of them gzip-compressed) into a POV-Ray scene, one sphere per atom, with a
// camera and two lights that show the whole molecule.
//
//   pdbscene [--hetatm] [--water] [--model N] [--] pdbfilename [elementfile]
//
// See driver.h for the files and the exit statuses.
#include "cli/driver.h"

int main(int argc, char** argv) { return pdbscene_main(argc, argv); }
