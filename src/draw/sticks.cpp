/*
 * Turns atoms into spheres and bonds into sticks, passed straight to the sink. The three draw
 * functions share the helpers above them and differ in which atoms and bonds they take and how
 * they size a ball. Atoms are filtered by the model's drawn flags, bonds by either end's flag, so
 * a stick may reach a hidden atom that has no ball. Bonds hold atom indices into the same model.
 */
#include "draw/sticks.h"

#include <cmath>

namespace {

look_key look_of(const structure_model& m, std::uint32_t i) { return look_key{m.colour[i], m.element[i], m.shade[i]}; }

void position_of(const structure_model& m, std::uint32_t i, float p[3]) {
    p[0] = m.x[i];
    p[1] = m.y[i];
    p[2] = m.z[i];
}

// Element numbers count from 1 and table rows from 0: carbon, 6, reads row 5.
float ball_radius(const drawing_input& in, std::uint32_t i, float fraction) {
    return fraction * in.elements.rows[in.model.element[i] - 1].radius;
}

// Atoms nearer than this would make a stick POV-Ray calls degenerate; the
// balls cover it anyway.
constexpr float shortest_stick = 0.01f;

void draw_stick(const structure_model& m, const bond& b, float radius, primitive_sink& out) {
    float pa[3], pb[3];
    position_of(m, b.a, pa);
    position_of(m, b.b, pb);
    const float d = std::sqrt((pa[0] - pb[0]) * (pa[0] - pb[0]) + (pa[1] - pb[1]) * (pa[1] - pb[1]) +
                              (pa[2] - pb[2]) * (pa[2] - pb[2]));
    // The negated test also drops a NaN distance, for which d < shortest_stick would be false.
    if (!(d >= shortest_stick)) return;
    out.stick(pa, pb, radius, look_of(m, b.a), look_of(m, b.b));
}

// Culling may leave out atoms after the bonds are found: a stick is drawn
// while either of its atoms is (the hidden half costs little and keeps the
// seen one whole).
bool stick_drawn(const structure_model& m, const bond& b) { return m.drawn[b.a] != 0 || m.drawn[b.b] != 0; }

void draw_ball(const drawing_input& in, std::uint32_t i, float radius, primitive_sink& out) {
    float p[3];
    position_of(in.model, i, p);
    out.sphere(p, radius, look_of(in.model, i));
}

} // namespace

void draw_ball_and_stick(const drawing_input& in, primitive_sink& out) {
    const structure_model& m = in.model;
    for (std::uint32_t i = 0; i < m.size(); ++i)
        if (m.drawn[i] != 0) draw_ball(in, i, ball_radius(in, i, ball_fraction), out);
    for (const bond& b : in.bonds)
        if (stick_drawn(m, b)) draw_stick(m, b, ball_stick_radius, out);
}

void draw_sticks(const drawing_input& in, primitive_sink& out) {
    const structure_model& m = in.model;
    // Filled before any ball is drawn, since a ball's radius depends on it. A bond too short for a
    // stick still marks its atoms.
    std::vector<std::uint8_t> bonded(m.size(), 0);
    for (const bond& b : in.bonds) {
        if (!stick_drawn(m, b)) continue;
        bonded[b.a] = 1;
        bonded[b.b] = 1;
        draw_stick(m, b, stick_radius, out);
    }
    for (std::uint32_t i = 0; i < m.size(); ++i)
        if (m.drawn[i] != 0) draw_ball(in, i, bonded[i] ? stick_radius : ball_radius(in, i, lone_atom_fraction), out);
}

void draw_ball_and_stick_of(const drawing_input& in, const std::vector<std::uint8_t>& which, primitive_sink& out) {
    const structure_model& m = in.model;
    for (std::uint32_t i = 0; i < m.size(); ++i)
        if (m.drawn[i] != 0 && which[i] != 0) draw_ball(in, i, ball_radius(in, i, ball_fraction), out);
    // A bond from a marked atom to an unmarked one gets no stick.
    for (const bond& b : in.bonds)
        if (which[b.a] != 0 && which[b.b] != 0 && stick_drawn(m, b)) draw_stick(m, b, ball_stick_radius, out);
}
