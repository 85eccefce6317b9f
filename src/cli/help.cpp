/*
 * Prints what the program says about itself and decides whether a parsed command line lets the run
 * go on. answer_options takes the record that options.cpp fills and checks it in a fixed order:
 * help, version, then a noted problem or a wrong number of file names. Requested text goes to
 * standard output with status 0, and complaints go to standard error with status 2. Nothing here
 * changes the record or reads the structure; standard input is only asked what kind of file it is.
 */
#include "cli/help.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The macro must expand to a string literal, since the pointer is constexpr and is printed through
// %s.
constexpr const char* version = PDBSCENE_VERSION;

// This is a printf format, not plain text: its one %s takes the program's name, so a literal
// percent sign added here must be written %%. The first line continues the "usage:" line that
// usage_line prints just before it. Limits and value names quoted here, such as 99999 for --model
// or the --color modes, are enforced in options.cpp and must change together with it.
constexpr const char* help_text =
    "   or: %s [options] pdbfilename [elementfile]\n"
    "\n"
    "Writes a POV-Ray scene of the atoms of a structure file: PDB text or PDBx/mmCIF,\n"
    "either of them gzip-compressed, told apart by their content; - reads standard\n"
    "input. The scene goes next to the structure, under its name with the text after\n"
    "the last dot (after a final \".gz\" is set aside) replaced by \"pov\": 1abc.cif.gz\n"
    "gives 1abc.pov. A structure read from standard input, a pipe or a device has its\n"
    "scene written to standard output, and the count to standard error. The element\n"
    "table is elementfile, else ./element.tab, else the one installed with the program.\n"
    "\n"
    "  -o FILE, --output FILE  write the scene to FILE (- for standard output)\n"
    "  --hetatm        read HETATM records too (ligands, ions), waters left out\n"
    "  --water         read the waters (HETATM records of HOH, WAT, DOD, H2O)\n"
    "  --model N       read only model N of an ensemble (1 to 99999; a file without\n"
    "                  MODEL records is model 1); all: every model, one over another\n"
    "                  (the 3.7 scene draws the first unless told)\n"
    "  --color MODE    element (the default): each atom in its element's colour;\n"
    "                  chain: the atoms of ATOM records in their chain's colour;\n"
    "                  bfactor: blue-white-red over the file's range of B-factors;\n"
    "                  with --povray 3.7 also entity (chains of one molecule alike)\n"
    "                  and ss (helix, strand, other)\n"
    "  --povray VER    1.0 (the default): the POV-Ray 1.0 scene, which POV-Ray 3.7\n"
    "                  renders with +MV1.0; 3.7: today's, the whole structure drawn\n"
    "                  in a matte look, framed for any picture shape\n"
    "\n"
    "The 3.7 scene's own options:\n"
    "  --style STYLE   auto (the default: chosen by the structure), spacefill,\n"
    "                  ball-and-stick, sticks, cartoon\n"
    "  --view VIEW     auto (the default) or front: along the molecule's own axes,\n"
    "                  the longest across the picture, turned to show the main\n"
    "                  ligand where they hide it (principal: never turned);\n"
    "                  side, top: turned a quarter;\n"
    "                  file: from +y, z up; +x -x +y -y +z -z: from that side\n"
    "  --occlusion on|off  darker crevices and pockets (on by default)\n"
    "  --cull on|off   leave out the atoms no ray of the picture reaches (on)\n"
    "  --background C  a colour of colors.inc (Navy), #rrggbb, black or white;\n"
    "                  a light off-white by default\n"
    "  --size WxH      the picture's size in pixels, which a cartoon's detail and\n"
    "                  the digits of its numbers follow (scripts/render gives it;\n"
    "                  the 1.0 scene is the same for any size)\n"
    "  --fog           depth cue: the far half of the molecule fades toward the\n"
    "                  background\n"
    "  --assembly N    draw biological assembly N of the file (mmCIF, or PDB REMARK\n"
    "                  350): its chains' copies; 0 for the deposited coordinates.\n"
    "                  At most 100000 copies and 5000000 atoms in all (copies times\n"
    "                  their chains' atoms); a larger assembly is refused\n"
    "  --list-assemblies  print the file's assemblies (id, details, chains) and stop\n"
    "  --print-ss      print the secondary structure a cartoon draws, one line per\n"
    "                  chain piece (H helix, E strand, - other), and stop\n"
    "  --print-name    print where the scene would go (- for standard output) and\n"
    "                  stop, reading and writing nothing\n"
    "  --              end of the options: what follows are file names\n"
    "  -h, --help      show this text\n"
    "  --version       show the version\n"
    "\n"
    "Options may stand anywhere among the file names; a value may follow its option\n"
    "or be joined to it (--model=2, -oscene.pov). For example:\n"
    "\n"
    "  pdbscene 1abc.cif.gz                       writes 1abc.pov\n"
    "  zcat 1abc.cif.gz | pdbscene - -o 1abc.pov  a structure from a pipe\n"
    "  pdbscene --povray 3.7 1abc.cif.gz && povray -D +I1abc.pov +O1abc.png\n"
    "                                   POV-Ray reads its scene from a file, not a pipe\n"
    "  pdbscene /data/pdb/1abc.cif.gz -o ~/1abc.pov   beside a read-only folder\n";

// Standard input that holds data to read: a pipe, a socket or a file, not a
// terminal or a device.
bool input_is_piped() {
    // Only the descriptor's type is examined and nothing is read, so no input is lost and an empty
    // file still counts. A failed fstat, as on a closed descriptor, gives false and so leads to
    // the general hint.
    struct stat st {};
    if (fstat(STDIN_FILENO, &st) != 0) return false;
    // S_ISREG covers a shell redirection such as "< 1abc.pdb"; a terminal or /dev/null is a
    // character device and matches none of the three.
    return S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || S_ISREG(st.st_mode);
}

} // namespace

// The stream is the caller's choice because the same line serves as requested output with --help
// and as part of a complaint otherwise.
void usage_line(std::FILE* out, const char* self) {
    std::fprintf(out, "%s: usage: %s pdbfilename [elementfile]\n", self, self);
}

// The caller must stop on any result but -1, which cannot be confused with the statuses 0 and 2
// used here.
int answer_options(const command_line& cl, const char* self) {
    // Tested before the problem, so "--help --bogus" still prints the help and returns 0.
    if (cl.show == answer::help) {
        usage_line(stdout, self);
        std::printf(help_text, self);
        return 0;
    }
    if (cl.show == answer::version) {
        std::printf("pdbscene %s\n", version);
        return 0;
    }
    // One name is the structure and a second is the element file; none, or three and more, is
    // refused. The count is also checked for runs that only print something, such as --print-name.
    if (!cl.problem.empty() || (cl.names.size() != 1 && cl.names.size() != 2)) {
        // With a wrong count of names alone the problem is empty, and the usage line does the
        // explaining.
        if (!cl.problem.empty()) std::fprintf(stderr, "%s\n", cl.problem.c_str());
        usage_line(stderr, self);
        // A structure piped in, and no name: the run wanted "-".
        if (cl.problem.empty() && cl.names.empty() && input_is_piped())
            std::fprintf(stderr, "Standard input is a pipe or a file: '%s -' reads the structure from it.\n", self);
        else
            std::fprintf(stderr, "Try '%s --help' for the options.\n", self);
        return 2;
    }
    return -1;
}
