// The scenes in the real renderer: POV-Ray 3.7 parsing them as scene language
// 1.0, as the render command does. A missing renderer fails these tests.
#include "elements.h"
#include "harness.h"
#include "picture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int width = 160;
constexpr int height = 120;

// Converts `pdb_text` with the shipped table and renders the scene to out.ppm.
run_result convert_and_render(const std::string& dir, const std::string& pdb_text) {
    write_file(dir + "/x.pdb", pdb_text);
    const run_result c = run_pdbscene(dir, {"x.pdb", shipped_table()});
    EXPECT_EQ(c.status, 0) << c.err;
    return render_scene(dir, "x.pov", width, height, {"+MV1.0"});
}

std::string example(const std::string& name) {
    return read_file(std::string(EXAMPLE_DIR) + "/" + name);
}

} // namespace

// Every texture name of the shipped table must be one the renderer knows.
TEST(Render, EveryElementOfTheShippedTableRenders) {
    std::string pdb;
    for (int i = 0; i < name_count; ++i) {
        const double x = (i % 11) * 4.0 - 20.0;
        const double z = (i / 11) * 4.0 - 20.0;
        pdb += atom_line(i + 1, std::string(name_list[i].symbol, 2) + "  ", x, (i % 3) * 2.0, z);
    }
    const std::string dir = fresh_dir();
    const run_result r = convert_and_render(dir, pdb);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("Parse Error"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("ndeclared"), std::string::npos) << r.err;
}

// Real proteins are in view: something is drawn, nothing touches the border,
// and the drawing is centred. Their hydrogens named HG11, HE21 or HO2' are
// hydrogens, and a crystal structure far from the origin is drawn whole.
TEST(Render, RealStructuresAreInView) {
    const std::string apbs = "/usr/share/apbs/examples/";
    const std::string actin = apbs + "actin-dimer/UHBD/prot3.pdb";       // no element columns
    const std::string rna = apbs + "protein-rna/PDB/model_outNB.pdb";    // element columns
    const std::string far = apbs + "ion-protein/UHBD/small491.pdb";      // every atom beyond 100
    for (const std::string& path : {actin, rna, far})
        ASSERT_TRUE(fs::exists(path)) << path << ": apt-get install apbs-data";
    for (const std::string& pdb : {example("1a1p.pdb"), read_file(actin), read_file(rna), read_file(far)}) {
        const std::string dir = fresh_dir();
        const run_result r = convert_and_render(dir, pdb);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string scene = read_file(dir + "/x.pov");
        for (const char* metal : {"#declare ATOM_HG ", "#declare ATOM_HE ", "#declare ATOM_HO "})
            EXPECT_EQ(scene.find(metal), std::string::npos) << metal;
        const image img = read_ppm(dir + "/out.ppm");
        ASSERT_EQ(img.width, width);
        ASSERT_EQ(img.height, height);
        long lit = 0;
        double sum_x = 0;
        double sum_y = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                if (!img.lit(x, y)) continue;
                ++lit;
                sum_x += x;
                sum_y += y;
                // The camera leaves a margin of 3.6% of the larger of the x
                // and z extents, less than an atom's radius in a small
                // structure whose z extent is the larger (model_outNB.pdb comes
                // within a pixel): in frame while the outermost pixels stay dark.
                const bool border = x < 1 || y < 1 || x >= width - 1 || y >= height - 1;
                EXPECT_FALSE(border) << "drawn at the border: " << x << "," << y;
            }
        ASSERT_GT(lit, width * height / 20) << "hardly anything drawn";
        EXPECT_NEAR(sum_x / lit, width / 2.0, width * 0.15);
        EXPECT_NEAR(sum_y / lit, height / 2.0, height * 0.15);
    }
}

// Every ATOM record of a structure beyond 100 from the origin is placed.
TEST(Render, EveryAtomOfAFarStructureIsPlaced) {
    const std::string pdb = read_file("/usr/share/apbs/examples/ion-protein/UHBD/small491.pdb");
    std::istringstream lines(pdb);
    std::size_t atoms = 0;
    for (std::string line; std::getline(lines, line);) atoms += line.rfind("ATOM  ", 0) == 0;
    ASSERT_GT(atoms, 0u);
    const std::string dir = fresh_dir();
    write_file(dir + "/x.pdb", pdb);
    const run_result c = run_pdbscene(dir, {"x.pdb", shipped_table()});
    ASSERT_EQ(c.status, 0) << c.err;
    EXPECT_EQ(c.err, "");
    EXPECT_EQ(c.out, std::to_string(atoms) + " atoms.\n");
    const std::string scene = read_file(dir + "/x.pov");
    std::size_t placed = 0;
    for (std::size_t at = scene.find("\nobject { ATOM_"); at != std::string::npos; at = scene.find("\nobject { ATOM_", at + 1))
        ++placed;
    EXPECT_EQ(placed, atoms);
}

TEST(Render, WithNoAcceptedAtomTheSceneRendersEmpty) {
    const std::string dir = fresh_dir();
    const run_result r = convert_and_render(dir, atom_line(1, " C  ", 0, 0, 0).replace(30, 8, "50000.00"));
    ASSERT_EQ(r.status, 0) << r.err;
    const image img = read_ppm(dir + "/out.ppm");
    ASSERT_EQ(img.width, width);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) ASSERT_FALSE(img.lit(x, y));
}

// When all atoms stand at one point the camera stands there too, at the point
// it looks at, which POV-Ray refuses. Atoms along a line in y still give the
// camera a place of its own: at the largest y, looking back at the centre.
TEST(Render, ACameraAtItsLookAtPointIsRefused) {
    for (const std::string& pdb : {atom_line(1, " C  ", 1.5, 2, 3),
                                   atom_line(1, " C  ", 1.5, 2, 3) + atom_line(2, " O  ", 1.5, 2, 3)}) {
        const std::string dir = fresh_dir();
        const run_result r = convert_and_render(dir, pdb);
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.err.find("Camera location and look_at point must be"), std::string::npos) << r.err;
    }
    const std::string dir = fresh_dir();
    const run_result r =
        convert_and_render(dir, atom_line(1, " C  ", 1.5, 0, 3) + atom_line(2, " O  ", 1.5, 4, 3));
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST(RenderCommand, WritesAPngNextToTheScene) {
    const std::string dir = fresh_dir();
    write_file(dir + "/1a1p.pdb", example("1a1p.pdb"));
    const run_result r = run_in(dir, {"render", "1a1p.pdb", shipped_table(), "160", "120"},
                                RENDER_SCRIPT, {"PDBSCENE=" PDBSCENE_EXE});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "205 atoms.\nPicture written to 1a1p.png\n");
    const std::string png = read_file(dir + "/1a1p.png");
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    // IHDR: width and height, big-endian, at bytes 16 and 20.
    const auto be32 = [&](std::size_t at) {
        return (std::uint32_t(std::uint8_t(png[at])) << 24) | (std::uint32_t(std::uint8_t(png[at + 1])) << 16) |
               (std::uint32_t(std::uint8_t(png[at + 2])) << 8) | std::uint32_t(std::uint8_t(png[at + 3]));
    };
    EXPECT_EQ(be32(16), 160u);
    EXPECT_EQ(be32(20), 120u);
}

TEST(RenderCommand, ExplainsTheCameraThatStandsWhereItLooks) {
    const std::string dir = fresh_dir();
    write_file(dir + "/one.pdb", atom_line(1, " C  ", 1.5, 2, 3));
    const run_result r = run_in(dir, {"render", "one.pdb", shipped_table(), "160", "120"}, RENDER_SCRIPT,
                                {"PDBSCENE=" PDBSCENE_EXE});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "render: cannot render one.pov: all its atoms stand at one point, and the "
                     "camera would stand there too\n");
}

TEST(RenderCommand, SaysHowToInstallAMissingRenderer) {
    const std::string dir = fresh_dir();
    write_file(dir + "/one.pdb", atom_line(1, " C  ", 1.5, 2, 3));
    const run_result r = run_in(dir, {"render", "one.pdb"}, RENDER_SCRIPT,
                                {"PDBSCENE=" PDBSCENE_EXE, "POVRAY=/nonexistent/povray"});
    EXPECT_EQ(r.status, 127);
    EXPECT_EQ(r.err, "render: POV-Ray (/nonexistent/povray) is not installed; on Debian: "
                     "apt-get install povray povray-includes\n");
    EXPECT_FALSE(file_exists(dir + "/one.pov")) << "nothing converted before the check";
}

// The render command as users install it and call it: through a link, with
// the converter's options, and on structures that give nothing to draw.
namespace {

// A fake converter that writes its arguments to args.txt, one a line, and
// fails, so the command stops before rendering.
const char* const recording_converter = "#!/bin/sh\nfor a; do printf '%s\\n' \"$a\"; done > args.txt\nexit 3\n";

run_result render_in(const std::string& dir, const std::vector<std::string>& args,
                     const std::vector<std::string>& env = {"PDBSCENE=" PDBSCENE_EXE}) {
    std::vector<std::string> argv{"render"};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_in(dir, argv, RENDER_SCRIPT, env);
}

} // namespace

// Installed as a link elsewhere, the command finds the converter beside its
// real self and names itself as it was called.
TEST(RenderCommand, WorksThroughASymbolicLink) {
    const std::string dir = fresh_dir();
    fs::create_directories(dir + "/prefix/bin");
    fs::create_directories(dir + "/home/bin");
    fs::copy_file(RENDER_SCRIPT, dir + "/prefix/bin/pdbscene-render");
    fs::create_symlink(PDBSCENE_EXE, dir + "/prefix/bin/pdbscene");
    fs::create_symlink(dir + "/prefix/bin/pdbscene-render", dir + "/home/bin/pdbscene-render");
    write_file(dir + "/1a1p.pdb", example("1a1p.pdb"));
    const std::string link = dir + "/home/bin/pdbscene-render";
    run_result r = run_in(dir, {link, "1a1p.pdb", shipped_table(), "160", "120"}, link);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "205 atoms.\nPicture written to 1a1p.png\n");
    EXPECT_EQ(read_file(dir + "/1a1p.png").substr(0, 8), "\x89PNG\r\n\x1a\n");
    r = run_in(dir, {link}, link);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind("usage: pdbscene-render [--hetatm] ", 0), 0u) << r.err;
}

// Nothing to draw: a structure without atom records, and one whose atoms are
// all dropped. No black picture, status 1.
TEST(RenderCommand, RefusesASceneWithoutAtoms) {
    struct {
        const char* what;
        std::string pdb;
    } cases[] = {
        {"no atom records", "HEADER    NOTHING\nEND\n"},
        {"every atom of an unknown element", atom_line(1, "XX  ", 1, 2, 3) + atom_line(2, "QQ  ", 0, 1, 0)},
    };
    for (const auto& c : cases) {
        const std::string dir = fresh_dir();
        write_file(dir + "/x.pdb", c.pdb);
        const run_result r = render_in(dir, {"x.pdb", shipped_table(), "160", "120"});
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_NE(r.err.find("render: no picture made: x.pov holds no atoms to draw\n"), std::string::npos)
            << c.what << ": " << r.err;
        EXPECT_FALSE(file_exists(dir + "/x.png")) << c.what;
    }
}

// The converter's options reach it before the file names, each word intact,
// and "--" keeps a name that starts with a minus sign a name.
TEST(RenderCommand, PassesTheConverterOptionsOn) {
    struct {
        std::vector<std::string> args;
        std::string passed; // one argument a line
    } cases[] = {
        {{"x.pdb"}, "--\nx.pdb\n./element.tab\n"},
        {{"--hetatm", "x.pdb"}, "--hetatm\n--\nx.pdb\n./element.tab\n"},
        {{"--water", "--model", "7", "x.pdb", "t.tab", "160", "120"}, "--water\n--model\n7\n--\nx.pdb\nt.tab\n"},
        {{"--model=2", "--hetatm", "--water", "a b.pdb", "160", "120"},
         "--model=2\n--hetatm\n--water\n--\na b.pdb\n./element.tab\n"},
        {{"--model", "x", "y.pdb"}, "--model\nx\n--\ny.pdb\n./element.tab\n"}, // the converter judges it
        {{"--", "--hetatm"}, "--\n--hetatm\n./element.tab\n"},
        {{"--water", "--", "-x.pdb", "t.tab"}, "--water\n--\n-x.pdb\nt.tab\n"},
        {{"x.pdb", "--hetatm"}, "--\nx.pdb\n--hetatm\n"}, // after the structure: the element file
    };
    for (const auto& c : cases) {
        const std::string dir = fresh_dir();
        write_file(dir + "/element.tab", "");
        write_file(dir + "/fake", recording_converter);
        fs::permissions(dir + "/fake", fs::perms::owner_all);
        const run_result r = render_in(dir, c.args, {"PDBSCENE=./fake", "POVRAY=true"});
        EXPECT_EQ(r.status, 3) << c.args[0] << ": " << r.err;
        EXPECT_EQ(read_file(dir + "/args.txt"), c.passed) << c.args[0];
    }
    // Without a structure after the options, a usage error before any conversion.
    for (const auto& args : {std::vector<std::string>{"--hetatm"}, std::vector<std::string>{"--model"},
                             std::vector<std::string>{"--model", "2", "--"}}) {
        const std::string dir = fresh_dir();
        write_file(dir + "/fake", recording_converter);
        fs::permissions(dir + "/fake", fs::perms::owner_all);
        const run_result r = render_in(dir, args, {"PDBSCENE=./fake", "POVRAY=true"});
        EXPECT_EQ(r.status, 2) << args[0];
        EXPECT_EQ(r.err.rfind("usage: render ", 0), 0u) << r.err;
        EXPECT_FALSE(file_exists(dir + "/args.txt")) << args[0];
    }
}
