#include "model_scene.h"

#include "model_reader.h"

#include <cstdio>
#include <vector>

namespace {

constexpr const char* style_names[] = {"spacefill", "ball-and-stick", "sticks", "cartoon"};

const char* name_of(draw_style s) { return style_names[static_cast<int>(s)]; }

const char* colour_name(colour_by c) {
    constexpr const char* names[] = {"element", "chain", "entity", "bfactor", "ss"};
    return names[static_cast<int>(c)];
}

std::string header_comment(const structure_model& m, draw_style style, const model_scene_options& o) {
    return "// pdbscene: " + std::to_string(m.size()) + " atoms, " + name_of(style) + ", colour by " +
           colour_name(o.colour) + (o.occlusion ? ", occlusion" : "");
}

} // namespace

// The field's viewers draw a structure with no polymer as ball-and-stick,
// one with up to a few hundred chains as a cartoon, and beyond that as
// spheres, whose picture POV-Ray makes in a time the cartoon's meshes
// would not allow. Until the cartoon is drawn here, polymers are spheres.
draw_style automatic_style(const structure_model& m) {
    bool polymer = false;
    for (std::size_t i = 0; i < m.size() && !polymer; ++i) polymer = !m.is_hetatm(i);
    if (!polymer && find_representation("ball-and-stick") != nullptr) return draw_style::ball_and_stick;
    return draw_style::spacefill;
}

fault read_whole(text_stream& structure, const char* structure_name, const record_filter& filter,
                 structure_model& model, model_census* census) {
    model_sink sink(model);
    fault failed = read_model_stream(structure, structure_name, filter, sink);
    census->atom_count = sink.atom_count();
    census->models = sink.models().count();
    return failed;
}

fault write_model_scene(structure_model& m, const model_scene_options& o, const element_table& elements,
                        text_stream& scene) {
    const draw_style style = o.auto_style ? automatic_style(m) : o.style;
    if (o.auto_style) std::fprintf(stderr, "pdbscene: style auto chose %s\n", name_of(style));
    const representation& rep = representation_of(style);
    const residue_letters secondary;
    const scene_colours colours = colour_atoms(m, o.colour, elements, secondary);
    const std::vector<bond> bonds;
    const view_frame view = view_for(m, o.view);
    std::vector<std::string> comments = {header_comment(m, style, o)};
    const std::string colouring = colouring_comment(m, o.colour);
    if (!colouring.empty()) comments.push_back(colouring.substr(0, colouring.size() - 1));
    pov37_scene out(scene, elements, colours, view, turns_upright(o.view), o.look);
    out.header(comments);
    rep.draw(drawing_input{m, elements, bonds, secondary}, out);
    out.finish();
    return {};
}
