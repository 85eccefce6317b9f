#include "draw/representation.h"

#include "draw/bases.h"
#include "draw/cartoon.h"
#include "draw/gaps.h"
#include "draw/sticks.h"

#include <cstring>

namespace {

// The fold as a cartoon with its bases as ring slabs and its gaps dashed, and what the cartoon does not
// show (ligands, ions, residues without a backbone) in ball-and-stick.
void draw_cartoon_and_ligands(const drawing_input& in, primitive_sink& out) {
    draw_cartoon(in, out);
    draw_base_slabs(in, out);
    draw_gaps(in, out);
    draw_ball_and_stick_of(in, cartoon_leftovers(in.model), out);
}

constexpr representation representations[] = {
    {"spacefill", draw_style::spacefill, draw_spacefill, false, false},
    {"ball-and-stick", draw_style::ball_and_stick, draw_ball_and_stick, true, false},
    {"sticks", draw_style::sticks, draw_sticks, true, false},
    {"cartoon", draw_style::cartoon, draw_cartoon_and_ligands, true, true},
};

} // namespace

const representation* find_representation(const char* name) {
    for (const representation& r : representations)
        if (std::strcmp(r.name, name) == 0) return &r;
    return nullptr;
}

const representation& representation_of(draw_style style) {
    for (const representation& r : representations)
        if (r.style == style) return r;
    return representations[0];
}

void draw_spacefill(const drawing_input& in, primitive_sink& out) {
    const structure_model& m = in.model;
    for (std::size_t i = 0; i < m.size(); ++i) {
        if (!m.drawn[i]) continue;
        const float centre[3] = {m.x[i], m.y[i], m.z[i]};
        out.sphere(centre, in.elements.rows[m.element[i] - 1].radius, look_key{m.colour[i], m.element[i], m.shade[i]});
    }
}
