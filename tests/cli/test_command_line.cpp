// The options, wherever they stand: what each one asks for, what stops a run
// before anything is created, and which arguments are file names.
#include "harness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string usage = "pdbscene: usage: pdbscene pdbfilename [elementfile]\n";
// A wrong command line: the usage line and where the options are told.
const std::string usage_error = usage + "Try 'pdbscene --help' for the options.\n";

// A directory with the test table as element.tab and a one-atom structure
// under each of `names`.
std::string dir_with(const std::vector<std::string>& names) {
    const std::string dir = fresh_dir();
    fs::copy_file(fixture("basic.tab"), dir + "/element.tab");
    for (const std::string& name : names) write_file(dir + "/" + name, atom_line(1, " C  ", 1.5, 2.0, 3.0));
    return dir;
}

} // namespace

// Help and the version go to standard output and stop the run, whatever
// else is given; nothing is created.
TEST(Options, HelpAndVersionAnswerAndStop) {
    struct {
        std::vector<std::string> args;
        std::string out_starts;
    } cases[] = {
        {{"--help"}, usage},
        {{"-h"}, usage},
        {{"--hetatm", "--help", "x.pdb"}, usage},
        {{"--model", "x", "-h"}, usage}, // a bad model number does not hide the help
        {{"--version"}, "pdbscene 1.1\n"},
        {{"--version", "--help", "x.pdb", "y.tab", "z"}, "pdbscene 1.1\n"}, // the first one given
        {{"x.pdb", "--help"}, usage},                                     // after the names too
        {{"--hetam", "-h"}, usage},                                       // an unknown option does not hide it
    };
    for (const auto& c : cases) {
        const std::string dir = dir_with({"x.pdb"});
        const run_result r = run_pdbscene(dir, c.args);
        EXPECT_EQ(r.status, 0) << c.args[0];
        EXPECT_EQ(r.out.rfind(c.out_starts, 0), 0u) << r.out;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(dir_entries(dir), (std::vector<std::string>{"element.tab", "x.pdb"}));
    }
    const run_result help = run_pdbscene(fresh_dir(), {"--help"});
    for (const char* option : {"--hetatm", "--water", "--model N", "--color MODE", "--povray VER", "-o FILE",
                               "--output FILE", "--version"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option << " listed";
    EXPECT_EQ(run_pdbscene(fresh_dir(), {"--version"}).out, "pdbscene 1.1\n");
}

// An option the program does not have, or one without a good value, is a
// usage error wherever it stands: one line saying what is wrong, the usage
// line, status 2, nothing created.
TEST(Options, ABadOptionIsAUsageError) {
    struct {
        std::vector<std::string> args;
        std::string first_line;
    } cases[] = {
        {{"--hetam", "x.pdb"}, "unknown option \"--hetam\"\n"},           // a typo before the name
        {{"x.pdb", "--hetam"}, "unknown option \"--hetam\"\n"},           // after it
        {{"x.pdb", "-v", "element.tab"}, "unknown option \"-v\"\n"},      // between the names
        {{"--x"}, "unknown option \"--x\"\n"},
        {{"--hetatm=1", "x.pdb"}, "unknown option \"--hetatm=1\"\n"},
        {{"--model", "0", "x.pdb"}, "--model: \"0\" is not a model number from 1 to 99999\n"},
        {{"--model", "x", "x.pdb"}, "--model: \"x\" is not a model number from 1 to 99999\n"},
        {{"--model", "100000", "x.pdb"}, "--model: \"100000\" is not a model number from 1 to 99999\n"},
        {{"--model", "-1", "x.pdb"}, "--model: \"-1\" is not a model number from 1 to 99999\n"},
        {{"--model=", "x.pdb"}, "--model: \"\" is not a model number from 1 to 99999\n"},
        {{"--model=2x", "x.pdb"}, "--model: \"2x\" is not a model number from 1 to 99999\n"},
        {{"x.pdb", "--model"}, "--model needs a model number from 1 to 99999\n"},
        {{"--model"}, "--model needs a model number from 1 to 99999\n"},
        {{"--color", "rainbow", "x.pdb"}, "--color: \"rainbow\" is not element, chain, entity, bfactor or ss\n"},
        {{"x.pdb", "--color"}, "--color needs element, chain, entity, bfactor or ss\n"},
        {{"--povray=3.8", "x.pdb"}, "--povray: \"3.8\" is not 1.0 or 3.7\n"},
        {{"x.pdb", "--povray"}, "--povray needs a version: 1.0 or 3.7\n"},
        {{"x.pdb", "-o"}, "-o needs a file name\n"},
        {{"x.pdb", "--output="}, "--output: \"\" is not a file name\n"},
        {{"--model", "0", "--hetam", "x.pdb"}, "--model: \"0\" is not a model number from 1 to 99999\n"}, // the first
    };
    for (const auto& c : cases) {
        const std::string dir = dir_with({"x.pdb"});
        const run_result r = run_pdbscene(dir, c.args);
        EXPECT_EQ(r.status, 2) << c.first_line;
        EXPECT_EQ(r.err, c.first_line + usage_error);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(dir_entries(dir), (std::vector<std::string>{"element.tab", "x.pdb"})) << c.first_line;
    }
}

// Options stand anywhere among the names until "--", after which every
// argument is a file name; a value follows its option or is joined to it.
TEST(Options, WhatIsAFileName) {
    struct {
        std::vector<std::string> args;
        const char* scene; // "" when the run stops with the usage line
        const char* out;
    } cases[] = {
        {{"--hetatm", "--water", "--model", "1", "x.pdb"}, "x.pov", "1 atoms.\n"},
        {{"x.pdb", "--hetatm"}, "x.pov", "1 atoms.\n"},
        {{"x.pdb", "element.tab", "--model=1"}, "x.pov", "1 atoms.\n"},
        {{"x.pdb", "--model", "1"}, "x.pov", "1 atoms.\n"},
        {{"--model=1", "--", "x.pdb", "element.tab"}, "x.pov", "1 atoms.\n"},
        {{"--", "--hetatm"}, "--hetatm.pov", "1 atoms.\n"}, // a structure named like an option
        {{"--", "-x"}, "-x.pov", "1 atoms.\n"},
        {{"-oy.pov", "x.pdb"}, "y.pov", "1 atoms.\n"},
        {{"x.pdb", "--output", "y.pov"}, "y.pov", "1 atoms.\n"},
        {{"--hetatm", "--"}, "", ""}, // no file name left
        {{"--water", "a", "b", "c"}, "", ""},
    };
    for (const auto& c : cases) {
        const std::string dir = dir_with({"x.pdb", "--hetatm", "-x"});
        const run_result r = run_pdbscene(dir, c.args);
        if (*c.scene == '\0') {
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.err, usage_error);
            EXPECT_EQ(dir_entries(dir).size(), 4u) << "nothing created";
            continue;
        }
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
        EXPECT_TRUE(file_exists(dir + "/" + c.scene)) << c.scene;
        EXPECT_EQ(dir_entries(dir).size(), 5u) << c.scene << ": the scene and nothing else";
    }
}

// --print-name says where the scene would go and stops: nothing is read
// (the structure need not exist) and nothing is written.
TEST(Options, PrintNameSaysWhereTheSceneWouldGo) {
    struct {
        std::vector<std::string> args;
        const char* out;
    } cases[] = {
        {{"--print-name", "missing/1abc.cif.gz"}, "missing/1abc.pov\n"},
        {{"dot.dir/ubiquitin", "--print-name", "t.tab"}, "dot.dir/ubiquitin.pov\n"},
        {{"--print-name", "-o", "s.pov", "x.pdb"}, "s.pov\n"},
        {{"--print-name", "-"}, "-\n"},
        {{"--print-name", "/dev/stdin"}, "-\n"},
    };
    for (const auto& c : cases) {
        const std::string dir = fresh_dir();
        const run_result r = run_pdbscene(dir, c.args);
        EXPECT_EQ(r.status, 0) << c.out;
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(dir_entries(dir).empty()) << c.out;
    }
}
