#include "driver.h"

#include "cif_reader.h"
#include "elements.h"
#include "fault.h"
#include "pdb_reader.h"
#include "run.h"
#include "scene.h"
#include "spool.h"
#include "textio.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* default_element_file = "element.tab";
constexpr const char* version = PDBSCENE_VERSION;
constexpr std::int64_t last_model = 99999;

constexpr const char* help_text =
    "   or: %s [--hetatm] [--water] [--model N] [--] pdbfilename [elementfile]\n"
    "\n"
    "Writes a POV-Ray scene of the atoms of a structure file: PDB text or PDBx/mmCIF,\n"
    "either of them gzip-compressed, told apart by their content. The scene goes next\n"
    "to the structure, under its name with the text after the last dot (after a final\n"
    "\".gz\" is set aside) replaced by \"pov\": 1abc.cif.gz gives 1abc.pov. The element\n"
    "table is elementfile, else ./element.tab, else the one installed with the program.\n"
    "\n"
    "  --hetatm    read HETATM records too (ligands, ions), waters left out\n"
    "  --water     read the waters (HETATM records of HOH, WAT, DOD, H2O)\n"
    "  --model N   read only model N of an ensemble (1 to 99999; a file without\n"
    "              MODEL records is model 1)\n"
    "  --          end of the options: what follows are file names\n"
    "  -h, --help  show this text\n"
    "  --version   show the version\n";

// What a run prints instead of converting, when asked: the first one given.
enum class answer { none, help, version };

// What the options ask for, and where the file names start.
struct command_line {
    int first_name;
    answer show;
    const char* bad_model; // the value of a --model that is no model number
    bool model_missing;
    run_options options;
};

// A model number: a whole number from 1 to 99999, digits only.
bool parse_model(const char* text, std::int32_t* model) {
    if (*text < '0' || *text > '9') return false;
    const char* end = text + std::strlen(text);
    const scanned_int number = scan_d(text, end, overflow::saturate);
    if (number.end != end || number.value < 1 || number.value > last_model) return false;
    *model = static_cast<std::int32_t>(number.value);
    return true;
}

void take_model(const char* value, command_line& cl) {
    if (value == nullptr)
        cl.model_missing = true;
    else if (!parse_model(value, &cl.options.filter.model) && cl.bad_model == nullptr)
        cl.bad_model = value;
}

// One option; false when `arg` is not one, and so the first file name.
bool take_option(int argc, char** argv, int& i, command_line& cl) {
    const char* arg = argv[i];
    constexpr const char* model_eq = "--model=";
    if (std::strcmp(arg, "--hetatm") == 0) {
        cl.options.filter.hetatm = true;
    } else if (std::strcmp(arg, "--water") == 0) {
        cl.options.filter.water = true;
    } else if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
        if (cl.show == answer::none) cl.show = answer::help;
    } else if (std::strcmp(arg, "--version") == 0) {
        if (cl.show == answer::none) cl.show = answer::version;
    } else if (std::strcmp(arg, "--model") == 0) {
        take_model(i + 1 < argc ? argv[++i] : nullptr, cl);
    } else if (std::strncmp(arg, model_eq, std::strlen(model_eq)) == 0) {
        take_model(arg + std::strlen(model_eq), cl);
    } else {
        return false;
    }
    return true;
}

// The options stand before the file names; "--" ends them, and so does the
// first argument that is not one.
command_line take_options(int argc, char** argv) {
    command_line cl{1, answer::none, nullptr, false, run_options{}};
    for (; cl.first_name < argc; ++cl.first_name) {
        if (std::strcmp(argv[cl.first_name], "--") == 0) {
            ++cl.first_name;
            break;
        }
        if (!take_option(argc, argv, cl.first_name, cl)) break;
    }
    return cl;
}

void usage_line(std::FILE* out, const char* self) {
    std::fprintf(out, "%s: usage: %s pdbfilename [elementfile]\n", self, self);
}

// Help, the version or a bad option: what the run prints before it stops.
// Returns the exit status, or -1 when the run goes on.
int answer_options(const command_line& cl, const char* self) {
    if (cl.show == answer::help) {
        usage_line(stdout, self);
        std::printf(help_text, self);
        return 0;
    }
    if (cl.show == answer::version) {
        std::printf("pdbscene %s\n", version);
        return 0;
    }
    if (cl.model_missing || cl.bad_model != nullptr) {
        if (cl.model_missing)
            std::fputs("--model needs a model number from 1 to 99999\n", stderr);
        else
            std::fprintf(stderr, "--model: \"%s\" is not a model number from 1 to 99999\n", cl.bad_model);
        usage_line(stderr, self);
        return 2;
    }
    return -1;
}

// The table that came with the program, for a command line that names none.
// A ./element.tab comes first. An installed program has its table in
// <prefix>/share/pdbscene, found from where the executable itself is, so a
// moved prefix still works; a program in its build tree has the link
// pdbscene-source-data beside it, which the build makes to the source tree's
// data directory. With none of them there, the name stays element.tab, which
// the open then reports.
std::string default_table() {
    if (access(default_element_file, F_OK) == 0) return default_element_file;
    char exe[4096];
    const ssize_t length = readlink("/proc/self/exe", exe, sizeof exe);
    if (length <= 0 || length == static_cast<ssize_t>(sizeof exe)) return default_element_file;
    std::string dir(exe, static_cast<std::size_t>(length));
    dir.resize(dir.rfind('/') + 1);
    for (const char* beside : {"../share/pdbscene/element.tab", "pdbscene-source-data/element.tab"}) {
        const std::string found = dir + beside;
        if (access(found.c_str(), F_OK) == 0) return found;
    }
    return default_element_file;
}

bool same_file(const char* a, const char* b) {
    struct stat sa {};
    struct stat sb {};
    return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Creating the scene file empties it, so it must not be one of the inputs:
// by name, or through a link or a case-insensitive file system.
bool scene_is_input(const std::string& scene, const char* pdb, const char* table) {
    return scene == pdb || scene == table || same_file(scene.c_str(), pdb) || same_file(scene.c_str(), table);
}

// The formats a structure may be in, told by its first bytes, whatever its
// name says: the first whose test takes them. Adding a format is a reader
// and a row here.
struct structure_format {
    const char* name;
    bool (*detect)(const char* start, std::size_t len);
    fault (*read)(text_stream& in, const char* file_name, const record_filter& filter, scene_sink& sink);
};

bool any_text(const char*, std::size_t) { return true; }

constexpr structure_format formats[] = {
    {"PDBx/mmCIF", is_cif_start, read_cif<scene_sink>},
    {"PDB", any_text, read_pdb<scene_sink>},
};

const structure_format& format_of(text_stream& structure) {
    std::size_t avail = 0;
    const char* start = ts_peek(&structure, &avail);
    for (const structure_format& format : formats)
        if (format.detect(start, avail)) return format;
    return formats[sizeof formats / sizeof formats[0] - 1];
}

// The count of the records read as atoms on standard output, after every
// message of the passes; then what a user should know about the scene.
void count_line(const run_state& run, const char* pdb_name) {
    std::fflush(stderr);
    std::printf("%" PRId64 " atoms.\n", run.scene.atom_count);
    // An empty scene renders as a black picture: say why.
    if (run.scene.atom_count == 0) std::fprintf(stderr, "warning: no atom records in %s\n", pdb_name);
}

int end_run(const fault& f) {
    if (!f.message.empty()) std::fprintf(stderr, "%s\n", f.message.c_str());
    return f.status;
}

} // namespace

// The header, the first pass (declarations), the second (atom lines), the
// count, the camera.
fault convert(run_state& run, const char* structure_name, text_stream& structure, text_stream& scene) {
    write_header(run, scene);
    atom_spool spool;
    scene_sink sink(run, scene, spool);
    if (fault failed = format_of(structure).read(structure, structure_name, run.options.filter, sink)) return failed;
    if (fault failed = place_atoms(run, spool, scene)) return failed;
    count_line(run, structure_name);
    write_camera(run, scene);
    return {};
}

void change_end(std::string& name) {
    // The archive's compressed names: 1abc.pdb.gz and 1abc.cif.gz give 1abc.pov.
    constexpr const char* gz = ".gz";
    if (name.size() > 3 && name.compare(name.size() - 3, 3, gz) == 0) name.resize(name.size() - 3);
    const std::string::size_type dot = name.rfind('.');
    if (dot == std::string::npos)
        name += ".pov";
    else
        name.replace(dot + 1, std::string::npos, "pov");
}

int pdbscene_main(int argc, char** argv) {
    // A structure may give a message for every atom; unbuffered, each would
    // be a write of its own. The count line flushes them first, and so does
    // the end of the process.
    static char message_buf[64 * 1024];
    static const bool buffered = std::setvbuf(stderr, message_buf, _IOFBF, sizeof message_buf) == 0;
    (void)buffered;
    const char* self = argc > 0 ? argv[0] : "pdbscene";
    const command_line cl = take_options(argc, argv);
    const int answered = answer_options(cl, self);
    if (answered >= 0) return answered;
    const int names = argc - cl.first_name;
    if (names != 1 && names != 2) {
        usage_line(stderr, self);
        return 2;
    }
    const char* pdb_name = argv[cl.first_name];
    const std::string table_name = names == 2 ? argv[cl.first_name + 1] : default_table();
    if (pdb_name[0] == '\0') return end_run(failure(2, "Error: the structure file name is empty"));
    run_state run;
    run.options = cl.options;
    if (fault failed = load_el_table(table_name.c_str(), run.elements)) return end_run(failed);

    std::string scene_name = pdb_name;
    change_end(scene_name);
    if (scene_is_input(scene_name, pdb_name, table_name.c_str()))
        return end_run(failure(2, "Error creating " + scene_name + ": it is an input of this run"));
    fault failed;
    text_stream* scene = fsetup(scene_name.c_str(), "w", &failed);
    if (scene == nullptr) return end_run(failed);
    text_stream* structure = fsetup(pdb_name, "r", &failed);
    if (structure == nullptr) {
        write_header(run, *scene);
        ts_close(scene);
        return end_run(failed);
    }
    failed = convert(run, pdb_name, *structure, *scene);
    ts_close(structure);
    const bool written = ts_close(scene) == 0;
    if (failed) return end_run(failed);
    if (!written) return end_run(failure(255, "Error writing " + scene_name));
    return 0;
}
