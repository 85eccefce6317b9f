#include "driver.h"

#include "cif_reader.h"
#include "elements.h"
#include "scene.h"
#include "textio.h"

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

namespace {

constexpr const char* default_element_file = "element.tab";

bool same_file(const char* a, const char* b) {
    struct stat sa {};
    struct stat sb {};
    return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// Creating the scene file empties it, so it must not be one of the inputs:
// by name, or through a link or a case-insensitive file system.
bool scene_is_input(const std::string& scene, const char* pdb, const char* table) {
    return scene == pdb || scene == table || same_file(scene.c_str(), pdb) ||
           same_file(scene.c_str(), table);
}

text_stream* open_or_end(const char* name, const char* mode) {
    std::int16_t open_failed = 0;
    text_stream* stream = fsetup(name, mode, &open_failed);
    if (open_failed) std::exit(2);
    return stream;
}

// The format is told by the content, whatever the name says.
bool is_cif(text_stream* structure) {
    std::size_t avail = 0;
    const char* start = ts_peek(structure, &avail);
    return is_cif_start(start, avail);
}

void first_pass(text_stream* structure, const char* name, bool cif, text_stream* scene) {
    if (cif)
        cif_scan(structure, name, scene, true);
    else
        el_scan(structure, scene);
}

void second_pass(text_stream* structure, const char* name, bool cif, text_stream* scene) {
    if (cif) {
        cif_scan(structure, name, scene, false);
        count_line();
    } else {
        make_molecule(structure, scene);
    }
}

} // namespace

text_stream* fsetup(const char* name, const char* mode, std::int16_t* open_failed) {
    text_stream* stream = ts_open(name, mode);
    if (stream == nullptr) {
        std::fprintf(stderr, "Error opening %s\n", name);
        *open_failed = 1;
    }
    return stream;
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
    if (argc != 2 && argc != 3) {
        const char* self = argc > 0 ? argv[0] : "pdbscene";
        std::fprintf(stderr, "%s: usage: %s pdbfilename [elementfile]\n", self, self);
        return 2;
    }
    const char* pdb_name = argv[1];
    const char* table_name = argc == 3 ? argv[2] : default_element_file;
    if (pdb_name[0] == '\0') {
        std::fputs("Error: the structure file name is empty\n", stderr);
        return 2;
    }
    load_el_table(table_name);

    std::string scene_name = pdb_name;
    change_end(scene_name);
    if (scene_is_input(scene_name, pdb_name, table_name)) {
        std::fprintf(stderr, "Error creating %s: it is an input of this run\n", scene_name.c_str());
        return 2;
    }
    text_stream* scene = open_or_end(scene_name.c_str(), "w");
    preamble(scene);

    text_stream* pdb = open_or_end(pdb_name, "r");
    const bool cif = is_cif(pdb);
    first_pass(pdb, pdb_name, cif, scene);
    ts_close(pdb);

    pdb = open_or_end(pdb_name, "r");
    intro(scene);
    second_pass(pdb, pdb_name, cif, scene);
    ts_close(pdb);

    // An empty scene renders as a black picture: say why.
    if (atom_count == 0) std::fprintf(stderr, "warning: no atom records in %s\n", pdb_name);
    finale(scene);
    if (ts_close(scene) != 0) {
        std::fprintf(stderr, "Error writing %s\n", scene_name.c_str());
        return 255;
    }
    return 0;
}
