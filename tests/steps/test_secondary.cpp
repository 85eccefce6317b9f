// The secondary-structure step: letters from the file's HELIX/SHEET records
// and mmCIF tables where it has them, from Kabsch and Sander's hydrogen-bond
// patterns where it has none. The backbones here are built from bond
// lengths, angles and torsions, so that which hydrogen bonds exist follows
// from the construction and the letters can be worked out by hand.
#include "model/model.h"
#include "read/elements.h"
#include "steps/secondary.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

struct vec {
    double x, y, z;
};
vec operator+(vec a, vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
vec operator-(vec a, vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
vec operator*(vec a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double dot(vec a, vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
vec cross(vec a, vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
vec unit(vec a) { return a * (1 / std::sqrt(dot(a, a))); }

constexpr double degrees = 3.14159265358979323846 / 180;

// The atom d bonded to c at `bond`, with angle b-c-d and torsion a-b-c-d.
vec place(vec a, vec b, vec c, double bond, double angle, double torsion) {
    const vec bc = unit(c - b);
    const vec n = unit(cross(b - a, bc));
    const vec m = cross(n, bc);
    angle *= degrees;
    torsion *= degrees;
    return c + bc * (-bond * std::cos(angle)) + m * (bond * std::sin(angle) * std::cos(torsion)) +
           n * (bond * std::sin(angle) * std::sin(torsion));
}

// N, CA, C, O of one residue.
using residue_atoms = std::array<vec, 4>;

// A backbone of `count` residues with the same phi and psi, trans peptides,
// and Engh and Huber's bond lengths and angles; each O in the peptide plane,
// trans to the next N.
std::vector<residue_atoms> backbone(int count, double phi, double psi) {
    std::vector<std::array<vec, 3>> nac;
    nac.push_back({vec{0, 0, 0}, vec{1.458, 0, 0},
                   vec{1.458 - 1.525 * std::cos(111.2 * degrees), 1.525 * std::sin(111.2 * degrees), 0}});
    for (int k = 1; k < count; ++k) {
        const auto& [n0, ca0, c0] = nac.back();
        const vec n = place(n0, ca0, c0, 1.329, 116.2, psi);
        const vec ca = place(ca0, c0, n, 1.458, 121.7, 180);
        const vec c = place(c0, n, ca, 1.525, 111.2, phi);
        nac.push_back({n, ca, c});
    }
    std::vector<residue_atoms> out;
    for (std::size_t k = 0; k < nac.size(); ++k) {
        const auto& [n, ca, c] = nac[k];
        const vec o = k + 1 < nac.size() ? place(nac[k + 1][0], ca, c, 1.231, 120.5, 180)
                                         : place(n, ca, c, 1.231, 120.5, psi + 180);
        out.push_back({n, ca, c, o});
    }
    return out;
}

constexpr double helix_phi = -57.8, helix_psi = -47.0;

// The half-turn of every atom about the line through p along unit axis u.
std::vector<residue_atoms> half_turn(const std::vector<residue_atoms>& s, vec p, vec u, vec shift = {0, 0, 0}) {
    std::vector<residue_atoms> out = s;
    for (residue_atoms& r : out)
        for (vec& a : r) a = (p + u * dot(u, a - p)) * 2 - a + shift;
    return out;
}

// Strand A and its partner B, related by a two-fold axis normal to the
// sheet through the gap between residue 3's N-H/C=O and B's copy of them,
// 2.9 Å from N to O. Residue 3 pairs with B's 3 by two hydrogen bonds, and
// by the symmetry so does 3 + 2m with B's 3 - 2m: one antiparallel ladder.
std::pair<std::vector<residue_atoms>, std::vector<residue_atoms>> antiparallel_pair() {
    const auto a = backbone(7, -139, 135);
    const vec axis = unit(a[6][1] - a[0][1]);
    const auto& [n, ca, c, o] = a[3];
    const vec out_of_strand = unit((o - c) - axis * dot(axis, o - c));
    const vec normal = cross(axis, out_of_strand);
    return {a, half_turn(a, (n + o) * 0.5 + out_of_strand * 1.45, normal)};
}

// Strand B is strand A turned about A's axis, 4.8 Å away, and slid 2.5 Å
// along it so that B's residue j sits across A's j + 1: parallel bridges
// wherever both residues have neighbours on their strands.
std::pair<std::vector<residue_atoms>, std::vector<residue_atoms>> parallel_pair() {
    const auto a = backbone(7, -119, 113);
    const vec axis = unit(a[6][1] - a[0][1]);
    const auto& [n, ca, c, o] = a[3];
    const vec out_of_strand = unit((o - c) - axis * dot(axis, o - c));
    return {a, half_turn(a, ca + out_of_strand * 2.4, axis, axis * 2.5)};
}

// Builds a structure_model through add_atom, as a reader would.
struct model_builder {
    structure_model model;
    std::deque<std::string> chains; // the records' chain ids, kept in place

    void atom(const std::string& chain, std::int32_t seq, char icode, const char* res, const char* name, vec p,
              std::int64_t model_number = 1) {
        chains.push_back(chain);
        atom_rec rec{};
        std::memcpy(rec.name, name, 5);
        rec.element[0] = ' ';
        rec.element[1] = name[1];
        rec.x = static_cast<float>(p.x);
        rec.y = static_cast<float>(p.y);
        rec.z = static_cast<float>(p.z);
        rec.chain = chains.back().data();
        rec.chain_len = static_cast<std::uint32_t>(chain.size());
        rec.model = model_number;
        std::strncpy(rec.res_name, res, sizeof rec.res_name - 1);
        rec.seq = seq;
        rec.icode = icode;
        rec.altloc = ' ';
        rec.serial_number = static_cast<std::int32_t>(model.size() + 1);
        add_atom(model, rec, el_lookup(rec.element));
    }
    void residue(const std::string& chain, std::int32_t seq, const residue_atoms& r, const char* res = "ALA",
                 char icode = ' ', std::int64_t model_number = 1) {
        static constexpr const char* names[] = {" N  ", " CA ", " C  ", " O  "};
        for (std::size_t k = 0; k < 4; ++k) atom(chain, seq, icode, res, names[k], r[k], model_number);
    }
    void chain(const std::string& id, std::int32_t first_seq, const std::vector<residue_atoms>& rs,
               std::int64_t model_number = 1) {
        for (std::size_t k = 0; k < rs.size(); ++k)
            residue(id, first_seq + static_cast<std::int32_t>(k), rs[k], "ALA", ' ', model_number);
    }
};

std::string printed(const structure_model& m) { return print_secondary(m, find_secondary(m)); }

} // namespace

// ------------------------------------------------------------ assignment

// An ideal alpha helix (phi -57.8, psi -47) bonds N-H of i + 4 to C=O of i
// for every i; two 4-turns in a row make residues i..i+3 helix, so all but
// the two end residues are H. The builder's helix is the standard one: 1.5 Å
// rise and 100 degrees per residue.
TEST(SecondaryAssignment, IdealAlphaHelixIsHelixButItsEnds) {
    const auto h = backbone(12, helix_phi, helix_psi);
    // Each CA's bisector points at the axis; two of them give its direction.
    const auto bisector = [&](std::size_t k) { return (h[k - 1][1] - h[k][1]) + (h[k + 1][1] - h[k][1]); };
    const vec b1 = bisector(5), b2 = bisector(6);
    const vec axis = unit(cross(b1, b2));
    EXPECT_NEAR(std::fabs(dot(h[6][1] - h[5][1], axis)), 1.5, 0.05);
    EXPECT_NEAR(std::acos(dot(unit(b1), unit(b2))) / degrees, 100, 2);
    model_builder b;
    b.chain("A", 1, h);
    EXPECT_EQ(printed(b.model), "A 1 -HHHHHHHHHH- assigned\n");
}

// The cases over made-up backbones, letters worked out from the bonds the
// construction makes.
TEST(SecondaryAssignment, KnownBackbones) {
    struct {
        const char* intent;
        void (*build)(model_builder&);
        const char* expected;
    } cases[] = {
        {"an ideal helix of 12 whose second half is pulled 1.5 Å away along the C-N bond of 6 and 7: "
         "a gap, so no turn counts across it; residues 1-6 and 7-12 are two helices of four",
         [](model_builder& b) {
             const auto h = backbone(12, helix_phi, helix_psi);
             const vec pull = unit(h[6][0] - h[5][2]) * 1.5;
             for (std::size_t k = 0; k < 12; ++k) {
                 residue_atoms r = h[k];
                 if (k >= 6)
                     for (vec& a : r) a = a + pull;
                 b.residue("A", static_cast<std::int32_t>(k + 1), r);
             }
         },
         "A 1 -HHHH- assigned\nA 7 -HHHH- assigned\n"},
        {"prolines 7, 8 and 9 have no N-H: the 4-turns at 3, 4 and 5 go, residue 6 is left between "
         "the helices 2-5 and 7-11",
         [](model_builder& b) {
             const auto h = backbone(12, helix_phi, helix_psi);
             for (int k = 0; k < 12; ++k)
                 b.residue("A", k + 1, h[static_cast<std::size_t>(k)], k >= 6 && k <= 8 ? "PRO" : "ALA");
         },
         "A 1 -HHHH-HHHHH- assigned\n"},
        {"two antiparallel strands of two chains: bridges 2-6, 3-5, 4-4, 5-3, 6-2; the end residues have "
         "no neighbour on one side and make none",
         [](model_builder& b) {
             const auto [s, t] = antiparallel_pair();
             b.chain("A", 1, s);
             b.chain("B", 1, t);
         },
         "A 1 -EEEEE- assigned\nB 1 -EEEEE- assigned\n"},
        {"the same strands as one chain, the turn between them missing: a hairpin's ladder within a "
         "chain, the gap closing the first piece",
         [](model_builder& b) {
             const auto [s, t] = antiparallel_pair();
             b.chain("A", 1, s);
             b.chain("A", 11, t);
         },
         "A 1 -EEEEE- assigned\nA 11 -EEEEE- assigned\n"},
        {"two parallel strands, B's j across A's j + 1: bridges A 3-6 with B 2-5",
         [](model_builder& b) {
             const auto [s, t] = parallel_pair();
             b.chain("A", 1, s);
             b.chain("B", 1, t);
         },
         "A 1 --EEEE- assigned\nB 1 -EEEE-- assigned\n"},
        {"each model of an ensemble on its own: the strands of model 2 have no partner in model 1",
         [](model_builder& b) {
             const auto [s, t] = antiparallel_pair();
             b.chain("A", 1, s, 1);
             b.chain("B", 1, t, 2);
         },
         "A 1 ------- assigned\nB 1 ------- assigned\n"},
    };
    for (const auto& c : cases) {
        model_builder b;
        c.build(b);
        EXPECT_EQ(printed(b.model), c.expected) << c.intent;
    }
}

// Residues that are not amino acids take '-' and print nothing: waters
// after a chain's polymer (in its row) end its piece; a ligand's chain row
// has no source.
TEST(SecondaryAssignment, OtherResiduesAreOther) {
    model_builder b;
    b.chain("A", 1, backbone(12, helix_phi, helix_psi));
    b.atom("A", 101, ' ', "HOH", " O  ", {30, 0, 0});
    b.atom("A", 102, ' ', "HOH", " O  ", {33, 0, 0});
    b.atom("L", 1, ' ', "NAG", " C1 ", {40, 0, 0});
    const secondary_structure ss = find_secondary(b.model);
    ASSERT_EQ(ss.letters.size(), 15u);
    EXPECT_EQ(std::string(ss.letters.begin() + 12, ss.letters.end()), "---");
    EXPECT_EQ(ss.chain_source, (std::vector<ss_source>{ss_source::assigned, ss_source::none}));
    EXPECT_EQ(print_secondary(b.model, ss), "A 1 -HHHHHHHHHH- assigned\n");
}

// Backbones no reader should hand over but a file can hold: every atom on
// one point (as unplaced residues are sometimes written), undefined and
// far-out coordinates. No bond and no letter; the sanitizer build watches
// the grid's cells and the energies for them.
TEST(SecondaryAssignment, DegenerateCoordinatesGiveNoStructure) {
    const double nan = std::nan("");
    const vec points[] = {{0, 0, 0}, {nan, nan, nan}, {1e30, -1e30, 1e30}};
    for (const vec p : points) {
        model_builder b;
        for (std::int32_t k = 1; k <= 8; ++k) b.residue("A", k, {p, p, p, p}, k % 3 == 0 ? "PRO" : "ALA");
        EXPECT_EQ(printed(b.model), "A 1 -------- assigned\n") << p.x;
    }
}

// --print-ss names a blank chain '_' and writes the first residue's
// insertion code after its number.
TEST(SecondaryAssignment, PrintedIdsAndInsertionCodes) {
    model_builder b;
    const auto h = backbone(5, helix_phi, helix_psi);
    b.residue(" ", 52, h[0], "ALA", 'A');
    for (int k = 1; k < 5; ++k) b.residue(" ", 52 + k, h[static_cast<std::size_t>(k)]);
    EXPECT_EQ(printed(b.model), "_ 52A ----- assigned\n");
}

// ---------------------------------------------------------------- records

namespace {

// A PDB record line with fields placed at their columns (counted from 1).
struct record_line {
    std::string text = std::string(80, ' ');
    record_line& at(std::size_t column, const std::string& field) {
        text.replace(column - 1, field.size(), field);
        return *this;
    }
};

std::string helix_record(char chain, const char* first, char first_icode, const char* last, char last_icode) {
    return record_line{}.at(1, "HELIX ").at(8, "  1").at(12, "  1").at(16, "ALA").at(20, std::string(1, chain))
        .at(22, first).at(26, std::string(1, first_icode)).at(28, "ALA").at(32, std::string(1, chain))
        .at(34, last).at(38, std::string(1, last_icode)).at(39, " 1").text;
}

std::string sheet_record(char chain, const char* first, char first_icode, const char* last, char last_icode) {
    return record_line{}.at(1, "SHEET ").at(8, "  1").at(12, "  A").at(15, " 2").at(18, "ALA")
        .at(22, std::string(1, chain)).at(23, first).at(27, std::string(1, first_icode)).at(29, "ALA")
        .at(33, std::string(1, chain)).at(34, last).at(38, std::string(1, last_icode)).text;
}

// Chain A: residues -1, 0, 1, 2, 3, 4, 4A, 4B, 5, 6, 7, 8 in file order, a
// straight backbone (no helix or strand of its own); chain B: an ideal helix
// of 12.
model_builder records_model() {
    model_builder b;
    const std::pair<std::int32_t, char> a_residues[] = {{-1, ' '}, {0, ' '}, {1, ' '},  {2, ' '}, {3, ' '}, {4, ' '},
                                                        {4, 'A'},  {4, 'B'}, {5, ' '},  {6, ' '}, {7, ' '}, {8, ' '}};
    const auto line = backbone(12, -150, 150);
    for (std::size_t k = 0; k < 12; ++k) b.residue("A", a_residues[k].first, line[k], "ALA", a_residues[k].second);
    b.chain("B", 1, backbone(12, helix_phi, helix_psi));
    return b;
}

std::string chain_letters(const structure_model& m, const residue_letters& letters, std::size_t chain) {
    const chain_row& c = m.chains[chain];
    return std::string(letters.begin() + c.first_residue, letters.begin() + c.first_residue + c.residue_count);
}

cif_table table(const char* category, std::vector<std::string> tags, std::vector<std::string> values) {
    return cif_table{category, std::move(tags), std::move(values)};
}

const std::vector<std::string> conf_tags = {
    "conf_type_id",      "id",                "beg_label_asym_id", "beg_label_seq_id",     "beg_auth_asym_id",
    "beg_auth_seq_id",   "pdbx_beg_pdb_ins_code", "end_label_asym_id", "end_label_seq_id", "end_auth_asym_id",
    "end_auth_seq_id",   "pdbx_end_pdb_ins_code"};

} // namespace

// Chain A's letters from its records. Chain A: -1 0 1 2 3 4 4A 4B 5 6 7 8.
TEST(SecondaryRecords, RangesFromPdbRecords) {
    struct {
        const char* intent;
        std::vector<std::string> records;
        const char* expected;
    } cases[] = {
        {"a helix from 1 to 3", {helix_record('A', "   1", ' ', "   3", ' ')}, "--HHH-------"},
        {"a strand from -1 to 0, numbers below 1", {sheet_record('A', "  -1", ' ', "   0", ' ')}, "EE----------"},
        {"insertion codes: 4A to 5 leaves 4 out", {helix_record('A', "   4", 'A', "   5", ' ')}, "------HHH---"},
        {"insertion codes at the end: 3 to 4A", {sheet_record('A', "   3", ' ', "   4", 'A')}, "----EEE-----"},
        {"a range whose ends the file has no atoms of: from 5 to 20", {helix_record('A', "   5", ' ', "  20", ' ')},
         "--------HHHH"},
        {"a helix over part of a strand wins the residues they share",
         {helix_record('A', "   6", ' ', "   8", ' '), sheet_record('A', "   4", 'B', "   7", ' ')}, "-------EEHHH"},
        {"a record of another chain", {helix_record('C', "   1", ' ', "   3", ' ')}, "------------"},
        {"a record cut short before its last residue's insertion code", {helix_record('A', "   1", ' ', "   3", ' ').substr(0, 37)},
         "--HHH-------"},
    };
    for (const auto& c : cases) {
        model_builder b = records_model();
        b.model.notes.pdb_records = c.records;
        std::vector<bool> named;
        const residue_letters letters = record_letters(b.model, named);
        EXPECT_EQ(chain_letters(b.model, letters, 0), c.expected) << c.intent;
    }
}

// mmCIF: struct_conf rows by conf_type_id (HELX_P helix, STRN strand, TURN
// nothing) and struct_sheet_range rows, by their auth ids and the label
// ones where the auth ones are missing.
TEST(SecondaryRecords, RangesFromMmcifTables) {
    struct {
        const char* intent;
        std::vector<cif_table> tables;
        const char* expected;
    } cases[] = {
        {"a helix by auth ids; the label ids (chain X, 3..5) say otherwise",
         {table("struct_conf", conf_tags, {"HELX_P", "H1", "X", "3", "A", "1", "?", "X", "5", "A", "3", "?"})},
         "--HHH-------"},
        {"auth ids missing: the label ones",
         {table("struct_conf", conf_tags, {"HELX_P", "H1", "A", "6", "?", "?", "?", "A", "8", "?", "?", "?"})},
         "---------HHH"},
        {"a turn is no helix, a STRN row is a strand",
         {table("struct_conf", conf_tags,
                {"TURN_P", "T1", "A", "1", "A", "1", "?", "A", "3", "A", "3", "?",  //
                 "STRN", "S1", "A", "7", "A", "7", "?", "A", "8", "A", "8", "?"})},
         "----------EE"},
        {"sheet ranges with insertion codes",
         {table("struct_sheet_range",
                {"sheet_id", "id", "beg_label_asym_id", "beg_label_seq_id", "pdbx_beg_pdb_ins_code", "end_label_asym_id",
                 "end_label_seq_id", "pdbx_end_pdb_ins_code", "beg_auth_asym_id", "beg_auth_seq_id", "end_auth_asym_id",
                 "end_auth_seq_id"},
                {"A", "1", "A", "5", "A", "A", "7", "B", "A", "4", "A", "4"})},
         "------EE----"},
    };
    for (const auto& c : cases) {
        model_builder b = records_model();
        b.model.notes.cif_tables = c.tables;
        std::vector<bool> named;
        const residue_letters letters = record_letters(b.model, named);
        EXPECT_EQ(chain_letters(b.model, letters, 0), c.expected) << c.intent;
    }
}

// A chain the records name takes their letters, even where its backbone
// says otherwise; a chain they do not name is assigned.
TEST(SecondaryRecords, RecordsForOneChainLeaveTheOtherAssigned) {
    model_builder b = records_model();
    b.model.notes.pdb_records = {helix_record('A', "   1", ' ', "   3", ' ')};
    EXPECT_EQ(printed(b.model), "A -1 --HHH------- records\nB 1 -HHHHHHHHHH- assigned\n");
    // Records for B too: B's helix is what they say, and nothing is assigned.
    b.model.notes.pdb_records.push_back(sheet_record('B', "   2", ' ', "   3", ' '));
    EXPECT_EQ(printed(b.model), "A -1 --HHH------- records\nB 1 -EE--------- records\n");
}
