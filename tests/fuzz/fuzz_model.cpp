// Fuzz target: the 3.7 scene on arbitrary bytes. The first byte picks the
// style, the colouring, the view, the picture's size and whether occlusion,
// culling and assembly 1 are asked for; the rest is a structure (PDB text or mmCIF).
// The readers fill the whole model with its records, and every step runs
// over it: nothing may crash, and a failure is a fault with its status.
#include "io/textio.h"
#include "memory_files.h"
#include "model/element_table.h"
#include "model/model_reader.h"
#include "scene/model_scene.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

model_scene_options options_of(std::uint8_t b) {
    model_scene_options o;
    constexpr draw_style styles[] = {draw_style::spacefill, draw_style::ball_and_stick, draw_style::sticks,
                                     draw_style::cartoon};
    o.auto_style = (b & 3) == 3 && (b & 4);
    o.style = styles[b & 3];
    constexpr colour_by colourings[] = {colour_by::element, colour_by::chain, colour_by::bfactor, colour_by::ss};
    o.colour = colourings[(b >> 3) & 3];
    o.colour_given = true;
    o.view = (b & 32) ? view_kind::automatic : view_kind::side;
    o.occlusion = (b & 64) != 0;
    o.cull = (b & 128) != 0;
    o.look.fog = (b & 16) != 0;
    // A picture of known size, landscape or portrait (sized cartoons, culling from one place).
    if (b & 4) {
        o.picture_width = 800;
        o.picture_height = (b & 8) ? 600 : 1200;
    }
    return o;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // The shipped table, read from the build folder once and served from memory.
    static element_table elements = [] {
        std::ifstream file("element.tab");
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (text.empty()) std::abort();
        serve_file("table.tab", reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
        element_table t{};
        if (load_el_table("table.tab", t)) std::abort();
        return t;
    }();
    serve_file("in.pdb", data + 1, size - 1);
    if (!reads_cleanly("in.pdb")) return 0;
    structure_model model;
    model_sink sink(model);
    text_stream* in = ts_open("in.pdb", "r");
    const fault read = read_model_stream(*in, "in.pdb", record_filter{true, true, 0}, sink);
    ts_close(in);
    if (read) {
        if (read.status != 2) std::abort();
        return 0;
    }
    if (model.size() > 20000) return 0; // the steps are linear; big inputs only slow the search
    const model_scene_options o = options_of(data[0]);
    if (data[0] & 8) {
        const fault f = take_assembly(model, "1", "in.pdb");
        if (f && f.status != 2) std::abort();
        if (model.size() > 200000) return 0;
    }
    serve_scene("in.pov");
    text_stream* scene = ts_open("in.pov", "w");
    const fault written = write_model_scene(model, o, elements, *scene);
    if (written) std::abort();
    ts_close(scene);
    return 0;
}
