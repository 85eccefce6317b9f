#include "steps/secondary.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <unordered_map>
#include <utility>

namespace {

// ---------------------------------------------------------------- backbone

struct vec3 {
    double x, y, z;
};

inline vec3 operator-(vec3 a, vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline vec3 operator+(vec3 a, vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline vec3 operator*(vec3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline double length(vec3 a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }
inline double distance(vec3 a, vec3 b) { return length(a - b); }

inline vec3 position(const structure_model& m, std::int64_t atom) {
    const auto k = static_cast<std::size_t>(atom);
    return {m.x[k], m.y[k], m.z[k]};
}

// The atoms of a residue's backbone; -1 for one it lacks. Of alternate
// locations the first in the file stands for the atom.
struct backbone_atoms {
    std::int64_t n = -1, ca = -1, c = -1, o = -1;
    bool protein() const { return n >= 0 && ca >= 0 && c >= 0; }
};

backbone_atoms backbone_of(const structure_model& m, const residue_row& r) {
    backbone_atoms b;
    for (std::uint32_t k = r.first_atom; k < r.first_atom + r.atom_count; ++k) {
        const std::int64_t a = k;
        if (b.n < 0 && m.is_named(k, "N")) b.n = a;
        else if (b.ca < 0 && m.is_named(k, "CA")) b.ca = a;
        else if (b.c < 0 && m.is_named(k, "C")) b.c = a;
        else if (b.o < 0 && m.is_named(k, "O")) b.o = a;
    }
    return b;
}

// Longer than this from C to the next N, two residues are not bonded.
constexpr double max_peptide_bond = 2.5;

bool peptide_gap(const structure_model& m, const backbone_atoms& prev, const backbone_atoms& cur) {
    return distance(position(m, prev.c), position(m, cur.n)) > max_peptide_bond;
}

inline bool is_proline(const residue_row& r) { return std::strcmp(r.name, "PRO") == 0; }

// One protein residue of a model in the assignment. The residues of one
// piece (a run of a chain row without a gap) stand together in the list, so
// that a piece number tells whether a stretch of the list is unbroken.
struct peptide {
    std::uint32_t residue;
    std::uint32_t piece;
    vec3 n, ca, c, o, h;
    bool has_o;
    bool has_h; // none for a piece's first residue and for prolines
};

peptide make_peptide(const structure_model& m, std::uint32_t residue, const backbone_atoms& b) {
    peptide p{};
    p.residue = residue;
    p.n = position(m, b.n);
    p.ca = position(m, b.ca);
    p.c = position(m, b.c);
    p.has_o = b.o >= 0;
    if (p.has_o) p.o = position(m, b.o);
    return p;
}

// The amide H, 1 Å from N, opposite the previous residue's C=O.
void place_hydrogen(peptide& cur, const peptide& prev) {
    const vec3 co = prev.c - prev.o;
    const double d = length(co);
    if (!(d > 0)) return; // C on O: no direction for the H
    cur.h = cur.n + co * (1.0 / d);
    cur.has_h = true;
}

void add_chain_peptides(const structure_model& m, const chain_row& chain, std::vector<peptide>& out,
                        std::uint32_t& piece) {
    bool open = false; // whether the last residue is a peptide of the current piece
    backbone_atoms last;
    for (std::uint32_t r = chain.first_residue; r < chain.first_residue + chain.residue_count; ++r) {
        const backbone_atoms b = backbone_of(m, m.residues[r]);
        if (!b.protein()) {
            open = false;
            continue;
        }
        if (open && peptide_gap(m, last, b)) open = false;
        if (!open) ++piece;
        peptide p = make_peptide(m, r, b);
        p.piece = piece;
        if (open && out.back().has_o && !is_proline(m.residues[r])) place_hydrogen(p, out.back());
        out.push_back(p);
        open = true;
        last = b;
    }
}

// ------------------------------------------------------------ hydrogen bonds

constexpr double coupling = 0.084 * 332.0; // kcal/mol Å: q1 q2 f
constexpr double min_energy = -9.9;        // for atoms closer than min_distance
constexpr double min_distance = 0.5;
constexpr double bond_energy = -0.5;       // below it, a hydrogen bond
constexpr double ca_cutoff = 9.0;          // no bond between residues whose CAs are further apart

// The electrostatic energy of N-H of `donor` with C=O of `acceptor`, to the
// thousandth, as DSSP reports it; 0 when either group is missing.
double hbond_energy(const peptide& donor, const peptide& acceptor) {
    if (!donor.has_h || !acceptor.has_o) return 0;
    const double on = distance(acceptor.o, donor.n), ch = distance(acceptor.c, donor.h);
    const double oh = distance(acceptor.o, donor.h), cn = distance(acceptor.c, donor.n);
    if (on < min_distance || ch < min_distance || oh < min_distance || cn < min_distance) return min_energy;
    const double e = coupling * (1 / on + 1 / ch - 1 / oh - 1 / cn);
    return std::max(min_energy, std::round(e * 1000) / 1000);
}

// A residue keeps its two strongest bonds each way, as Kabsch and Sander's
// patterns are read from.
struct hbond {
    std::int64_t partner = -1;
    double energy = 0;
};

struct hbond_pair {
    hbond best[2];
    void offer(std::int64_t partner, double e) {
        if (e < best[0].energy) {
            best[1] = best[0];
            best[0] = {partner, e};
        } else if (e < best[1].energy) {
            best[1] = {partner, e};
        }
    }
    bool has(std::int64_t partner) const {
        return (best[0].partner == partner && best[0].energy < bond_energy) ||
               (best[1].partner == partner && best[1].energy < bond_energy);
    }
};

struct hbonds {
    std::vector<hbond_pair> to_o;  // per peptide: the C=O its N-H gives to
    std::vector<hbond_pair> to_nh; // per peptide: the N-H its C=O takes from
};

void offer_bond(const std::vector<peptide>& p, hbonds& b, std::size_t donor, std::size_t acceptor) {
    const double e = hbond_energy(p[donor], p[acceptor]);
    b.to_o[donor].offer(static_cast<std::int64_t>(acceptor), e);
    b.to_nh[acceptor].offer(static_cast<std::int64_t>(donor), e);
}

// The residues' CAs in cubes of the cut-off's side: a CA's partners stand in
// its own cube or the 26 around it. CAs stand 3.8 Å apart or more, so a
// cube of a protein holds a few dozen at most; one that holds more than
// `most_per_cell` holds CAs piled on one another (a file's placeholder
// coordinates), which take part in no bond, so that each costs O(1).
struct ca_grid {
    static constexpr std::size_t most_per_cell = 256;

    vec3 origin{};
    std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> cells;

    static std::uint64_t key(std::int64_t i, std::int64_t j, std::int64_t k) {
        return (static_cast<std::uint64_t>(i & 0x1fffff) << 42) | (static_cast<std::uint64_t>(j & 0x1fffff) << 21) |
               static_cast<std::uint64_t>(k & 0x1fffff);
    }
    // Far-out or undefined coordinates share cells, which the distance test sorts out.
    std::int64_t cell(double v, double o) const {
        const double c = std::floor((v - o) / ca_cutoff);
        return c > -1e9 && c < 1e9 ? static_cast<std::int64_t>(c) : 0;
    }
};

ca_grid make_grid(const std::vector<peptide>& p) {
    ca_grid g;
    if (p.empty()) return g;
    g.origin = p[0].ca;
    for (std::uint32_t k = 0; k < p.size(); ++k) {
        const vec3 a = p[k].ca;
        g.cells[ca_grid::key(g.cell(a.x, g.origin.x), g.cell(a.y, g.origin.y), g.cell(a.z, g.origin.z))].push_back(k);
    }
    return g;
}

// Every pair of residues with CAs closer than the cut-off, each way but from
// a residue's N-H to the C=O just before it, which is its own peptide bond.
hbonds find_hbonds(const std::vector<peptide>& p) {
    hbonds b;
    b.to_o.resize(p.size());
    b.to_nh.resize(p.size());
    const ca_grid g = make_grid(p);
    for (std::size_t i = 0; i < p.size(); ++i) {
        const vec3 a = p[i].ca;
        const std::int64_t ci = g.cell(a.x, g.origin.x), cj = g.cell(a.y, g.origin.y), ck = g.cell(a.z, g.origin.z);
        if (g.cells.at(ca_grid::key(ci, cj, ck)).size() > ca_grid::most_per_cell) continue;
        for (std::int64_t di = -1; di <= 1; ++di)
            for (std::int64_t dj = -1; dj <= 1; ++dj)
                for (std::int64_t dk = -1; dk <= 1; ++dk) {
                    const auto cell = g.cells.find(ca_grid::key(ci + di, cj + dj, ck + dk));
                    if (cell == g.cells.end() || cell->second.size() > ca_grid::most_per_cell) continue;
                    for (const std::uint32_t j : cell->second) {
                        if (j <= i || distance(a, p[j].ca) >= ca_cutoff) continue;
                        offer_bond(p, b, i, j);
                        if (j != i + 1) offer_bond(p, b, j, i);
                    }
                }
    }
    return b;
}

// --------------------------------------------------------------- patterns

// What Kabsch and Sander's method calls a residue, before the letters.
enum class ks : std::uint8_t { loop, alpha, helix_3, helix_5, strand, bridge };

struct backbone_state {
    const std::vector<peptide>& p;
    hbonds b;
    std::vector<ks> ss;

    std::int64_t size() const { return static_cast<std::int64_t>(p.size()); }
    // Whether residues a..b (a <= b) are one unbroken stretch.
    bool unbroken(std::int64_t a, std::int64_t b) const {
        return a >= 0 && b < size() && p[static_cast<std::size_t>(a)].piece == p[static_cast<std::size_t>(b)].piece;
    }
    // Whether N-H of a bonds to C=O of b.
    bool bonded(std::int64_t a, std::int64_t b) const {
        return a >= 0 && a < size() && b >= 0 && b < size() && this->b.to_o[static_cast<std::size_t>(a)].has(b);
    }
    // An n-turn at i: C=O of i bonded to N-H of i + n.
    bool turn(std::int64_t i, int n) const { return unbroken(i, i + n) && bonded(i + n, i); }
};

enum class bridge_kind { none, parallel, antiparallel };

bridge_kind bridge_between(const backbone_state& s, std::int64_t i, std::int64_t j) {
    if (!s.unbroken(i - 1, i + 1) || !s.unbroken(j - 1, j + 1)) return bridge_kind::none;
    if ((s.bonded(i + 1, j) && s.bonded(j, i - 1)) || (s.bonded(j + 1, i) && s.bonded(i, j - 1)))
        return bridge_kind::parallel;
    if ((s.bonded(i + 1, j - 1) && s.bonded(j + 1, i - 1)) || (s.bonded(j, i) && s.bonded(i, j)))
        return bridge_kind::antiparallel;
    return bridge_kind::none;
}

// A ladder: consecutive bridges of one kind, i_first..i_last paired with
// j_first..j_last (j runs down the i side for antiparallel ones).
struct ladder {
    bridge_kind kind;
    std::int64_t i_first, i_last, j_first, j_last;
    std::uint32_t bridges;
};

// The residues a bridge from i could pair with: those bonded to i - 1, i or
// i + 1, and their neighbours; every bridge pattern holds such a bond.
std::vector<std::int64_t> bridge_candidates(const backbone_state& s, std::int64_t i) {
    std::vector<std::int64_t> c;
    for (std::int64_t k = i - 1; k <= i + 1; ++k) {
        if (k < 0 || k >= s.size()) continue;
        for (const hbond_pair* pair : {&s.b.to_o[static_cast<std::size_t>(k)], &s.b.to_nh[static_cast<std::size_t>(k)]})
            for (const hbond& h : pair->best)
                if (h.partner >= 0 && h.energy < bond_energy)
                    for (std::int64_t d = -1; d <= 1; ++d)
                        if (h.partner + d >= i + 3 && h.partner + d + 1 < s.size()) c.push_back(h.partner + d);
    }
    std::sort(c.begin(), c.end());
    c.erase(std::unique(c.begin(), c.end()), c.end());
    return c;
}

// The bridges, i < j in list order, each joined to the ladder it continues.
std::vector<ladder> find_ladders(const backbone_state& s) {
    std::vector<ladder> ladders;
    // A ladder by the bridge that would continue it: kind, next i, next j.
    std::unordered_map<std::uint64_t, std::size_t> open;
    const auto key = [](bridge_kind k, std::int64_t i, std::int64_t j) {
        return (static_cast<std::uint64_t>(k) << 62) | (static_cast<std::uint64_t>(i) << 31) | static_cast<std::uint64_t>(j);
    };
    for (std::int64_t i = 1; i + 4 < s.size(); ++i) {
        for (const std::int64_t j : bridge_candidates(s, i)) {
            const bridge_kind kind = bridge_between(s, i, j);
            if (kind == bridge_kind::none) continue;
            const auto found = open.find(key(kind, i, j));
            std::size_t l;
            if (found != open.end()) {
                l = found->second;
                open.erase(found);
                ladders[l].i_last = i;
                (kind == bridge_kind::parallel ? ladders[l].j_last : ladders[l].j_first) = j;
                ++ladders[l].bridges;
            } else {
                l = ladders.size();
                ladders.push_back({kind, i, i, j, j, 1});
            }
            open[key(kind, i + 1, kind == bridge_kind::parallel ? j + 1 : j - 1)] = l;
        }
    }
    return ladders;
}

// b - a as DSSP's unsigned residue numbers give it: a huge number when b < a.
inline std::uint64_t ahead(std::int64_t b, std::int64_t a) { return static_cast<std::uint64_t>(b - a); }

// Whether ladder y continues ladder x across a bulge: a gap of at most one
// residue on one side and four on the other, or two on both sides.
bool bulge_joins(const backbone_state& s, const ladder& x, const ladder& y) {
    if (x.kind != y.kind || !s.unbroken(std::min(x.i_first, y.i_first), std::max(x.i_last, y.i_last)) ||
        !s.unbroken(std::min(x.j_first, y.j_first), std::max(x.j_last, y.j_last)))
        return false;
    const std::uint64_t di = ahead(y.i_first, x.i_last);
    if (di >= 6 || (x.i_last >= y.i_first && x.i_first <= y.i_last)) return false;
    const std::uint64_t dj = x.kind == bridge_kind::parallel ? ahead(y.j_first, x.j_last) : ahead(x.j_first, y.j_last);
    return (dj < 6 && di < 3) || dj < 3;
}

void join_bulges(const backbone_state& s, std::vector<ladder>& ladders) {
    std::stable_sort(ladders.begin(), ladders.end(),
                     [](const ladder& a, const ladder& b) { return a.i_first < b.i_first; });
    for (std::size_t x = 0; x < ladders.size(); ++x) {
        for (std::size_t y = x + 1; y < ladders.size(); ++y) {
            // Sorted by i_first, the ladders after one too far ahead are too.
            if (ladders[y].i_first >= ladders[x].i_last + 6) break;
            if (!bulge_joins(s, ladders[x], ladders[y])) continue;
            ladder& to = ladders[x];
            const ladder& from = ladders[y];
            to.i_last = from.i_last;
            (to.kind == bridge_kind::parallel ? to.j_last : to.j_first) =
                to.kind == bridge_kind::parallel ? from.j_last : from.j_first;
            to.bridges += from.bridges;
            ladders.erase(ladders.begin() + static_cast<std::ptrdiff_t>(y));
            --y;
        }
    }
}

void mark_strands(backbone_state& s, const std::vector<ladder>& ladders) {
    for (const ladder& l : ladders) {
        const ks kind = l.bridges > 1 ? ks::strand : ks::bridge;
        for (const auto& [first, last] : {std::pair{l.i_first, l.i_last}, std::pair{l.j_first, l.j_last}})
            for (std::int64_t r = first; r <= last; ++r)
                if (s.ss[static_cast<std::size_t>(r)] != ks::strand) s.ss[static_cast<std::size_t>(r)] = kind;
    }
}

// n-helices from two n-turns in a row, at i - 1 and i: residues i..i+n-1.
// An alpha helix takes its residues from anything; then a 3-10 helix only
// from loops; then a pi helix from loops and alpha helices (DSSP's order
// and its preference for pi helices).
void mark_helices(backbone_state& s, int n, ks kind, std::initializer_list<ks> over) {
    for (std::int64_t i = 1; i + n < s.size(); ++i) {
        if (!s.turn(i - 1, n) || !s.turn(i, n)) continue;
        bool free = true;
        for (std::int64_t r = i; free && r < i + n; ++r) {
            const ks now = s.ss[static_cast<std::size_t>(r)];
            free = now == kind || std::find(over.begin(), over.end(), now) != over.end();
        }
        if (!free) continue;
        for (std::int64_t r = i; r < i + n; ++r) s.ss[static_cast<std::size_t>(r)] = kind;
    }
}

inline char letter_of(ks k) {
    switch (k) {
    case ks::alpha:
    case ks::helix_3:
    case ks::helix_5: return 'H';
    case ks::strand:
    case ks::bridge: return 'E';
    default: return '-';
    }
}

// Kabsch and Sander's assignment over the protein residues of one model.
void assign_peptides(const std::vector<peptide>& p, residue_letters& letters) {
    backbone_state s{p, find_hbonds(p), std::vector<ks>(p.size(), ks::loop)};
    std::vector<ladder> ladders = find_ladders(s);
    join_bulges(s, ladders);
    mark_strands(s, ladders);
    mark_helices(s, 4, ks::alpha, {ks::loop, ks::alpha, ks::helix_3, ks::helix_5, ks::strand, ks::bridge});
    mark_helices(s, 3, ks::helix_3, {ks::loop});
    mark_helices(s, 5, ks::helix_5, {ks::loop, ks::alpha});
    for (std::size_t k = 0; k < p.size(); ++k) letters[p[k].residue] = letter_of(s.ss[k]);
}

// ----------------------------------------------------------------- records

struct residue_key {
    std::int32_t seq;
    char icode;
};

inline bool operator==(residue_key a, residue_key b) { return a.seq == b.seq && a.icode == b.icode; }
inline bool operator<(residue_key a, residue_key b) { return a.seq < b.seq || (a.seq == b.seq && a.icode < b.icode); }
inline residue_key key_of(const residue_row& r) { return {r.seq, r.icode}; }

// A range of residues a record gives a letter.
struct ss_range {
    std::string chain;
    residue_key first, last;
    char letter;
};

// Column `col` (counted from 1) of a record line; blank past its end.
inline char column(const std::string& line, std::size_t col) { return col <= line.size() ? line[col - 1] : ' '; }

// An integer in columns first..last, blanks around it.
bool int_columns(const std::string& line, std::size_t first, std::size_t last, std::int32_t& out) {
    std::string text;
    for (std::size_t c = first; c <= last; ++c)
        if (column(line, c) != ' ') text += column(line, c);
    if (text.empty()) return false;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0') return false;
    out = static_cast<std::int32_t>(v);
    return true;
}

// Where a record keeps its chain, its first residue and its last.
struct record_layout {
    const char* tag;
    char letter;
    std::size_t chain, seq, icode; // the first residue's; the last's follow
    std::size_t end_seq, end_icode;
};

constexpr record_layout record_layouts[] = {
    {"HELIX ", 'H', 20, 22, 26, 34, 38},
    {"SHEET ", 'E', 22, 23, 27, 34, 38},
};

void pdb_ranges(const annotations& notes, std::vector<ss_range>& out) {
    for (const record_layout& l : record_layouts) {
        notes.each_record(l.tag, [&](const std::string& line) {
            ss_range r;
            r.chain = std::string(1, column(line, l.chain));
            r.letter = l.letter;
            if (!int_columns(line, l.seq, l.seq + 3, r.first.seq) || !int_columns(line, l.end_seq, l.end_seq + 3, r.last.seq))
                return;
            r.first.icode = column(line, l.icode);
            r.last.icode = column(line, l.end_icode);
            out.push_back(r);
        });
    }
}

// A row's value of an auth_ item, else of its label_ one.
const std::string& auth_else_label(const cif_table& t, std::size_t row, const char* auth, const char* label) {
    const std::string& v = t.value(row, t.column(auth));
    return cif_null(v) ? t.value(row, t.column(label)) : v;
}

// The letter of a struct_conf row by its conf_type_id; 0 for turns and the rest.
inline char conf_letter(const std::string& type) {
    if (type.compare(0, 4, "HELX") == 0) return 'H';
    if (type.compare(0, 4, "STRN") == 0) return 'E';
    return 0;
}

void cif_table_ranges(const cif_table& t, bool typed, std::vector<ss_range>& out) {
    const int type = t.column("conf_type_id");
    const int beg_icode = t.column("pdbx_beg_pdb_ins_code"), end_icode = t.column("pdbx_end_pdb_ins_code");
    for (std::size_t row = 0; row < t.rows(); ++row) {
        ss_range r;
        r.letter = typed ? conf_letter(t.value(row, type)) : 'E';
        if (r.letter == 0) continue;
        r.chain = auth_else_label(t, row, "beg_auth_asym_id", "beg_label_asym_id");
        if (!cif_int(auth_else_label(t, row, "beg_auth_seq_id", "beg_label_seq_id"), r.first.seq) ||
            !cif_int(auth_else_label(t, row, "end_auth_seq_id", "end_label_seq_id"), r.last.seq))
            continue;
        r.first.icode = cif_icode(t.value(row, beg_icode));
        r.last.icode = cif_icode(t.value(row, end_icode));
        out.push_back(r);
    }
}

void cif_ranges(const annotations& notes, std::vector<ss_range>& out) {
    if (const cif_table* t = notes.table("struct_conf")) cif_table_ranges(*t, true, out);
    if (const cif_table* t = notes.table("struct_sheet_range")) cif_table_ranges(*t, false, out);
}

inline bool blank(const std::string& id) { return id.find_first_not_of(' ') == std::string::npos; }

// The chains by id (every blank id one key), and for each chain its
// residues sorted by number, so that a range costs the residues it covers
// and a few searches, not a pass over every chain and residue.
class range_index {
public:
    explicit range_index(const structure_model& m) : m_(m), residues_(m.chains.size()) {
        by_id_.reserve(m.chains.size());
        for (std::size_t c = 0; c < m.chains.size(); ++c) by_id_[id_key(m.chains[c].id)].push_back(c);
    }
    const std::vector<std::size_t>& chains(const std::string& id) const {
        static const std::vector<std::size_t> none;
        const auto found = by_id_.find(id_key(id));
        return found == by_id_.end() ? none : found->second;
    }
    // The residues of chain row c a range covers, in file order: from its
    // first residue (or the first after it in the file whose number is
    // past it, when the file has no atoms for that one) to its last (or the
    // last before it).
    std::pair<std::int64_t, std::int64_t> covered(std::size_t c, const ss_range& r) {
        const chain_row& chain = m_.chains[c];
        const std::int64_t end = std::int64_t{chain.first_residue} + chain.residue_count;
        const auto key = [&](std::int64_t k) { return key_of(m_.residues[static_cast<std::size_t>(k)]); };
        const std::int64_t first = first_at_or_past(c, r.first);
        if (first < 0 || r.last < key(first)) return {0, -1};
        std::int64_t last = first;
        for (std::int64_t k = first; k < end; ++k) {
            if (key(k) == r.last) return {first, k};
            if (r.last < key(k)) break;
            last = k;
        }
        return {first, last};
    }

private:
    struct sorted_residues {
        std::vector<std::pair<residue_key, std::int64_t>> by_key; // key, then file position
        std::vector<std::int64_t> earliest_after;                 // [i]: the earliest position of by_key[i..]
    };
    static std::string id_key(const std::string& id) { return blank(id) ? std::string() : id; }

    const sorted_residues& sorted(std::size_t c) {
        sorted_residues& s = residues_[c];
        const chain_row& chain = m_.chains[c];
        if (!s.by_key.empty() || chain.residue_count == 0) return s;
        for (std::int64_t k = chain.first_residue; k < std::int64_t{chain.first_residue} + chain.residue_count; ++k)
            s.by_key.emplace_back(key_of(m_.residues[static_cast<std::size_t>(k)]), k);
        std::sort(s.by_key.begin(), s.by_key.end(), [](const auto& a, const auto& b) {
            return a.first < b.first || (a.first == b.first && a.second < b.second);
        });
        s.earliest_after.resize(s.by_key.size() + 1, std::numeric_limits<std::int64_t>::max());
        for (std::size_t i = s.by_key.size(); i-- > 0;)
            s.earliest_after[i] = std::min(s.earliest_after[i + 1], s.by_key[i].second);
        return s;
    }
    // The first residue in file order whose key is `k`, else the first whose
    // key is past it; -1 when there is none.
    std::int64_t first_at_or_past(std::size_t c, residue_key k) {
        const sorted_residues& s = sorted(c);
        const auto less = [](const std::pair<residue_key, std::int64_t>& e, residue_key v) { return e.first < v; };
        const auto at = std::lower_bound(s.by_key.begin(), s.by_key.end(), k, less);
        if (at != s.by_key.end() && at->first == k) return at->second;
        const std::int64_t found = s.earliest_after[static_cast<std::size_t>(at - s.by_key.begin())];
        return found == std::numeric_limits<std::int64_t>::max() ? -1 : found;
    }

    const structure_model& m_;
    std::unordered_map<std::string, std::vector<std::size_t>> by_id_;
    std::vector<sorted_residues> residues_;
};

void apply_range(range_index& index, const ss_range& r, residue_letters& letters, std::vector<bool>& named) {
    for (const std::size_t c : index.chains(r.chain)) {
        named[c] = true;
        const auto [first, last] = index.covered(c, r);
        for (std::int64_t k = first; k <= last; ++k) letters[static_cast<std::size_t>(k)] = r.letter;
    }
}

bool protein_chain(const structure_model& m, const chain_row& c) {
    for (std::uint32_t r = c.first_residue; r < c.first_residue + c.residue_count; ++r)
        if (is_protein_residue(m, r)) return true;
    return false;
}

// How --print-ss names where a chain's letters come from.
inline const char* source_name(ss_source s) { return s == ss_source::records ? "records" : "assigned"; }

} // namespace

bool is_protein_residue(const structure_model& model, std::uint32_t residue) {
    return backbone_of(model, model.residues[residue]).protein();
}

residue_letters record_letters(const structure_model& model, std::vector<bool>& chain_named) {
    residue_letters letters(model.residues.size(), '-');
    chain_named.assign(model.chains.size(), false);
    std::vector<ss_range> ranges;
    pdb_ranges(model.notes, ranges);
    cif_ranges(model.notes, ranges);
    // Helices over strands where the records overlap, as the assignment has it.
    std::stable_sort(ranges.begin(), ranges.end(), [](const ss_range& a, const ss_range& b) {
        return a.letter == 'E' && b.letter == 'H';
    });
    range_index index(model);
    for (const ss_range& r : ranges) apply_range(index, r, letters, chain_named);
    return letters;
}

residue_letters assign_letters(const structure_model& model) {
    residue_letters letters(model.residues.size(), '-');
    // Each model on its own, its chains together: sheets run between chains.
    std::vector<std::int64_t> models;
    for (const chain_row& c : model.chains)
        if (std::find(models.begin(), models.end(), c.model) == models.end()) models.push_back(c.model);
    for (const std::int64_t number : models) {
        std::vector<peptide> p;
        std::uint32_t piece = 0;
        for (const chain_row& c : model.chains)
            if (c.model == number) add_chain_peptides(model, c, p, piece);
        assign_peptides(p, letters);
    }
    return letters;
}

secondary_structure find_secondary(const structure_model& model) {
    secondary_structure ss;
    std::vector<bool> named;
    ss.letters = record_letters(model, named);
    ss.chain_source.assign(model.chains.size(), ss_source::none);
    bool assign = false;
    for (std::size_t c = 0; c < model.chains.size(); ++c) {
        const chain_row& row = model.chains[c];
        if (!protein_chain(model, row)) {
            // A record may name the id of a nucleic acid or of the waters' row.
            std::fill_n(ss.letters.begin() + row.first_residue, row.residue_count, '-');
            continue;
        }
        ss.chain_source[c] = named[c] ? ss_source::records : ss_source::assigned;
        assign = assign || !named[c];
    }
    if (!assign) return ss;
    const residue_letters assigned = assign_letters(model);
    for (std::size_t c = 0; c < model.chains.size(); ++c) {
        if (ss.chain_source[c] != ss_source::assigned) continue;
        const chain_row& row = model.chains[c];
        std::copy_n(assigned.begin() + row.first_residue, row.residue_count, ss.letters.begin() + row.first_residue);
    }
    return ss;
}

namespace {

std::string piece_line(const structure_model& m, const chain_row& c, std::uint32_t first, std::uint32_t end,
                       const secondary_structure& ss, ss_source source) {
    const residue_row& r = m.residues[first];
    std::string line = blank(c.id) ? "_" : c.id;
    line += ' ';
    line += std::to_string(r.seq);
    if (r.icode != ' ' && r.icode != '\0') line += r.icode;
    line += ' ';
    line.append(ss.letters.begin() + first, ss.letters.begin() + end);
    line += ' ';
    line += source_name(source);
    line += '\n';
    return line;
}

} // namespace

std::string print_secondary(const structure_model& model, const secondary_structure& ss) {
    std::string out;
    for (std::size_t c = 0; c < model.chains.size(); ++c) {
        const ss_source source = ss.chain_source[c];
        if (source == ss_source::none) continue;
        const chain_row& row = model.chains[c];
        const std::uint32_t end = row.first_residue + row.residue_count;
        std::int64_t start = -1; // the current piece's first residue
        backbone_atoms last;
        for (std::uint32_t r = row.first_residue; r < end; ++r) {
            const backbone_atoms b = backbone_of(model, model.residues[r]);
            const bool joins = b.protein() && start >= 0 && !peptide_gap(model, last, b);
            if (start >= 0 && !joins) {
                out += piece_line(model, row, static_cast<std::uint32_t>(start), r, ss, source);
                start = -1;
            }
            if (b.protein() && start < 0) start = r;
            last = b;
        }
        if (start >= 0) out += piece_line(model, row, static_cast<std::uint32_t>(start), end, ss, source);
    }
    return out;
}
