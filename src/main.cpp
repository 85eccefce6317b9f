// pdbscene: converts the ATOM records of a PDB structure file into a POV-Ray
// scene, one sphere per atom, with a camera and two lights that show the whole
// molecule.
//
//   pdbscene pdbfilename [elementfile]
//
// See driver.h for the files and the exit statuses.
#include "driver.h"

int main(int argc, char** argv) { return pdbscene_main(argc, argv); }
