#include "bonds.h"

#include <gemmi/elem.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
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

// A serial number field of `width` columns from column `column` (1-based),
// decimal; false for a blank or unreadable field.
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

// Each CONECT line names an atom (columns 7-11) and up to four it is bonded
// to (12-16, 17-21, 22-26, 27-31); later columns of old files held hydrogen
// bonds and salt bridges, which are no bonds.
std::vector<std::pair<std::int32_t, std::int32_t>> conect_pairs(const annotations& notes) {
    std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
    notes.each_record("CONECT", [&pairs](const std::string& line) {
        std::int32_t from = 0;
        if (!serial_field(line, 7, from)) return;
        for (const std::size_t column : {12, 17, 22, 27}) {
            std::int32_t to = 0;
            if (serial_field(line, column, to) && to != from) pairs.emplace_back(from, to);
        }
    });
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
    for (const std::vector<atom_run>& model : models) {
        const serial_lookup lookup(m, model);
        for (const auto& p : pairs) {
            std::uint32_t a = 0, b = 0;
            if (lookup.find(p.first, a) && lookup.find(p.second, b) && may_bond(m, a, b)) out.push_back(ordered(a, b));
        }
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

bool cif_int(const std::string& v, std::int32_t& out) {
    if (cif_null(v)) return false;
    char* end = nullptr;
    const long n = std::strtol(v.c_str(), &end, 10);
    if (*end != '\0') return false;
    out = static_cast<std::int32_t>(n);
    return true;
}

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

    static int compare(const structure_model& m, std::uint32_t r, const partner& p) {
        const residue_row& res = m.residues[r];
        const int c = m.chains[res.chain].id.compare(p.chain);
        if (c != 0) return c;
        if (res.seq != p.seq) return res.seq < p.seq ? -1 : 1;
        return res.icode == p.icode ? 0 : res.icode < p.icode ? -1 : 1;
    }
    explicit residue_lookup(const structure_model& model) : m(model), rows(model.residues.size()) {
        for (std::uint32_t r = 0; r < rows.size(); ++r) rows[r] = r;
        std::sort(rows.begin(), rows.end(), [this](std::uint32_t a, std::uint32_t b) {
            const residue_row& rb = m.residues[b];
            const partner key{m.chains[rb.chain].id, rb.seq, rb.icode, {}, ' '};
            return compare(m, a, key) < 0;
        });
    }
    // The drawn atoms of the partner, in every model.
    std::vector<std::uint32_t> atoms_of(const partner& p) const {
        std::vector<std::uint32_t> found;
        auto it = std::lower_bound(rows.begin(), rows.end(), p,
                                   [this](std::uint32_t r, const partner& k) { return compare(m, r, k) < 0; });
        for (; it != rows.end() && compare(m, *it, p) == 0; ++it) {
            const residue_row& res = m.residues[*it];
            for (std::uint32_t i = res.first_atom; i < res.first_atom + res.atom_count; ++i)
                if (m.drawn[i] != 0 && m.is_named(i, p.atom.c_str()) && (p.altloc == ' ' || m.altloc[i] == p.altloc))
                    found.push_back(i);
        }
        return found;
    }
};

void add_struct_conn_bonds(const structure_model& m, std::vector<bond>& out) {
    const cif_table* t = m.notes.table("struct_conn");
    if (t == nullptr || t->rows() == 0) return;
    const residue_lookup residues(m);
    const int type = t->column("conn_type_id");
    for (std::size_t row = 0; row < t->rows(); ++row) {
        partner p1, p2;
        if (!covalent_type(t->value(row, type)) || !same_copy(*t, row) || !read_partner(*t, row, "1", p1) ||
            !read_partner(*t, row, "2", p2))
            continue;
        const auto first = residues.atoms_of(p1);
        const auto second = residues.atoms_of(p2);
        for (const std::uint32_t a : first)
            for (const std::uint32_t b : second)
                if (m.chain_of(a).model == m.chain_of(b).model && may_bond(m, a, b)) out.push_back(ordered(a, b));
    }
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

// Cells as wide as the longest bond the rule allows among the atoms searched,
// so that an atom's partners are in its own cell or the 26 around it. The
// cells are hashed to as many buckets as there are atoms, so a structure
// with far outliers costs no more than a compact one.
struct cell_grid {
    double inverse_size;
    std::uint32_t mask;
    std::vector<std::uint32_t> starts; // bucket k: sorted[starts[k] .. starts[k + 1])
    std::vector<std::uint32_t> sorted;

    // Far-out cells are merged: still neighbours of their neighbours, so
    // nothing is missed, and the index stays small.
    static std::int32_t axis_cell(double v) { return static_cast<std::int32_t>(std::floor(std::clamp(v, -1e6, 1e6))); }
    std::array<std::int32_t, 3> cell_of(const structure_model& m, std::uint32_t i) const {
        return {axis_cell(m.x[i] * inverse_size), axis_cell(m.y[i] * inverse_size), axis_cell(m.z[i] * inverse_size)};
    }
    std::uint32_t bucket(std::int32_t cx, std::int32_t cy, std::int32_t cz) const {
        const std::uint32_t h = static_cast<std::uint32_t>(cx) * 73856093u ^ static_cast<std::uint32_t>(cy) * 19349663u ^
                                static_cast<std::uint32_t>(cz) * 83492791u;
        return (h ^ (h >> 16)) & mask;
    }
};

bool finite_position(const structure_model& m, std::uint32_t i) {
    return std::isfinite(m.x[i]) && std::isfinite(m.y[i]) && std::isfinite(m.z[i]);
}

bool rule_takes(const structure_model& m, const rule_table& rule, std::uint32_t i) {
    return rule.of(m.element[i]) > 0.0f && finite_position(m, i);
}

cell_grid make_grid(const structure_model& m, const rule_table& rule, const std::vector<atom_run>& model) {
    float largest = 0.0f;
    std::uint32_t count = 0;
    each_drawn(m, model, [&](std::uint32_t i) {
        if (!rule_takes(m, rule, i)) return;
        largest = std::max(largest, rule.of(m.element[i]));
        ++count;
    });
    cell_grid grid;
    grid.inverse_size = 1.0 / (2.0 * largest + bond_tolerance);
    std::uint32_t buckets = 1;
    while (buckets < count) buckets <<= 1;
    grid.mask = buckets - 1;
    grid.starts.assign(std::size_t{buckets} + 1, 0);
    const auto bucket_of = [&grid, &m](std::uint32_t i) {
        const auto c = grid.cell_of(m, i);
        return grid.bucket(c[0], c[1], c[2]);
    };
    each_drawn(m, model, [&](std::uint32_t i) {
        if (rule_takes(m, rule, i)) ++grid.starts[bucket_of(i) + 1];
    });
    // Each bucket's end, then filled from the back, which leaves starts[k]
    // at the bucket's first place and each bucket in file order.
    for (std::uint32_t k = 0; k < buckets; ++k) grid.starts[k + 1] += grid.starts[k];
    std::copy(grid.starts.begin() + 1, grid.starts.end(), grid.starts.begin());
    grid.sorted.resize(count);
    for (auto run = model.rbegin(); run != model.rend(); ++run)
        for (std::uint32_t i = run->end; i-- > run->first;)
            if (m.drawn[i] != 0 && rule_takes(m, rule, i)) grid.sorted[--grid.starts[bucket_of(i)]] = i;
    return grid;
}

bool in_rule(const structure_model& m, const rule_table& rule, std::uint32_t a, std::uint32_t b) {
    const double dx = double(m.x[a]) - m.x[b], dy = double(m.y[a]) - m.y[b], dz = double(m.z[a]) - m.z[b];
    const double d2 = dx * dx + dy * dy + dz * dz;
    const double limit = double(rule.of(m.element[a])) + double(rule.of(m.element[b])) + bond_tolerance;
    return d2 > bond_min_distance * bond_min_distance && d2 <= limit * limit;
}

// The partners b > a of atom a, appended in increasing order.
void partners_of(const structure_model& m, const rule_table& rule, const cell_grid& grid, std::uint32_t a,
                 std::size_t known, std::vector<bond>& out) {
    const std::size_t first = out.size();
    const auto c = grid.cell_of(m, a);
    for (std::int32_t dx = -1; dx <= 1; ++dx)
        for (std::int32_t dy = -1; dy <= 1; ++dy)
            for (std::int32_t dz = -1; dz <= 1; ++dz) {
                const std::array<std::int32_t, 3> near{c[0] + dx, c[1] + dy, c[2] + dz};
                const std::uint32_t k = grid.bucket(near[0], near[1], near[2]);
                for (std::uint32_t s = grid.starts[k]; s < grid.starts[k + 1]; ++s) {
                    const std::uint32_t b = grid.sorted[s];
                    // Two cells of one bucket: the partner is taken in its own cell only.
                    if (b <= a || !in_rule(m, rule, a, b) || !may_bond(m, a, b) || grid.cell_of(m, b) != near) continue;
                    if (!std::binary_search(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(known), bond{a, b}, bond_less))
                        out.push_back(bond{a, b});
                }
            }
    std::sort(out.begin() + static_cast<std::ptrdiff_t>(first), out.end(), bond_less);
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
    const std::size_t known = out.size();
    for (const std::vector<atom_run>& atoms : models) {
        const cell_grid grid = make_grid(model, rule, atoms);
        each_drawn(model, atoms, [&](std::uint32_t a) {
            if (rule_takes(model, rule, a)) partners_of(model, rule, grid, a, known, out);
        });
    }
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
