#include "steps/assembly.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <unordered_set>

namespace {

struct transform {
    double rot[3][3];
    double shift[3];
};

constexpr transform identity{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 0, 0}};

// a·b: the transform that applies b first, then a.
transform compose(const transform& a, const transform& b) {
    transform t{};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            t.rot[i][j] = a.rot[i][0] * b.rot[0][j] + a.rot[i][1] * b.rot[1][j] + a.rot[i][2] * b.rot[2][j];
        t.shift[i] = a.rot[i][0] * b.shift[0] + a.rot[i][1] * b.shift[1] + a.rot[i][2] * b.shift[2] + a.shift[i];
    }
    return t;
}

// One row of pdbx_struct_assembly_gen, or one APPLY group of a REMARK 350
// biomolecule.
struct generator {
    std::vector<std::string> chains; // mmCIF: label asym ids; PDB: chain ids
    std::string expression;          // mmCIF: the operator expression
    std::vector<transform> biomt;    // PDB: the BIOMT operators themselves
    int biomt_rows = 0;              // PDB: BIOMT rows read, three an operator
};

struct assembly_def {
    std::string id;
    std::string details;
    std::size_t oligomeric_count = 0;
    std::vector<generator> gens;
    bool from_pdb = false;
    std::string problem; // PDB: why the BIOMT rows could not be read; empty when they could
};

// A product or sum that stops at the largest count instead of wrapping.
std::uint64_t saturating_product(std::uint64_t a, std::uint64_t b) {
    constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
    return a != 0 && b > most / a ? most : a * b;
}
std::uint64_t saturating_sum(std::uint64_t a, std::uint64_t b) {
    constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
    return b > most - a ? most : a + b;
}

// "more than" for a count that reached the largest.
std::string count_text(std::uint64_t n) {
    return n == std::numeric_limits<std::uint64_t>::max() ? "more than " + std::to_string(n) : std::to_string(n);
}

std::string trimmed(const std::string& s, std::size_t from = 0, std::size_t to = std::string::npos) {
    to = std::min(to, s.size());
    while (from < to && std::isspace(static_cast<unsigned char>(s[from]))) ++from;
    while (to > from && std::isspace(static_cast<unsigned char>(s[to - 1]))) --to;
    return s.substr(from, to - from);
}

// Comma-separated names, blanks around them dropped, empty ones skipped.
void append_names(const std::string& list, std::vector<std::string>* out) {
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t comma = list.find(',', start);
        if (comma == std::string::npos) comma = list.size();
        std::string name = trimmed(list, start, comma);
        if (!name.empty()) out->push_back(std::move(name));
        start = comma + 1;
    }
}

bool read_double(const std::string& text, double* value) {
    if (text.empty()) return false;
    char* end = nullptr;
    *value = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size() && std::isfinite(*value);
}

// ---- mmCIF ----

std::size_t read_count(const std::string& text) {
    double v = 0;
    return read_double(text, &v) && v >= 1 && v < 1e9 ? static_cast<std::size_t>(v) : 0;
}

assembly_def* find_def(std::vector<assembly_def>& defs, const std::string& id) {
    for (assembly_def& d : defs)
        if (d.id == id) return &d;
    return nullptr;
}

std::vector<assembly_def> cif_assemblies(const annotations& notes) {
    std::vector<assembly_def> defs;
    if (const cif_table* t = notes.table("pdbx_struct_assembly")) {
        const int id = t->column("id"), details = t->column("details");
        const int olig = t->column("oligomeric_details"), count = t->column("oligomeric_count");
        for (std::size_t r = 0; r < t->rows(); ++r) {
            assembly_def d;
            d.id = t->value(r, id);
            if (!cif_null(t->value(r, details))) d.details = t->value(r, details);
            if (!cif_null(t->value(r, olig))) d.details += (d.details.empty() ? "" : ", ") + t->value(r, olig);
            d.oligomeric_count = read_count(t->value(r, count));
            defs.push_back(std::move(d));
        }
    }
    if (const cif_table* t = notes.table("pdbx_struct_assembly_gen")) {
        const int id = t->column("assembly_id"), expr = t->column("oper_expression");
        const int asyms = t->column("asym_id_list");
        for (std::size_t r = 0; r < t->rows(); ++r) {
            assembly_def* d = find_def(defs, t->value(r, id));
            // A generator of an assembly the table of assemblies forgot still makes one.
            if (d == nullptr) {
                defs.emplace_back();
                d = &defs.back();
                d->id = t->value(r, id);
            }
            generator g;
            append_names(t->value(r, asyms), &g.chains);
            g.expression = t->value(r, expr);
            d->gens.push_back(std::move(g));
        }
    }
    return defs;
}

// One item of an operator expression: an operator id, or a range of numeric ids.
struct oper_item {
    std::string name;
    std::uint64_t lo = 0, hi = 0;
    bool range = false;
};
using oper_group = std::vector<oper_item>;

bool all_digits(const std::string& s) {
    return !s.empty() && s.size() < 19 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool parse_list(const std::string& text, oper_group* group) {
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        oper_item item;
        item.name = text.substr(start, comma - start);
        const std::size_t dash = item.name.find('-');
        if (dash != std::string::npos && all_digits(item.name.substr(0, dash)) && all_digits(item.name.substr(dash + 1))) {
            item.lo = std::strtoull(item.name.c_str(), nullptr, 10);
            item.hi = std::strtoull(item.name.c_str() + dash + 1, nullptr, 10);
            item.range = true;
            if (item.lo > item.hi) return false;
        }
        if (item.name.empty()) return false;
        group->push_back(std::move(item));
        if (comma == text.size()) return true;
        start = comma + 1;
    }
}

// "1", "1,2,5", "(1-60)", "(1-5,7)", "(1-60)(61-88)": the parenthesised
// groups of a product, or the one list of an expression without them.
bool parse_expression(const std::string& expression, std::vector<oper_group>* groups) {
    std::string text;
    for (const char c : expression)
        if (!std::isspace(static_cast<unsigned char>(c))) text += c;
    if (text.empty() || cif_null(text)) return false;
    if (text[0] != '(') {
        groups->emplace_back();
        return text.find_first_of("()") == std::string::npos && parse_list(text, &groups->back());
    }
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t close = text.find(')', at);
        if (text[at] != '(' || close == std::string::npos) return false;
        groups->emplace_back();
        if (!parse_list(text.substr(at + 1, close - at - 1), &groups->back())) return false;
        at = close + 1;
    }
    return true;
}

// The rows of pdbx_struct_oper_list by operator id.
struct oper_table {
    const cif_table* table = nullptr;
    std::unordered_map<std::string, std::size_t> row_of;
    int rot_col[3][3];
    int shift_col[3];

    explicit oper_table(const annotations& notes) : table(notes.table("pdbx_struct_oper_list")) {
        for (int i = 0; i < 3; ++i) {
            const std::string row = std::to_string(i + 1);
            for (int j = 0; j < 3; ++j)
                rot_col[i][j] = table ? table->column(("matrix[" + row + "][" + std::to_string(j + 1) + "]").c_str()) : -1;
            shift_col[i] = table ? table->column(("vector[" + row + "]").c_str()) : -1;
        }
        if (table == nullptr) return;
        const int id = table->column("id");
        for (std::size_t r = 0; r < table->rows(); ++r) row_of.emplace(table->value(r, id), r);
    }

    // The operator of an id; a fault (its text without the file's name) when
    // the table lacks it or its numbers cannot be read.
    fault find(const std::string& id, transform* t) const {
        const auto it = row_of.find(id);
        if (it == row_of.end()) return failure(2, "uses operator " + id + ", which pdbx_struct_oper_list does not define");
        for (int i = 0; i < 3; ++i) {
            bool ok = read_double(table->value(it->second, shift_col[i]), &t->shift[i]);
            for (int j = 0; j < 3; ++j) ok = ok && read_double(table->value(it->second, rot_col[i][j]), &t->rot[i][j]);
            if (!ok) return failure(2, "uses operator " + id + ", whose matrix or vector is not all numbers");
        }
        return {};
    }
};

// The copies a list makes: a range's ids count, each other item is one.
std::uint64_t group_size(const oper_group& group) {
    std::uint64_t n = 0;
    for (const oper_item& item : group) n = saturating_sum(n, item.range ? item.hi - item.lo + 1 : 1);
    return n;
}

// The copies an expression makes, the product of its lists' sizes, without
// making them.
std::uint64_t expression_size(const std::vector<oper_group>& groups) {
    std::uint64_t n = 1;
    for (const oper_group& g : groups) n = saturating_product(n, group_size(g));
    return n;
}

// What a message shows of a text that may be as long as the file.
std::string shown(const std::string& text) {
    constexpr std::size_t most = 60;
    return text.size() <= most ? text : text.substr(0, most) + "... (" + std::to_string(text.size()) + " characters)";
}

fault group_operators(const oper_group& group, const oper_table& table, std::vector<transform>* out) {
    for (const oper_item& item : group) {
        transform t;
        if (!item.range) {
            if (fault f = table.find(item.name, &t)) return f;
            out->push_back(t);
            continue;
        }
        for (std::uint64_t n = item.lo; n <= item.hi; ++n) {
            if (fault f = table.find(std::to_string(n), &t)) return f;
            out->push_back(t);
        }
    }
    return {};
}

// The operators of an expression, in the order of its copies. For a product
// (X)(Y) each copy applies Y's operator first, then X's: x' = X·(Y·x), the
// groups composing from right to left; the copies run over X's operators in
// the outer loop and Y's in the inner, (x1,y1), (x1,y2) ... (x2,y1) ...
fault read_expression(const std::string& expression, std::vector<oper_group>* groups) {
    if (!parse_expression(expression, groups))
        return failure(2, "has an operator expression that cannot be read: " + shown(expression));
    return {};
}

fault too_many_copies(std::uint64_t copies) {
    return failure(2, "has " + count_text(copies) + " copies, more than the " + std::to_string(most_assembly_copies) +
                          " an assembly may have");
}

// The operators of a parsed expression whose size is within the limit.
fault expression_operators(const std::vector<oper_group>& groups, const oper_table& table, std::vector<transform>* out) {
    // Each group's operators first: a range stops at the first id the table
    // lacks, so a hostile one costs no more than the table.
    std::vector<std::vector<transform>> group_ops(groups.size());
    for (std::size_t k = 0; k < groups.size(); ++k)
        if (fault f = group_operators(groups[k], table, &group_ops[k])) return f;
    *out = {identity};
    for (const std::vector<transform>& ops : group_ops) {
        std::vector<transform> product;
        product.reserve(out->size() * ops.size());
        for (const transform& outer : *out)
            for (const transform& inner : ops) product.push_back(compose(outer, inner));
        *out = std::move(product);
    }
    return {};
}

// ---- PDB REMARK 350 ----

bool starts_with(const std::string& s, const char* prefix) { return s.compare(0, std::strlen(prefix), prefix) == 0; }

std::string after_colon(const std::string& s) {
    const std::size_t colon = s.find(':');
    return colon == std::string::npos ? std::string() : trimmed(s, colon + 1);
}

// One BIOMTn row, "BIOMT1   1  1.000000  0.000000  0.000000        0.00000",
// into row n-1 of the biomolecule's operators: a new operator on BIOMT1,
// the one BIOMT1 began on BIOMT2 and BIOMT3.
bool read_biomt(const std::string& text, generator& g) {
    const int row = text[5] - '1';
    if (row < 0 || row > 2 || row != g.biomt_rows % 3) return false;
    const char* p = text.c_str() + 6;
    char* end = nullptr;
    std::strtol(p, &end, 10); // the operator's serial: the rows' order already tells them apart
    if (end == p) return false;
    if (row == 0) g.biomt.push_back(identity);
    ++g.biomt_rows;
    transform& t = g.biomt.back();
    double v[4];
    for (double& x : v) {
        p = end;
        x = std::strtod(p, &end);
        if (end == p || !std::isfinite(x)) return false;
    }
    for (int j = 0; j < 3; ++j) t.rot[row][j] = v[j];
    t.shift[row] = v[3];
    return true;
}

void read_remark350_line(const std::string& text, std::vector<assembly_def>& defs) {
    if (starts_with(text, "BIOMOLECULE:")) {
        defs.emplace_back();
        defs.back().id = after_colon(text);
        defs.back().from_pdb = true;
        return;
    }
    if (defs.empty()) return;
    assembly_def& d = defs.back();
    if (starts_with(text, "AUTHOR DETERMINED BIOLOGICAL UNIT:") || starts_with(text, "SOFTWARE DETERMINED QUATERNARY STRUCTURE:")) {
        d.details += (d.details.empty() ? "" : "; ") + text;
    } else if (starts_with(text, "APPLY THE FOLLOWING TO CHAINS:")) {
        // A new group of chains, unless the last has no operators yet.
        if (d.gens.empty() || !d.gens.back().biomt.empty()) d.gens.emplace_back();
        append_names(after_colon(text), &d.gens.back().chains);
    } else if (starts_with(text, "AND CHAINS:")) {
        if (d.gens.empty()) d.problem = "has AND CHAINS before APPLY THE FOLLOWING TO CHAINS";
        else append_names(after_colon(text), &d.gens.back().chains);
    } else if (starts_with(text, "BIOMT")) {
        if (d.gens.empty()) d.gens.emplace_back(); // operators for chains it does not name: none get them
        if (!read_biomt(text, d.gens.back()) && d.problem.empty()) d.problem = "has a BIOMT row that cannot be read: " + text;
    }
}

std::vector<assembly_def> pdb_assemblies(const annotations& notes) {
    std::vector<assembly_def> defs;
    notes.each_record("REMARK", [&](const std::string& line) {
        if (line.size() > 10 && line.compare(6, 4, " 350") == 0) read_remark350_line(trimmed(line, 10), defs);
    });
    return defs;
}

std::vector<assembly_def> file_assemblies(const annotations& notes) {
    std::vector<assembly_def> defs = cif_assemblies(notes);
    return defs.empty() ? pdb_assemblies(notes) : defs;
}

// ---- copies ----

// mmCIF lists chains by label asym id (a ligand of chain A has one of its
// own); REMARK 350 by the author's chain id.
const std::string& listed_id(const chain_row& c, bool from_pdb) { return from_pdb ? c.id : c.label_asym; }

std::vector<std::uint32_t> listed_rows(const structure_model& m, const std::vector<std::string>& ids, bool from_pdb) {
    const std::unordered_set<std::string> wanted(ids.begin(), ids.end());
    std::vector<std::uint32_t> rows;
    for (std::uint32_t r = 0; r < m.chains.size(); ++r)
        if (wanted.count(listed_id(m.chains[r], from_pdb)) != 0) rows.push_back(r);
    return rows;
}

std::size_t chain_atoms(const structure_model& m, std::uint32_t row) {
    const chain_row& c = m.chains[row];
    std::size_t n = 0;
    for (std::uint32_t r = c.first_residue; r < c.first_residue + c.residue_count; ++r) n += m.residues[r].atom_count;
    return n;
}

// Copy numbers that keep each chain id's names apart: a copy takes the
// number after the highest any of its chain ids has had.
void number_copies(const structure_model& m, std::vector<assembly_copy>& copies) {
    std::unordered_map<std::string, std::uint32_t> last;
    for (assembly_copy& c : copies) {
        std::uint32_t index = 1;
        for (const std::uint32_t row : c.chains) index = std::max(index, last[m.chains[row].id] + 1);
        c.index = index;
        for (const std::uint32_t row : c.chains) last[m.chains[row].id] = index;
    }
}

// A generator as it will be copied: its expression read (mmCIF), the
// copies it makes and the chain rows each copy holds.
struct planned_generator {
    std::vector<oper_group> groups;
    std::uint64_t copies = 0;
    std::vector<std::uint32_t> rows;
};

// A generator's operators: REMARK 350's as read, mmCIF's from its expression.
fault generator_operators(const assembly_def& d, const generator& g, const planned_generator& plan,
                          const oper_table& table, std::vector<transform>* ops) {
    if (!d.from_pdb) return expression_operators(plan.groups, table, ops);
    *ops = g.biomt;
    return {};
}

// Every generator's size, and the limits checked on the sums, before any
// operator is looked up or composed.
fault plan_copies(const structure_model& m, const assembly_def& d, std::vector<planned_generator>* plans) {
    std::uint64_t copies = 0, atoms = 0;
    for (const generator& g : d.gens) {
        planned_generator plan;
        if (d.from_pdb) {
            if (g.biomt_rows % 3 != 0) return failure(2, "has an operator without all three BIOMT rows");
            plan.copies = g.biomt.size();
        } else {
            if (fault f = read_expression(g.expression, &plan.groups)) return f;
            plan.copies = expression_size(plan.groups);
        }
        plan.rows = listed_rows(m, g.chains, d.from_pdb);
        if (!plan.rows.empty()) {
            std::uint64_t per_copy = 0;
            for (const std::uint32_t r : plan.rows) per_copy += chain_atoms(m, r);
            copies = saturating_sum(copies, plan.copies);
            atoms = saturating_sum(atoms, saturating_product(per_copy, plan.copies));
        }
        plans->push_back(std::move(plan));
    }
    if (copies > most_assembly_copies) return too_many_copies(copies);
    if (atoms > most_assembly_atoms)
        return failure(2, "has " + count_text(atoms) + " atoms in its " + std::to_string(copies) +
                              " copies, more than the " + std::to_string(most_assembly_atoms) +
                              " an assembly may have");
    return {};
}

// The copies of an assembly; a fault whose text follows "assembly N ".
fault make_copies(const structure_model& m, const assembly_def& d, std::vector<assembly_copy>* out) {
    if (!d.problem.empty()) return failure(2, d.problem);
    std::vector<planned_generator> plans;
    if (fault f = plan_copies(m, d, &plans)) return f;
    const oper_table table(m.notes);
    for (std::size_t k = 0; k < d.gens.size(); ++k) {
        const generator& g = d.gens[k];
        const std::vector<std::uint32_t>& rows = plans[k].rows;
        std::vector<transform> ops;
        if (fault f = generator_operators(d, g, plans[k], table, &ops)) return f;
        if (rows.empty()) continue;
        for (const transform& t : ops) {
            assembly_copy c{};
            std::memcpy(c.rot, t.rot, sizeof c.rot);
            std::memcpy(c.shift, t.shift, sizeof c.shift);
            c.chains = rows;
            out->push_back(std::move(c));
        }
    }
    number_copies(m, *out);
    return {};
}

std::size_t count_chains(const structure_model& m, const std::vector<assembly_copy>& copies) {
    std::size_t n = 0;
    for (const assembly_copy& c : copies) {
        std::unordered_set<std::string> ids;
        for (const std::uint32_t row : c.chains) ids.insert(m.chains[row].id);
        n += ids.size();
    }
    return n;
}

void copy_chain(const structure_model& m, std::uint32_t row, const assembly_copy& c, structure_model& out) {
    const chain_row& from = m.chains[row];
    chain_row chain = from;
    chain.id = copy_chain_id(from.id, c.index);
    chain.first_residue = static_cast<std::uint32_t>(out.residues.size());
    const auto chain_index = static_cast<std::uint32_t>(out.chains.size());
    out.chains.push_back(std::move(chain));
    for (std::uint32_t r = from.first_residue; r < from.first_residue + from.residue_count; ++r) {
        residue_row res = m.residues[r];
        res.chain = chain_index;
        res.first_atom = static_cast<std::uint32_t>(out.x.size());
        const auto res_index = static_cast<std::uint32_t>(out.residues.size());
        out.residues.push_back(res);
        for (std::uint32_t a = m.residues[r].first_atom; a < m.residues[r].first_atom + res.atom_count; ++a) {
            const std::array<float, 3> p = moved(c, m.x[a], m.y[a], m.z[a]);
            out.x.push_back(p[0]);
            out.y.push_back(p[1]);
            out.z.push_back(p[2]);
            out.element.push_back(m.element[a]);
            out.residue.push_back(res_index);
            out.name.push_back(m.name[a]);
            out.altloc.push_back(m.altloc[a]);
            out.serial.push_back(m.serial[a]);
            out.bfactor.push_back(m.bfactor[a]);
            out.flags.push_back(m.flags[a]);
        }
    }
}

} // namespace

std::vector<assembly_info> list_assemblies(const structure_model& m) {
    std::vector<assembly_info> list;
    for (const assembly_def& d : file_assemblies(m.notes)) {
        std::vector<assembly_copy> copies;
        const bool built = !make_copies(m, d, &copies);
        list.push_back({d.id, d.details, built ? count_chains(m, copies) : 0, d.oligomeric_count});
    }
    return list;
}

namespace {

// A field of a line of the list: a text field's line ends and tabs would split it.
std::string one_line(const std::string& s) {
    std::string out;
    for (const char c : s) {
        const bool space = std::isspace(static_cast<unsigned char>(c)) != 0;
        if (!space) out += c;
        else if (!out.empty() && out.back() != ' ') out += ' ';
    }
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out.empty() ? "-" : out;
}

} // namespace

std::string list_assemblies_text(const structure_model& m) {
    std::string text;
    for (const assembly_info& a : list_assemblies(m))
        text += one_line(a.id) + '\t' + one_line(a.details) + '\t' + std::to_string(a.chain_count) + " chains\n";
    return text;
}

fault assembly_copies(const structure_model& m, const std::string& id, const std::string& file_name,
                      std::vector<assembly_copy>* out) {
    out->clear();
    const std::vector<assembly_def> defs = file_assemblies(m.notes);
    for (const assembly_def& d : defs) {
        if (d.id != id) continue;
        fault f = make_copies(m, d, out);
        // An empty scene would not say why: most likely the chains it lists were not read (--hetatm, --model).
        if (!f && out->empty()) f = failure(2, "holds none of the atoms read");
        if (f) f.message = "Error: " + file_name + ": assembly " + id + " " + f.message;
        return f;
    }
    std::string have;
    for (const assembly_def& d : defs) have += (have.empty() ? "" : ", ") + d.id;
    return failure(2, "Error: " + file_name + " has no assembly " + id +
                          (defs.empty() ? "; it describes none" : "; its assemblies: " + have));
}

structure_model build_assembly(const structure_model& m, const std::vector<assembly_copy>& copies) {
    structure_model out;
    std::size_t atoms = 0;
    for (const assembly_copy& c : copies)
        for (const std::uint32_t row : c.chains) atoms += chain_atoms(m, row);
    out.x.reserve(atoms);
    out.y.reserve(atoms);
    out.z.reserve(atoms);
    out.element.reserve(atoms);
    out.residue.reserve(atoms);
    out.name.reserve(atoms);
    out.altloc.reserve(atoms);
    out.serial.reserve(atoms);
    out.bfactor.reserve(atoms);
    out.flags.reserve(atoms);
    for (const assembly_copy& c : copies)
        for (const std::uint32_t row : c.chains) copy_chain(m, row, c, out);
    out.colour.assign(atoms, 0);
    out.shade.assign(atoms, 0);
    out.drawn.assign(atoms, 1);
    out.notes = m.notes;
    return out;
}
