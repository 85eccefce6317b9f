// bench_cartoon: the time and memory of draw_cartoon on a protein-like
// structure of ATOMS atoms, against the whole space-filling conversion of a
// file of as many atoms (make_structure's, by the built converter; held to
// 3 times) and against space-filling's walk over the same model (one sphere
// per atom to the same sink); and the size of what the cartoon hands the
// scene.
//
//   bench_cartoon [ATOMS [RUNS [FILE]]]   defaults: 1000000 atoms, 7 runs
//
// make_structure's atoms lie at random, which no ribbon can follow, so the
// structure is built here: chains of 500 residues of 8 atoms (N CA C O and
// four side-chain atoms), their backbones from ideal bond lengths, angles
// and torsions in a run of helix, loop, strand, loop; one colour a chain.
// FILE, when given, is read (PDB, mmCIF, gzip) and drawn as well, with no
// secondary structure. Memory is what draw_cartoon allocates beyond the
// model, counted at operator new; the sink keeps nothing.
#include "read/elements.h"
#include "draw/cartoon.h"
#include "io/numbers.h"
#include "model/model_reader.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

// The heap in use and its peak since the last reset, for one thread.
struct heap_count {
    std::size_t now = 0;
    std::size_t peak = 0;
};
heap_count heap;

} // namespace

void* operator new(std::size_t n) {
    void* p = std::malloc(n + 16);
    if (p == nullptr) throw std::bad_alloc();
    *static_cast<std::size_t*>(p) = n;
    heap.now += n;
    heap.peak = std::max(heap.peak, heap.now);
    return static_cast<char*>(p) + 16;
}
void operator delete(void* p) noexcept {
    if (p == nullptr) return;
    char* block = static_cast<char*>(p) - 16;
    heap.now -= *reinterpret_cast<std::size_t*>(block);
    std::free(block);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

struct v3 {
    double x, y, z;
};
v3 operator+(v3 a, v3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
v3 operator-(v3 a, v3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
v3 operator*(double s, v3 a) { return {s * a.x, s * a.y, s * a.z}; }
v3 cross(v3 a, v3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
v3 unit(v3 a) { return (1.0 / std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z)) * a; }

// The atom after a, b, c: `bond` from c, at `angle` b-c-d, of torsion a-b-c-d (degrees).
v3 place(v3 a, v3 b, v3 c, double bond, double angle, double torsion) {
    constexpr double rad = M_PI / 180.0;
    const v3 bc = unit(c - b);
    const v3 n = unit(cross(b - a, bc));
    const v3 m = cross(n, bc);
    return c + (-bond * std::cos(angle * rad)) * bc + (bond * std::sin(angle * rad) * std::cos(torsion * rad)) * m +
           (bond * std::sin(angle * rad) * std::sin(torsion * rad)) * n;
}

// 14 helix, 4 loop, 7 strand, 4 loop: the letter and (phi, psi) of residue k of a chain.
struct shape {
    char letter;
    double phi, psi;
};
shape shape_of(int k) {
    const int at = k % 29;
    if (at < 14) return {'H', -57.8, -47.0};
    if (at >= 18 && at < 25) return {'E', -120.0, 130.0};
    return {'-', -70.0 + 10.0 * (at % 3), 140.0 - 40.0 * (at % 2)};
}

struct structure {
    structure_model model;
    residue_letters letters;
};

void add(structure& s, const char* name, const char* element, int seq, const std::string& chain, v3 at) {
    atom_rec r{};
    std::memcpy(r.element, element, 2);
    std::memcpy(r.name, name, 4);
    r.x = static_cast<float>(at.x);
    r.y = static_cast<float>(at.y);
    r.z = static_cast<float>(at.z);
    r.chain = chain.data();
    r.chain_len = static_cast<std::uint32_t>(chain.size());
    r.model = 1;
    std::memcpy(r.res_name, "ALA", 4);
    r.seq = seq;
    r.icode = ' ';
    r.altloc = ' ';
    add_atom(s.model, r, el_lookup(element));
}

structure protein_like(long atoms) {
    constexpr int chain_residues = 500;
    structure s;
    const long residues = atoms / 8;
    for (long first = 0; first < residues; first += chain_residues) {
        const std::string chain(1, static_cast<char>('A' + first / chain_residues % 26));
        v3 n{0, 0, 20.0 * static_cast<double>(first / chain_residues)}, ca = n + v3{1.458, 0, 0};
        v3 c = place(n + v3{0, 1, 0}, n, ca, 1.525, 111.2, -60);
        for (int k = 0; k < chain_residues && first + k < residues; ++k) {
            const shape sh = shape_of(k);
            if (k > 0) {
                const v3 prev_n = n, prev_ca = ca, prev_c = c;
                n = place(prev_n, prev_ca, prev_c, 1.329, 116.2, shape_of(k - 1).psi);
                ca = place(prev_ca, prev_c, n, 1.458, 121.7, 180);
                c = place(prev_c, n, ca, 1.525, 111.2, sh.phi);
            }
            const v3 o = place(n, ca, c, 1.231, 120.5, sh.psi + 180);
            const v3 cb = place(c, n, ca, 1.53, 110.5, -122);
            const v3 cg = place(n, ca, cb, 1.52, 113, -60), cd = place(ca, cb, cg, 1.52, 111, 180);
            const v3 ce = place(cb, cg, cd, 1.52, 111, 180);
            const int seq = k + 1;
            add(s, " N  ", " N", seq, chain, n);
            add(s, " CA ", " C", seq, chain, ca);
            add(s, " C  ", " C", seq, chain, c);
            add(s, " O  ", " O", seq, chain, o);
            add(s, " CB ", " C", seq, chain, cb);
            add(s, " CG ", " C", seq, chain, cg);
            add(s, " CD ", " C", seq, chain, cd);
            add(s, " CE ", " C", seq, chain, ce);
            s.letters.push_back(sh.letter);
        }
    }
    for (std::size_t i = 0; i < s.model.size(); ++i) s.model.colour[i] = static_cast<std::uint16_t>(s.model.residues[s.model.residue[i]].chain % 12);
    return s;
}

// Counts what it is handed and keeps nothing.
struct counting_sink : primitive_sink {
    std::size_t spheres = 0, cylinders = 0, meshes = 0, vertices = 0, faces = 0, largest_mesh_bytes = 0;
    double sum = 0; // of every coordinate, so that nothing handed over goes unused
    void sphere(const float c[3], float r, look_key) override {
        ++spheres;
        sum += c[0] + r;
    }
    void cylinder(const float a[3], const float b[3], float, look_key) override {
        ++cylinders;
        sum += a[0] + b[0];
    }
    void mesh(const triangle_mesh& m, look_key) override {
        ++meshes;
        vertices += m.vertex_count();
        faces += m.faces.size() / 3;
        largest_mesh_bytes = std::max(largest_mesh_bytes, (m.vertices.size() + m.normals.size()) * 4 + m.faces.size() * 4);
        sum += m.vertices[0] + m.normals[0] + m.faces.back();
    }
};

// The text a mesh2 of each mesh would take, each number formatted as the
// scene writes numbers (put_g) and the text counted, not kept: a floor for
// the cost of writing the cartoon.
struct text_sink : primitive_sink {
    std::size_t bytes = 0;
    void sphere(const float c[3], float r, look_key) override { bytes += triple(c) + number(r) + 16; }
    void cylinder(const float a[3], const float b[3], float r, look_key) override {
        bytes += triple(a) + triple(b) + number(r) + 16;
    }
    void mesh(const triangle_mesh& m, look_key) override {
        for (std::size_t i = 0; i < m.vertices.size(); i += 3) bytes += triple(&m.vertices[i]) + triple(&m.normals[i]);
        char buffer[16];
        for (const std::uint32_t f : m.faces)
            bytes += static_cast<std::size_t>(std::to_chars(buffer, buffer + sizeof buffer, f).ptr - buffer) + 1;
        bytes += m.faces.size() / 3 * 3 + 80;
    }
    static std::size_t number(float v) {
        char buffer[32];
        return static_cast<std::size_t>(put_g(buffer, v) - buffer);
    }
    static std::size_t triple(const float* v) { return number(v[0]) + number(v[1]) + number(v[2]) + 5; }
};

// Space-filling's walk over the model, as draw_spacefill does it.
void spacefill_walk(const drawing_input& in, primitive_sink& out) {
    const structure_model& m = in.model;
    for (std::size_t i = 0; i < m.size(); ++i) {
        if (!m.drawn[i]) continue;
        const float centre[3] = {m.x[i], m.y[i], m.z[i]};
        out.sphere(centre, 1.7f, look_key{m.colour[i], m.element[i], m.shade[i]});
    }
}

struct timing {
    double median_s;
    std::size_t peak_bytes;
    counting_sink last;
};

timing measure(draw_function draw, const drawing_input& in, int runs) {
    std::vector<double> seconds;
    timing t{0, 0, {}};
    for (int r = 0; r < runs; ++r) {
        counting_sink sink;
        const std::size_t before = heap.now;
        heap.peak = heap.now;
        const auto start = std::chrono::steady_clock::now();
        draw(in, sink);
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        t.peak_bytes = std::max(t.peak_bytes, heap.peak - before);
        t.last = sink;
    }
    std::sort(seconds.begin(), seconds.end());
    t.median_s = seconds[seconds.size() / 2];
    return t;
}

// Prints the figures of one structure; returns draw_cartoon's median time.
double report(const char* what, const structure_model& m, const residue_letters& letters, int runs) {
    const element_table elements{};
    const std::vector<bond> bonds;
    const drawing_input in{m, elements, bonds, letters};
    const timing space = measure(spacefill_walk, in, runs);
    const timing cartoon = measure(draw_cartoon, in, runs);
    const double atoms = static_cast<double>(m.size());
    const double allowed = 64.0 * atoms + 8.0 * 1024 * 1024;
    std::printf("%s: %zu atoms, %zu residues, %zu chains\n", what, m.size(), m.residues.size(), m.chains.size());
    std::printf("  spacefill walk     %8.1f ms\n", 1e3 * space.median_s);
    std::printf("  draw_cartoon       %8.1f ms   %.2fx the walk\n", 1e3 * cartoon.median_s,
                cartoon.median_s / space.median_s);
    std::printf("  cartoon heap peak  %8.2f MB   %.1f B an atom   target <= 64 B an atom + 8 MB (%.1f MB): %s\n",
                static_cast<double>(cartoon.peak_bytes) / 1048576.0, static_cast<double>(cartoon.peak_bytes) / atoms,
                allowed / 1048576.0, static_cast<double>(cartoon.peak_bytes) <= allowed ? "PASS" : "FAIL");
    {
        const std::size_t before = heap.now;
        heap.peak = heap.now;
        const auto start = std::chrono::steady_clock::now();
        const std::vector<std::uint8_t> left = cartoon_leftovers(m);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("  cartoon_leftovers  %8.1f ms   %.2f MB, %zu atoms left over\n", 1e3 * s,
                    static_cast<double>(heap.peak - before) / 1048576.0,
                    static_cast<std::size_t>(std::count(left.begin(), left.end(), 1)));
    }
    text_sink text;
    const auto start = std::chrono::steady_clock::now();
    draw_cartoon(in, text);
    const double text_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("  as mesh2 text      %8.1f ms   %.0f MB (draw_cartoon and the formatting of its numbers, once)\n",
                1e3 * text_s, static_cast<double>(text.bytes) / 1048576.0);
    std::printf("  handed over        %zu meshes, %zu vertices, %zu faces (%.1f vertices a residue), %zu sticks;"
                " largest mesh %.2f MB\n",
                cartoon.last.meshes, cartoon.last.vertices, cartoon.last.faces,
                static_cast<double>(cartoon.last.vertices) / static_cast<double>(m.residues.size()),
                cartoon.last.cylinders, static_cast<double>(cartoon.last.largest_mesh_bytes) / 1048576.0);
    return cartoon.median_s;
}

// The median time of the converter's space-filling scene of make_structure's
// file of `atoms` atoms, from a shell (which adds a millisecond or so).
double spacefill_conversion(long atoms, int runs) {
    namespace fs = std::filesystem;
    std::string dir = (fs::temp_directory_path() / "bench-cartoon-XXXXXX").string();
    if (mkdtemp(dir.data()) == nullptr) return -1;
    const std::string pdb = dir + "/f.pdb";
    double median = -1;
    if (std::system((std::string(MAKE_STRUCTURE_EXE) + " " + std::to_string(atoms) + " > " + pdb).c_str()) == 0) {
        const std::string convert = std::string(PDBSCENE_EXE) + " " + pdb + " " + ELEMENT_TABLE + " -o " + dir +
                                    "/f.pov > /dev/null 2>&1";
        std::vector<double> seconds;
        for (int r = 0; r <= runs; ++r) { // the first warms the page cache
            const auto start = std::chrono::steady_clock::now();
            if (std::system(convert.c_str()) != 0) break;
            if (r > 0) seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        std::sort(seconds.begin(), seconds.end());
        if (!seconds.empty()) median = seconds[seconds.size() / 2];
    }
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return median;
}

} // namespace

int main(int argc, char** argv) {
    const long atoms = argc > 1 ? std::atol(argv[1]) : 1000000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    {
        const structure s = protein_like(atoms);
        const double cartoon = report("protein-like", s.model, s.letters, runs);
        const double spacefill = spacefill_conversion(atoms, runs);
        if (spacefill > 0)
            std::printf("  draw_cartoon against the space-filling conversion of %ld atoms (%.1f ms): %.2fx,"
                        " target <= 3x: %s\n",
                        atoms, 1e3 * spacefill, cartoon / spacefill, cartoon <= 3 * spacefill ? "PASS" : "FAIL");
    }
    if (argc > 3) {
        structure_model m;
        const auto start = std::chrono::steady_clock::now();
        const fault f = read_model(argv[3], record_filter{true, false, 0}, m);
        std::printf("read_model of %s: %.1f ms\n", argv[3],
                    1e3 * std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (f.status != 0) {
            std::fprintf(stderr, "bench_cartoon: cannot read %s\n", argv[3]);
            return 1;
        }
        report(argv[3], m, residue_letters{}, runs);
    }
    return 0;
}
