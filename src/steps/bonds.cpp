#include "steps/bonds.h"

#include "model/element_table.h"

#include <gemmi/elem.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <unordered_map>

float covalent_radius(std::int16_t number) { return gemmi::Element(number).covalent_r(); }

bool is_metal(std::int16_t number) { return gemmi::Element(number).is_metal(); }

namespace {

// The atoms of each model, as runs of atom indices in file order: bonds
// never cross a model, and the models of an NMR file stand in the same
// place, so each model is searched on its own.
struct atom_run {
    std::uint32_t first;
    std::uint32_t end;
};
using model_runs = std::vector<std::vector<atom_run>>;

atom_run chain_atoms(const structure_model& m, const chain_row& c) {
    const residue_row& last = m.residues[c.first_residue + c.residue_count - 1];
    return {m.residues[c.first_residue].first_atom, last.first_atom + last.atom_count};
}

model_runs runs_by_model(const structure_model& m) {
    std::unordered_map<std::int64_t, std::size_t> model_of;
    model_runs runs;
    for (const chain_row& c : m.chains) {
        if (c.residue_count == 0) continue;
        const auto found = model_of.emplace(c.model, runs.size());
        if (found.second) runs.emplace_back();
        std::vector<atom_run>& model = runs[found.first->second];
        const atom_run atoms = chain_atoms(m, c);
        if (!model.empty() && model.back().end == atoms.first)
            model.back().end = atoms.end;
        else
            model.push_back(atoms);
    }
    return runs;
}

// Calls f(i) for each drawn atom of a model, in file order.
template <class F>
void each_drawn(const structure_model& m, const std::vector<atom_run>& model, F&& f) {
    for (const atom_run& run : model)
        for (std::uint32_t i = run.first; i < run.end; ++i)
            if (m.drawn[i] != 0) f(i);
}

// Alternate locations A and B are two guesses at one place; a blank one is
// in every guess.
bool altlocs_agree(char a, char b) { return a == ' ' || b == ' ' || a == b; }

bool may_bond(const structure_model& m, std::uint32_t a, std::uint32_t b) {
    return a != b && altlocs_agree(m.altloc[a], m.altloc[b]);
}

bond ordered(std::uint32_t a, std::uint32_t b) { return a < b ? bond{a, b} : bond{b, a}; }

bool bond_less(const bond& p, const bond& q) { return p.a != q.a ? p.a < q.a : p.b < q.b; }
bool bond_equal(const bond& p, const bond& q) { return p.a == q.a && p.b == q.b; }

// --- PDB CONECT -------------------------------------------------------------

// The serial number in the five columns from `column` (1-based), decimal
// as the readers take serials; false for a blank or unreadable field.
bool serial_field(const std::string& line, std::size_t column, std::int32_t& serial) {
    if (line.size() < column) return false;
    const std::string field = line.substr(column - 1, 5);
    const char* p = field.c_str();
    while (*p == ' ') ++p;
    if (*p == '\0') return false;
    char* end = nullptr;
    const long v = std::strtol(p, &end, 10);
    while (*end == ' ') ++end;
    if (*end != '\0') return false;
    serial = static_cast<std::int32_t>(v);
    return true;
}

using serial_pair = std::pair<std::int32_t, std::int32_t>;

// Each CONECT line names an atom (columns 7-11) and up to four it is bonded
// to (12-16, 17-21, 22-26, 27-31); later columns of old files held hydrogen
// bonds and salt bridges, which are no bonds. Files write each bond from
// both ends, and some many times over: the pairs come back each once, the
// lower serial first, sorted, at most four a line of the file.
std::vector<serial_pair> conect_pairs(const annotations& notes) {
    std::vector<serial_pair> pairs;
    notes.each_record("CONECT", [&pairs](const std::string& line) {
        std::int32_t from = 0;
        if (!serial_field(line, 7, from)) return;
        for (const std::size_t column : {12, 17, 22, 27}) {
            std::int32_t to = 0;
            if (serial_field(line, column, to) && to != from) pairs.emplace_back(std::min(from, to), std::max(from, to));
        }
    });
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    return pairs;
}

// The serials of one model's atoms, sorted, to find an atom by serial. A
// serial that stands twice in a model (a file past 99999 atoms) names the
// first of them.
struct serial_lookup {
    const structure_model& m;
    std::vector<std::uint32_t> atoms;

    serial_lookup(const structure_model& model, const std::vector<atom_run>& runs) : m(model) {
        each_drawn(m, runs, [this](std::uint32_t i) { atoms.push_back(i); });
        std::stable_sort(atoms.begin(), atoms.end(),
                         [this](std::uint32_t a, std::uint32_t b) { return m.serial[a] < m.serial[b]; });
    }
    // The first atom of each serial, in serial order.
    template <class F>
    void each_serial(F&& f) const {
        for (std::size_t k = 0; k < atoms.size(); ++k)
            if (k == 0 || m.serial[atoms[k]] != m.serial[atoms[k - 1]]) f(m.serial[atoms[k]], atoms[k]);
    }
    bool find(std::int32_t serial, std::uint32_t& atom) const {
        const auto it = std::lower_bound(atoms.begin(), atoms.end(), serial,
                                         [this](std::uint32_t a, std::int32_t s) { return m.serial[a] < s; });
        if (it == atoms.end() || m.serial[*it] != serial) return false;
        atom = *it;
        return true;
    }
};

void add_conect_bonds(const structure_model& m, const model_runs& models, std::vector<bond>& out) {
    const auto pairs = conect_pairs(m.notes);
    if (pairs.empty()) return;
    // A multi-model file writes its CONECT records once, for every model.
    // Each model's atoms look up the pairs they start, so that a model costs
    // its own atoms and the bonds it has, not every pair of the file.
    for (const std::vector<atom_run>& model : models) {
        const serial_lookup lookup(m, model);
        lookup.each_serial([&](std::int32_t serial, std::uint32_t a) {
            auto it = std::lower_bound(pairs.begin(), pairs.end(), serial_pair{serial, std::numeric_limits<std::int32_t>::min()});
            for (; it != pairs.end() && it->first == serial; ++it) {
                std::uint32_t b = 0;
                if (lookup.find(it->second, b) && may_bond(m, a, b)) out.push_back(ordered(a, b));
            }
        });
    }
}

// --- mmCIF struct_conn ------------------------------------------------------

bool iequal(const std::string& a, const char* b) {
    if (a.size() != std::strlen(b)) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
    return true;
}

// The covalent connection types; metalc, hydrog, saltbr and the mismatches
// are not bonds.
bool covalent_type(const std::string& type) {
    for (const char* t : {"covale", "covale_base", "covale_phosphate", "covale_sugar", "disulf"})
        if (iequal(type, t)) return true;
    return false;
}

// One partner of a struct_conn row, as the atoms' columns hold it.
struct partner {
    std::string chain;
    std::int32_t seq;
    char icode;
    std::string atom;
    char altloc; // ' ': any of the atom's alternate locations
};

bool read_partner(const cif_table& t, std::size_t row, const char* n, partner& p) {
    const auto col = [&t, n](const char* pattern) {
        std::string tag = pattern;
        tag.replace(tag.find('#'), 1, n);
        return t.column(tag.c_str());
    };
    const std::string& auth_chain = t.value(row, col("ptnr#_auth_asym_id"));
    p.chain = cif_null(auth_chain) ? t.value(row, col("ptnr#_label_asym_id")) : auth_chain;
    if (!cif_int(t.value(row, col("ptnr#_auth_seq_id")), p.seq) && !cif_int(t.value(row, col("ptnr#_label_seq_id")), p.seq))
        return false;
    const std::string& icode = t.value(row, col("pdbx_ptnr#_PDB_ins_code"));
    p.icode = cif_null(icode) ? ' ' : icode[0];
    p.atom = t.value(row, col("ptnr#_label_atom_id"));
    const std::string& alt = t.value(row, col("pdbx_ptnr#_label_alt_id"));
    p.altloc = cif_null(alt) ? ' ' : alt[0];
    return !cif_null(p.chain) && !cif_null(p.atom);
}

// A connection to a symmetry mate joins atoms the scene does not hold side by side.
bool same_copy(const cif_table& t, std::size_t row) {
    const std::string& s1 = t.value(row, t.column("ptnr1_symmetry"));
    const std::string& s2 = t.value(row, t.column("ptnr2_symmetry"));
    return cif_null(s1) || cif_null(s2) || s1 == s2;
}

// The residues sorted by chain id, number and insertion code, every model's.
struct residue_lookup {
    const structure_model& m;
    std::vector<std::uint32_t> rows;

    // Orders a residue against a chain id, number and insertion code.
    static int compare(const structure_model& m, std::uint32_t r, const std::string& chain, std::int32_t seq,
                       char icode) {
        const residue_row& res = m.residues[r];
        const int c = m.chains[res.chain].id.compare(chain);
        if (c != 0) return c;
        if (res.seq != seq) return res.seq < seq ? -1 : 1;
        return res.icode == icode ? 0 : res.icode < icode ? -1 : 1;
    }
    static int compare(const structure_model& m, std::uint32_t r, const partner& p) {
        return compare(m, r, p.chain, p.seq, p.icode);
    }
    explicit residue_lookup(const structure_model& model) : m(model), rows(model.residues.size()) {
        for (std::uint32_t r = 0; r < rows.size(); ++r) rows[r] = r;
        std::stable_sort(rows.begin(), rows.end(), [this](std::uint32_t a, std::uint32_t b) {
            const residue_row& rb = m.residues[b];
            return compare(m, a, m.chains[rb.chain].id, rb.seq, rb.icode) < 0;
        });
    }
    // The partner's atoms in each model that holds it: in the model's first
    // residue of the partner's chain, number and insertion code, the first
    // drawn atom of the partner's name and alternate location; when the row
    // names none, the first of each alternate location (each a guess at the
    // one atom). `several` is set when a residue holds more than one such atom.
    std::vector<std::uint32_t> atoms_of(const partner& p, bool& several) const {
        std::vector<std::uint32_t> found; // the models in the order of the residues' rows
        auto it = std::lower_bound(rows.begin(), rows.end(), p,
                                   [this](std::uint32_t r, const partner& k) { return compare(m, r, k) < 0; });
        for (; it != rows.end() && compare(m, *it, p) == 0; ++it) {
            const residue_row& res = m.residues[*it];
            // The rows are in residue order among equals, so a model's come together.
            if (!found.empty() && m.chain_of(found.back()).model == m.chains[res.chain].model) continue;
            std::array<bool, 256> taken{};
            for (std::uint32_t i = res.first_atom; i < res.first_atom + res.atom_count; ++i) {
                if (m.drawn[i] == 0 || !m.is_named(i, p.atom.c_str()) || (p.altloc != ' ' && m.altloc[i] != p.altloc))
                    continue;
                bool& alt = taken[static_cast<unsigned char>(m.altloc[i])];
                several = several || alt;
                if (!alt) found.push_back(i);
                alt = true;
            }
        }
        return found;
    }
};

void add_struct_conn_bonds(const structure_model& m, std::vector<bond>& out) {
    const cif_table* t = m.notes.table("struct_conn");
    if (t == nullptr || t->rows() == 0) return;
    const residue_lookup residues(m);
    const int type = t->column("conn_type_id");
    std::size_t several_at = 0; // 1 + the first row that names several atoms
    for (std::size_t row = 0; row < t->rows(); ++row) {
        partner p1, p2;
        if (!covalent_type(t->value(row, type)) || !same_copy(*t, row) || !read_partner(*t, row, "1", p1) ||
            !read_partner(*t, row, "2", p2))
            continue;
        bool several = false;
        const auto first = residues.atoms_of(p1, several);
        const auto second = residues.atoms_of(p2, several);
        if (several && several_at == 0) several_at = row + 1;
        // Within each model: both lists hold at most one atom an alternate location a model.
        std::unordered_map<std::int64_t, std::vector<std::uint32_t>> second_of;
        for (const std::uint32_t b : second) second_of[m.chain_of(b).model].push_back(b);
        for (const std::uint32_t a : first) {
            const auto found = second_of.find(m.chain_of(a).model);
            if (found == second_of.end()) continue;
            for (const std::uint32_t b : found->second)
                if (may_bond(m, a, b)) out.push_back(ordered(a, b));
        }
    }
    if (several_at != 0)
        std::fprintf(stderr,
                     "warning: struct_conn row %zu (and maybe others) names an atom that a residue holds more than "
                     "once; it joins the first\n",
                     several_at);
}

// --- the distance rule ------------------------------------------------------

// Per element, what the rule needs: its covalent radius, 0 for a metal
// (which the rule leaves out).
struct rule_table {
    std::array<float, el_rows + 1> radius{};
    rule_table() {
        for (int n = 1; n <= el_rows; ++n)
            radius[n] = is_metal(static_cast<std::int16_t>(n)) ? 0.0f : covalent_radius(static_cast<std::int16_t>(n));
    }
    float of(std::int16_t number) const { return radius[static_cast<std::size_t>(number)]; }
};

bool finite_position(const structure_model& m, std::uint32_t i) {
    return std::isfinite(m.x[i]) && std::isfinite(m.y[i]) && std::isfinite(m.z[i]);
}

bool rule_takes(const structure_model& m, const rule_table& rule, std::uint32_t i) {
    return m.drawn[i] != 0 && rule.of(m.element[i]) > 0.0f && finite_position(m, i);
}

// The atoms of one model sorted by the cell they stand in, cells as wide as
// the longest bond the rule allows among them, so that an atom's partners
// are in its own cell or the 26 around it. A cell is a key of its three
// numbers, z in the low bits, and the atoms are swept in key order: the
// cells after an atom's (13 of its 26 neighbours and the rest of its own)
// lie in five runs of keys at fixed distances from its own key, each found
// by a cursor that only moves forward. Linear in the atoms after a radix
// sort, and 8 bytes an atom.
struct cell_sweep {
    double origin[3];
    double inverse_size;
    std::uint32_t bits[3]; // of x, y, z in the key
    std::vector<std::uint32_t> keys;
    std::vector<std::uint32_t> atoms;

    // Cells count from 1 and stop one short of the field's end, so that the
    // keys of the neighbours are the key plus a constant. Cells beyond the
    // field's reach merge into its last: still neighbours of their
    // neighbours, so nothing is missed.
    std::uint32_t axis_cell(int axis, float v) const {
        const double c = std::floor((v - origin[axis]) * inverse_size) + 1;
        const double last = double((1u << bits[axis]) - 2);
        return static_cast<std::uint32_t>(std::clamp(c, 1.0, last));
    }
    std::uint32_t key_of(const structure_model& m, std::uint32_t i) const {
        return axis_cell(0, m.x[i]) << (bits[1] + bits[2]) | axis_cell(1, m.y[i]) << bits[2] | axis_cell(2, m.z[i]);
    }
    // The key distance of cell (dx, dy, dz) from a cell.
    std::int64_t offset(int dx, int dy, int dz) const {
        return dx * (std::int64_t{1} << (bits[1] + bits[2])) + dy * (std::int64_t{1} << bits[2]) + dz;
    }
};

// Bits for `cells` cells and the two margins.
std::uint32_t bits_for(double cells) {
    std::uint32_t b = 2;
    while (b < 32 && double(1u << b) < cells + 3) ++b;
    return b;
}

void radix_sort(cell_sweep& grid) {
    const std::uint32_t used = grid.bits[0] + grid.bits[1] + grid.bits[2];
    std::vector<std::uint32_t> keys(grid.keys.size()), atoms(grid.atoms.size());
    for (std::uint32_t shift = 0; shift < used; shift += 11) {
        std::uint32_t count[2049] = {};
        for (const std::uint32_t k : grid.keys) ++count[((k >> shift) & 2047u) + 1];
        for (std::uint32_t d = 0; d < 2048; ++d) count[d + 1] += count[d];
        for (std::size_t i = 0; i < grid.keys.size(); ++i) {
            const std::uint32_t place = count[(grid.keys[i] >> shift) & 2047u]++;
            keys[place] = grid.keys[i];
            atoms[place] = grid.atoms[i];
        }
        grid.keys.swap(keys);
        grid.atoms.swap(atoms);
    }
}

cell_sweep make_sweep(const structure_model& m, const rule_table& rule, const std::vector<atom_run>& model) {
    float largest = 0.0f;
    float lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    std::size_t count = 0;
    each_drawn(m, model, [&](std::uint32_t i) {
        if (!rule_takes(m, rule, i)) return;
        largest = std::max(largest, rule.of(m.element[i]));
        const float p[3] = {m.x[i], m.y[i], m.z[i]};
        for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], p[k]), hi[k] = std::max(hi[k], p[k]);
        ++count;
    });
    cell_sweep grid{};
    if (count == 0) return grid;
    grid.inverse_size = 1.0 / (2.0 * largest + bond_tolerance);
    for (int k = 0; k < 3; ++k) {
        grid.origin[k] = lo[k];
        grid.bits[k] = bits_for((double(hi[k]) - lo[k]) * grid.inverse_size);
    }
    // A 32-bit key: the widest axes give up bits (and merge their far cells).
    while (grid.bits[0] + grid.bits[1] + grid.bits[2] > 32)
        --*std::max_element(grid.bits, grid.bits + 3);
    grid.keys.reserve(count);
    grid.atoms.reserve(count);
    each_drawn(m, model, [&](std::uint32_t i) {
        if (!rule_takes(m, rule, i)) return;
        grid.keys.push_back(grid.key_of(m, i));
        grid.atoms.push_back(i);
    });
    radix_sort(grid);
    return grid;
}

// What the sweep adds to: the bonds so far, the first `known` of them the file's.
struct bond_list {
    std::vector<bond>& out;
    std::size_t known;
    void add(std::uint32_t a, std::uint32_t b) {
        const bond found = ordered(a, b);
        if (known == 0 ||
            !std::binary_search(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(known), found, bond_less))
            out.push_back(found);
    }
};

// One atom of the sweep, held while its partners are looked for.
struct probe {
    const structure_model& m;
    const rule_table& rule;
    std::uint32_t atom;
    double x, y, z;
    double radius;
    char altloc;

    probe(const structure_model& model, const rule_table& r, std::uint32_t a)
        : m(model), rule(r), atom(a), x(m.x[a]), y(m.y[a]), z(m.z[a]), radius(double(r.of(m.element[a])) + bond_tolerance),
          altloc(m.altloc[a]) {}
    bool bonded_to(std::uint32_t b) const {
        const double dx = x - m.x[b], dy = y - m.y[b], dz = z - m.z[b];
        const double d2 = dx * dx + dy * dy + dz * dz;
        const double limit = radius + double(rule.of(m.element[b]));
        return d2 > bond_min_distance * bond_min_distance && d2 <= limit * limit && altlocs_agree(altloc, m.altloc[b]);
    }
};

// The places the sweep visits: the atoms of a cell that stand at one point
// are one place, so that atoms piled on one another (a file's placeholder
// coordinates) cost O(1) each instead of a test against each other. `order`
// holds the sweep's ranks of the atoms, grouped by place; a place is
// order[start[k] .. start[k + 1]), in cell key order.
struct places {
    std::vector<std::uint32_t> order;
    std::vector<std::uint32_t> start;
    std::vector<std::uint32_t> key;
};

places places_of(const structure_model& m, const cell_sweep& grid) {
    const std::size_t n = grid.keys.size();
    places p;
    p.order.resize(n);
    for (std::uint32_t i = 0; i < n; ++i) p.order[i] = i;
    const auto coords = [&](std::uint32_t rank) {
        const std::uint32_t a = grid.atoms[rank];
        return std::array<float, 3>{m.x[a], m.y[a], m.z[a]};
    };
    // Within each cell, by position, in rank order among equals.
    for (std::size_t from = 0; from < n;) {
        std::size_t to = from + 1;
        while (to < n && grid.keys[to] == grid.keys[from]) ++to;
        if (to - from > 1)
            std::stable_sort(p.order.begin() + static_cast<std::ptrdiff_t>(from), p.order.begin() + static_cast<std::ptrdiff_t>(to),
                             [&](std::uint32_t a, std::uint32_t b) { return coords(a) < coords(b); });
        from = to;
    }
    for (std::uint32_t i = 0; i < n; ++i) {
        const bool same = i > 0 && grid.keys[p.order[i]] == grid.keys[p.order[i - 1]] &&
                          coords(p.order[i]) == coords(p.order[i - 1]);
        if (same) continue;
        p.start.push_back(i);
        p.key.push_back(grid.keys[p.order[i]]);
    }
    p.start.push_back(static_cast<std::uint32_t>(n));
    return p;
}

void sweep(const structure_model& m, const rule_table& rule, const cell_sweep& grid, bond_list& bonds) {
    if (grid.keys.empty()) return;
    const places at = places_of(m, grid);
    const std::size_t n = at.key.size();
    // The longest bond the grid allows, a little more: a filter only.
    const double reach = 1.0001 / grid.inverse_size;
    // Pairs of ranks, the lower first: the bonds are added in rank order,
    // as a sweep over the atoms themselves would find them.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> found;
    const auto visit = [&](std::size_t p, std::size_t q) {
        const std::uint32_t a0 = grid.atoms[at.order[at.start[p]]], b0 = grid.atoms[at.order[at.start[q]]];
        const double dx = double(m.x[a0]) - m.x[b0], dy = double(m.y[a0]) - m.y[b0], dz = double(m.z[a0]) - m.z[b0];
        const double d2 = dx * dx + dy * dy + dz * dz;
        if (d2 <= bond_min_distance * bond_min_distance || d2 > reach * reach) return;
        for (std::uint32_t i = at.start[p]; i < at.start[p + 1]; ++i)
            for (std::uint32_t j = at.start[q]; j < at.start[q + 1]; ++j) {
                const std::uint32_t lo = std::min(at.order[i], at.order[j]), hi = std::max(at.order[i], at.order[j]);
                if (probe(m, rule, grid.atoms[lo]).bonded_to(grid.atoms[hi])) found.emplace_back(lo, hi);
            }
    };
    // The runs of cells after a cell's own: (x, y+1, z-1..z+1) and (x+1, y-1..y+1, z-1..z+1).
    const std::int64_t first[4] = {grid.offset(0, 1, -1), grid.offset(1, -1, -1), grid.offset(1, 0, -1),
                                   grid.offset(1, 1, -1)};
    std::size_t cursor[4] = {0, 0, 0, 0};
    for (std::size_t p = 0; p < n; ++p) {
        const std::int64_t key = at.key[p];
        // The rest of its own cell and the next along z.
        for (std::size_t q = p + 1; q < n && at.key[q] <= key + 1; ++q) visit(p, q);
        for (int r = 0; r < 4; ++r) {
            const std::int64_t from = key + first[r];
            std::size_t& q0 = cursor[r];
            while (q0 < n && at.key[q0] < from) ++q0;
            for (std::size_t q = q0; q < n && at.key[q] <= from + 2; ++q) visit(p, q);
        }
    }
    std::sort(found.begin(), found.end());
    for (const auto& f : found) bonds.add(grid.atoms[f.first], grid.atoms[f.second]);
}

} // namespace

namespace {

// The bonds the file's records name, sorted, each once.
void add_file_bonds(const structure_model& model, const model_runs& models, std::vector<bond>& out) {
    add_conect_bonds(model, models, out);
    add_struct_conn_bonds(model, out);
    std::sort(out.begin(), out.end(), bond_less);
    out.erase(std::unique(out.begin(), out.end(), bond_equal), out.end());
}

// Appends the bonds of the distance rule that the first `known` of `out` do not hold.
void add_distance_bonds(const structure_model& model, const model_runs& models, std::vector<bond>& out) {
    const rule_table rule;
    bond_list bonds{out, out.size()};
    for (const std::vector<atom_run>& atoms : models) sweep(model, rule, make_sweep(model, rule, atoms), bonds);
}

} // namespace

std::vector<bond> find_bonds(const structure_model& model, bond_census* census) {
    const model_runs models = runs_by_model(model);
    std::vector<bond> bonds;
    // Covalent structures have about one bond per atom; what is reserved
    // and not used is never touched, so costs no memory.
    bonds.reserve(model.size() + model.size() / 4 + 16);
    add_file_bonds(model, models, bonds);
    const std::size_t from_file = bonds.size();
    add_distance_bonds(model, models, bonds);
    if (census != nullptr) *census = bond_census{bonds.size(), from_file};
    return bonds;
}

std::string bonds_comment(const bond_census& census) {
    return "// Bonds: " + std::to_string(census.total) + " (" + std::to_string(census.from_file) +
           " from the file's records)";
}
