// Whole runs of the converter: the command line, the scene file's name, what
// each failure leaves behind, and how structure lines are read.
#include "harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string carbon_decl = crlf(
    "#declare ATOM_C =\nobject {\n   sphere {<0.0 0.0 0.0> 1.7\n          texture { Shiny\n"
    "                  colour red 0.5 green 0.5 blue 0.5\n                  }\n          }\n}\n\n");

const std::string one_carbon = atom_line(1, " CA ", 1.5, 2.0, 3.0);

// A directory holding the test table as element.tab and one structure file.
std::string dir_with(const std::string& pdb_name, const std::string& pdb_text) {
    const std::string dir = fresh_dir();
    fs::copy_file(fixture("basic.tab"), dir + "/element.tab");
    fs::create_directories(fs::path(dir + "/" + pdb_name).parent_path());
    write_file(dir + "/" + pdb_name, pdb_text);
    return dir;
}

} // namespace

TEST(CommandLine, AWrongArgumentCountIsAFailureThatTouchesNothing) {
    for (const auto& args : {std::vector<std::string>{}, std::vector<std::string>{"a", "b", "c"}}) {
        const std::string dir = fresh_dir();
        const run_result r = run_pdbscene(dir, args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "pdbscene: usage: pdbscene pdbfilename [elementfile]\n"
                         "Try 'pdbscene --help' for the options.\n");
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(dir_entries(dir).empty());
    }
}

TEST(CommandLine, AnEmptyStructureNameIsRefused) {
    const std::string dir = dir_with("x.pdb", one_carbon);
    const run_result r = run_pdbscene(dir, {""});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "Error: the structure file name is empty\n");
    EXPECT_EQ(dir_entries(dir), (std::vector<std::string>{"element.tab", "x.pdb"}));
}

TEST(CommandLine, TheSecondArgumentNamesTheElementFile) {
    const std::string dir = dir_with("x.pdb", one_carbon);
    write_file(dir + "/element.tab", ""); // would fail if it were read
    write_file(dir + "/mine.tab", read_file(fixture("basic.tab")));
    const run_result r = run_pdbscene(dir, {"x.pdb", "mine.tab"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(read_file(dir + "/x.pov").find(carbon_decl), std::string::npos);
}

namespace {

// Every file below `dir`, as paths relative to it, sorted.
std::vector<std::string> files_below(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        if (!entry.is_directory()) names.push_back(fs::relative(entry.path(), dir).string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// Only the file's own name counts: its text after the last dot becomes
// "pov" (a final ".gz" set aside first), a name without a dot or whose only
// dot is its first character gets ".pov", and the folders stay as given.
TEST(SceneName, ComesFromTheFilesOwnName) {
    struct {
        const char* run_in; // below the test directory
        const char* structure;
        const char* scene; // relative to the test directory
    } cases[] = {
        {".", "sample.pdb", "sample.pov"},
        {".", "sample.ent", "sample.pov"},
        {".", "a.b.pdb", "a.b.pov"},
        {".", "sample.", "sample.pov"},
        {".", "sample.p", "sample.pov"},
        {".", "data/sample.pdb", "data/sample.pov"},
        {".", "sample", "sample.pov"},
        {".", "models.d/sample", "models.d/sample.pov"}, // a dot in a folder is not the name's
        {".", "dot.dir/ubiquitin", "dot.dir/ubiquitin.pov"},
        {".", "./x", "x.pov"},
        {"work", "../x", "x.pov"},
        {"work", "../plain.d/ubiquitin", "plain.d/ubiquitin.pov"},
        {".", "a/.pdb", "a/.pdb.pov"}, // the only dot first: a hidden file's name
        {".", ".hidden", ".hidden.pov"},
        // The archive's compressed names lose ".gz" first.
        {".", "1abc.pdb.gz", "1abc.pov"},
        {".", "1abc.cif.gz", "1abc.pov"},
        {".", "pdb1abc.ent.gz", "pdb1abc.pov"},
        {".", "a.b/c.cif.gz", "a.b/c.pov"},
        {".", "data.d/1abc.gz", "data.d/1abc.pov"},
    };
    for (const auto& c : cases) {
        const std::string dir = fresh_dir();
        const std::string cwd = dir + "/" + c.run_in;
        fs::create_directories(cwd);
        fs::create_directories(fs::path(cwd + "/" + c.structure).parent_path());
        write_file(cwd + "/" + c.structure, one_carbon);
        const std::string structure = fs::relative(fs::weakly_canonical(cwd + "/" + c.structure), dir).string();
        const run_result r = run_pdbscene(cwd, {c.structure, shipped_table()});
        EXPECT_EQ(r.status, 0) << c.structure << ": " << r.err;
        std::vector<std::string> expected{structure, c.scene};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(files_below(dir), expected) << c.structure << ": the scene and nothing else";
    }
}

TEST(SceneName, WorksForNamesOfAnyLength) {
    std::string name;
    for (int i = 0; i < 6; ++i) name += std::string(40, 'd') + "/";
    name += std::string(100, 'n') + ".pdb";
    const std::string dir = dir_with(name, one_carbon);
    const run_result r = run_pdbscene(dir, {name});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(file_exists(dir + "/" + name.substr(0, name.size() - 3) + "pov"));
}

TEST(SceneName, AnExistingSceneFileIsWrittenAnew) {
    const std::string dir = dir_with("x.pdb", one_carbon);
    write_file(dir + "/x.pov", std::string(100000, 'o'));
    ASSERT_EQ(run_pdbscene(dir, {"x.pdb"}).status, 0);
    EXPECT_EQ(read_file(dir + "/x.pov").rfind(scene_header, 0), 0u);
    EXPECT_EQ(read_file(dir + "/x.pov").find('o' + std::string(20, 'o')), std::string::npos);
}

// Creating the scene file would empty it, so a scene that is an input stops the run.
TEST(SceneName, ASceneThatWouldOverwriteAnInputStopsTheRun) {
    struct {
        const char* what;
        const char* structure;
        const char* table;
        void (*prepare)(const std::string& dir);
    } cases[] = {
        {"the structure file itself", "model.pov", "element.tab", nullptr},
        {"the element file", "t.pdb", "t.pov",
         [](const std::string& dir) { fs::copy_file(dir + "/element.tab", dir + "/t.pov"); }},
        {"a hard link to the structure", "x.pdb", "element.tab",
         [](const std::string& dir) { fs::create_hard_link(dir + "/x.pdb", dir + "/x.pov"); }},
        {"a symbolic link to the structure", "x.pdb", "element.tab",
         [](const std::string& dir) { fs::create_symlink("x.pdb", dir + "/x.pov"); }},
    };
    for (const auto& c : cases) {
        const std::string dir = dir_with(c.structure, one_carbon);
        if (c.prepare) c.prepare(dir);
        const std::vector<std::string> before = dir_entries(dir);
        const run_result r = run_pdbscene(dir, {c.structure, c.table});
        const std::string scene = fs::path(c.structure).replace_extension(".pov").string();
        EXPECT_EQ(r.status, 2) << c.what;
        EXPECT_EQ(r.err, "Error creating " + scene + ": it is an input of this run\n") << c.what;
        EXPECT_EQ(dir_entries(dir), before) << c.what;
        EXPECT_EQ(read_file(dir + "/" + c.structure), one_carbon) << c.what;
        EXPECT_EQ(read_file(dir + "/" + std::string(c.table)), read_file(fixture("basic.tab")))
            << c.what;
    }
}

TEST(Failures, AMissingElementFileCreatesNothing) {
    const std::string dir = dir_with("x.pdb", one_carbon);
    fs::remove(dir + "/element.tab");
    // Named: without a name the build's converter finds the source tree's table.
    run_result r = run_pdbscene(dir, {"x.pdb", "element.tab"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "Error opening element.tab\nelement.tab: No such file or directory\n");
    EXPECT_EQ(dir_entries(dir), std::vector<std::string>{"x.pdb"});
    // Both inputs missing: only the element file is reported.
    r = run_pdbscene(dir, {"none.pdb", "none.tab"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "Error opening none.tab\nnone.tab: No such file or directory\n");
    EXPECT_EQ(dir_entries(dir), std::vector<std::string>{"x.pdb"});
}

// A scene is whole or absent: a run that fails, however, leaves whatever
// stood under the scene's name as it was and no other file behind.
TEST(Failures, AFailedRunLeavesTheOldSceneAndNothingElse) {
    const std::string two_elements = one_carbon + atom_line(2, "CA  ", 1.0, 1.0, 1.0);
    const std::string old_scene = "a good scene from an earlier run\n";
    const std::string fault = FAULT_RUN_EXE;
    const std::size_t first_line = one_carbon.size();
    struct {
        const char* what;
        std::vector<std::string> argv; // empty: the converter on x.pdb
        void (*prepare)(const std::string& dir);
        const char* err;
        int status;
        const char* out;
    } cases[] = {
        {"the element file is missing", {}, [](const std::string& d) { fs::remove(d + "/element.tab"); },
         "Error opening element.tab\nelement.tab: No such file or directory\n", 2, ""},
        {"the element file is empty", {}, [](const std::string& d) { write_file(d + "/element.tab", ""); },
         "Error reading element table input record.\n", 2, ""},
        {"the structure file is missing", {}, [](const std::string& d) { fs::remove(d + "/x.pdb"); },
         "Error opening x.pdb\nx.pdb: No such file or directory\n", 2, ""},
        {"a directory as the structure file", {},
         [](const std::string& d) { fs::remove(d + "/x.pdb"); fs::create_directory(d + "/x.pdb"); },
         "x.pdb: is a directory\n", 2, ""},
        {"a read error after the first line", {fault, "read", "x.pdb", "1", std::to_string(first_line), "--", "x.pdb"},
         nullptr, "Error reading PDB input record.\n", 2, ""},
        {"compressed data cut short: a gzip header and nothing after it", {},
         [](const std::string& d) { write_file(d + "/x.pdb", std::string("\x1f\x8b\x08\0\0\0\0\0\0\x03", 10)); },
         "x.pdb: compressed data is truncated\n", 2, ""},
        {"corrupt compressed data", {},
         [](const std::string& d) {
             write_file(d + "/x.pdb", std::string("\x1f\x8b\x08\0\0\0\0\0\0\x03\xff\xff", 12));
         },
         "x.pdb: compressed data is corrupt (bad deflate data)\n", 2, ""},
        {"mmCIF cut short in a quoted value", {},
         [](const std::string& d) { write_file(d + "/x.pdb", "data_x\n_atom_site.id 'cut"); },
         "x.pdb:2: syntax error: unterminated 'string'\n", 2, ""},
        {"a write that fails part way", {fault, "write", ".pdbscene-*", "1", "10", "--", "x.pdb"}, nullptr,
         "Error writing x.pov\n", 255, "2 atoms.\n"},
    };
    for (const auto& c : cases) {
        const std::string dir = dir_with("x.pdb", two_elements);
        write_file(dir + "/x.pov", old_scene);
        if (c.prepare) c.prepare(dir);
        const std::vector<std::string> before = dir_entries(dir);
        const run_result r = c.argv.empty() ? run_pdbscene(dir, {"x.pdb", "element.tab"})
                                            : run_in(dir, c.argv, FAULT_RUN_EXE);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(read_file(dir + "/x.pov"), old_scene) << c.what;
        EXPECT_EQ(dir_entries(dir), before) << c.what << ": no other file";
    }
}

namespace {

// Starts `argv` in `dir` without waiting for it, its output discarded.
pid_t start_in(const std::string& dir, const std::vector<std::string>& argv) {
    const pid_t pid = fork();
    if (pid == 0) {
        const int none = open("/dev/null", O_RDWR);
        if (none < 0 || chdir(dir.c_str()) != 0) _exit(127);
        dup2(none, 0);
        dup2(none, 1);
        dup2(none, 2);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    return pid;
}

// Whether a name in `dir` starts as the scene's temporary file does.
bool temporary_scene_in(const std::string& dir) {
    for (const std::string& name : dir_entries(dir))
        if (name.rfind(".pdbscene-", 0) == 0) return true;
    return false;
}

} // namespace

// A run stopped by a signal while it writes removes its temporary file and
// leaves the old scene; it ends by the signal, as a stopped command should.
TEST(Failures, ARunStoppedWhileItWritesLeavesNoTemporaryFile) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        const std::string dir = dir_with("x.pdb", one_carbon);
        write_file(dir + "/x.pov", "old");
        const std::vector<std::string> before = dir_entries(dir);
        // Every write to the temporary file waits a minute.
        const pid_t pid = start_in(dir, {FAULT_RUN_EXE, "slow", ".pdbscene-*", "1", "0", "--", "x.pdb"});
        ASSERT_GT(pid, 0);
        for (int i = 0; i < 500 && !temporary_scene_in(dir); ++i) usleep(10000);
        EXPECT_TRUE(temporary_scene_in(dir)) << "the run made its temporary file";
        usleep(50000); // into the write
        kill(pid, signal);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "signal " << signal;
        EXPECT_EQ(dir_entries(dir), before) << "signal " << signal;
        EXPECT_EQ(read_file(dir + "/x.pov"), "old") << "signal " << signal;
    }
}

// The scene's name is one that cannot be written: nothing is created.
TEST(Failures, ASceneThatCannotBeCreatedCreatesNothing) {
    const std::string dir = dir_with("x.pdb", one_carbon);
    fs::create_directory(dir + "/x.pov");
    const run_result r = run_pdbscene(dir, {"x.pdb"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "Error opening x.pov\nx.pov: Is a directory; -o FILE writes the scene elsewhere\n");
    EXPECT_EQ(dir_entries(dir), (std::vector<std::string>{"element.tab", "x.pdb", "x.pov"}));
}

// A scene name that is a symbolic link has the file it points to replaced,
// the link staying; a link to a device is written through: /dev/full takes
// no byte, which the run reports after its count.
TEST(Failures, ALinkedSceneIsWrittenThroughTheLink) {
    const std::string dir = dir_with("x.pdb", one_carbon);
    fs::create_directory(dir + "/scenes");
    write_file(dir + "/scenes/real.pov", "old");
    fs::create_symlink("scenes/real.pov", dir + "/x.pov");
    ASSERT_EQ(run_pdbscene(dir, {"x.pdb"}).status, 0);
    EXPECT_TRUE(fs::is_symlink(dir + "/x.pov"));
    EXPECT_EQ(read_file(dir + "/scenes/real.pov").rfind(scene_header, 0), 0u);
    EXPECT_EQ(dir_entries(dir + "/scenes"), std::vector<std::string>{"real.pov"});

    fs::remove(dir + "/x.pov");
    fs::create_symlink("/dev/full", dir + "/x.pov");
    const run_result r = run_pdbscene(dir, {"x.pdb"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "1 atoms.\n");
    EXPECT_EQ(r.err, "Error writing x.pov\n");
    EXPECT_EQ(fs::read_symlink(dir + "/x.pov"), "/dev/full");
    EXPECT_EQ(dir_entries(dir), (std::vector<std::string>{"element.tab", "scenes", "x.pdb", "x.pov"}));
}

// An existing scene keeps its permission bits; a new one gets 0666 less
// the umask.
TEST(Failures, TheScenesPermissionsAreKept) {
    const std::string dir = dir_with("x.pdb", one_carbon);
    write_file(dir + "/x.pov", "old");
    fs::permissions(dir + "/x.pov", fs::perms(0640));
    ASSERT_EQ(run_pdbscene(dir, {"x.pdb"}).status, 0);
    EXPECT_EQ(fs::status(dir + "/x.pov").permissions(), fs::perms(0640));
    fs::remove(dir + "/x.pov");
    const run_result r = run_in(dir, {"sh", "-c", "umask 027 && exec \"$0\" x.pdb", PDBSCENE_EXE}, "sh");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(fs::status(dir + "/x.pov").permissions(), fs::perms(0640));
}

TEST(Reading, CrLfLinesReadLikeLfLines) {
    std::string lf = "HEADER    TEST\n" + one_carbon + atom_line(2, " CB ", -4.0, 5.0, 6.0) + "END\n";
    const std::string dir = dir_with("lf.pdb", lf);
    write_file(dir + "/crlf.pdb", crlf(lf));
    write_file(dir + "/nolf.pdb", lf.substr(0, lf.size() - 1)); // no LF after the last line
    ASSERT_EQ(run_pdbscene(dir, {"lf.pdb"}).status, 0);
    ASSERT_EQ(run_pdbscene(dir, {"crlf.pdb"}).status, 0);
    ASSERT_EQ(run_pdbscene(dir, {"nolf.pdb"}).status, 0);
    EXPECT_EQ(read_file(dir + "/crlf.pov"), read_file(dir + "/lf.pov"));
    EXPECT_EQ(read_file(dir + "/nolf.pov"), read_file(dir + "/lf.pov"));
}

TEST(Reading, AnAtomLastWithoutLineFeedIsHandledOnce) {
    const std::string text = one_carbon.substr(0, one_carbon.size() - 1);
    const std::string dir = dir_with("x.pdb", text);
    const run_result r = run_pdbscene(dir, {"x.pdb"});
    EXPECT_EQ(r.out, "1 atoms.\n");
    EXPECT_EQ(object_lines(read_file(dir + "/x.pov")),
              std::vector<std::string>{"object { ATOM_C translate <1.5 2 3>}"});
}

TEST(Reading, CtrlZEndsTheStructure) {
    const std::string dir =
        dir_with("x.pdb", one_carbon + "\x1a" + atom_line(2, " CB ", 7.0, 7.0, 7.0));
    const run_result r = run_pdbscene(dir, {"x.pdb"});
    EXPECT_EQ(r.out, "1 atoms.\n");
    EXPECT_EQ(object_lines(read_file(dir + "/x.pov")).size(), 1u);
}

namespace {

// A HETATM record of residue `res` in the standard columns, in model `model`
// when it is not 0 (a MODEL record before it).
std::string hetatm_line(int serial, const char* name, const char* res) {
    std::string line = atom_line(serial, name, 1.0, 2.0, 3.0);
    line.replace(0, 6, "HETATM");
    line.replace(17, 3, res);
    return line;
}

} // namespace

// A scene without atoms renders black: the run says why, in one line after
// the warning, and still succeeds; with --povray 3.7 a file that holds no
// atoms at all is refused, as its scene would draw nothing.
TEST(Reading, ARunThatDrawsNoAtomSaysWhy) {
    const std::string ligand = hetatm_line(1, "FE  ", "HEM");
    const std::string water = hetatm_line(2, " O  ", "HOH");
    const std::string two_models = "MODEL        1\n" + atom_line(1, " C  ", 1, 2, 3) + "ENDMDL\nMODEL        2\n" +
                                   ligand + "ENDMDL\n";
    const std::string cif_no_rows = "data_x\n_cell.length_a 10\n";
    const std::string cif_ligand = "data_x\nloop_\n_atom_site.group_PDB\n_atom_site.id\n_atom_site.type_symbol\n"
                                   "_atom_site.label_atom_id\n_atom_site.label_comp_id\n_atom_site.Cartn_x\n"
                                   "_atom_site.Cartn_y\n_atom_site.Cartn_z\nHETATM 1 Fe FE HEM 1 2 3\n";
    const struct {
        const char* what;
        std::string name;
        std::string bytes;
        std::vector<std::string> options;
        std::string why;      // the line after the warning
        int pov37_status;     // of the same run with --povray 3.7 --style spacefill
    } cases[] = {
        {"an empty file", "x.pdb", "", {}, "x.pdb is empty", 2},
        {"a PNG renamed", "x.pdb", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), {},
         "x.pdb is not a structure file: it is a PNG picture", 2},
        {"binary bytes", "x.pdb", std::string("\x01\x02\x03\0\x04", 5), {},
         "x.pdb is not a structure file: its bytes are not text", 2},
        {"text of no PDB record (colour records)", "x.pdb", "COLOR ##### ####    0.0 1.0 0.0\n", {},
         "x.pdb is not a structure file: none of its lines is a PDB record", 2},
        {"PDB records without atoms", "x.pdb", "HEADER    NOTHING\nEND\n", {}, "x.pdb holds no ATOM or HETATM records", 2},
        {"a ligand alone", "x.pdb", ligand, {}, "x.pdb holds only 1 HETATM record, which --hetatm draws", 0},
        {"water alone", "x.pdb", water, {}, "x.pdb holds only waters (1 HETATM record), which --water draws", 0},
        {"a ligand and water", "x.pdb", ligand + water + water, {},
         "x.pdb holds only 3 HETATM records, 2 of them water: --hetatm --water draws them", 0},
        {"--model of HETATM records alone", "x.pdb", two_models, {"--model", "2"},
         "model 2 of x.pdb holds only 1 HETATM record, which --hetatm draws", 0},
        {"mmCIF without _atom_site", "x.cif", cif_no_rows, {}, "x.cif holds no _atom_site rows", 2},
        {"an mmCIF ligand alone", "x.cif", cif_ligand, {}, "x.cif holds only 1 HETATM record, which --hetatm draws", 0},
    };
    for (const auto& c : cases) {
        const conversion r = convert_text(c.name, c.bytes, c.options);
        EXPECT_EQ(r.run.status, 0) << c.what;
        EXPECT_EQ(r.run.out, "0 atoms.\n") << c.what;
        EXPECT_EQ(r.run.err, "warning: no atom records in " + c.name + "\n" + c.why + "\n") << c.what;
        EXPECT_TRUE(r.has_scene) << c.what;
        std::vector<std::string> pov37 = c.options;
        for (const char* o : {"--povray", "3.7", "--style", "spacefill"}) pov37.push_back(o);
        const conversion whole = convert_text(c.name, c.bytes, pov37);
        EXPECT_EQ(whole.run.status, c.pov37_status) << c.what << ": " << whole.run.err;
        if (c.pov37_status != 0) {
            EXPECT_EQ(whole.run.err, "Error: " + c.why + "; no scene written\n") << c.what;
            EXPECT_FALSE(whole.has_scene) << c.what;
        }
    }
    // Asked for, the HETATM records are drawn: model 2's too.
    const conversion drawn = convert_text("x.pdb", two_models, {"--model", "2", "--hetatm"});
    EXPECT_EQ(drawn.run.status, 0) << drawn.run.err;
    EXPECT_EQ(drawn.run.out, "1 atoms.\n");
    EXPECT_EQ(drawn.run.err, "");
    // A model the file lacks is still one it lacks.
    const conversion lacking = convert_text("x.pdb", two_models, {"--model", "3"});
    EXPECT_EQ(lacking.run.status, 2);
    EXPECT_EQ(lacking.run.err, "Error: x.pdb has no model 3; it holds models 1-2\n");
    // Atoms of no known element are no structure the 3.7 scene can draw.
    const conversion unknown = convert_text("x.pdb", atom_line(1, "XX  ", 1, 2, 3), {"--povray", "3.7"});
    EXPECT_EQ(unknown.run.status, 2);
    EXPECT_EQ(unknown.run.err, "Couldn't find element entry for XX  \nError: x.pdb holds no structure to draw: none of "
                               "its 1 atom records is of an element of the table\n");
}

TEST(Reading, OnlyAtomRecordsCount) {
    const std::string dir = dir_with(
        "x.pdb", "HETATM    1  C   HOH A   1       1.000   1.000   1.000\n"
                 "ATOMS     2  C   ALA A   1       1.000   1.000   1.000\n"
                 "atom      3  C   ALA A   1       1.000   1.000   1.000\n"
                 "ATOM\n" + one_carbon);
    const run_result r = run_pdbscene(dir, {"x.pdb"});
    EXPECT_EQ(r.out, "1 atoms.\n");
    EXPECT_EQ(r.err, "");
}

// A 300-character line is read as 255 characters, then a line of the other 45.
// The short piece ends before the coordinate columns: they read as 0, not as
// what the longer line left in the buffer.
TEST(Reading, ALongLineComesInPiecesAndShortLinesCarryNoOldBytes) {
    std::string first = atom_line(1, " CA ", 1.5, 2.0, 3.0);
    first.pop_back();
    first += std::string(255 - first.size(), ' ');
    const std::string piece = "ATOM      2  N   ALA A   1" + std::string(45 - 26, ' ');
    const std::string dir = dir_with("x.pdb", first + piece + "\nATOM      3  C\n");
    const run_result r = run_pdbscene(dir, {"x.pdb", shipped_table()});
    EXPECT_EQ(r.out, "3 atoms.\n");
    EXPECT_EQ(object_lines(read_file(dir + "/x.pov")),
              (std::vector<std::string>{"object { ATOM_C translate <1.5 2 3>}",
                                        "object { ATOM_N translate <0 0 0>}",
                                        "object { ATOM_C translate <0 0 0>}"}));
}

TEST(Reading, TouchingFieldsAreReadApart) {
    const std::string dir =
        dir_with("x.pdb", "ATOM      1  C   ALA A   1    -100.000-100.000-100.000  1.00  0.00\n");
    run_pdbscene(dir, {"x.pdb"});
    EXPECT_EQ(object_lines(read_file(dir + "/x.pov")),
              std::vector<std::string>{"object { ATOM_C translate <-100 -100 -100>}"});
}

TEST(Reading, SerialNumbersKeepTheirLow16Bits) {
    // Coordinates beyond the bound of 10000, in eight columns each.
    const auto out_of_bounds = [](int serial, int first_col, const char* field) {
        return atom_line(serial, " C  ", 0.0, 0.0, 0.0).replace(static_cast<std::size_t>(first_col - 1), 8, field);
    };
    const std::string dir = dir_with("x.pdb", out_of_bounds(40000, 31, "15000.00") +
                                                  out_of_bounds(32767, 39, "-10001.0") +
                                                  out_of_bounds(65535, 47, "10001.00"));
    const run_result r = run_pdbscene(dir, {"x.pdb"});
    EXPECT_EQ(r.err, "atom -25536 ( C  ) has x coordinate 15000.000000: out of bounds\n"
                     "atom 32767 ( C  ) has y coordinate -10001.000000: out of bounds\n"
                     "atom -1 ( C  ) has z coordinate 10001.000000: out of bounds\n");
}

TEST(Reading, TheCountShowsEveryAtomRecordPast32767) {
    std::string text;
    for (int i = 1; i <= 40000; ++i) text += atom_line(i % 100000, " C  ", 1.0, 2.0, 3.0);
    const std::string dir = dir_with("x.pdb", text);
    const run_result r = run_pdbscene(dir, {"x.pdb"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "40000 atoms.\n");
    EXPECT_EQ(object_lines(read_file(dir + "/x.pov")).size(), 40000u);
}

// A structure that is water alone (a water box, one molecule) is drawn by
// the 3.7 scene, ball-and-stick by --style auto, with a line that says so;
// the 1.0 scene leaves the waters out as ever, and says how to draw them.
TEST(Reading, WaterAloneIsDrawnByThe37Scene) {
    std::string pdb;
    const char* names[] = {" O  ", " H1 ", " H2 "};
    for (int i = 0; i < 3; ++i) {
        std::string line = atom_line(i + 1, names[i], i * 0.8, i == 2 ? 0.6 : 0.0, 0.0);
        line.replace(0, 6, "HETATM");
        line.replace(17, 3, "HOH");
        pdb += line;
    }
    const std::string cif = "data_w\nloop_\n_atom_site.group_PDB\n_atom_site.id\n_atom_site.type_symbol\n"
                            "_atom_site.label_atom_id\n_atom_site.label_comp_id\n_atom_site.Cartn_x\n"
                            "_atom_site.Cartn_y\n_atom_site.Cartn_z\nHETATM 1 O O HOH 0 0 0\n"
                            "HETATM 2 H H1 HOH 0.8 0 0\nHETATM 3 H H2 HOH 1.6 0.6 0\n";
    // With other atoms beside them, the waters stay out.
    const conversion beside = convert_text("w.pdb", atom_line(9, " C  ", 5, 5, 5) + pdb, {"--povray", "3.7"});
    EXPECT_EQ(beside.run.out, "1 atoms.\n");
    EXPECT_EQ(beside.run.err.find("water is all"), std::string::npos) << beside.run.err;
    for (const auto& [name, text] : {std::pair<std::string, std::string>{"w.pdb", pdb}, {"w.cif", cif}}) {
        const conversion whole = convert_text(name, text, {"--povray", "3.7"}, shipped_table());
        EXPECT_EQ(whole.run.status, 0) << name << ": " << whole.run.err;
        EXPECT_EQ(whole.run.out, "3 atoms.\n") << name;
        EXPECT_EQ(whole.run.err, "pdbscene: water is all " + name + " holds: its 3 atoms are drawn\n"
                                 "pdbscene: style auto chose ball-and-stick\n")
            << name;
        EXPECT_NE(whole.scene.find("sphere"), std::string::npos) << name;
        EXPECT_NE(whole.scene.find("cylinder"), std::string::npos) << name << ": the bonds drawn";
        // The 1.0 scene: as before, no atom, and why.
        const conversion plain = convert_text(name, text, {}, shipped_table());
        EXPECT_EQ(plain.run.status, 0);
        EXPECT_EQ(plain.run.out, "0 atoms.\n");
        EXPECT_EQ(plain.run.err, "warning: no atom records in " + name + "\n" + name +
                                     " holds only waters (3 HETATM records), which --water draws\n");
        EXPECT_TRUE(object_lines(plain.scene).empty()) << name;
    }
}
