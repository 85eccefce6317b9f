// Whole runs with the options that choose records: HETATM records (--hetatm,
// --water) and one model of an ensemble (--model N), in the count, the
// messages and the scene. Which records a reader hands on is told in
// process, in test_readers.cpp.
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

} // namespace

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

const std::string two_models = read_file(fixture("models_two.pdb"));
const std::string three_models = read_file(fixture("models_three.pdb"));

} // namespace

// Without --model, records read from two or more models draw one over
// another: a warning after the count says so. Models count once however
// often they recur, and only by the records read as atoms. --model stands
// anywhere.
TEST(Models, SeveralModelsReadAreWarnedAbout) {
    const std::string only_model_1_atoms = "MODEL        1\n" + record("ATOM", 1, " C  ", "ALA", 1, 1, 1) +
                                           "ENDMDL\nMODEL        2\n" + record("HETATM", 2, "ZN  ", " ZN", 2, 2, 2) +
                                           "ENDMDL\n";
    const std::string cif_models = read_file(fixture("cif_models.cif"));
    const std::string table = shipped_table();
    const auto warning = [](const char* name, int models) {
        return "warning: " + std::string(name) + " holds " + std::to_string(models) +
               " models, drawn on top of each other; --model 1 draws the first\n";
    };
    struct {
        const char* name;
        const std::string& text;
        std::vector<std::string> args;
        std::string out;
        std::string err;
    } const cases[] = {
        {"x.pdb", two_models, {"x.pdb", table}, "3 atoms.\n", warning("x.pdb", 2)},
        {"x.pdb", two_models, {"--model", "2", "x.pdb", table}, "2 atoms.\n", ""},
        {"x.pdb", two_models, {"x.pdb", "--model", "1", table}, "1 atoms.\n", ""},
        {"x.pdb", two_models, {"x.pdb", table, "--model=2"}, "2 atoms.\n", ""},
        {"x.pdb", three_models, {"x.pdb", table}, "5 atoms.\n", warning("x.pdb", 3)}, // models 1, 3, 1, 2
        {"x.pdb", only_model_1_atoms, {"x.pdb", table}, "1 atoms.\n", ""},
        {"x.pdb", only_model_1_atoms, {"x.pdb", table, "--hetatm"}, "2 atoms.\n", warning("x.pdb", 2)},
        {"x.cif", cif_models, {"x.cif", table}, "6 atoms.\n", warning("x.cif", 3)},
        {"x.cif", cif_models, {"x.cif", table, "--model", "10"}, "1 atoms.\n", ""},
    };
    for (const auto& c : cases) {
        std::string what = c.name;
        for (const std::string& a : c.args) what += " " + a;
        const conversion r = convert_in_fresh_dir({{c.name, c.text}}, c.args, "x.pov");
        EXPECT_EQ(r.run.status, 0) << what;
        EXPECT_EQ(r.run.out, c.out) << what;
        EXPECT_EQ(r.run.err, c.err) << what;
        EXPECT_EQ(object_lines(r.scene).size(), static_cast<std::size_t>(c.out[0] - '0')) << what;
    }
    // With the scene on standard output the count goes to standard error,
    // the warning after it.
    const conversion piped = convert_in_fresh_dir({{"x.cif", cif_models}}, {"-o", "-", "x.cif", table}, "x.pov");
    EXPECT_EQ(piped.run.status, 0);
    EXPECT_EQ(piped.run.err, "6 atoms.\n" + warning("x.cif", 3));
    EXPECT_EQ(object_lines(piped.run.out).size(), 6u);
    EXPECT_FALSE(piped.has_scene);
}

// A model no record carries: an error naming the models there are, and no scene.
TEST(Models, AModelBeyondTheLastIsAnError) {
    const conversion none = convert(two_models, {"--model", "3"});
    EXPECT_EQ(none.run.status, 2);
    EXPECT_EQ(none.run.out, "");
    EXPECT_EQ(none.run.err, "Error: x.pdb has no model 3; it holds models 1-2\n");
    EXPECT_FALSE(none.has_scene);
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

// A real entry with a ligand and waters: each option adds its records, and
// the mmCIF that gemmi makes of it (without group_PDB) reads the same
// records, to the same scene.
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
    const bool gemmi = std::system(("cd " + dir + " && gemmi convert 3mht.pdb g.cif 2>/dev/null").c_str()) == 0;
    struct {
        std::vector<std::string> options;
        std::size_t count;
    } cases[] = {
        {{}, atoms},
        {{"--hetatm"}, atoms + ligand},
        {{"--water"}, atoms + waters},
        {{"--hetatm", "--water"}, atoms + ligand + waters},
    };
    for (const auto& c : cases) {
        const std::string what = c.options.empty() ? "no option" : c.options.back();
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"3mht.pdb", shipped_table()});
        const run_result r = run_pdbscene(dir, args);
        EXPECT_EQ(r.status, 0) << what;
        EXPECT_EQ(r.out, std::to_string(c.count) + " atoms.\n") << what;
        const std::string scene = read_file(dir + "/3mht.pov");
        EXPECT_EQ(object_lines(scene).size(), c.count) << what;
        if (!gemmi) continue;
        args[args.size() - 2] = "g.cif";
        const run_result from_cif = run_pdbscene(dir, args);
        EXPECT_EQ(from_cif.status, 0) << what;
        EXPECT_EQ(from_cif.out, r.out) << what;
        EXPECT_EQ(from_cif.err, r.err) << what;
        EXPECT_EQ(read_file(dir + "/g.pov"), scene) << what;
    }
    if (!gemmi) GTEST_SKIP() << "gemmi is not installed: the mmCIF form was not read";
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
            // --model=2 of a one-model file is an error, the same for both.
            const bool lacks_model = plain.err.find("has no model 2") != std::string::npos;
            EXPECT_EQ(plain.status, lacks_model ? 2 : 0) << what << ": " << plain.err;
            EXPECT_EQ(packed.status, plain.status) << what << ": " << packed.err;
            EXPECT_EQ(packed.out, plain.out) << what;
            EXPECT_EQ(packed.err.find("x.gz"), plain.err.find("x.txt")) << what; // only a warning names it
            EXPECT_EQ(read_file(dir + "/x.pov"), plain_scene) << what;
        }
    }
}
