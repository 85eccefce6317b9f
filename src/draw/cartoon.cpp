#include "draw/cartoon.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace {

struct vec3 {
    float x, y, z;
};

inline vec3 operator+(vec3 a, vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline vec3 operator-(vec3 a, vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline vec3 operator-(vec3 a) { return {-a.x, -a.y, -a.z}; }
inline vec3 operator*(float s, vec3 a) { return {s * a.x, s * a.y, s * a.z}; }
inline bool operator==(vec3 a, vec3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
inline float dot(vec3 a, vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline vec3 cross(vec3 a, vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline float length(vec3 a) { return std::sqrt(dot(a, a)); }
inline vec3 unit_or(vec3 a, vec3 fallback) {
    const float l = length(a);
    return l > 1e-6f ? (1.0f / l) * a : fallback;
}
// The part of `a` across the unit direction `t`.
inline vec3 across(vec3 a, vec3 t) { return a - dot(a, t) * t; }
inline float mix(float a, float b, float s) { return a + (b - a) * s; }
inline float smoothstep(float t) { return t * t * (3.0f - 2.0f * t); }

// Some unit vector across the unit direction `t`, for a curve that gives none.
vec3 any_across(vec3 t) {
    const float ax = std::fabs(t.x), ay = std::fabs(t.y), az = std::fabs(t.z);
    const vec3 axis = ax <= ay && ax <= az ? vec3{1, 0, 0} : ay <= az ? vec3{0, 1, 0} : vec3{0, 0, 1};
    return unit_or(cross(t, axis), vec3{0, 0, 1});
}

constexpr cartoon_sizes size{};
// Cα-Cα is 3.8 Å (2.9 in a cis peptide); P-P at most about 7.5 Å.
constexpr float protein_reach = 4.2f;
constexpr float nucleic_reach = 8.0f;

constexpr std::int16_t carbon = 6, nitrogen = 7, oxygen = 8, phosphorus = 15;

// An atom name without its blanks, one byte per character, for switch labels.
constexpr std::uint32_t pack(const char* s) {
    std::uint32_t v = 0;
    for (int k = 0; k < 4 && s[k] != '\0'; ++k) v = v << 8 | static_cast<unsigned char>(s[k]);
    return v;
}

inline std::uint32_t packed(const std::array<char, 4>& name) {
    std::uint32_t v = 0;
    for (const char c : name)
        if (c != ' ' && c != '\0') v = v << 8 | static_cast<unsigned char>(c);
    return v;
}

enum class chain_kind : std::uint8_t { none, protein, nucleic };

// The atoms of a residue the cartoon is built from (atom indices, -1 when
// the residue has none): the first of each name, so one alternate location.
struct residue_atoms {
    chain_kind kind = chain_kind::none;
    std::int64_t guide = -1;
    std::int64_t carbonyl_c = -1;
    std::int64_t carbonyl_o = -1;
    std::int64_t c4 = -1;
    std::int64_t base = -1; // N1 of a purine, N3 of a pyrimidine
};

residue_atoms atoms_of(const structure_model& m, const residue_row& r) {
    std::int64_t ca = -1, c = -1, o = -1, p = -1, c4 = -1, n1 = -1, n3 = -1;
    bool purine = false;
    for (std::uint32_t i = r.first_atom; i < r.first_atom + r.atom_count; ++i) {
        const std::int16_t e = m.element[i];
        auto take = [&](std::int64_t& slot, std::int16_t wanted) {
            if (slot < 0 && e == wanted) slot = i;
        };
        switch (packed(m.name[i])) {
        case pack("CA"): take(ca, carbon); break;
        case pack("C"): take(c, carbon); break;
        case pack("O"): take(o, oxygen); break;
        case pack("P"): take(p, phosphorus); break;
        case pack("C4'"):
        case pack("C4*"): take(c4, carbon); break;
        case pack("N1"): take(n1, nitrogen); break;
        case pack("N3"): take(n3, nitrogen); break;
        case pack("N9"): purine = purine || e == nitrogen; break;
        default: break;
        }
    }
    residue_atoms a;
    if (ca >= 0 && m.drawn[ca]) {
        a.kind = chain_kind::protein;
        a.guide = ca;
        a.carbonyl_c = c;
        a.carbonyl_o = o;
    } else if ((p >= 0 && m.drawn[p]) || (c4 >= 0 && m.drawn[c4])) {
        a.kind = chain_kind::nucleic;
        a.guide = p >= 0 && m.drawn[p] ? p : c4;
        a.c4 = c4;
        a.base = purine ? n1 : n3;
    }
    return a;
}

inline vec3 position(const structure_model& m, std::int64_t i) {
    const auto k = static_cast<std::size_t>(i);
    return {m.x[k], m.y[k], m.z[k]};
}

struct guide_residue {
    std::uint32_t residue;
    residue_atoms atoms;
};

bool linked(const structure_model& m, const guide_residue& a, const guide_residue& b) {
    if (a.atoms.kind != b.atoms.kind) return false;
    const std::int64_t step = std::int64_t{m.residues[b.residue].seq} - m.residues[a.residue].seq;
    if (step != 0 && step != 1) return false;
    const float reach = a.atoms.kind == chain_kind::protein ? protein_reach : nucleic_reach;
    return length(position(m, b.atoms.guide) - position(m, a.atoms.guide)) <= reach;
}

// A second residue of the same number and insertion code (another
// conformation of a residue) is left out rather than joined to the first.
bool same_number(const structure_model& m, std::uint32_t a, std::uint32_t b) {
    const residue_row& x = m.residues[a];
    const residue_row& y = m.residues[b];
    return x.seq == y.seq && x.icode == y.icode;
}

// Calls f(piece) for each chain piece of two residues or more; `piece` is
// the caller's, reused from piece to piece.
template <class F>
void each_piece(const structure_model& m, std::vector<guide_residue>& piece, F&& f) {
    auto flush = [&] {
        if (piece.size() >= 2) f(static_cast<const std::vector<guide_residue>&>(piece));
        piece.clear();
    };
    for (const chain_row& chain : m.chains) {
        for (std::uint32_t r = chain.first_residue; r < chain.first_residue + chain.residue_count; ++r) {
            const guide_residue g{r, atoms_of(m, m.residues[r])};
            if (g.atoms.kind == chain_kind::none) {
                flush();
                continue;
            }
            if (!piece.empty() && same_number(m, piece.back().residue, r)) continue;
            if (!piece.empty() && !linked(m, piece.back(), g)) flush();
            piece.push_back(g);
        }
        flush();
    }
}

// One guide point of the curve: where it passes, the ribbon's side
// direction there, the residue's letter and colour.
struct node {
    vec3 p;
    vec3 side;
    char letter;
    std::uint16_t colour;
    std::uint8_t shade; // the guide atom's, from occlusion
};

char letter_of(const drawing_input& in, const guide_residue& g) {
    if (g.atoms.kind != chain_kind::protein || g.residue >= in.secondary.size()) return '-';
    const char c = in.secondary[g.residue];
    return c == 'H' || c == 'E' ? c : '-';
}

void make_nodes(const drawing_input& in, const std::vector<guide_residue>& piece, std::vector<node>& nodes) {
    const structure_model& m = in.model;
    nodes.clear();
    for (const guide_residue& g : piece) {
        const residue_atoms& a = g.atoms;
        const auto guide = static_cast<std::size_t>(a.guide);
        node n{position(m, a.guide), {0, 0, 0}, letter_of(in, g), m.colour[guide], m.shade[guide]};
        if (a.carbonyl_c >= 0 && a.carbonyl_o >= 0) n.side = position(m, a.carbonyl_o) - position(m, a.carbonyl_c);
        nodes.push_back(n);
    }
}

inline bool strand(const std::vector<node>& nodes, std::size_t i) { return i < nodes.size() && nodes[i].letter == 'E'; }

// A strand's Cα atoms zigzag across the sheet by about 0.9 Å; averaging each
// inner one with its neighbours takes the pleat out of the arrow.
void smooth_strands(std::vector<node>& nodes) {
    if (nodes.size() < 3) return;
    vec3 before = nodes[0].p;
    for (std::size_t i = 1; i + 1 < nodes.size(); ++i) {
        const vec3 here = nodes[i].p;
        if (strand(nodes, i - 1) && strand(nodes, i) && strand(nodes, i + 1))
            nodes[i].p = 0.25f * (before + 2.0f * here + nodes[i + 1].p);
        before = here;
    }
}

// The Catmull-Rom control point j, with a mirrored point beyond each end.
vec3 control(const std::vector<node>& nodes, std::ptrdiff_t j) {
    const auto n = static_cast<std::ptrdiff_t>(nodes.size());
    if (j < 0) return 2.0f * nodes[0].p - nodes[1].p;
    if (j >= n) return 2.0f * nodes[n - 1].p - nodes[n - 2].p;
    return nodes[static_cast<std::size_t>(j)].p;
}

struct curve_point {
    vec3 p;
    vec3 d; // derivative
};

// The Catmull-Rom curve between guide points i and i+1 as a cubic in t.
struct segment {
    vec3 a, b, c, d; // 2 * (a + b t + c t^2 + d t^3)

    curve_point at(float t) const {
        return {0.5f * (a + t * (b + t * (c + t * d))), 0.5f * (b + t * (2.0f * c + 3.0f * t * d))};
    }
};

segment segment_of(const std::vector<node>& nodes, std::size_t i) {
    const auto k = static_cast<std::ptrdiff_t>(i);
    const vec3 p0 = control(nodes, k - 1), p1 = control(nodes, k), p2 = control(nodes, k + 1),
               p3 = control(nodes, k + 2);
    return {2.0f * p1, p2 - p0, 2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3, -p0 + 3.0f * p1 - 3.0f * p2 + p3};
}

inline curve_point curve_at(const std::vector<node>& nodes, std::size_t i, float t) {
    return segment_of(nodes, i).at(t);
}

// Where a residue gives no carbonyl, the curve's binormal stands in: along
// a helix's axis and across a strand, as the carbonyls are.
vec3 binormal_at(const std::vector<node>& nodes, std::size_t i) {
    if (i == 0 || i + 1 >= nodes.size()) return {0, 0, 0};
    return cross(nodes[i].p - nodes[i - 1].p, nodes[i + 1].p - nodes[i].p);
}

// The side a residue gives: its carbonyl, else the binormal; zero for neither.
vec3 given_side(const std::vector<node>& nodes, std::size_t i) {
    return length(nodes[i].side) > 0 ? nodes[i].side : binormal_at(nodes, i);
}

// The first side given from guide point i on, across the unit direction t.
vec3 first_given(const std::vector<node>& nodes, std::size_t i, vec3 t) {
    for (; i < nodes.size(); ++i) {
        const vec3 s = across(given_side(nodes, i), t);
        if (length(s) > 1e-6f) return s;
    }
    return {0, 0, 0};
}

vec3 node_tangent(const std::vector<node>& nodes, std::size_t i) {
    const std::size_t last = nodes.size() - 1;
    return unit_or((i < last ? curve_at(nodes, i, 0.0f) : curve_at(nodes, last - 1, 1.0f)).d, vec3{0, 0, 1});
}

// Makes every node's side a unit vector across the curve, each turned to
// agree with the one before so that the ribbon does not twist by half turns.
// A residue that gives none takes the one before (the first takes the first
// given), carried across its own tangent.
void orient(std::vector<node>& nodes) {
    vec3 before{0, 0, 0};
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const vec3 t = node_tangent(nodes, i);
        vec3 s = unit_or(across(given_side(nodes, i), t), vec3{0, 0, 0});
        if (length(s) == 0) s = unit_or(across(i > 0 ? before : first_given(nodes, i + 1, t), t), any_across(t));
        if (i > 0 && dot(s, before) < 0) s = -s;
        nodes[i].side = s;
        before = s;
    }
}

// A cross-section: a stadium of half-width a and half-thickness b, its
// rounded edges of radius b; a == b is a circle.
struct section {
    float a;
    float b;
};

inline section mix(section x, section y, float s) { return {mix(x.a, y.a, s), mix(x.b, y.b, s)}; }

constexpr section tube{size.tube_radius, size.tube_radius};
constexpr section helix{size.helix_half_width, size.helix_half_thickness};
constexpr section strand_body{size.strand_half_width, size.strand_half_thickness};
constexpr section arrow_back{size.arrow_half_width, size.strand_half_thickness};

// The section at a guide point. A strand's last residue is the arrow's tip,
// and a strand of one residue is drawn as loop.
section node_section(const std::vector<node>& nodes, std::size_t i, section loop) {
    if (nodes[i].letter == 'H') return helix;
    if (strand(nodes, i) && strand(nodes, i + 1)) return strand_body;
    return loop;
}

// Whether the stretch from guide point i to i+1 is a strand's arrow head.
inline bool arrow_head(const std::vector<node>& nodes, std::size_t i) {
    return strand(nodes, i) && strand(nodes, i + 1) && !strand(nodes, i + 2);
}

section section_at(const std::vector<node>& nodes, std::size_t i, float t, section loop) {
    if (arrow_head(nodes, i)) return mix(arrow_back, loop, t);
    return mix(node_section(nodes, i, loop), node_section(nodes, i + 1, loop), smoothstep(t));
}

struct frame {
    vec3 p; // on the curve
    vec3 t; // along it
    vec3 s; // the ribbon's width
    vec3 n; // the ribbon's face
};

// The frame at t on the segment from guide point i to i+1; `last` is the
// frame before, whose directions stand in where the curve gives none.
frame frame_at(const segment& seg, const node& from, const node& to, float t, const frame& last) {
    const curve_point c = seg.at(t);
    frame f;
    f.p = c.p;
    f.t = unit_or(c.d, last.t);
    const vec3 side = across(from.side + t * (to.side - from.side), f.t);
    if (dot(side, side) > 1e-12f) {
        f.s = (1.0f / length(side)) * side;
    } else {
        f.s = unit_or(across(last.s, f.t), any_across(f.t));
    }
    f.n = cross(f.t, f.s);
    return f;
}

// The points of a section around its centre, as (cos, sin) of the normal:
// the right edge from the bottom face up in `steps` steps of its half turn,
// then the left edge from the top face down. Points steps and steps + 1
// bound the top face, 2 steps + 1 and 0 the bottom one; a round section's
// two points there are one, which the scene writes once.
struct ring_shape {
    int steps = 4;
    int size = cartoon_ring_size;
    std::array<float, 2 * (cartoon_max_edge_steps + 1)> cos{}, sin{}, edge{};
};

ring_shape ring_of(int steps) {
    ring_shape r;
    r.steps = steps;
    r.size = 2 * (steps + 1);
    constexpr double pi = 3.14159265358979323846;
    for (int j = 0; j <= steps; ++j) {
        const double angle = pi * (static_cast<double>(j) / steps - 0.5);
        // Exact zeros and ones where the angle is a multiple of a quarter turn.
        const auto clean = [](double v) { return static_cast<float>(std::fabs(v) < 1e-9 ? 0.0 : v); };
        r.cos[static_cast<std::size_t>(j)] = clean(std::cos(angle));
        r.sin[static_cast<std::size_t>(j)] = clean(std::sin(angle));
        r.edge[static_cast<std::size_t>(j)] = 1;
        r.cos[static_cast<std::size_t>(steps + 1 + j)] = -r.cos[static_cast<std::size_t>(j)];
        r.sin[static_cast<std::size_t>(steps + 1 + j)] = -r.sin[static_cast<std::size_t>(j)];
        r.edge[static_cast<std::size_t>(steps + 1 + j)] = -1;
    }
    return r;
}

enum class facing : std::uint8_t { profile, back, front }; // normals of the section, or -t, or +t

struct ring_info {
    vec3 centre;
    section sec;
};

inline bool flat(const float* v, std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    const vec3 p{v[3 * a], v[3 * a + 1], v[3 * a + 2]};
    const vec3 e1 = vec3{v[3 * b], v[3 * b + 1], v[3 * b + 2]} - p;
    const vec3 e2 = vec3{v[3 * c], v[3 * c + 1], v[3 * c + 2]} - p;
    const vec3 n = cross(e1, e2);
    return dot(n, n) <= 1e-8f * dot(e1, e1) * dot(e2, e2);
}

// The mesh being built: rings added one after another, each joined to the
// one before.
class mesh_strip {
public:
    // The shape of the rings from the next one on (between meshes only).
    void shape(const ring_shape& ring) { ring_ = ring; }
    void add(const frame& f, section sec, facing how) {
        const int size = ring_.size;
        const auto base = static_cast<std::uint32_t>(mesh_.vertex_count());
        const float c = sec.a - sec.b > 0 ? sec.a - sec.b : 0.0f;
        mesh_.vertices.resize(mesh_.vertices.size() + 3 * static_cast<std::size_t>(size));
        mesh_.normals.resize(mesh_.normals.size() + 3 * static_cast<std::size_t>(size));
        float* v = mesh_.vertices.data() + 3 * base;
        float* n = mesh_.normals.data() + 3 * base;
        for (std::size_t j = 0; j < static_cast<std::size_t>(size); ++j, v += 3) {
            const float u = ring_.edge[j] * c + sec.b * ring_.cos[j];
            const float w = sec.b * ring_.sin[j];
            put(v, f.p + u * f.s + w * f.n);
        }
        const vec3 ends = how == facing::back ? -f.t : f.t;
        for (std::size_t j = 0; j < static_cast<std::size_t>(size); ++j, n += 3)
            put(n, how == facing::profile ? ring_.cos[j] * f.s + ring_.sin[j] * f.n : ends);
        mesh_.shades.insert(mesh_.shades.end(), static_cast<std::size_t>(size), shade_);
        const ring_info here{f.p, sec};
        if (rings_ > 0) join(base - static_cast<std::uint32_t>(size), base, here);
        last_ = here;
        ++rings_;
    }
    void flush(primitive_sink& out, std::uint16_t colour) {
        if (!mesh_.faces.empty()) out.mesh(mesh_, look_key{colour, 0, 0});
        mesh_.vertices.clear();
        mesh_.normals.clear();
        mesh_.faces.clear();
        mesh_.shades.clear();
        rings_ = 0;
    }
    // The shade of the rings added from now on.
    void set_shade(std::uint8_t shade) { shade_ = shade; }

private:
    static void put(float* to, vec3 v) {
        to[0] = v.x;
        to[1] = v.y;
        to[2] = v.z;
    }
    // Rings in one place (a cap, an arrow's back) are tested triangle by
    // triangle; along the curve only the known joined points are.
    void join(std::uint32_t a, std::uint32_t b, const ring_info& here) {
        const auto size = static_cast<std::uint32_t>(ring_.size);
        const auto top = static_cast<std::uint32_t>(ring_.steps), bottom = 2 * top + 1;
        std::size_t end = mesh_.faces.size();
        mesh_.faces.resize(end + 6 * static_cast<std::size_t>(size));
        std::uint32_t* f = mesh_.faces.data();
        auto triangle = [&](std::uint32_t p, std::uint32_t q, std::uint32_t r) {
            f[end] = p;
            f[end + 1] = q;
            f[end + 2] = r;
            end += 3;
        };
        const bool same_place = here.centre == last_.centre;
        const bool round_here = here.sec.a - here.sec.b <= 1e-6f, round_last = last_.sec.a - last_.sec.b <= 1e-6f;
        const float* v = mesh_.vertices.data();
        for (std::uint32_t j = 0; j < size; ++j) {
            const std::uint32_t j2 = j + 1 < size ? j + 1 : 0;
            const bool face_points = j == top || j == bottom;
            if (same_place ? !flat(v, a + j, b + j, b + j2) : !(face_points && round_here)) triangle(a + j, b + j, b + j2);
            if (same_place ? !flat(v, a + j, b + j2, a + j2) : !(face_points && round_last)) triangle(a + j, b + j2, a + j2);
        }
        mesh_.faces.resize(end);
    }

    triangle_mesh mesh_;
    ring_shape ring_ = ring_of(4);
    ring_info last_{};
    int rings_ = 0;
    std::uint8_t shade_ = 0;
};

constexpr section point{0, 0};

void start_cap(mesh_strip& strip, const frame& f, section sec) {
    strip.add(f, point, facing::back);
    strip.add(f, sec, facing::back);
}

void end_cap(mesh_strip& strip, const frame& f, section sec) {
    strip.add(f, sec, facing::front);
    strip.add(f, point, facing::front);
}

// The back of an arrow head: from the strand's section out to the head's.
void arrow_step(mesh_strip& strip, const frame& f, section body, section head) {
    strip.add(f, body, facing::profile);
    strip.add(f, body, facing::back);
    strip.add(f, head, facing::back);
}

// How finely a piece is swept: for a picture of unknown size, a fixed number
// of samples a residue and rings of ten points; for a known scale, as few
// of each as keep every edge within cartoon_tolerance_pixels of the smooth
// surface's.
struct sweep_detail {
    double pixels_per_angstrom = 0;
    int fixed_samples = cartoon_samples_per_residue;
    int mesh_residues = cartoon_mesh_residues;
};

constexpr double half_pi = 1.57079632679489662;
// The roundest edge of a protein's sections: the tube's.
constexpr float protein_edge_radius = std::max(size.tube_radius, size.helix_half_thickness);

// The steps of a section's rounded edge of `radius`: a polygon of k steps a
// half turn falls short of its arc by radius (1 - cos(90° / k)).
int edge_steps(const sweep_detail& d, float radius) {
    if (!(d.pixels_per_angstrom > 0)) return 4;
    for (int k = 2; k < cartoon_max_edge_steps; ++k)
        if (d.pixels_per_angstrom * radius * (1 - std::cos(half_pi / k)) <= cartoon_tolerance_pixels) return k;
    return cartoon_max_edge_steps;
}

// Where the ribbon's centre, its two edges and its two faces stand at t of
// the stretch from guide point i to i+1.
std::array<vec3, 5> tracks_at(const std::vector<node>& nodes, std::size_t i, const segment& seg, float t,
                              section loop) {
    const curve_point c = seg.at(t);
    const vec3 along = unit_or(c.d, vec3{0, 0, 1});
    const vec3 side = unit_or(across(nodes[i].side + t * (nodes[i + 1].side - nodes[i].side), along), any_across(along));
    const vec3 face = cross(along, side);
    const section sec = section_at(nodes, i, t, loop);
    return {c.p, c.p + sec.a * side, c.p - sec.a * side, c.p + sec.b * face, c.p - sec.b * face};
}

// The samples of the stretch from guide point i to i+1. A stretch whose
// points stand d off their chord in its middle (d t (1 - t) / 4 at t) is
// cut by k samples into chords that stand d / k² off: k is the least that
// keeps d / k² of the centre, the edges and the faces under the tolerance.
// A colour change takes two samples, to cut between them.
int samples_of(const std::vector<node>& nodes, std::size_t i, const segment& seg, section loop, const sweep_detail& d) {
    if (!(d.pixels_per_angstrom > 0)) return d.fixed_samples;
    const std::array<vec3, 5> first = tracks_at(nodes, i, seg, 0.0f, loop), last = tracks_at(nodes, i, seg, 1.0f, loop);
    double off = 0; // d, the most of any track
    for (const float t : {0.25f, 0.5f, 0.75f}) {
        const std::array<vec3, 5> here = tracks_at(nodes, i, seg, t, loop);
        for (std::size_t k = 0; k < here.size(); ++k) {
            const vec3 chord = first[k] + t * (last[k] - first[k]);
            off = std::max(off, length(here[k] - chord) / (4.0 * t * (1 - t)));
        }
    }
    const double k = std::ceil(std::sqrt(d.pixels_per_angstrom * off / cartoon_tolerance_pixels));
    const int least = nodes[i].colour != nodes[i + 1].colour ? 2 : 1;
    if (!(k < cartoon_max_samples)) return cartoon_max_samples; // also for a NaN of a folded backbone
    return std::max(least, static_cast<int>(k));
}

// The meshes of one piece, cut between residues at the middle of the
// stretch, where the colour changes or a mesh has grown long.
void sweep(const std::vector<node>& nodes, section loop, const sweep_detail& detail, mesh_strip& strip,
           primitive_sink& out) {
    const std::size_t n = nodes.size();
    frame f{nodes[0].p, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}};
    int residues = 0;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const segment seg = segment_of(nodes, i);
        const int samples = samples_of(nodes, i, seg, loop, detail);
        for (int k = 0; k < samples; ++k) {
            const float t = static_cast<float>(k) / samples;
            f = frame_at(seg, nodes[i], nodes[i + 1], t, f);
            strip.set_shade(static_cast<std::uint8_t>(std::lround(nodes[i].shade + t * (nodes[i + 1].shade - nodes[i].shade))));
            const section sec = section_at(nodes, i, t, loop);
            if (i == 0 && k == 0) start_cap(strip, f, sec);
            else if (k == 0 && arrow_head(nodes, i)) arrow_step(strip, f, node_section(nodes, i, loop), sec);
            strip.add(f, sec, facing::profile);
            if (k != samples / 2) continue;
            if (nodes[i].colour != nodes[i + 1].colour || ++residues >= detail.mesh_residues) {
                strip.flush(out, nodes[i].colour);
                strip.add(f, sec, facing::profile);
                residues = 0;
            }
        }
    }
    f = frame_at(segment_of(nodes, n - 2), nodes[n - 2], nodes[n - 1], 1.0f, f);
    strip.set_shade(nodes[n - 1].shade);
    const section sec = section_at(nodes, n - 2, 1.0f, loop);
    strip.add(f, sec, facing::profile);
    end_cap(strip, f, sec);
    strip.flush(out, nodes[n - 1].colour);
}

// The point of the curve near guide point i closest to `to`.
vec3 nearest_on_curve(const std::vector<node>& nodes, std::size_t i, vec3 to) {
    vec3 best = nodes[i].p;
    const std::size_t first = i > 0 ? i - 1 : 0;
    const std::size_t last = i + 1 < nodes.size() ? i : nodes.size() - 2;
    for (std::size_t s = first; s <= last; ++s) {
        const segment seg = segment_of(nodes, s);
        for (int k = 0; k <= cartoon_samples_per_residue; ++k) {
            const vec3 p = seg.at(static_cast<float>(k) / cartoon_samples_per_residue).p;
            if (length(p - to) < length(best - to)) best = p;
        }
    }
    return best;
}

// One stick per nucleotide from the tube, at its point nearest C4', to N1 of
// a purine or N3 of a pyrimidine: the atoms of the middle hydrogen bond of a
// Watson-Crick pair, so a pair's two sticks meet between the strands.
void base_sticks(const structure_model& m, const std::vector<guide_residue>& piece, const std::vector<node>& nodes,
                 primitive_sink& out) {
    for (std::size_t i = 0; i < piece.size(); ++i) {
        const residue_atoms& a = piece[i].atoms;
        if (a.c4 < 0 || a.base < 0 || !m.drawn[static_cast<std::size_t>(a.base)]) continue;
        const vec3 end = position(m, a.base);
        const vec3 start = nearest_on_curve(nodes, i, position(m, a.c4));
        const float from[3] = {start.x, start.y, start.z};
        const float to[3] = {end.x, end.y, end.z};
        const look_key look{nodes[i].colour, 0, nodes[i].shade};
        out.cylinder(from, to, size.base_radius, look);
        out.sphere(to, size.base_radius, look);
    }
}

} // namespace

void draw_cartoon(const drawing_input& in, primitive_sink& out) {
    std::vector<guide_residue> piece;
    std::vector<node> nodes;
    mesh_strip strip;
    sweep_detail detail;
    detail.pixels_per_angstrom = in.pixels_per_angstrom;
    if (detail.pixels_per_angstrom > 0) detail.mesh_residues = cartoon_scaled_mesh_residues;
    detail.fixed_samples =
        in.model.residues.size() > cartoon_fine_residues ? cartoon_coarse_samples : cartoon_samples_per_residue;
    const ring_shape protein_ring = ring_of(edge_steps(detail, protein_edge_radius));
    const ring_shape nucleic_ring = ring_of(edge_steps(detail, size.nucleic_radius));
    each_piece(in.model, piece, [&](const std::vector<guide_residue>& p) {
        make_nodes(in, p, nodes);
        smooth_strands(nodes);
        orient(nodes);
        const bool nucleic = p[0].atoms.kind == chain_kind::nucleic;
        strip.shape(nucleic ? nucleic_ring : protein_ring);
        sweep(nodes, nucleic ? section{size.nucleic_radius, size.nucleic_radius} : tube, detail, strip, out);
        if (nucleic) base_sticks(in.model, p, nodes, out);
    });
}

int cartoon_ring_points(double pixels_per_angstrom, bool nucleic) {
    const sweep_detail detail{pixels_per_angstrom};
    return ring_of(edge_steps(detail, nucleic ? size.nucleic_radius : protein_edge_radius)).size;
}

std::vector<std::uint8_t> cartoon_leftovers(const structure_model& m) {
    std::vector<std::uint8_t> shown(m.residues.size(), 0);
    std::vector<guide_residue> piece;
    each_piece(m, piece, [&](const std::vector<guide_residue>& p) {
        for (const guide_residue& g : p) shown[g.residue] = 1;
    });
    // Another conformation of a residue of the ribbon is shown by it too.
    for (std::uint32_t r = 1; r < m.residues.size(); ++r)
        if (!shown[r] && shown[r - 1] && m.residues[r].chain == m.residues[r - 1].chain &&
            same_number(m, r - 1, r) && atoms_of(m, m.residues[r]).kind != chain_kind::none)
            shown[r] = 1;
    std::vector<std::uint8_t> left(m.size());
    for (std::size_t i = 0; i < m.size(); ++i) left[i] = m.drawn[i] != 0 && !shown[m.residue[i]];
    return left;
}
