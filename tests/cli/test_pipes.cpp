// Pipelines: a structure read from standard input, a pipe, a FIFO or a
// device converts as the regular file with the same bytes does; its scene
// goes to standard output and its count to standard error; -o names the
// scene; a reader of the scene that goes away is reported.
#include "harness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A shell command line run in `dir` by bash, with the converter as $P.
run_result shell(const std::string& dir, const std::string& script) {
    return run_in(dir, {"bash", "-c", "P=\"$0\"; " + script, PDBSCENE_EXE}, "bash");
}

// More atoms than a pipe holds at once, in two elements, some out of bounds.
std::string structure() {
    std::string pdb;
    for (int i = 1; i <= 3000; ++i) pdb += atom_line(i, i % 7 == 0 ? "CA  " : " C  ", i % 97 - 48.5, i % 13, -i % 31);
    return pdb;
}

std::string mmcif(const std::string& rows) {
    return "data_x\nloop_\n_atom_site.group_PDB\n_atom_site.id\n_atom_site.type_symbol\n"
           "_atom_site.label_atom_id\n_atom_site.Cartn_x\n_atom_site.Cartn_y\n_atom_site.Cartn_z\n" +
           rows;
}

} // namespace

// Every form of input that cannot be read twice gives the scene of the
// regular file with the same bytes, on standard output, and the count on
// standard error.
TEST(Pipes, EveryInputFormGivesTheRegularFilesScene) {
    const std::string pdb = structure();
    const std::string cif = mmcif("ATOM 1 C CA 1.5 2 3\nATOM 2 O O 2.5 -1 0.25\nHETATM 3 ZN ZN 0 0 0\n");
    const struct {
        const char* what;
        std::string bytes;
    } contents[] = {
        {"PDB text", pdb}, {"gzip", gzip_command(pdb)}, {"mmCIF", cif}, {"mmCIF, gzip", gzip_command(cif)}, {"empty", ""},
    };
    const struct {
        const char* what;
        const char* script; // reads the structure "s"
    } forms[] = {
        {"- from a file", "\"$P\" - t.tab < s"},
        {"- from a pipe", "cat s | \"$P\" - t.tab"},
        {"/dev/stdin", "cat s | \"$P\" /dev/stdin t.tab"},
        {"/dev/fd/N of a process substitution", "\"$P\" <(cat s) t.tab"},
        {"a FIFO", "mkfifo f && { cat s > f & } && \"$P\" f t.tab; s=$?; rm f; exit $s"},
    };
    for (const auto& content : contents) {
        const std::string dir = fresh_dir();
        write_file(dir + "/s", content.bytes);
        write_file(dir + "/t.tab", read_file(fixture("basic.tab")));
        const run_result regular = run_pdbscene(dir, {"s", "t.tab"});
        ASSERT_EQ(regular.status, 0) << content.what << ": " << regular.err;
        const std::string scene = read_file(dir + "/s.pov");
        fs::remove(dir + "/s.pov");
        for (const auto& form : forms) {
            const run_result r = shell(dir, form.script);
            EXPECT_EQ(r.status, 0) << content.what << ", " << form.what << ": " << r.err;
            EXPECT_TRUE(r.out == scene) << content.what << ", " << form.what << ": the scene's bytes only";
            EXPECT_NE(r.err.find(regular.out), std::string::npos) << content.what << ", " << form.what;
            EXPECT_EQ(dir_entries(dir), (std::vector<std::string>{"s", "t.tab"})) << form.what << ": nothing written";
        }
    }
}

// The passes' messages keep their order through a pipe: every unknown
// element (first pass), then every coordinate out of bounds (second pass),
// then the count, all on standard error.
TEST(Pipes, MessagesKeepTheirOrder) {
    const std::string pdb = atom_line(1, "XX  ", 0, 0, 0) + atom_line(2, " C  ", 0, 0, 0).replace(30, 8, "15000.00") +
                            atom_line(3, "QQ  ", 0, 0, 0) + atom_line(4, " C  ", 0, 0, 0).replace(46, 8, "-20000.0");
    const std::string dir = fresh_dir();
    write_file(dir + "/s", pdb);
    write_file(dir + "/t.tab", read_file(fixture("basic.tab")));
    const run_result r = shell(dir, "cat s | \"$P\" - t.tab");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "Couldn't find element entry for XX  \n"
                     "Couldn't find element entry for QQ  \n"
                     "atom 2 ( C  ) has x coordinate 15000.000000: out of bounds\n"
                     "atom 4 ( C  ) has z coordinate -20000.000000: out of bounds\n"
                     "4 atoms.\n");
}

// -o names the scene as given, - being standard output; an input's name is
// refused.
TEST(Pipes, TheOutputOptionNamesTheScene) {
    const std::string pdb = atom_line(1, " C  ", 1.5, 2, 3);
    const std::string dir = fresh_dir();
    fs::create_directories(dir + "/structures");
    fs::create_directories(dir + "/scenes");
    write_file(dir + "/structures/x.pdb", pdb);
    write_file(dir + "/t.tab", read_file(fixture("basic.tab")));
    ASSERT_EQ(run_pdbscene(dir, {"structures/x.pdb", "t.tab"}).status, 0);
    const std::string scene = read_file(dir + "/structures/x.pov");
    fs::remove(dir + "/structures/x.pov");
    // Without write permission the structures' folder cannot take a scene;
    // -o puts it elsewhere and leaves the folder alone.
    fs::permissions(dir + "/structures", fs::perms(0555));
    run_result r = run_pdbscene(dir, {"-o", "scenes/y.pov", "structures/x.pdb", "t.tab"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "1 atoms.\n");
    EXPECT_EQ(read_file(dir + "/scenes/y.pov"), scene);
    EXPECT_EQ(dir_entries(dir + "/structures"), std::vector<std::string>{"x.pdb"});
    fs::permissions(dir + "/structures", fs::perms(0755));
    // An existing scene is replaced; no name rule applies to -o.
    write_file(dir + "/scenes/y.pov", "old");
    r = run_pdbscene(dir, {"structures/x.pdb", "--output=scenes/y.pov.txt", "t.tab"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir + "/scenes/y.pov.txt"), scene);
    EXPECT_EQ(read_file(dir + "/scenes/y.pov"), "old");
    // Standard output: the scene's bytes only, the count on standard error.
    r = run_pdbscene(dir, {"-o", "-", "structures/x.pdb", "t.tab"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out == scene);
    EXPECT_EQ(r.err, "1 atoms.\n");
    // The inputs themselves.
    for (const char* input : {"structures/x.pdb", "t.tab"}) {
        r = run_pdbscene(dir, {"-o", input, "structures/x.pdb", "t.tab"});
        EXPECT_EQ(r.status, 2) << input;
        EXPECT_EQ(r.err, std::string("Error creating ") + input + ": it is an input of this run\n");
    }
    r = shell(dir, "\"$P\" - t.tab -o copy.pdb < structures/x.pdb; s=$?; ln -f structures/x.pdb same.pdb; "
                   "\"$P\" - t.tab -o same.pdb < structures/x.pdb; exit $((s * 10 + $?))");
    EXPECT_EQ(r.status, 2) << "standard input's own file is refused, another is written: " << r.err;
    EXPECT_EQ(r.out, "1 atoms.\n");
    EXPECT_EQ(r.err, "Error creating same.pdb: it is an input of this run\n");
    EXPECT_EQ(read_file(dir + "/copy.pdb"), scene);
    EXPECT_EQ(read_file(dir + "/structures/x.pdb"), pdb);
}

// A scene that cannot be written to standard output, whether its reader
// went away or the device is full, is an error the run reports.
TEST(Pipes, AFailedWriteToStandardOutputIsReported) {
    const std::string dir = fresh_dir();
    write_file(dir + "/s", structure());
    write_file(dir + "/t.tab", read_file(fixture("basic.tab")));
    for (const char* script : {"\"$P\" - t.tab < s | head -c 10 > /dev/null; exit ${PIPESTATUS[0]}",
                               "\"$P\" -o - s t.tab > /dev/full"}) {
        const run_result r = shell(dir, script);
        EXPECT_EQ(r.status, 255) << script;
        EXPECT_NE(r.err.find("Error writing standard output\n"), std::string::npos) << script << ": " << r.err;
    }
}

// A structure that fails at its first read writes nothing on standard
// output, not even the scene's header: bytes of another compressor (xz).
TEST(Pipes, AStructureRefusedAtItsFirstReadWritesNothing) {
    const std::string dir = fresh_dir();
    write_file(dir + "/s", std::string("\xfd" "7zXZ\0\0\0\0", 10));
    write_file(dir + "/t.tab", read_file(fixture("basic.tab")));
    const run_result r = shell(dir, "\"$P\" - t.tab < s");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "standard input: compressed with xz, which is not read here; decompress it first (xz -d)\n");
}

// No structure named while one is piped in: the usage line, then how to
// read it ('-'). A '-' read from a terminal says so before it waits.
TEST(Pipes, StandardInputIsPointedToAndAnnounced) {
    const std::string dir = fresh_dir();
    run_result r = shell(dir, "echo x | \"$P\"");
    EXPECT_EQ(r.status, 2);
    const std::string self = PDBSCENE_EXE;
    EXPECT_EQ(r.err, self + ": usage: " + self + " pdbfilename [elementfile]\nStandard input is a pipe or a file: '" +
                         self + " -' reads the structure from it.\n");
    // A terminal as standard input, from `script`; the run waits on it, and
    // is ended after two seconds.
    r = shell(dir, "command -v script >/dev/null || exit 77; "
                   "timeout -k 1 2 script -qec \"'$P' -\" /dev/null < /dev/null 2>&1 | tr -d '\\r'; exit 0");
    if (r.status == 77) GTEST_SKIP() << "no `script` command (util-linux) to give the run a terminal";
    EXPECT_NE(r.out.find("pdbscene: reading the structure from standard input (the terminal); Ctrl-D ends it"),
              std::string::npos)
        << r.out << r.err;
    fs::remove_all(dir);
}
