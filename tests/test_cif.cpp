// The mmCIF reader. An mmCIF structure must give the scene, the count and the
// messages of the PDB text that holds the same atoms as ATOM records: each
// case's PDB text is written out by hand from the rows it should read.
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

struct converted {
    run_result run;
    std::string scene;
};

// Converts `text` as `name` in a fresh directory with the test table;
// `args` are the arguments, the name alone when not given.
converted convert(const std::string& name, const std::string& text, std::vector<std::string> args = {}) {
    const std::string dir = fresh_dir();
    write_file(dir + "/element.tab", read_file(fixture("cif_elements.tab")));
    write_file(dir + "/" + name, text);
    if (args.empty()) args = {name};
    converted c{run_pdbscene(dir, args), ""};
    c.scene = read_file(dir + "/" + name.substr(0, name.rfind('.')) + ".pov");
    return c;
}

// The run of an mmCIF text and the run of its PDB equivalent agree in every byte.
void expect_same_as_pdb(const std::string& cif, const std::string& pdb) {
    const converted from_cif = convert("x.cif", cif);
    const converted from_pdb = convert("x.pdb", pdb);
    EXPECT_EQ(from_cif.run.status, 0) << from_cif.run.err;
    EXPECT_EQ(from_cif.run.out, from_pdb.run.out);
    EXPECT_EQ(from_cif.run.err, from_pdb.run.err);
    EXPECT_EQ(from_cif.scene, from_pdb.scene);
}

TEST(CifReader, HandMadeStructuresReadAsTheirPdbRecords) {
    struct {
        const char* fixture;
        std::string pdb;
    } const cases[] = {
        // Quoted names, auth_atom_id over label_atom_id, text fields and quotes
        // holding CIF words, the columns in another order, symbols in any case.
        {"cif_quoted.cif", atom_line(1, " O5'", 10.25, 2.0, 1.5) + atom_line(2, " C5'", 11, -0.5, -3) +
                               atom_line(3, " N1 ", 9.5, 10, 0.125) + atom_line(4, "CA  ", 1, 2, 2) +
                               atom_fields(5, " C1'", "   0.500", " 12.3456", "  -0.000") +
                               atom_fields(6, " O3'", "       0", "       0", "  -15000")},
        // The archive's layout; HETATM rows are passed over by default.
        {"cif_archive.cif", atom_line(1, " N  ", 1, 2, 3) + atom_line(2, " CA ", 2, 2.5, 3.5)},
        // Every model, in file order.
        {"cif_models.cif", atom_line(1, " N  ", 1, 1, 1) + atom_line(2, " CA ", 2, 1, 1) +
                               atom_line(3, " H  ", 3, 1, 1) + atom_line(4, " N  ", 1.5, 1.5, 1.5) +
                               atom_line(5, " CA ", 2.5, 1.5, 1.5) + atom_line(6, " CA ", 2.5, 9.5, 1.5)},
        // One atom written as tag-value pairs.
        {"cif_single.cif", atom_line(7, " CA ", 1.5, -2.25, 3)},
        // Keywords, categories and columns in upper case.
        {"cif_upper.cif", atom_line(1, " CB ", 4, 5, 6) + atom_line(2, "CA  ", 7, 8, 9)},
        // ? and . read as 0; unknown symbols; out of bounds; "%d" and "%f" of
        // odd numbers; the second data block is not read.
        {"cif_odd_values.cif", atom_fields(1, " C1 ", "   0.000", "   0.000", "   1.250") +
                                   atom_line(2, "XX1 ", 1, 2, 3) + atom_fields(3, "CA12", "   15000", "       0", "       0") +
                                   atom_fields(70000, " C2 ", "   1.500", "2.000001", "  -0.750") +
                                   atom_fields(-1, " HA ", " 99.9999", "    -100", "     100") +
                                   atom_line(6, "Q   ", 1, 1, 1) + atom_fields(7, " OXT", "       0", "       0", "-20000.5") +
                                   atom_fields(8, "ZN  ", "       0", "   10001", "       0")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        const std::string cif = read_file(fixture(c.fixture));
        expect_same_as_pdb(cif, c.pdb);
        // The DOS text rules hold for mmCIF as for PDB text.
        expect_same_as_pdb(crlf(cif), c.pdb);
    }
}

TEST(CifReader, TheMessagesNameTheAtomsAsPdbColumnsDo) {
    const converted c = convert("x.cif", read_file(fixture("cif_odd_values.cif")));
    EXPECT_EQ(c.run.err, "Couldn't find element entry for XX1 \n"
                         "Couldn't find element entry for Q   \n"
                         "atom 3 (CA12) has x coordinate 15000.000000: out of bounds\n"
                         "atom 7 ( OXT) has z coordinate -20000.500000: out of bounds\n"
                         "atom 8 (ZN  ) has y coordinate 10001.000000: out of bounds\n");
    EXPECT_EQ(c.run.out, "8 atoms.\n");
}

struct filter_case {
    std::vector<std::string> options;
    std::string pdb; // the records read, as ATOM records
    const char* count;
};

// Each run of the mmCIF fixture with options gives the scene, count and
// messages of the default run of the PDB text.
void expect_filtered(const char* cif_fixture, const std::vector<filter_case>& cases) {
    const std::string cif = read_file(fixture(cif_fixture));
    for (const filter_case& c : cases) {
        std::string trace = cif_fixture;
        for (const std::string& o : c.options) trace += " " + o;
        SCOPED_TRACE(trace);
        const converted from_pdb = convert("x.pdb", c.pdb);
        std::vector<std::string> args = c.options;
        args.push_back("x.cif");
        const converted from_cif = convert("x.cif", cif, args);
        EXPECT_EQ(from_cif.run.status, 0) << from_cif.run.err;
        EXPECT_EQ(from_cif.run.out, c.count);
        EXPECT_EQ(from_cif.run.out, from_pdb.run.out);
        // The no-atoms warning names the file: x.pdb there, x.cif here.
        std::string err = from_pdb.run.err;
        const std::size_t at = err.find("x.pdb");
        if (at != std::string::npos) err.replace(at, 5, "x.cif");
        EXPECT_EQ(from_cif.run.err, err);
        EXPECT_EQ(from_cif.scene, from_pdb.scene);
    }
}

TEST(CifReader, HetatmRowsAreReadAsTheOptionsAsk) {
    const std::string atoms = atom_line(1, " N  ", 1, 2, 3) + atom_line(2, " CA ", 2, 2.5, 3.5);
    const std::string zinc = atom_line(3, "ZN  ", 5, 5, 5);
    const std::string ligand = atom_line(4, " C1 ", 6, -6, 6);
    const std::string hoh = atom_line(5, " O  ", 7, 7, -7);
    const std::string wat = atom_line(6, " O  ", -8, 8, 8);
    // HOHA is no water; row 8's label_comp_id is '.', so auth_comp_id DOD names it.
    const std::string hoha = atom_line(7, " N1 ", 9, 9, 9);
    const std::string dod = atom_line(8, " O  ", 10, 10, 10);
    expect_filtered("cif_archive.cif",
                    {
                        {{}, atoms, "2 atoms.\n"},
                        {{"--hetatm"}, atoms + zinc + ligand + hoha, "5 atoms.\n"},
                        {{"--water"}, atoms + hoh + wat + dod, "5 atoms.\n"},
                        {{"--water", "--hetatm"}, atoms + zinc + ligand + hoh + wat + hoha + dod, "8 atoms.\n"},
                        {{"--hetatm", "--water", "--model", "1"}, atoms + zinc + ligand + hoh + wat + hoha + dod,
                         "8 atoms.\n"},
                        {{"--hetatm", "--model=2"}, "", "0 atoms.\n"},
                    });
}

TEST(CifReader, OneModelIsReadByItsNumber) {
    const std::string one = atom_line(1, " N  ", 1, 1, 1) + atom_line(2, " CA ", 2, 1, 1) + atom_line(3, " H  ", 3, 1, 1);
    const std::string two = atom_line(4, " N  ", 1.5, 1.5, 1.5) + atom_line(5, " CA ", 2.5, 1.5, 1.5);
    const std::string ten = atom_line(6, " CA ", 2.5, 9.5, 1.5);
    expect_filtered("cif_models.cif", {
                                          {{"--model", "1"}, one, "3 atoms.\n"},
                                          {{"--model", "2"}, two, "2 atoms.\n"},
                                          {{"--model=10"}, ten, "1 atoms.\n"},
                                          {{"--model", "3"}, "", "0 atoms.\n"},
                                      });
    // Without the model column every row is model 1.
    expect_filtered("cif_upper.cif", {
                                         {{"--model", "1"}, atom_line(1, " CB ", 4, 5, 6) + atom_line(2, "CA  ", 7, 8, 9),
                                          "2 atoms.\n"},
                                         {{"--model", "2"}, "", "0 atoms.\n"},
                                     });
    // A single atom carries its model number too.
    expect_filtered("cif_single.cif", {
                                          {{"--model", "1"}, atom_line(7, " CA ", 1.5, -2.25, 3), "1 atoms.\n"},
                                          {{"--model", "2"}, "", "0 atoms.\n"},
                                      });
}

TEST(CifReader, FaultsEndTheRunWithTheFileAndLine) {
    const std::string head = "data_x\n";
    const std::string columns = "loop_\n_atom_site.id\n_atom_site.type_symbol\n_atom_site.label_atom_id\n"
                                "_atom_site.Cartn_x\n_atom_site.Cartn_y\n_atom_site.Cartn_z\n";
    struct {
        std::string text;
        const char* err;
        bool header_only = true; // false: a row before the fault was declared
    } const cases[] = {
        {head + "_a.b 'open\n_c.d 1\n", "x.cif:2: syntax error: unterminated 'string'\n"},
        {head + "_a.b \"open\n", "x.cif:2: syntax error: unterminated \"string\"\n"},
        {head + "_a.b\n;text\nwithout its end\n", "x.cif:3: syntax error: unterminated text field\n"},
        {head + "_a.b\n_c.d 1\n", "x.cif:2: syntax error: tag without value\n"},
        {head + "_a.b _c.d\n", "x.cif:2: syntax error: tag without value\n"},
        {head + "loop_\n_a.b\n_a.c\n1 2\n3\n", "x.cif:2: syntax error: loop_ of 2 tags has 3 values, not whole rows\n"},
        {head + "loop_\n\n1 2\n", "x.cif:4: syntax error: loop_ without tags\n"},
        {head + "_a.b 1\nstray\n", "x.cif:3: syntax error: expected a tag, loop_ or data_\n"},
        {head + columns + "1 C CA 1 2 3\n2 C CB 1 2\n", "x.cif:2: syntax error: loop_ of 6 tags has 11 values, not whole rows\n",
         false},
        {head + "#\n" + "loop_\n_atom_site.id\n_atom_site.type_symbol\n_atom_site.Cartn_x\n_atom_site.Cartn_z\n1 C 1 2\n",
         "x.cif:4: _atom_site has no Cartn_y column\n"},
        {head + "loop_\n_atom_site.id\n_atom_site.Cartn_x\n_atom_site.Cartn_y\n_atom_site.Cartn_z\n",
         "x.cif:3: _atom_site has no type_symbol column\n"},
        {head + "_atom_site.id 1\n_atom_site.type_symbol C\n_atom_site.Cartn_y 1\n_atom_site.Cartn_z 1\n",
         "x.cif:2: _atom_site has no Cartn_x column\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const converted r = convert("x.cif", c.text);
        EXPECT_EQ(r.run.status, 2);
        EXPECT_EQ(r.run.err, c.err);
        EXPECT_EQ(r.run.out, "");
        // The first pass stopped: the scene holds what it had written.
        EXPECT_EQ(r.scene.compare(0, std::string(scene_header).size(), scene_header), 0);
        if (c.header_only) {
            EXPECT_EQ(r.scene, scene_header);
        }
    }
}

TEST(CifReader, AFaultInALaterBlockStillStopsTheRun) {
    const std::string cif = read_file(fixture("cif_single.cif")) + "data_two\n_a.b 'open\n";
    const converted r = convert("x.cif", cif);
    EXPECT_EQ(r.run.status, 2);
    EXPECT_EQ(r.run.err, "x.cif:14: syntax error: unterminated 'string'\n");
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

// The parser holds a few blocks of the file at a time: values, comments and
// text fields that cross from one block into the next read as any other.
TEST(CifReader, ALargeFileReadsAcrossTheParsersBlocks) {
    std::string cif = "data_large\n_struct.title\n;" + std::string(70000, 't') + "\n;\n";
    cif += "loop_\n_atom_site.id\n_atom_site.type_symbol\n_atom_site.auth_atom_id\n_atom_site.Cartn_x\n"
           "_atom_site.Cartn_y\n_atom_site.Cartn_z\n";
    std::string pdb;
    for (int i = 1; i <= 6000; ++i) {
        const double x = (i % 1999) / 20.0 - 50;
        const double y = (i % 7) * 1.125;
        const double z = -(i % 13) * 0.5;
        char row[160];
        // Rows of varied length, some with comments, so that block ends fall
        // inside every kind of token.
        std::snprintf(row, sizeof row, "%d%*s C 'C%d' %.3f %.3f %.3f%s\n", i, i % 5, "", i % 10, x, y, z,
                      i % 3 == 0 ? " # a comment" : "");
        cif += row;
        pdb += atom_line(i, " C" + std::to_string(i % 10) + " ", x, y, z);
    }
    ASSERT_GT(cif.size(), 4u * 65536u);
    expect_same_as_pdb(cif, pdb);
}

// Nothing grows with the file but the token being read: long runs of blank
// and comment lines are fine, a single value longer than the parser's buffer
// is refused with its line.
TEST(CifReader, OnlyAValueLongerThanTheBufferIsRefused) {
    const std::string atom = "_atom_site.id 1\n_atom_site.type_symbol C\n_atom_site.label_atom_id CA\n"
                             "_atom_site.Cartn_x 1\n_atom_site.Cartn_y 2\n_atom_site.Cartn_z 3\n";
    std::string comments;
    for (int i = 0; i < 100000; ++i) comments += "# a comment line of about forty characters\n";
    std::string blanks(3 << 20, ' ');
    const std::string pdb = atom_line(1, " CA ", 1, 2, 3);
    expect_same_as_pdb("data_x\n" + comments + atom, pdb);
    expect_same_as_pdb("data_x\n" + blanks + "\n" + atom, pdb);
    const converted r = convert("x.cif", "data_x\n_a.b\n;" + std::string(2 << 20, 'x') + "\n;\n" + atom);
    EXPECT_EQ(r.run.status, 2);
    EXPECT_EQ(r.run.err, "x.cif:3: a value or comment line longer than 1048576 bytes\n");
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
// the scene of the mmCIF file is the scene of the PDB text made from it. gemmi
// writes no group_PDB column, so the structures hold no HETATM records; the
// PDB text it writes back marks unusual residues HETATM, which are ATOM
// records here as they are in the mmCIF file.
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
    for (const std::string& source : sources) {
        SCOPED_TRACE(source);
        if (!file_exists(source)) {
            ADD_FAILURE() << "missing " << source << " (apt-get install apbs-data)";
            continue;
        }
        const std::string dir = fresh_dir();
        write_file(dir + "/element.tab", read_file(shipped_table()));
        const std::string script = "cd " + dir + " && grep -v '^HETATM' '" + source +
                                   "' > x.pdb && gemmi convert x.pdb x.cif && gemmi convert x.cif y.pdb && "
                                   "sed 's/^HETATM/ATOM  /' y.pdb > z.pdb";
        ASSERT_EQ(std::system(script.c_str()), 0);
        const run_result from_cif = run_pdbscene(dir, {"x.cif"});
        const run_result from_pdb = run_pdbscene(dir, {"z.pdb"});
        EXPECT_EQ(from_cif.status, 0) << from_cif.err;
        EXPECT_EQ(from_cif.out, from_pdb.out);
        EXPECT_EQ(first_difference(read_file(dir + "/x.pov"), read_file(dir + "/z.pov")), "");
    }
}

} // namespace
