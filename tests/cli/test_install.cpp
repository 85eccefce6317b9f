// The converter as `cmake --install` lays it out and as it stands in its build
// tree: which element table it takes when the command line names none. The
// installed tree is made once by the ctest fixture install_prefix.
#include "harness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string prefix = INSTALL_PREFIX;

const std::string structure = atom_line(1, " C  ", 1.5, 2.0, 3.0) + atom_line(2, " O  ", -1.0, 0.5, 2.0) +
                              atom_line(3, "FE  ", 0.0, -2.0, 1.0);

// The scene of a direct run of the build's converter with the table named.
std::string scene_with(const std::string& table, const std::vector<std::string>& options = {}) {
    const std::string dir = fresh_dir();
    write_file(dir + "/x.pdb", structure);
    std::vector<std::string> args = options;
    args.insert(args.end(), {"x.pdb", table});
    const run_result r = run_pdbscene(dir, args);
    EXPECT_EQ(r.status, 0) << r.err;
    return read_file(dir + "/x.pov");
}

// A copy of the installed tree elsewhere, as a moved installation.
std::string moved_prefix() {
    const std::string to = fresh_dir() + "/moved";
    fs::copy(prefix, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    return to;
}

// Runs `exe` as "pdbscene" in a new directory that holds x.pdb and, when
// `local_table` is given, a copy of it as element.tab.
run_result run_elsewhere(const std::string& exe, const std::vector<std::string>& args,
                         const std::string& local_table, std::string* dir_out) {
    const std::string dir = fresh_dir();
    write_file(dir + "/x.pdb", structure);
    if (!local_table.empty()) fs::copy_file(local_table, dir + "/element.tab");
    std::vector<std::string> argv{"pdbscene"};
    argv.insert(argv.end(), args.begin(), args.end());
    *dir_out = dir;
    return run_in(dir, argv, exe);
}

} // namespace

// Without an element file on the command line: ./element.tab, else the table
// beside the program (installed, moved, called through a link, or in the
// build tree), and a second argument always as given.
TEST(DefaultTable, TheTableThatCameWithTheProgramUnlessOneIsHere) {
    const std::string moved = moved_prefix();
    const std::string link_dir = fresh_dir();
    fs::create_symlink(moved + "/bin/pdbscene", link_dir + "/pdbscene");
    const std::string shipped = scene_with(shipped_table());
    const std::string basic = scene_with(fixture("basic.tab"));
    ASSERT_NE(shipped, basic);
    struct {
        const char* what;
        std::string exe;
    } converters[] = {
        {"installed", prefix + "/bin/pdbscene"},
        {"installed, then moved", moved + "/bin/pdbscene"},
        {"through a link to the moved one", link_dir + "/pdbscene"},
        {"in the build tree", PDBSCENE_EXE},
    };
    for (const auto& c : converters) {
        std::string dir;
        run_result r = run_elsewhere(c.exe, {"x.pdb"}, "", &dir);
        EXPECT_EQ(r.status, 0) << c.what << ": " << r.err;
        EXPECT_EQ(r.out, "3 atoms.\n") << c.what;
        EXPECT_EQ(read_file(dir + "/x.pov"), shipped) << c.what << ": the shipped table";

        r = run_elsewhere(c.exe, {"x.pdb"}, fixture("basic.tab"), &dir);
        EXPECT_EQ(r.status, 0) << c.what << ": " << r.err;
        EXPECT_EQ(read_file(dir + "/x.pov"), basic) << c.what << ": ./element.tab first";

        r = run_elsewhere(c.exe, {"x.pdb", shipped_table()}, fixture("basic.tab"), &dir);
        EXPECT_EQ(r.status, 0) << c.what << ": " << r.err;
        EXPECT_EQ(read_file(dir + "/x.pov"), shipped) << c.what << ": the named table";
    }
}

// A converter with no table beside it, and an installation whose table is
// gone: the run stops as before, and creates nothing.
TEST(DefaultTable, NoneFoundIsAnErrorOpeningElementTab) {
    const std::string lone = fresh_dir() + "/pdbscene";
    fs::copy_file(prefix + "/bin/pdbscene", lone);
    const std::string moved = moved_prefix();
    fs::remove(moved + "/share/pdbscene/element.tab");
    for (const std::string& exe : {lone, moved + "/bin/pdbscene"}) {
        std::string dir;
        const run_result r = run_elsewhere(exe, {"x.pdb"}, "", &dir);
        EXPECT_EQ(r.status, 2) << exe;
        EXPECT_EQ(r.err, "Error opening element.tab\nelement.tab: No such file or directory\n") << exe;
        EXPECT_EQ(dir_entries(dir), std::vector<std::string>{"x.pdb"}) << exe;
    }
}

TEST(Installed, TheManPageNamesTheTableUnderThePrefix) {
    const std::string page = read_file(prefix + "/share/man/man1/pdbscene.1");
    EXPECT_NE(page.find(".IR " + prefix + "/share/pdbscene/element.tab"), std::string::npos);
    for (const char* placeholder : {"@CMAKE_", "@PROJECT_"})
        EXPECT_EQ(page.find(placeholder), std::string::npos) << placeholder << " left";
}

// The render command installed and linked from elsewhere takes the converter
// and the table installed beside it.
TEST(Installed, TheRenderCommandFindsItsConverterAndTable) {
    const std::string dir = fresh_dir();
    fs::create_directory(dir + "/bin");
    fs::create_symlink(prefix + "/bin/pdbscene-render", dir + "/bin/render-here");
    write_file(dir + "/x.pdb", structure);
    const std::string link = dir + "/bin/render-here";
    const run_result r = run_in(dir, {link, "x.pdb", "160", "120"}, link, {"PATH=/usr/bin:/bin"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "3 atoms.\nPicture written to x.png\n");
    EXPECT_EQ(read_file(dir + "/x.pov"), scene_with(shipped_table(), {"--povray", "3.7"})); // its default
    EXPECT_EQ(read_file(dir + "/x.png").substr(0, 8), "\x89PNG\r\n\x1a\n");
}
