// The structure readers in process: what each hands its sink for a small
// text, and what it returns. Whole runs (messages, counts, files, exit
// statuses) are the command-line tests' business.
#include "harness.h"
#include "io/textio.h"
#include "read/cif_reader.h"
#include "read/pdb_reader.h"
#include "read/records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A record as the sink saw it, kept beyond the call.
struct read_atom {
    std::string element; // both characters, whatever they are
    std::string name;
    std::int16_t serial;
    float xyz[3];
    bool as_decimals;
    coordinate_decimal decimals[3];
    std::string chain;
    bool hetatm;
    std::int64_t model;
};

struct recording_sink {
    std::vector<read_atom> atoms;
    void operator()(const atom_rec& a) {
        atoms.push_back({std::string(a.element, 2), a.name, a.serial, {a.x, a.y, a.z}, a.as_decimals,
                         {a.decimals[0], a.decimals[1], a.decimals[2]}, std::string(a.chain, a.chain_len),
                         a.hetatm, a.model});
    }
};

using reader = fault (*)(text_stream&, const char*, const record_filter&, recording_sink&);
const reader pdb = read_pdb<recording_sink>;
const reader cif = read_cif<recording_sink>;

constexpr record_filter defaults{false, false, 0};
constexpr record_filter all_hetatm{true, true, 0};

struct reading {
    fault status;
    std::vector<read_atom> atoms;
};

// One pass of `read` over `text`, stored as the file x.cif (the name its
// messages give) and read as a run reads it.
reading read_text(reader read, const std::string& text, const record_filter& filter = defaults) {
    static const std::string path = fresh_dir() + "/x.cif";
    write_file(path, text);
    text_stream* in = ts_open(path.c_str(), "r");
    EXPECT_NE(in, nullptr);
    recording_sink sink;
    reading r{read(*in, "x.cif", filter, sink), {}};
    ts_close(in);
    r.atoms = std::move(sink.atoms);
    return r;
}

// The one record a text holds.
read_atom only_atom(reader read, const std::string& text, const record_filter& filter = all_hetatm) {
    const reading r = read_text(read, text, filter);
    EXPECT_FALSE(r.status) << r.status.message;
    EXPECT_EQ(r.atoms.size(), 1u) << text;
    return r.atoms.empty() ? read_atom{} : r.atoms[0];
}

std::vector<int> serials(const reading& r) {
    std::vector<int> out;
    for (const read_atom& a : r.atoms) out.push_back(a.serial);
    return out;
}

std::vector<std::int64_t> models(const reading& r) {
    std::vector<std::int64_t> out;
    for (const read_atom& a : r.atoms) out.push_back(a.model);
    return out;
}

std::string described(const record_filter& f) {
    return std::string(f.hetatm ? "--hetatm " : "") + (f.water ? "--water " : "") + "model " + std::to_string(f.model);
}

// A record in the standard columns; `element`, when given, stands from
// column 77 on and the line ends after it, else the line ends at column 66.
std::string pdb_record(const char* tag, int serial, const char* name, const char* residue, double x, double y,
                       double z, const std::string& element = "") {
    char line[96];
    std::snprintf(line, sizeof line, "%-6.6s%5d %.4s %.3s A   1    %8.3f%8.3f%8.3f  1.00  0.00", tag, serial, name,
                  residue, x, y, z);
    std::string text = line;
    if (!element.empty()) text += std::string(76 - text.size(), ' ') + element;
    return text + "\n";
}

// An ATOM record of `name`, with `element` in columns 77-78 when given.
std::string atom(const char* name, const std::string& element = "") {
    return pdb_record("ATOM", 1, name, "ALA", 1.5, 2, 3, element);
}

// A data block of one _atom_site loop: the columns (their names after
// "_atom_site.", separated by blanks) and its rows.
std::string atom_site(const std::string& columns, const std::vector<std::string>& rows) {
    std::string text = "data_x\nloop_\n";
    std::istringstream names(columns);
    for (std::string name; names >> name;) text += "_atom_site." + name + "\n";
    for (const std::string& row : rows) text += row + "\n";
    return text;
}

// A row with an element and coordinates, and the values of `columns` after them.
std::string one_row(const std::string& columns, const std::string& values) {
    return atom_site("id type_symbol Cartn_x Cartn_y Cartn_z " + columns, {"1 C 1 2 3 " + values});
}

} // namespace

// The element column (77-78) names the element when it holds one of the
// list's symbols in either case, with blanks or the line's end beside it;
// otherwise columns 13-14 of the name do, but for four-character names
// (column 16 not blank): a hydrogen's when column 13 is H, else the element
// of column 13 when it is one letter and column 14 a digit.
TEST(PdbReader, TheElementColumnElseTheNameGivesTheElement) {
    struct {
        std::string line;
        std::string element;
    } const cases[] = {
        // The column.
        {atom("HG11", " H"), " H"},
        {atom("HE21", "H "), " H"},
        {atom("1HB ", " H"), " H"},
        {atom("FE  ", "Fe"), "FE"},
        {atom("FE  ", "fe"), "FE"},
        {atom("CA  ", " C"), " C"},
        {atom(" CA ", "C "), " C"},
        {atom("O1PA", " N"), " N"}, // over the name's rules too
        {atom("CA  ", "C"), " C"},  // the line ends inside the column
        {atom("CA  ", "C").substr(0, 77), " C"}, // the last line, without LF
        // A column that names nothing: the name's columns 13-14.
        {atom("CA  ", "  "), "CA"},
        {atom(" CA ", " D"), " H"}, // deuterium: hydrogen, as it is drawn
        {atom(" N  ", " X"), " N"},
        {atom(" O  ", "12"), " O"},
        {atom("CA  ", "QQ"), "CA"},
        {atom("CA  ", std::string(" \0", 2)), "CA"},
        {atom("CA  "), "CA"}, // the line ends before column 77
        // The name alone.
        {atom("HG11"), " H"}, // four characters from H: a hydrogen
        {atom("HO2'"), " H"},
        {atom("HG1 "), "HG"}, // three: mercury
        {atom("HG  "), "HG"},
        {atom("O1PA"), " O"}, // a one-letter element, then a digit
        {atom("C10A"), " C"},
        {atom("K2AB"), " K"},
        {atom("CA1B"), "CA"}, // a letter second: columns 13-14, calcium
        {atom("O1P "), "O1"}, // three characters: as they stand
        {atom("X1AB"), "X1"}, // X is no element
        {atom("o1pa"), "o1"}, // nor is a lower-case letter
        {atom("hG11"), "hG"},
        {atom("1HG1"), "1H"}, // a digit first
        {atom("2C1A"), "2C"},
    };
    for (const auto& c : cases) EXPECT_EQ(only_atom(pdb, c.line).element, c.element) << c.line;
}

// Every field of a record: the name of columns 13-16, the low 16 bits of
// the serial, the coordinates (as their digits in the usual layout), the
// chain of column 22, the tag and the model.
TEST(PdbReader, ARecordGivesItsColumns) {
    const read_atom a = only_atom(pdb, pdb_record("ATOM", 99999, " CA ", "ALA", -1.5, 2.25, 999.999));
    EXPECT_EQ(a.name, " CA ");
    EXPECT_EQ(a.serial, 99999 - 131072);
    EXPECT_EQ(a.xyz[0], -1.5f);
    EXPECT_EQ(a.xyz[1], 2.25f);
    EXPECT_EQ(a.xyz[2], 999.999f);
    EXPECT_TRUE(a.as_decimals);
    EXPECT_EQ(a.decimals[0].whole, 1);
    EXPECT_EQ(a.decimals[0].thousandths, 500);
    EXPECT_EQ(a.decimals[2].whole, 999);
    EXPECT_EQ(a.decimals[2].thousandths, 999);
    EXPECT_EQ(a.chain, "A");
    EXPECT_FALSE(a.hetatm);
    EXPECT_EQ(a.model, 1);

    // A whole part of four digits, or an exponent, is read as "%f" reads it.
    std::string far = pdb_record("HETATM", 65537, "ZN  ", " ZN", 0, 0, 0);
    far.replace(30, 8, "1000.000").replace(38, 8, " 1.5e2  ");
    const read_atom f = only_atom(pdb, far);
    EXPECT_EQ(f.serial, 1);
    EXPECT_EQ(f.xyz[0], 1000.0f);
    EXPECT_EQ(f.xyz[1], 150.0f);
    EXPECT_FALSE(f.as_decimals);
    EXPECT_TRUE(f.hetatm);

    // A line that ends before column 22 has a blank chain, and no coordinates.
    const read_atom s = only_atom(pdb, "ATOM      7  N   GLY\n");
    EXPECT_EQ(s.name, " N  ");
    EXPECT_EQ(s.serial, 7);
    EXPECT_EQ(s.chain, " ");
    EXPECT_EQ(s.xyz[0], 0.0f);
    EXPECT_FALSE(s.as_decimals);
}

// ATOM records always; HETATM records as the filter asks, waters told by
// the residue of columns 18-20.
TEST(PdbReader, TheFilterChoosesTheHetatmRecords) {
    const std::string records = pdb_record("ATOM", 1, " CA ", "ALA", 1, 0, 0) +
                                pdb_record("HETATM", 2, " O  ", "HOH", 2, 0, 0) + // the four water names
                                pdb_record("HETATM", 3, " O  ", "WAT", 3, 0, 0) +
                                pdb_record("HETATM", 4, " O  ", "DOD", 4, 0, 0) +
                                pdb_record("HETATM", 5, " O  ", "H2O", 5, 0, 0) +
                                pdb_record("HETATM", 6, "ZN  ", " ZN", 6, 0, 0) + // an ion
                                pdb_record("HETATM", 7, " C1 ", "NAG", 7, 0, 0) + // a ligand
                                pdb_record("hetatm", 8, " N  ", "LIG", 8, 0, 0) + // not the tag
                                pdb_record("HETATM", 9, " N  ", "hoh", 9, 0, 0);  // not a water name
    struct {
        record_filter filter;
        std::vector<int> serials;
    } const cases[] = {
        {defaults, {1}},
        {{true, false, 0}, {1, 6, 7, 9}},
        {{false, true, 0}, {1, 2, 3, 4, 5}},
        {all_hetatm, {1, 2, 3, 4, 5, 6, 7, 9}},
    };
    for (const auto& c : cases) {
        const reading r = read_text(pdb, records, c.filter);
        EXPECT_EQ(serials(r), c.serials) << described(c.filter);
        for (const read_atom& a : r.atoms) EXPECT_EQ(a.hetatm, a.serial != 1) << a.serial;
    }
}

// A record belongs to the model of the last MODEL record before it, or to
// model 1 before any; ENDMDL changes nothing.
TEST(PdbReader, ModelRecordsGiveTheModels) {
    const std::string two = read_file(fixture("models_two.pdb"));
    const std::string three = read_file(fixture("models_three.pdb"));
    struct {
        const std::string& text;
        record_filter filter;
        std::vector<int> serials;
        std::vector<std::int64_t> models;
    } const cases[] = {
        {two, defaults, {1, 3, 4}, {1, 2, 2}},
        {two, {false, false, 1}, {1}, {1}},
        {two, {false, false, 2}, {3, 4}, {2, 2}},
        {two, {true, false, 1}, {1, 2}, {1, 1}}, // HETATM records belong to their model as well
        {two, {false, false, 3}, {}, {}},
        {three, defaults, {1, 2, 3, 4, 5}, {1, 3, 3, 1, 2}},
        {three, {false, false, 1}, {1, 4}, {1, 1}},
        {three, {false, false, 2}, {5}, {2}},
        {three, {false, false, 3}, {2, 3}, {3, 3}},
    };
    for (const auto& c : cases) {
        const reading r = read_text(pdb, c.text, c.filter);
        EXPECT_EQ(serials(r), c.serials) << described(c.filter);
        EXPECT_EQ(models(r), c.models) << described(c.filter);
    }
}

// type_symbol in any case, trimmed of blanks on either side; anything but
// one or two characters then is no symbol, and none at all (?, ., blanks)
// leaves the element to the name. The name is laid out by it.
TEST(CifReader, TypeSymbolIsTrimmedAndUpperCased) {
    struct {
        const char* symbol;
        std::string element;
        const char* name; // of label_atom_id CA
    } const cases[] = {
        {"C", " C", " CA "},
        {"c", " C", " CA "},
        {"Ca", "CA", "CA  "},
        {"\"C \"", " C", " CA "},
        {"' c'", " C", " CA "},
        {"' Fe '", "FE", "CA  "},
        {"\"\tN\t\"", " N", " CA "},
        {"'C A'", std::string(2, '\0'), "CA  "}, // three characters
        {"CAL", std::string(2, '\0'), "CA  "},
        // None given: the name's element, as PDB text's name would give it.
        {"'  '", " C", " CA "},
        {"?", " C", " CA "},
        {".", " C", " CA "},
    };
    for (const auto& c : cases) {
        const read_atom a =
            only_atom(cif, atom_site("id type_symbol label_atom_id Cartn_x Cartn_y Cartn_z",
                                     {std::string("1 ") + c.symbol + " CA 1 2 3"}));
        EXPECT_EQ(a.element, c.element) << c.symbol;
        EXPECT_EQ(a.name, c.name) << c.symbol;
    }
}

// The name is auth_atom_id, else label_atom_id, as PDB columns 13-16 would
// hold it; the serial is the low 16 bits of id.
TEST(CifReader, ARowGivesItsNameAndSerial) {
    struct {
        const char* columns;
        const char* values;
        const char* name;
        std::int16_t serial;
    } const cases[] = {
        {"label_atom_id auth_atom_id", "X1 \"O5'\"", " O5'", 1},
        {"label_atom_id auth_atom_id", "N1 ?", " N1 ", 1},
        {"label_atom_id", "C1'", " C1'", 1},
        {"label_atom_id", "CA12", "CA12", 1},
        {"label_atom_id", "CAXYZ", "CAXY", 1},
        {"", "", "    ", 1},
    };
    for (const auto& c : cases) {
        const read_atom a = only_atom(cif, one_row(c.columns, c.values));
        EXPECT_EQ(a.name, c.name) << c.values;
        EXPECT_EQ(a.serial, c.serial) << c.values;
    }
    struct {
        const char* id;
        std::int16_t serial;
    } const ids[] = {{"70000", 70000 - 65536}, {"-1", -1}, {"?", 0}, {"12x", 12}, {"+5", 5}};
    for (const auto& c : ids) {
        const std::string text = atom_site("id type_symbol Cartn_x Cartn_y Cartn_z", {std::string(c.id) + " C 0 0 0"});
        EXPECT_EQ(only_atom(cif, text).serial, c.serial) << c.id;
    }
}

// A coordinate of at most three whole and three decimal digits keeps its
// digits; any other is read as "%f" reads it, ? and . as 0.
TEST(CifReader, CoordinatesKeepTheirDigitsInTheUsualLayout) {
    struct {
        const char* text;
        float value;
        bool as_decimal;
        int whole;
        int thousandths;
    } const cases[] = {
        {"1.5", 1.5f, true, 1, 500},      {"-12.25", -12.25f, true, 12, 250}, {"+0.5", 0.5f, true, 0, 500},
        {"7", 7.0f, true, 7, 0},          {"7.", 7.0f, true, 7, 0},           {"999.999", 999.999f, true, 999, 999},
        {"-0.0", -0.0f, true, 0, 0},      {"1000", 1000.0f, false, 0, 0},     {"12.3456", 12.3456f, false, 0, 0},
        {"1e1", 10.0f, false, 0, 0},      {"1.5(3)", 1.5f, false, 0, 0},      {".5", 0.5f, false, 0, 0},
        {"?", 0.0f, false, 0, 0},         {".", 0.0f, false, 0, 0},           {"'2.5'", 2.5f, true, 2, 500},
    };
    for (const auto& c : cases) {
        for (int axis = 0; axis < 3; ++axis) {
            std::string xyz[3] = {"1.000", "2.000", "3.000"};
            xyz[axis] = c.text;
            const std::string row = "1 C " + xyz[0] + " " + xyz[1] + " " + xyz[2];
            const read_atom a = only_atom(cif, atom_site("id type_symbol Cartn_x Cartn_y Cartn_z", {row}));
            EXPECT_EQ(a.xyz[axis], c.value) << c.text << " as axis " << axis;
            EXPECT_EQ(std::signbit(a.xyz[axis]), std::signbit(c.value)) << c.text;
            EXPECT_EQ(a.as_decimals, c.as_decimal) << c.text << " as axis " << axis;
            if (a.as_decimals && c.as_decimal) {
                EXPECT_EQ(a.decimals[axis].whole, c.whole) << c.text;
                EXPECT_EQ(a.decimals[axis].thousandths, c.thousandths) << c.text;
            }
        }
    }
}

// The chain is auth_asym_id, else label_asym_id, kept whole; without
// either there is none.
TEST(CifReader, TheChainIsAuthAsymIdElseLabelAsymId) {
    struct {
        const char* columns;
        const char* values;
        const char* chain;
    } const cases[] = {
        {"auth_asym_id label_asym_id", "A B", "A"},
        {"label_asym_id auth_asym_id", "B A", "A"},
        {"auth_asym_id label_asym_id", "? B", "B"},
        {"auth_asym_id label_asym_id", ". ?", ""},
        {"label_asym_id", "AAA", "AAA"},
        {"auth_asym_id", "'A B'", "A B"},
        {"", "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(only_atom(cif, one_row(c.columns, c.values)).chain, c.chain) << c.values;
}

// Without group_PDB a row is an ATOM record when its residue
// (label_comp_id, else auth_comp_id) is a polymer's standard one or is not
// given; any other residue makes it a HETATM record. group_PDB, when there,
// decides alone.
TEST(CifReader, WithoutGroupPdbTheResidueTellsHetatmRows) {
    struct {
        const char* columns;
        const char* values;
        bool hetatm;
    } const cases[] = {
        {"label_comp_id", "GLY", false},
        {"label_comp_id", "DA", false},
        {"label_comp_id", "U", false},
        {"label_comp_id", "UNK", false},
        {"label_comp_id", "HOH", true},
        {"label_comp_id", "SAH", true},
        {"label_comp_id", "MSE", true},   // a modified residue is not a standard one
        {"label_comp_id", "ZN", true},
        {"label_comp_id", "ala", true},   // names are matched exactly
        {"label_comp_id", "ALAX", true},  // nor by their first characters
        {"label_comp_id", "AL", true},
        {"label_comp_id", "T", true},     // thymine is only DNA's
        {"label_comp_id", "''", true},    // an empty name is given
        {"label_comp_id", "?", false},
        {"label_comp_id", ".", false},
        {"auth_comp_id", "ALA", false},
        {"auth_comp_id", "HOH", true},
        {"label_comp_id auth_comp_id", "? SAH", true},
        {"label_comp_id auth_comp_id", "ALA SAH", false},
        {"label_comp_id auth_comp_id", "SAH ALA", true},
        {"label_comp_id auth_comp_id", ". .", false},
        {"", "", false},
        {"group_PDB label_comp_id", "ATOM HOH", false},
        {"group_PDB label_comp_id", "HETATM ALA", true},
        {"group_PDB label_comp_id", "hetatm ALA", true},
        {"group_PDB label_comp_id", "? SAH", false},
        {"group_PDB", "HETATM", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(only_atom(cif, one_row(c.columns, c.values)).hetatm, c.hetatm) << c.columns << ": " << c.values;
    const char* standard[] = {"ALA", "ARG", "ASN", "ASP", "CYS", "GLN", "GLU", "GLY", "HIS", "ILE", "LEU",
                              "LYS", "MET", "PHE", "PRO", "SER", "THR", "TRP", "TYR", "VAL", "UNK", "A",
                              "C",   "G",   "U",   "I",   "N",   "DA",  "DC",  "DG",  "DT",  "DI",  "DN"};
    for (const char* residue : standard)
        EXPECT_FALSE(only_atom(cif, one_row("label_comp_id", residue)).hetatm) << residue;
}

// The HETATM rows of a file without group_PDB are chosen as the archive's
// are: ligands by --hetatm, waters by --water.
TEST(CifReader, TheFilterChoosesHetatmRowsWithoutGroupPdb) {
    const std::string text = atom_site("id type_symbol label_comp_id auth_comp_id Cartn_x Cartn_y Cartn_z",
                                       {"1 N ALA ALA 1 0 0", "2 C DG DG 2 0 0", "3 O HOH HOH 3 0 0",
                                        "4 C SAH SAH 4 0 0", "5 ZN ZN ZN 5 0 0", "6 O ? HOH 6 0 0",
                                        "7 C ? ? 7 0 0", "8 O WAT WAT 8 0 0"});
    struct {
        record_filter filter;
        std::vector<int> serials;
    } const cases[] = {
        {defaults, {1, 2, 7}},
        {{true, false, 0}, {1, 2, 4, 5, 7}},
        {{false, true, 0}, {1, 2, 3, 6, 7, 8}},
        {all_hetatm, {1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const auto& c : cases) EXPECT_EQ(serials(read_text(cif, text, c.filter)), c.serials) << described(c.filter);
    // Without a residue column, every row is an ATOM record.
    const std::string unnamed =
        atom_site("id type_symbol Cartn_x Cartn_y Cartn_z", {"1 O 1 0 0", "2 ZN 2 0 0", "3 C 3 0 0"});
    EXPECT_EQ(serials(read_text(cif, unnamed, defaults)), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(serials(read_text(cif, unnamed, {false, true, 0})), (std::vector<int>{1, 2, 3}));
}

// The archive's layout, with group_PDB: HETATM rows as the options ask,
// waters by label_comp_id, else auth_comp_id.
TEST(CifReader, TheFilterChoosesTheArchivesHetatmRows) {
    const std::string text = read_file(fixture("cif_archive.cif"));
    // 1, 2: ATOM; 3: zinc; 4: a ligand; 5, 6: HOH and WAT; 7: HOHA, no
    // water; 8: label_comp_id '.', auth_comp_id DOD.
    struct {
        record_filter filter;
        std::vector<int> serials;
    } const cases[] = {
        {defaults, {1, 2}},
        {{true, false, 0}, {1, 2, 3, 4, 7}},
        {{false, true, 0}, {1, 2, 5, 6, 8}},
        {all_hetatm, {1, 2, 3, 4, 5, 6, 7, 8}},
        {{true, true, 1}, {1, 2, 3, 4, 5, 6, 7, 8}},
        {{true, false, 2}, {}},
    };
    for (const auto& c : cases) {
        const reading r = read_text(cif, text, c.filter);
        EXPECT_FALSE(r.status);
        EXPECT_EQ(serials(r), c.serials) << described(c.filter);
        for (const read_atom& a : r.atoms) {
            EXPECT_EQ(a.hetatm, a.serial > 2) << a.serial;
            EXPECT_EQ(a.chain, "A") << a.serial; // auth_asym_id over label_asym_id
        }
    }
}

// The model is pdbx_PDB_model_num; without that column, model 1.
TEST(CifReader, OneModelIsReadByItsNumber) {
    struct {
        const char* fixture;
        record_filter filter;
        std::vector<int> serials;
        std::vector<std::int64_t> models;
    } const cases[] = {
        {"cif_models.cif", defaults, {1, 2, 3, 4, 5, 6}, {1, 1, 1, 2, 2, 10}},
        {"cif_models.cif", {false, false, 1}, {1, 2, 3}, {1, 1, 1}},
        {"cif_models.cif", {false, false, 2}, {4, 5}, {2, 2}},
        {"cif_models.cif", {false, false, 10}, {6}, {10}},
        {"cif_models.cif", {false, false, 3}, {}, {}},
        {"cif_upper.cif", defaults, {1, 2}, {1, 1}},
        {"cif_upper.cif", {false, false, 1}, {1, 2}, {1, 1}},
        {"cif_upper.cif", {false, false, 2}, {}, {}},
        // A single atom written as tag-value pairs carries its model too.
        {"cif_single.cif", {false, false, 1}, {7}, {1}},
        {"cif_single.cif", {false, false, 2}, {}, {}},
    };
    for (const auto& c : cases) {
        const reading r = read_text(cif, read_file(fixture(c.fixture)), c.filter);
        EXPECT_EQ(serials(r), c.serials) << c.fixture << " " << described(c.filter);
        EXPECT_EQ(models(r), c.models) << c.fixture << " " << described(c.filter);
    }
    // A number too large for any integer is no model a run can ask for, not
    // its low bits: 2^32 + 1 is not model 1.
    const std::string large = atom_site("id type_symbol Cartn_x Cartn_y Cartn_z pdbx_PDB_model_num",
                                        {"1 C 0 0 0 4294967297", "2 C 0 0 0 1", "3 C 0 0 0 99999999999999999999"});
    EXPECT_EQ(serials(read_text(cif, large, {false, false, 1})), std::vector<int>{2});
}

// A syntax error, or an _atom_site without the columns an atom needs, stops
// the pass with status 2 and the file and line; the rows read before it
// have gone to the sink.
TEST(CifReader, FaultsStopThePassWithTheFileAndLine) {
    const std::string head = "data_x\n";
    const std::string columns = "loop_\n_atom_site.id\n_atom_site.type_symbol\n_atom_site.label_atom_id\n"
                                "_atom_site.Cartn_x\n_atom_site.Cartn_y\n_atom_site.Cartn_z\n";
    struct {
        std::string text;
        const char* message;
        std::vector<int> read_before;
    } const cases[] = {
        {head + "_a.b 'open\n_c.d 1\n", "x.cif:2: syntax error: unterminated 'string'", {}},
        {head + "_a.b \"open\n", "x.cif:2: syntax error: unterminated \"string\"", {}},
        {head + "_a.b\n;text\nwithout its end\n", "x.cif:3: syntax error: unterminated text field", {}},
        {head + "_a.b\n_c.d 1\n", "x.cif:2: syntax error: tag without value", {}},
        {head + "_a.b _c.d\n", "x.cif:2: syntax error: tag without value", {}},
        {head + "loop_\n_a.b\n_a.c\n1 2\n3\n", "x.cif:2: syntax error: loop_ of 2 tags has 3 values, not whole rows",
         {}},
        {head + "loop_\n\n1 2\n", "x.cif:4: syntax error: loop_ without tags", {}},
        {head + "_a.b 1\nstray\n", "x.cif:3: syntax error: expected a tag, loop_ or data_", {}},
        {head + columns + "1 C CA 1 2 3\n2 C CB 1 2\n",
         "x.cif:2: syntax error: loop_ of 6 tags has 11 values, not whole rows", {1}},
        {head + "#\n" + "loop_\n_atom_site.id\n_atom_site.type_symbol\n_atom_site.Cartn_x\n_atom_site.Cartn_z\n"
                         "1 C 1 2\n",
         "x.cif:4: _atom_site has no Cartn_y column", {}},
        {head + "_atom_site.id 1\n_atom_site.type_symbol C\n_atom_site.Cartn_y 1\n_atom_site.Cartn_z 1\n",
         "x.cif:2: _atom_site has no Cartn_x column", {}},
        // A later block is not read, but its syntax still counts.
        {read_file(fixture("cif_single.cif")) + "data_two\n_a.b 'open\n",
         "x.cif:14: syntax error: unterminated 'string'", {7}},
        // Only the token being read is held whole, up to 1 MiB.
        {head + "_a.b\n;" + std::string(2 << 20, 'x') + "\n;\n" + columns + "1 C CA 1 2 3\n",
         "x.cif:3: a value or comment line longer than 1048576 bytes", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 200));
        const reading r = read_text(cif, c.text);
        EXPECT_EQ(r.status.status, 2);
        EXPECT_EQ(r.status.message, c.message);
        EXPECT_EQ(serials(r), c.read_before);
    }
}

// Nothing grows with the file but the token being read: long runs of blank
// and comment lines, and values, comments and text fields that cross from
// one of the parser's blocks into the next, read as any others.
TEST(CifReader, ALargeFileReadsAcrossTheParsersBlocks) {
    const std::string one = "_atom_site.id 1\n_atom_site.type_symbol C\n_atom_site.label_atom_id CA\n"
                            "_atom_site.Cartn_x 1\n_atom_site.Cartn_y 2\n_atom_site.Cartn_z 3\n";
    std::string comments;
    for (int i = 0; i < 100000; ++i) comments += "# a comment line of about forty characters\n";
    for (const std::string& filler : {comments, std::string(3 << 20, ' ') + "\n"}) {
        const reading r = read_text(cif, "data_x\n" + filler + one);
        EXPECT_FALSE(r.status) << r.status.message;
        ASSERT_EQ(r.atoms.size(), 1u);
        EXPECT_EQ(r.atoms[0].name, " CA ");
        EXPECT_EQ(r.atoms[0].xyz[2], 3.0f);
    }

    std::string text = "data_large\n_struct.title\n;" + std::string(70000, 't') + "\n;\n";
    text += "loop_\n_atom_site.id\n_atom_site.type_symbol\n_atom_site.auth_atom_id\n_atom_site.Cartn_x\n"
            "_atom_site.Cartn_y\n_atom_site.Cartn_z\n";
    struct expected {
        std::string name;
        float xyz[3];
    };
    std::vector<expected> rows;
    for (int i = 1; i <= 6000; ++i) {
        char xyz[3][16];
        std::snprintf(xyz[0], sizeof xyz[0], "%.3f", (i % 1999) / 20.0 - 50);
        std::snprintf(xyz[1], sizeof xyz[1], "%.3f", (i % 7) * 1.125);
        std::snprintf(xyz[2], sizeof xyz[2], "%.3f", -(i % 13) * 0.5);
        char row[160];
        // Rows of varied length, some with comments, so that block ends fall
        // inside every kind of token.
        std::snprintf(row, sizeof row, "%d%*s C 'C%d' %s %s %s%s\n", i, i % 5, "", i % 10, xyz[0], xyz[1], xyz[2],
                      i % 3 == 0 ? " # a comment" : "");
        text += row;
        rows.push_back({" C" + std::to_string(i % 10) + " ",
                        {std::strtof(xyz[0], nullptr), std::strtof(xyz[1], nullptr), std::strtof(xyz[2], nullptr)}});
    }
    ASSERT_GT(text.size(), 4u * 65536u);
    const reading r = read_text(cif, text);
    EXPECT_FALSE(r.status) << r.status.message;
    ASSERT_EQ(r.atoms.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const read_atom& a = r.atoms[i];
        ASSERT_EQ(a.serial, static_cast<int>(i + 1));
        ASSERT_EQ(a.name, rows[i].name) << a.serial;
        ASSERT_TRUE(a.as_decimals) << a.serial;
        for (int axis = 0; axis < 3; ++axis) ASSERT_EQ(a.xyz[axis], rows[i].xyz[axis]) << a.serial;
    }
}

// An mmCIF file without elements (type_symbol ?, or no such column), as
// tools write it from PDB text that had no element columns: each atom takes
// the element its name gives as PDB columns 13-16 would place it. The
// truth is the element columns of the PDB text the rows were made from.
TEST(CifReader, AnAtomWithoutTypeSymbolTakesItsNamesElement) {
    const struct {
        const char* name; // columns 13-16
        const char* res;
        const char* element; // columns 77-78
    } pdb_atoms[] = {
        {" N  ", "ASP", " N"}, {" CA ", "ASP", " C"}, {" CB ", "ASP", " C"}, {" OD1", "ASP", " O"},
        {" SG ", "CYS", " S"}, {"HG11", "VAL", " H"}, {" HA ", "ALA", " H"}, {" D  ", "DOD", " H"},
        {"ZN  ", "ZN", "ZN"},  {"CA  ", "CA", "CA"},   {"FE  ", "FE2", "FE"}, {" O  ", "HOH", " O"},
    };
    std::vector<std::string> unknown_rows;
    std::vector<std::string> no_column_rows;
    for (std::size_t i = 0; i < std::size(pdb_atoms); ++i) {
        std::string name = pdb_atoms[i].name;
        name.erase(0, name.find_first_not_of(' '));
        name.erase(name.find_last_not_of(' ') + 1);
        const std::string row = std::to_string(i + 1) + " " + name + " " + pdb_atoms[i].res + " 1 2 3";
        unknown_rows.push_back(std::to_string(i + 1) + (i % 2 == 0 ? " ? " : " . ") + row.substr(row.find(' ') + 1));
        no_column_rows.push_back(row);
    }
    const record_filter every{true, true, 0};
    const reading with_unknown = read_text(
        cif, atom_site("id type_symbol label_atom_id label_comp_id Cartn_x Cartn_y Cartn_z", unknown_rows), every);
    const reading without =
        read_text(cif, atom_site("id label_atom_id label_comp_id Cartn_x Cartn_y Cartn_z", no_column_rows), every);
    for (const reading* r : {&with_unknown, &without}) {
        ASSERT_EQ(r->status.status, 0) << r->status.message;
        ASSERT_EQ(r->atoms.size(), std::size(pdb_atoms));
        for (std::size_t i = 0; i < std::size(pdb_atoms); ++i) {
            EXPECT_EQ(r->atoms[i].element, pdb_atoms[i].element) << pdb_atoms[i].name;
            EXPECT_EQ(r->atoms[i].name, pdb_atoms[i].name);
        }
    }
    // Given, the type_symbol is the element, whatever the name says.
    EXPECT_EQ(only_atom(cif, atom_site("id type_symbol label_atom_id Cartn_x Cartn_y Cartn_z", {"1 Ca CA 1 2 3"})).element,
              "CA");
}
