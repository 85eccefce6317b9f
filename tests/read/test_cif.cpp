// Whole runs of mmCIF structures. An mmCIF structure must give the scene, the
// count and the messages of the PDB text that holds the same atoms: each
// case's PDB text is written out by hand from the rows it should read. What
// the reader hands on, row by row, is told in process in test_readers.cpp.
#include "harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// An ATOM record with its three coordinate fields given as text, for values
// "%8.3f" would round.
std::string atom_fields(int serial, const std::string& name, const char* x, const char* y, const char* z) {
    char line[96];
    std::snprintf(line, sizeof line, "ATOM  %5d %.4s ALA A   1    %8s%8s%8s  1.00  0.00\n", serial, name.c_str(),
                  x, y, z);
    return line;
}

conversion convert(const std::string& name, const std::string& text, const std::vector<std::string>& options = {}) {
    return convert_text(name, text, options, fixture("cif_elements.tab"));
}

// The run of an mmCIF text and the run of its PDB equivalent agree in every
// byte, but for the file's name in a warning.
void expect_same_as_pdb(const std::string& cif, const std::string& pdb, const std::vector<std::string>& options) {
    const conversion from_cif = convert("x.cif", cif, options);
    const conversion from_pdb = convert("x.pdb", pdb, options);
    EXPECT_EQ(from_cif.run.status, 0) << from_cif.run.err;
    EXPECT_EQ(from_cif.run.out, from_pdb.run.out);
    std::string err = from_pdb.run.err;
    for (std::size_t at = err.find("x.pdb"); at != std::string::npos; at = err.find("x.pdb", at))
        err.replace(at, 5, "x.cif");
    EXPECT_EQ(from_cif.run.err, err);
    EXPECT_EQ(from_cif.scene, from_pdb.scene);
}

std::string hetatm(std::string record) { return record.replace(0, 6, "HETATM"); }

TEST(CifReader, HandMadeStructuresReadAsTheirPdbRecords) {
    struct {
        const char* fixture;
        std::string pdb;
        std::vector<std::string> options;
    } const cases[] = {
        // Quoted names, auth_atom_id over label_atom_id, text fields and quotes
        // holding CIF words, the columns in another order, symbols in any case;
        // without group_PDB the calcium of residue CA is a HETATM record.
        {"cif_quoted.cif",
         atom_line(1, " O5'", 10.25, 2.0, 1.5) + atom_line(2, " C5'", 11, -0.5, -3) +
             atom_line(3, " N1 ", 9.5, 10, 0.125) + hetatm(atom_line(4, "CA  ", 1, 2, 2)) +
             atom_fields(5, " C1'", "   0.500", " 12.3456", "  -0.000") +
             atom_fields(6, " O3'", "       0", "       0", "  -15000"),
         {"--hetatm"}},
        // The archive's layout; HETATM rows are passed over by default.
        {"cif_archive.cif", atom_line(1, " N  ", 1, 2, 3) + atom_line(2, " CA ", 2, 2.5, 3.5), {}},
        // Every model, in file order, and the warning that they are drawn over
        // one another.
        {"cif_models.cif",
         "MODEL        1\n" + atom_line(1, " N  ", 1, 1, 1) + atom_line(2, " CA ", 2, 1, 1) +
             atom_line(3, " H  ", 3, 1, 1) + "ENDMDL\nMODEL        2\n" + atom_line(4, " N  ", 1.5, 1.5, 1.5) +
             atom_line(5, " CA ", 2.5, 1.5, 1.5) + "ENDMDL\nMODEL       10\n" + atom_line(6, " CA ", 2.5, 9.5, 1.5) +
             "ENDMDL\n",
         {}},
        // One atom written as tag-value pairs.
        {"cif_single.cif", atom_line(7, " CA ", 1.5, -2.25, 3), {}},
        // Keywords, categories and columns in upper case.
        {"cif_upper.cif", atom_line(1, " CB ", 4, 5, 6) + atom_line(2, "CA  ", 7, 8, 9), {}},
        // ? and . read as 0; unknown symbols (a name without one is placed
        // as a one-letter element's); out of bounds; "%d" and "%f" of
        // odd numbers; the second data block is not read.
        {"cif_odd_values.cif", atom_fields(1, " C1 ", "   0.000", "   0.000", "   1.250") +
                                   atom_line(2, "XX1 ", 1, 2, 3) + atom_fields(3, "CA12", "   15000", "       0", "       0") +
                                   atom_fields(70000, " C2 ", "   1.500", "2.000001", "  -0.750") +
                                   atom_fields(-1, " HA ", " 99.9999", "    -100", "     100") +
                                   atom_line(6, " Q  ", 1, 1, 1) + atom_fields(7, " OXT", "       0", "       0", "-20000.5") +
                                   atom_fields(8, "ZN  ", "       0", "   10001", "       0"),
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        const std::string cif = read_file(fixture(c.fixture));
        expect_same_as_pdb(cif, c.pdb, c.options);
        // The DOS text rules hold for mmCIF as for PDB text.
        expect_same_as_pdb(crlf(cif), c.pdb, c.options);
    }
}

TEST(CifReader, TheMessagesNameTheAtomsAsPdbColumnsDo) {
    const conversion c = convert("x.cif", read_file(fixture("cif_odd_values.cif")));
    EXPECT_EQ(c.run.err, "Couldn't find element entry for XX1 \n"
                         "Couldn't find element entry for  Q  \n"
                         "atom 3 (CA12) has x coordinate 15000.000000: out of bounds\n"
                         "atom 7 ( OXT) has z coordinate -20000.500000: out of bounds\n"
                         "atom 8 (ZN  ) has y coordinate 10001.000000: out of bounds\n");
    EXPECT_EQ(c.run.out, "8 atoms.\n");
}

// A fault ends the run with status 2 and its one line, and leaves no scene:
// the folder holds only the inputs, even when rows were read before it.
TEST(CifReader, AFaultEndsTheRunWithoutAScene) {
    struct {
        std::string text;
        const char* err;
    } const cases[] = {
        {"data_x\n_a.b 'open\n_c.d 1\n", "x.cif:2: syntax error: unterminated 'string'\n"},
        {"data_x\n_atom_site.id 1\n_atom_site.type_symbol C\n_atom_site.Cartn_y 1\n_atom_site.Cartn_z 1\n",
         "x.cif:2: _atom_site has no Cartn_x column\n"},
        {read_file(fixture("cif_single.cif")) + "data_two\n_a.b 'open\n",
         "x.cif:14: syntax error: unterminated 'string'\n"},
        {read_file(fixture("cif_single.cif")) + "_a.b\n;" + std::string(2 << 20, 'x') + "\n;\n",
         "x.cif:14: a value or comment line longer than 1048576 bytes\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.err);
        const conversion r = convert("x.cif", c.text);
        EXPECT_EQ(r.run.status, 2);
        EXPECT_EQ(r.run.err, c.err);
        EXPECT_EQ(r.run.out, "");
        EXPECT_FALSE(r.has_scene);
        EXPECT_EQ(r.entries, (std::vector<std::string>{"t.tab", "x.cif"}));
    }
}

// Empty when the two texts are the same, else their first differing lines.
std::string first_difference(const std::string& a, const std::string& b) {
    if (a == b) return "";
    std::size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
    const std::size_t line = a.rfind('\n', at) == std::string::npos ? 0 : a.rfind('\n', at) + 1;
    return "line " + std::to_string(std::count(a.begin(), a.begin() + static_cast<long>(line), '\n') + 1) + ": " +
           a.substr(line, a.find('\n', line) - line) + " | " + b.substr(line, b.find('\n', line) - line);
}

// Compressed mmCIF reads as the plain file; a read fault of the compressed
// data is told by the stream's own message.
TEST(CifReader, GzipCompressedMmcifReadsAsThePlainFile) {
    const std::string dir = fresh_dir();
    write_file(dir + "/element.tab", read_file(fixture("cif_elements.tab")));
    write_file(dir + "/x.cif", read_file(fixture("cif_quoted.cif")));
    ASSERT_EQ(std::system(("cd " + dir + " && gzip -6 -c x.cif > y.cif.gz && head -c 300 y.cif.gz > z.cif.gz").c_str()), 0);
    const run_result plain = run_pdbscene(dir, {"x.cif"});
    const run_result compressed = run_pdbscene(dir, {"y.cif.gz"});
    EXPECT_EQ(compressed.status, 0);
    EXPECT_EQ(compressed.out, plain.out);
    EXPECT_EQ(compressed.err, plain.err);
    EXPECT_EQ(read_file(dir + "/y.pov"), read_file(dir + "/x.pov"));
    const run_result cut = run_pdbscene(dir, {"z.cif.gz"});
    EXPECT_EQ(cut.status, 2);
    EXPECT_EQ(cut.err, "z.cif.gz: compressed data is truncated\n");
}

bool have_gemmi() { return std::system("command -v gemmi >/dev/null 2>&1") == 0; }

// Real structures, made into mmCIF by gemmi and back into PDB text by gemmi:
// the scene of the mmCIF file is the scene of the PDB text made from it, with
// each option that chooses records. gemmi writes no group_PDB column; the PDB
// text it writes back marks HETATM the rows of residues other than the
// polymers' standard ones, as the mmCIF reader takes them.
TEST(CifReader, RealStructuresGiveTheSceneOfTheirPdbText) {
    if (!have_gemmi()) GTEST_SKIP() << "gemmi is not installed";
    const std::string apbs = "/usr/share/apbs/examples/";
    const std::vector<std::string> sources = {
        std::string(EXAMPLE_DIR) + "/1a1p.pdb",
        apbs + "actin-dimer/UHBD/prot3.pdb",
        apbs + "protein-rna/PDB/model_outBoxB19.pdb",
        apbs + "ion-protein/UHBD/small491.pdb",
        apbs + "alkanes/hexane.pdb",
    };
    const std::vector<std::vector<std::string>> option_sets = {{}, {"--hetatm"}, {"--water"}, {"--hetatm", "--water"}};
    for (const std::string& source : sources) {
        SCOPED_TRACE(source);
        if (!file_exists(source)) {
            ADD_FAILURE() << "missing " << source << " (apt-get install apbs-data)";
            continue;
        }
        const std::string dir = fresh_dir();
        write_file(dir + "/element.tab", read_file(shipped_table()));
        const std::string script = "cd " + dir + " && cp '" + source +
                                   "' x.pdb && gemmi convert x.pdb c.cif && gemmi convert c.cif y.pdb";
        ASSERT_EQ(std::system(script.c_str()), 0);
        for (const std::vector<std::string>& options : option_sets) {
            SCOPED_TRACE(options.empty() ? "no option" : options.back());
            std::vector<std::string> args = options;
            args.push_back("c.cif");
            const run_result from_cif = run_pdbscene(dir, args);
            args.back() = "y.pdb";
            const run_result from_pdb = run_pdbscene(dir, args);
            EXPECT_EQ(from_cif.status, 0) << from_cif.err;
            EXPECT_EQ(from_cif.out, from_pdb.out);
            EXPECT_EQ(first_difference(read_file(dir + "/c.pov"), read_file(dir + "/y.pov")), "");
        }
    }
}

} // namespace
