// Fuzz target: the mmCIF reader on arbitrary bytes. The first byte sets the
// size of the pieces reads come in. Each input is read as a run reads it
// (the first pass, then the second when the first succeeded) twice over:
// both times must give the same scene and the same failure, a failure must
// name a line, and every object line must name an element declared before it.
#include "cif_reader.h"
#include "elements.h"
#include "memory_files.h"
#include "scene.h"
#include "textio.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct outcome {
    std::string scene;
    bool ok;
    cif_failure failure;
    std::int64_t count;
};

void set_elements() {
    for (el_entry& row : el_table) row = el_entry{};
    const int numbers[] = {1, 6, 7, 8, 20, 30};
    for (int n : numbers) el_table[n - 1] = {0.5f, 0.25f, 1.0f, 1.5f, "Shiny", 0};
}

outcome read_twice() {
    set_elements();
    extent = {-100.0f, 100.0f, -100.0f, 100.0f, -100.0f, 100.0f};
    atom_count = 0;
    outcome out{};
    text_stream* scene = ts_open("in.pov", "w");
    text_stream* in = ts_open("in.cif", "r");
    out.ok = cif_pass(in, scene, true, &out.failure);
    ts_close(in);
    if (out.ok) {
        in = ts_open("in.cif", "r");
        out.ok = cif_pass(in, scene, false, &out.failure);
        ts_close(in);
    }
    ts_close(scene);
    out.scene = scene_text();
    out.count = atom_count;
    if (!out.ok && !out.failure.read_error &&
        (out.failure.line == 0 || std::memchr(out.failure.text, '\0', sizeof out.failure.text) == nullptr ||
         out.failure.text[0] == '\0'))
        std::abort();
    if (!out.ok && out.failure.read_error) std::abort(); // memory files do not fail
    return out;
}


} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    set_read_piece(data[0] % 4 == 0 ? 0 : data[0]);
    serve_file("in.cif", data + 1, size - 1);
    serve_scene("in.pov");
    const outcome first = read_twice();
    const outcome second = read_twice();
    if (first.scene != second.scene || first.ok != second.ok || first.count != second.count ||
        (!first.ok && (first.failure.line != second.failure.line ||
                       std::strcmp(first.failure.text, second.failure.text) != 0)))
        std::abort();
    check_object_names(first.scene);
    return 0;
}
