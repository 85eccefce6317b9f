// The options before the file names: what each one asks for, what stops a
// run before anything is created, and which arguments are file names.
#include "harness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string usage = "pdbscene: usage: pdbscene pdbfilename [elementfile]\n";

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
    for (const char* option : {"--hetatm", "--water", "--model N", "--version"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option << " listed";
    EXPECT_EQ(run_pdbscene(fresh_dir(), {"--version"}).out, "pdbscene 1.1\n");
}

// A --model without a model number from 1 to 99999 is a usage error.
TEST(Options, ABadModelNumberIsAUsageError) {
    struct {
        std::vector<std::string> args;
        std::string first_line;
    } cases[] = {
        {{"--model", "0", "x.pdb"}, "--model: \"0\" is not a model number from 1 to 99999\n"},
        {{"--model", "x", "x.pdb"}, "--model: \"x\" is not a model number from 1 to 99999\n"},
        {{"--model", "100000", "x.pdb"}, "--model: \"100000\" is not a model number from 1 to 99999\n"},
        {{"--model", "-1", "x.pdb"}, "--model: \"-1\" is not a model number from 1 to 99999\n"},
        {{"--model=", "x.pdb"}, "--model: \"\" is not a model number from 1 to 99999\n"},
        {{"--model=2x", "x.pdb"}, "--model: \"2x\" is not a model number from 1 to 99999\n"},
        {{"x.pdb", "--model"}, ""}, // after the first name: a second file name, read as the table
        {{"--model"}, "--model needs a model number from 1 to 99999\n"},
    };
    for (const auto& c : cases) {
        const std::string dir = dir_with({"x.pdb"});
        const run_result r = run_pdbscene(dir, c.args);
        if (c.first_line.empty()) {
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.err, "Error opening --model\n");
            continue;
        }
        EXPECT_EQ(r.status, 2) << c.first_line;
        EXPECT_EQ(r.err, c.first_line + usage);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(dir_entries(dir), (std::vector<std::string>{"element.tab", "x.pdb"}));
    }
}

// Options stand before the file names; "--" ends them, and any other
// argument is a file name, so everything after the first name is one too.
TEST(Options, WhatIsAFileName) {
    struct {
        std::vector<std::string> args;
        const char* scene; // "" when the run stops with the usage line
    } cases[] = {
        {{"--hetatm", "--water", "--model", "1", "x.pdb"}, "x.pov"},
        {{"--model=1", "--", "x.pdb", "element.tab"}, "x.pov"},
        {{"--", "--hetatm"}, "--hetatm.pov"}, // a structure named like an option
        {{"--", "-h"}, "-h.pov"},
        {{"--x"}, "--x.pov"}, // not an option: a file name, as before
        {{"--hetatm", "--"}, ""}, // no file name left
        {{"--water", "a", "b", "c"}, ""},
    };
    for (const auto& c : cases) {
        const std::string dir = dir_with({"x.pdb", "--hetatm", "-h", "--x"});
        const run_result r = run_pdbscene(dir, c.args);
        if (*c.scene == '\0') {
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.err, usage);
            EXPECT_EQ(dir_entries(dir).size(), 5u) << "nothing created";
            continue;
        }
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "1 atoms.\n");
        EXPECT_TRUE(file_exists(dir + "/" + c.scene)) << c.scene;
    }
}
