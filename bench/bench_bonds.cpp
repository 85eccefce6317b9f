// bench_bonds: the time and memory of the bonds step and the ball-and-stick
// representation on the synthetic benchmark structure, and the time of its
// whole conversion to a 3.7 scene in ball-and-stick against spacefill.
//
//   bench_bonds [ATOMS [TILE.pdb]]     defaults: 1000000 atoms, make_structure's
//
// With TILE.pdb, the structure is instead that file's atoms repeated side by
// side (10 A apart) up to ATOMS, in one model: a dense covalent structure of
// about one bond per atom, where make_structure's random atoms have few.
//
// First the model is built with add_atom from the PDB text, as the readers
// do, and the peak resident memory of the process after find_bonds and
// draw_ball_and_stick (model included) is held to 64 B an atom + 8 MB.
// Then the conversions: read_model, the element colouring, the view, and
// the scene written to /dev/null, with draw_spacefill, or with find_bonds
// and draw_ball_and_stick, held to 5 times spacefill's. Times are medians
// of 5 runs.
#include "draw/representation.h"
#include "draw/sticks.h"
#include "io/textio.h"
#include "model/colouring.h"
#include "model/element_table.h"
#include "model/model.h"
#include "model/model_reader.h"
#include "read/elements.h"
#include "scene/style_pov37.h"
#include "steps/bonds.h"
#include "steps/view.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int runs = 5;

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

long peak_kb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

float column_float(const char* line, int first, int width) {
    char text[16] = {};
    std::memcpy(text, line + first - 1, static_cast<std::size_t>(width));
    return std::strtof(text, nullptr);
}

// The atom of an ATOM or HETATM line, as the PDB reader decodes its columns;
// false for a line whose element is unknown (which no model holds).
bool read_atom(const char* line, std::int64_t model, atom_rec& r, std::int16_t& number) {
    if (std::strlen(line) < 78) return false;
    r = atom_rec{};
    if (!column_symbol(line[76], line[77], r.element)) return false;
    number = el_lookup(r.element);
    std::memcpy(r.name, line + 12, 4);
    r.altloc = line[16];
    std::memcpy(r.res_name, line + 17, 3);
    r.chain = line + 21;
    r.chain_len = 1;
    r.seq = static_cast<std::int32_t>(column_float(line, 23, 4));
    r.icode = line[26];
    r.x = column_float(line, 31, 8);
    r.y = column_float(line, 39, 8);
    r.z = column_float(line, 47, 8);
    r.serial_number = static_cast<std::int32_t>(column_float(line, 7, 5));
    r.hetatm = line[0] == 'H';
    r.model = model;
    return number != 0;
}

void read_structure(const char* path, structure_model& m, long tile_to) {
    std::FILE* f = std::fopen(path, "r");
    if (f == nullptr) {
        std::perror(path);
        std::exit(2);
    }
    std::vector<std::pair<atom_rec, std::int16_t>> tile;
    char line[256];
    std::int64_t model = 1;
    while (std::fgets(line, sizeof line, f) != nullptr) {
        if (std::strncmp(line, "MODEL ", 6) == 0) model = std::atol(line + 10);
        if (std::strncmp(line, "ATOM  ", 6) != 0 && std::strncmp(line, "HETATM", 6) != 0) continue;
        atom_rec r;
        std::int16_t number = 0;
        if (!read_atom(line, model, r, number)) continue;
        if (tile_to > 0) {
            r.chain = "A";
            tile.emplace_back(r, number);
        } else {
            add_atom(m, r, number);
        }
    }
    std::fclose(f);
    // Copies on a cubic lattice, 10 A apart beyond the tile's extent.
    if (tile.empty()) return;
    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    for (const auto& a : tile) {
        const float p[3] = {a.first.x, a.first.y, a.first.z};
        for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], p[k]), hi[k] = std::max(hi[k], p[k]);
    }
    const float step = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]}) + 10.0f;
    const long copies = (tile_to + static_cast<long>(tile.size()) - 1) / static_cast<long>(tile.size());
    long side = 1;
    while (side * side * side < copies) ++side;
    for (long c = 0; c < copies; ++c)
        for (auto a : tile) {
            if (static_cast<long>(m.size()) == tile_to) return;
            a.first.x += step * static_cast<float>(c % side);
            a.first.y += step * static_cast<float>(c / side % side);
            a.first.z += step * static_cast<float>(c / side / side);
            a.first.seq += static_cast<std::int32_t>(c * 10000); // each copy its own residues
            add_atom(m, a.first, a.second);
        }
}

// Counts what it is handed, and sums it, so that nothing is optimised away.
class counting_sink final : public primitive_sink {
public:
    std::size_t spheres = 0, cylinders = 0;
    double sum = 0;
    void sphere(const float c[3], float r, look_key) override {
        ++spheres;
        sum += c[0] + r;
    }
    void cylinder(const float a[3], const float b[3], float r, look_key) override {
        ++cylinders;
        sum += a[0] + b[1] + r;
    }
    void mesh(const triangle_mesh&, look_key) override {}
};

// One whole conversion of `path` to a 3.7 scene written to /dev/null, in
// ball-and-stick or spacefill; its seconds.
double conversion_seconds(const char* path, const element_table& elements, bool sticks) {
    const double start = now();
    structure_model m;
    if (read_model(path, record_filter{true, true, 0}, m)) std::exit(2);
    const residue_letters none;
    const scene_colours colours = colour_atoms(m, colour_by::element, elements, none);
    const view_frame view = view_for(m, view_kind::automatic);
    std::vector<bond> bonds;
    bond_census census{};
    if (sticks) bonds = find_bonds(m, &census);
    text_stream* out = ts_open("/dev/null", "w");
    pov37_scene scene(*out, elements, colours, view, false, pov37_look{});
    scene.header({sticks ? bonds_comment(census) : "// spacefill"});
    const drawing_input in{m, elements, bonds, none};
    if (sticks)
        draw_ball_and_stick(in, scene);
    else
        draw_spacefill(in, scene);
    scene.finish();
    ts_close(out);
    return now() - start;
}

} // namespace

int main(int argc, char** argv) {
    const long atoms = argc > 1 ? std::atol(argv[1]) : 1000000;
    const char* tile = argc > 2 ? argv[2] : nullptr;
    char path[] = "/tmp/bench_bonds_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return 2;
    close(fd);
    const std::string make = std::string(MAKE_STRUCTURE_EXE) + " " + std::to_string(atoms) + " > " + path;
    if (tile == nullptr && std::system(make.c_str()) != 0) return 2;

    element_table elements{};
    if (load_el_table(ELEMENT_TABLE, elements)) return 2;
    const long before = peak_kb();
    structure_model m;
    double start = now();
    read_structure(tile != nullptr ? tile : path, m, tile != nullptr ? atoms : 0);
    const double build = now() - start;
    const long model_kb = peak_kb();

    std::vector<double> bond_t, draw_t;
    std::vector<bond> bonds;
    bond_census census{};
    counting_sink sink;
    for (int k = 0; k < runs; ++k) {
        bonds = std::vector<bond>();
        start = now();
        bonds = find_bonds(m, &census);
        bond_t.push_back(now() - start);
        const residue_letters none;
        sink = counting_sink();
        start = now();
        draw_ball_and_stick(drawing_input{m, elements, bonds, none}, sink);
        draw_t.push_back(now() - start);
    }
    const long peak = peak_kb();
    const std::size_t atoms_read = m.size();
    const std::size_t models_read = m.chains.empty() ? 0 : static_cast<std::size_t>(m.chains.back().model);
    bonds = std::vector<bond>();
    m = structure_model();
    std::vector<double> spacefill_t, sticks_t;
    for (int k = 0; k < runs && tile == nullptr; ++k) {
        spacefill_t.push_back(conversion_seconds(path, elements, false));
        sticks_t.push_back(conversion_seconds(path, elements, true));
    }
    std::remove(path);

    const double n = static_cast<double>(atoms_read);
    std::printf("structure           %s, %zu atoms in %zu models\n", tile != nullptr ? tile : "make_structure",
                atoms_read, models_read);
    std::printf("bonds               %zu (%zu from the file), %.2f per atom\n", census.total, census.from_file,
                static_cast<double>(census.total) / n);
    std::printf("primitives          %zu spheres, %zu cylinders (%.2f per atom)\n", sink.spheres, sink.cylinders,
                static_cast<double>(sink.spheres + sink.cylinders) / n);
    std::printf("model build         %8.3f s (this file's own column reader and add_atom)\n", build);
    std::printf("find_bonds          %8.3f s  %6.1f ns/atom\n", median(bond_t), median(bond_t) / n * 1e9);
    std::printf("draw_ball_and_stick %8.3f s  %6.1f ns/atom\n", median(draw_t), median(draw_t) / n * 1e9);
    if (!spacefill_t.empty()) {
        const double ratio = median(sticks_t) / median(spacefill_t);
        std::printf("conversion, spacefill      %8.3f s\n", median(spacefill_t));
        std::printf("conversion, ball-and-stick %8.3f s  %.2f x spacefill; target 5 x %s\n", median(sticks_t), ratio,
                    ratio <= 5.0 ? "PASS" : "FAIL");
    }
    const double target_kb = (64.0 * n + 8.0 * 1024 * 1024) / 1024;
    std::printf("peak memory         %8.1f MB  %5.1f B/atom (model alone %.1f MB, start %.1f MB); target %.1f MB %s\n",
                peak / 1024.0, peak * 1024.0 / n, (model_kb - before) / 1024.0, before / 1024.0, target_kb / 1024,
                peak <= target_kb ? "PASS" : "FAIL");
    return sink.sum == 12345.0;
}
