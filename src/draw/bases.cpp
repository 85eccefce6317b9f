/*
 * Builds a flat prism for each ring of a nucleotide's base and sends it to the sink.
 * draw_base_slabs picks the residues, looks up ring atoms by name among the drawn ones and copies
 * their coordinates into one small buffer, which ring_slab turns into a closed mesh. The buffer is
 * shared by both rings, so it must be refilled before each slab is made.
 */
#include "draw/bases.h"

#include "model/colouring.h"

#include <cmath>

namespace {

// Names follow the ring from atom to bonded atom, because ring_slab takes neighbouring points, and
// the last with the first, as edges. C4 and C5 are in both lists: the two rings share that edge.
constexpr const char* six_ring[] = {"N1", "C2", "N3", "C4", "C5", "C6"};
constexpr const char* five_ring[] = {"C4", "C5", "N7", "C8", "N9"};

// The drawn atom of a residue with that name, or -1.
std::int64_t drawn_atom(const structure_model& m, const residue_row& r, const char* name) {
    for (std::uint32_t i = r.first_atom; i < r.first_atom + r.atom_count; ++i)
        if (m.drawn[i] && m.is_named(i, name)) return i;
    return -1;
}

// The ring's atoms' coordinates, when the residue has every one drawn.
template <std::size_t N>
bool ring_points(const structure_model& m, const residue_row& r, const char* const (&names)[N], float* points) {
    for (std::size_t k = 0; k < N; ++k) {
        const std::int64_t i = drawn_atom(m, r, names[k]);
        // The points before the missing one are already written, so after a failure the buffer
        // holds a mixture and must not be used.
        if (i < 0) return false;
        const auto a = static_cast<std::size_t>(i);
        points[3 * k] = m.x[a], points[3 * k + 1] = m.y[a], points[3 * k + 2] = m.z[a];
    }
    return true;
}

void push(std::vector<float>& to, const double v[3]) {
    for (int k = 0; k < 3; ++k) to.push_back(static_cast<float>(v[k]));
}

} // namespace

// Faces and rim share no vertices, since each needs its own normals to look flat. Six points give
// 2 * 7 + 6 * 4 = 38 vertices and 12 + 12 = 24 triangles.
triangle_mesh ring_slab(const float* p, int count, float half_thickness) {
    triangle_mesh mesh;
    if (count < 3) return mesh;
    // Newell's normal: sound for a ring that is not quite flat.
    double n[3] = {0, 0, 0}, c[3] = {0, 0, 0};
    for (int k = 0; k < count; ++k) {
        const float* a = p + 3 * k;
        const float* b = p + 3 * ((k + 1) % count);
        // The sum's length is twice the ring's area, and it points to the side from which the
        // points run anticlockwise: a unit square in the xy plane gives (0, 0, 2).
        n[0] += (double(a[1]) - b[1]) * (double(a[2]) + b[2]);
        n[1] += (double(a[2]) - b[2]) * (double(a[0]) + b[0]);
        n[2] += (double(a[0]) - b[0]) * (double(a[1]) + b[1]);
        for (int j = 0; j < 3; ++j) c[j] += a[j] / count;
    }
    const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // Written as a negation so that a NaN length is turned away along with points on a line.
    if (!(len > 1e-6)) return mesh;
    for (double& v : n) v /= len;
    // Vertices and normals grow together here, which keeps them parallel; the return value is the
    // index of the vertex just added.
    auto vertex = [&](const double at[3], const double normal[3]) {
        push(mesh.vertices, at);
        push(mesh.normals, normal);
        return static_cast<std::uint32_t>(mesh.vertex_count() - 1);
    };
    // The two faces: a fan from the centre, each side's own normal.
    for (const double side : {1.0, -1.0}) {
        const double normal[3] = {side * n[0], side * n[1], side * n[2]};
        const double centre[3] = {c[0] + side * half_thickness * n[0], c[1] + side * half_thickness * n[1],
                                  c[2] + side * half_thickness * n[2]};
        const std::uint32_t hub = vertex(centre, normal);
        for (int k = 0; k < count; ++k) {
            const double at[3] = {p[3 * k] + side * half_thickness * n[0], p[3 * k + 1] + side * half_thickness * n[1],
                                  p[3 * k + 2] + side * half_thickness * n[2]};
            vertex(at, normal);
        }
        for (int k = 0; k < count; ++k) {
            const std::uint32_t a = hub + 1 + static_cast<std::uint32_t>(k);
            const std::uint32_t b = hub + 1 + static_cast<std::uint32_t>((k + 1) % count);
            // The order is swapped on the lower face so that both faces wind anticlockwise seen
            // from outside.
            mesh.faces.insert(mesh.faces.end(), {hub, side > 0 ? a : b, side > 0 ? b : a});
        }
    }
    // The rim: a quad for each edge, facing out from the centre.
    for (int k = 0; k < count; ++k) {
        const float* a = p + 3 * k;
        const float* b = p + 3 * ((k + 1) % count);
        const double mid[3] = {(a[0] + b[0]) / 2.0 - c[0], (a[1] + b[1]) / 2.0 - c[1], (a[2] + b[2]) / 2.0 - c[2]};
        const double along = mid[0] * n[0] + mid[1] * n[1] + mid[2] * n[2];
        // Removing the part along n keeps the rim's normal in the ring's plane even when the atoms
        // are not quite flat.
        double out[3] = {mid[0] - along * n[0], mid[1] - along * n[1], mid[2] - along * n[2]};
        const double ol = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
        if (ol > 0)
            for (double& v : out) v /= ol;
        std::uint32_t q[4];
        int j = 0;
        for (const float* e : {a, b})
            for (const double side : {1.0, -1.0}) {
                const double at[3] = {e[0] + side * half_thickness * n[0], e[1] + side * half_thickness * n[1],
                                      e[2] + side * half_thickness * n[2]};
                q[j++] = vertex(at, out);
            }
        // q holds a's upper and lower corner, then b's, so these two triangles share the diagonal
        // q[0] to q[3] and face outwards.
        mesh.faces.insert(mesh.faces.end(), {q[0], q[1], q[3], q[0], q[3], q[2]});
    }
    return mesh;
}

void draw_base_slabs(const drawing_input& in, primitive_sink& out) {
    const structure_model& m = in.model;
    // Room for the larger ring; the five-membered one uses the first 15 floats.
    float points[3 * 6];
    // The polymer's nucleotides: a ligand with a base of its own (SAH's
    // adenine) is drawn with the ligands.
    const std::vector<std::uint8_t> modified = modified_residues(m);
    for (std::size_t k = 0; k < m.residues.size(); ++k) {
        const residue_row& r = m.residues[k];
        // The count is tested first because an empty residue has no first atom of its own to ask
        // about.
        if (r.atom_count == 0 || (m.is_hetatm(r.first_atom) && !modified[k])) continue;
        const std::int64_t c4 = drawn_atom(m, r, "C4'");
        // The six-membered ring is required of every base, so a residue lacking one of its atoms,
        // or C4', gets no slab at all.
        if (c4 < 0 || !ring_points(m, r, six_ring, points)) continue;
        // A complete five-membered ring is what marks a purine; this overwrites points whether or
        // not it succeeds.
        const bool purine = ring_points(m, r, five_ring, points);
        const std::int64_t glycosidic = drawn_atom(m, r, purine ? "N9" : "N1");
        const auto colour = m.colour[static_cast<std::size_t>(c4)];
        const std::uint8_t shade = glycosidic >= 0 ? m.shade[static_cast<std::size_t>(glycosidic)] : 0;
        const look_key look{colour, 0, shade};
        if (purine) out.mesh(ring_slab(points, 5, base_slab_half_thickness), look);
        // Reads the six-membered ring again, as the purine test has replaced its coordinates. The
        // result needs no check: the same lookup succeeded above.
        ring_points(m, r, six_ring, points);
        out.mesh(ring_slab(points, 6, base_slab_half_thickness), look);
    }
}
