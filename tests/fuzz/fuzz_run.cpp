// Fuzz target: a whole conversion of fuzzed structure and element bytes.
// The input is the element file, the line "@@@@", then the structure file; an
// input without that line is a structure converted with a small fixed table.
// Each input is converted twice: the scene must be the same both times, and
// every object line must name an element declared before it; then once more
// with HETATM records and one model read.
#include "cif_reader.h"
#include "driver.h"
#include "elements.h"
#include "memory_files.h"
#include "records.h"
#include "scene.h"
#include "textio.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char* const separator = "\n@@@@\n";
const char* const small_table = "h\n6 0.5 0.5 0.5 1.7 'Shiny'\n8 1 0 0 1.5 'Dull'\n";

std::string convert() {
    for (el_entry& row : el_table) row = el_entry{};
    extent = extent_start;
    atom_count = 0;
    char name[] = "pdbscene";
    char pdb[] = "in.pdb";
    char table[] = "in.tab";
    char* argv[] = {name, pdb, table, nullptr};
    const int status = pdbscene_main(3, argv);
    if (status != 0) std::abort(); // in memory nothing can fail
    return scene_text();
}


// An mmCIF structure with a syntax error or without the columns of an atom
// ends a run by exit: such inputs are passed over, as bad compressed data are.
bool cif_converts(const char* name) {
    text_stream* in = ts_open(name, "r");
    std::size_t avail = 0;
    const char* start = ts_peek(in, &avail);
    bool converts = true;
    if (is_cif_start(start, avail)) {
        // The scene's name is served anew by each opening for writing.
        text_stream* scene = ts_open("in.pov", "w");
        cif_failure failure{};
        converts = cif_pass(in, scene, true, &failure);
        ts_close(scene);
    }
    ts_close(in);
    return converts;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = input.find(separator);
    std::string table = cut == std::string::npos ? small_table : "h\n" + input.substr(0, cut);
    const std::string pdb = cut == std::string::npos ? input : input.substr(cut + std::strlen(separator));
    serve_file("in.tab", reinterpret_cast<const std::uint8_t*>(table.data()), table.size());
    serve_file("in.pdb", reinterpret_cast<const std::uint8_t*>(pdb.data()), pdb.size());
    serve_scene("in.pov");
    if (!reads_cleanly("in.pdb") || !cif_converts("in.pdb")) return 0;
    filter = {false, false, 0};
    const std::string first = convert();
    if (convert() != first) std::abort();
    check_object_names(first);
    filter = {true, true, 2};
    check_object_names(convert());
    return 0;
}
