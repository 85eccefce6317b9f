// What the options read from PDB text: HETATM records (--hetatm, --water) and
// one model of an ensemble (--model N), in both passes and in the count.
#include "harness.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A record in the standard columns, with its tag (columns 1-6) and residue.
std::string record(const char* tag, int serial, const char* name, const char* residue, double x, double y,
                   double z) {
    char line[96];
    std::snprintf(line, sizeof line, "%-6.6s%5d %.4s %.3s A   1    %8.3f%8.3f%8.3f  1.00  0.00\n", tag, serial,
                  name, residue, x, y, z);
    return line;
}

// Converts `pdb` as x.pdb with the test table, the options before the names.
conversion convert(const std::string& pdb, const std::vector<std::string>& options) {
    return convert_text("x.pdb", pdb, options);
}



using lines = std::vector<std::string>;

const std::string hetero_records =
    record("ATOM", 1, " CA ", "ALA", 1, 0, 0) +
    record("HETATM", 2, " O  ", "HOH", 2, 0, 0) + // the four water names
    record("HETATM", 3, " O  ", "WAT", 3, 0, 0) +
    record("HETATM", 4, " O  ", "DOD", 4, 0, 0) +
    record("HETATM", 5, " O  ", "H2O", 5, 0, 0) +
    record("HETATM", 6, "ZN  ", " ZN", 6, 0, 0) + // an ion
    record("HETATM", 7, " C1 ", "NAG", 7, 0, 0) + // a ligand
    record("hetatm", 8, " N  ", "LIG", 8, 0, 0) + // not the tag
    record("HETATM", 9, " N  ", "hoh", 9, 0, 0);  // not a water name

} // namespace

TEST(Hetatm, TheOptionsChooseWhichHetatmRecordsAreAtoms) {
    struct {
        std::vector<std::string> options;
        lines objects;
        lines declarations;
    } cases[] = {
        {{}, {"object { ATOM_C translate <1 0 0>}"}, {"ATOM_C"}},
        {{"--hetatm"},
         {"object { ATOM_C translate <1 0 0>}", "object { ATOM_ZN translate <6 0 0>}",
          "object { ATOM_C translate <7 0 0>}", "object { ATOM_N translate <9 0 0>}"},
         {"ATOM_C", "ATOM_ZN", "ATOM_N"}},
        {{"--water"},
         {"object { ATOM_C translate <1 0 0>}", "object { ATOM_O translate <2 0 0>}",
          "object { ATOM_O translate <3 0 0>}", "object { ATOM_O translate <4 0 0>}",
          "object { ATOM_O translate <5 0 0>}"},
         {"ATOM_C", "ATOM_O"}},
        {{"--water", "--hetatm"},
         {"object { ATOM_C translate <1 0 0>}", "object { ATOM_O translate <2 0 0>}",
          "object { ATOM_O translate <3 0 0>}", "object { ATOM_O translate <4 0 0>}",
          "object { ATOM_O translate <5 0 0>}", "object { ATOM_ZN translate <6 0 0>}",
          "object { ATOM_C translate <7 0 0>}", "object { ATOM_N translate <9 0 0>}"},
         {"ATOM_C", "ATOM_O", "ATOM_ZN", "ATOM_N"}},
    };
    for (const auto& c : cases) {
        const std::string what = c.options.empty() ? "no option" : c.options[0];
        const conversion r = convert(hetero_records, c.options);
        EXPECT_EQ(r.run.status, 0) << what;
        EXPECT_EQ(r.run.err, "") << what;
        EXPECT_EQ(r.run.out, std::to_string(c.objects.size()) + " atoms.\n") << what;
        EXPECT_EQ(object_lines(r.scene), c.objects) << what;
        EXPECT_EQ(declared_objects(r.scene), c.declarations) << what;
    }
}

// A HETATM record read as an atom follows the rules of an ATOM record: its
// messages, its element column, the bound.
TEST(Hetatm, AHetatmRecordIsReadAsAnAtomRecordIs) {
    std::string fe = record("HETATM", 1, "FE  ", "HEM", 1, 2, 3);
    fe.pop_back();
    const std::string pdb = fe + std::string(76 - fe.size(), ' ') + "Fe\n" +
                            record("HETATM", 2, "1HX ", "LIG", 1, 1, 1) +
                            record("HETATM", 3, " C  ", "LIG", 0, 0, 0).replace(30, 8, "20000.00");
    const conversion r = convert(pdb, {"--hetatm"});
    EXPECT_EQ(r.run.out, "3 atoms.\n");
    EXPECT_EQ(r.run.err, "Couldn't find element entry for 1HX \n"
                         "atom 3 ( C  ) has x coordinate 20000.000000: out of bounds\n");
    EXPECT_EQ(declared_objects(r.scene), (lines{"ATOM_FE", "ATOM_C"}));
    EXPECT_EQ(object_lines(r.scene), lines{"object { ATOM_FE translate <1 2 3>}"});
}

namespace {

// Two models in order, with the full form of the MODEL record.
const std::string two_models = "MODEL        1\n" + record("ATOM", 1, " C  ", "ALA", 1, 1, 1) +
                               record("HETATM", 2, "ZN  ", " ZN", 2, 2, 2) + "ENDMDL\n" +
                               "MODEL        2\n" + record("ATOM", 3, " C  ", "ALA", 3, 3, 3) +
                               record("ATOM", 4, "CA  ", "ALA", 4, 4, 4) + "ENDMDL\nEND\n";

// Three models out of order, the short form, a record before the first MODEL
// record (model 1) and one after an ENDMDL (still the model before it).
const std::string three_models = record("ATOM", 1, " C  ", "ALA", 1, 0, 0) + "MODEL 3\n" +
                                 record("ATOM", 2, " C  ", "ALA", 2, 0, 0) + "ENDMDL\n" +
                                 record("ATOM", 3, " C  ", "ALA", 3, 0, 0) + "MODEL     1\n" +
                                 record("ATOM", 4, " C  ", "ALA", 4, 0, 0) + "ENDMDL\n" + "MODEL        2\n" +
                                 record("ATOM", 5, "CA  ", "ALA", 5, 0, 0) + "ENDMDL\n";

} // namespace

TEST(Models, OnlyTheRecordsOfTheChosenModelAreRead) {
    struct {
        const char* what;
        const std::string& pdb;
        std::vector<std::string> options;
        lines objects;
        lines declarations;
    } cases[] = {
        {"every model by default", two_models, {},
         {"object { ATOM_C translate <1 1 1>}", "object { ATOM_C translate <3 3 3>}",
          "object { ATOM_CA translate <4 4 4>}"},
         {"ATOM_C", "ATOM_CA"}},
        {"model 1 of two", two_models, {"--model", "1"}, {"object { ATOM_C translate <1 1 1>}"}, {"ATOM_C"}},
        {"model 2 of two: calcium declared, as only model 2 has it", two_models, {"--model", "2"},
         {"object { ATOM_C translate <3 3 3>}", "object { ATOM_CA translate <4 4 4>}"}, {"ATOM_C", "ATOM_CA"}},
        {"HETATM records belong to their model as well", two_models, {"--hetatm", "--model=1"},
         {"object { ATOM_C translate <1 1 1>}", "object { ATOM_ZN translate <2 2 2>}"}, {"ATOM_C", "ATOM_ZN"}},
        {"model 1: before the first MODEL record and in MODEL 1", three_models, {"--model", "1"},
         {"object { ATOM_C translate <1 0 0>}", "object { ATOM_C translate <4 0 0>}"}, {"ATOM_C"}},
        {"model 2", three_models, {"--model", "2"}, {"object { ATOM_CA translate <5 0 0>}"}, {"ATOM_CA"}},
        {"model 3: in it and after its ENDMDL", three_models, {"--model=3"},
         {"object { ATOM_C translate <2 0 0>}", "object { ATOM_C translate <3 0 0>}"}, {"ATOM_C"}},
    };
    for (const auto& c : cases) {
        const conversion r = convert(c.pdb, c.options);
        EXPECT_EQ(r.run.status, 0) << c.what;
        EXPECT_EQ(r.run.err, "") << c.what;
        EXPECT_EQ(r.run.out, std::to_string(c.objects.size()) + " atoms.\n") << c.what;
        EXPECT_EQ(object_lines(r.scene), c.objects) << c.what;
        EXPECT_EQ(declared_objects(r.scene), c.declarations) << c.what;
    }
}

// A model no record carries: the warning and the empty scene, with its camera.
TEST(Models, AModelBeyondTheLastGivesTheEmptyScene) {
    const conversion none = convert(two_models, {"--model", "3"});
    const conversion empty = convert("HEADER    NOTHING\n", {});
    EXPECT_EQ(none.run.status, 0);
    EXPECT_EQ(none.run.out, "0 atoms.\n");
    EXPECT_EQ(none.run.err, "warning: no atom records in x.pdb\n");
    EXPECT_EQ(none.scene, empty.scene);
}

// Options that change nothing for a structure give the default's bytes: a
// file without MODEL records is model 1, and one without waters has none to
// add.
TEST(Options, OptionsThatSelectEverythingGiveTheDefaultBytes) {
    for (const std::string& pdb : {read_file(fixture("three_elements.pdb")), read_file(fixture("worked_example.pdb")),
                                   read_file(std::string(EXAMPLE_DIR) + "/1a1p.pdb")}) {
        const conversion plain = convert(pdb, {});
        for (const std::vector<std::string>& options :
             {std::vector<std::string>{"--model", "1"}, {"--water"}, {"--"}}) {
            const conversion r = convert(pdb, options);
            EXPECT_EQ(r.run.out, plain.run.out) << options[0];
            EXPECT_EQ(r.run.err, plain.run.err) << options[0];
            EXPECT_EQ(r.scene, plain.scene) << options[0];
        }
    }
}

// A real entry with a ligand and waters: each option adds its records.
TEST(Hetatm, ARealEntryWithALigand) {
    const std::string pdb = read_file(std::string(EXAMPLE_DIR) + "/3mht.pdb");
    std::istringstream text(pdb);
    std::size_t atoms = 0;
    std::size_t waters = 0;
    std::size_t ligand = 0;
    for (std::string line; std::getline(text, line);) {
        atoms += line.rfind("ATOM  ", 0) == 0;
        if (line.rfind("HETATM", 0) == 0) (line.substr(17, 3) == "HOH" ? waters : ligand) += 1;
    }
    ASSERT_GT(ligand, 0u);
    ASSERT_GT(waters, 0u);
    const std::string dir = fresh_dir();
    write_file(dir + "/3mht.pdb", pdb);
    struct {
        std::vector<std::string> options;
        std::size_t count;
    } cases[] = {
        {{"3mht.pdb", shipped_table()}, atoms},
        {{"--hetatm", "3mht.pdb", shipped_table()}, atoms + ligand},
        {{"--water", "3mht.pdb", shipped_table()}, atoms + waters},
        {{"--hetatm", "--water", "3mht.pdb", shipped_table()}, atoms + ligand + waters},
    };
    for (const auto& c : cases) {
        const run_result r = run_pdbscene(dir, c.options);
        EXPECT_EQ(r.status, 0) << c.options[0];
        EXPECT_EQ(r.out, std::to_string(c.count) + " atoms.\n") << c.options[0];
        EXPECT_EQ(object_lines(read_file(dir + "/3mht.pov")).size(), c.count) << c.options[0];
    }
}

// The options choose the same records from a compressed file as from its
// text, in PDB text and in mmCIF (with HETATM rows, waters and models).
TEST(Options, TheCompressedFormsReadTheSameRecords) {
    const std::vector<std::vector<std::string>> option_sets = {
        {}, {"--hetatm"}, {"--water"}, {"--hetatm", "--water"}, {"--model", "1"}, {"--model=2", "--hetatm"}};
    for (const std::string& structure :
         {std::string(EXAMPLE_DIR) + "/3mht.pdb", fixture("cif_archive.cif"), fixture("cif_models.cif")}) {
        const std::string dir = fresh_dir();
        fs::copy_file(structure, dir + "/x.txt");
        ASSERT_EQ(std::system(("gzip -6 -c " + dir + "/x.txt > " + dir + "/x.gz").c_str()), 0);
        for (std::vector<std::string> options : option_sets) {
            options.push_back("x.txt");
            options.push_back(shipped_table());
            const run_result plain = run_pdbscene(dir, options);
            const std::string plain_scene = read_file(dir + "/x.pov");
            options[options.size() - 2] = "x.gz";
            const run_result packed = run_pdbscene(dir, options);
            const std::string what = structure + " " + options[0];
            EXPECT_EQ(plain.status, 0) << what << ": " << plain.err;
            EXPECT_EQ(packed.status, 0) << what << ": " << packed.err;
            EXPECT_EQ(packed.out, plain.out) << what;
            EXPECT_EQ(packed.err.find("x.gz"), plain.err.find("x.txt")) << what; // only a warning names it
            EXPECT_EQ(read_file(dir + "/x.pov"), plain_scene) << what;
        }
    }
}
