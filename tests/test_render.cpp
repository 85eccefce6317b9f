// The scenes in the real renderer: POV-Ray 3.7 parsing them as scene language
// 1.0, as the render command does. A missing renderer fails these tests.
#include "elements.h"
#include "harness.h"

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

struct image {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
    bool lit(int x, int y) const {
        const unsigned char* p = &rgb[3 * (static_cast<std::size_t>(y) * this->width + x)];
        return p[0] | p[1] | p[2]; // the background is black
    }
};

// The next header token of a PPM file, past white space and "#" comments.
std::string ppm_token(std::istream& in) {
    std::string token;
    while (in >> token && token[0] == '#') {
        std::string rest;
        std::getline(in, rest);
    }
    return token;
}

// A binary PPM as POV-Ray writes it: "P6", width, height, 255 and one white
// space character, with comment lines between them, then the pixels.
image read_ppm(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    image img;
    const std::string magic = ppm_token(in);
    img.width = std::atoi(ppm_token(in).c_str());
    img.height = std::atoi(ppm_token(in).c_str());
    const int max = std::atoi(ppm_token(in).c_str());
    in.get();
    img.rgb.resize(static_cast<std::size_t>(img.width) * img.height * 3);
    in.read(reinterpret_cast<char*>(img.rgb.data()), static_cast<std::streamsize>(img.rgb.size()));
    if (magic != "P6" || max != 255 || !in) img = image{};
    return img;
}

// Converts `pdb_text` with the shipped table and renders the scene to out.ppm.
run_result convert_and_render(const std::string& dir, const std::string& pdb_text) {
    write_file(dir + "/x.pdb", pdb_text);
    const run_result c = run_pdbscene(dir, {"x.pdb", shipped_table()});
    EXPECT_EQ(c.status, 0) << c.err;
    const run_result r = run_in(dir,
                                {"povray", "+MV1.0", "-D", "+W" + std::to_string(width),
                                 "+H" + std::to_string(height), "+FP", "+Ix.pov", "+Oout.ppm"},
                                "povray");
    EXPECT_NE(r.status, 127) << "POV-Ray is missing: apt-get install povray povray-includes";
    return r;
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

namespace {

// The mean place of the pixels whose colour `is` takes.
struct spot {
    long count = 0;
    double x = 0;
    double y = 0;
};

template <typename Is>
spot spot_of(const image& img, Is is) {
    spot s;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            const unsigned char* p = &img.rgb[3 * (static_cast<std::size_t>(y) * img.width + x)];
            if (!is(p[0], p[1], p[2])) continue;
            ++s.count;
            s.x += x;
            s.y += y;
        }
    if (s.count > 0) {
        s.x /= static_cast<double>(s.count);
        s.y /= static_cast<double>(s.count);
    }
    return s;
}

} // namespace

// The structure's axes are right-handed and POV-Ray's left-handed: seen from
// +y with z up, +x must point to the left. A probe of oxygen at (10,0,0),
// nitrogen at (0,10,0), sulphur at (0,0,10) and carbon at the origin: the
// oxygen left of the centre, the sulphur above it, the nitrogen in front of
// the carbon, where both stand in the picture (right of the centre, below it).
TEST(Render, ThePictureIsNotAMirrorImage) {
    const std::string dir = fresh_dir();
    const run_result r = convert_and_render(dir, atom_line(1, " O  ", 10, 0, 0) + atom_line(2, " N  ", 0, 10, 0) +
                                                     atom_line(3, " S  ", 0, 0, 10) + atom_line(4, " C  ", 0, 0, 0));
    ASSERT_EQ(r.status, 0) << r.err;
    const image img = read_ppm(dir + "/out.ppm");
    ASSERT_EQ(img.width, width);
    // The shipped table's colours: oxygen red, sulphur yellow, nitrogen blue,
    // carbon grey; shading changes their brightness, not which channel leads.
    const spot oxygen = spot_of(img, [](int r, int g, int b) { return r > 2 * g && r > 2 * b; });
    const spot sulphur = spot_of(img, [](int r, int g, int b) { return r > 2 * b && g > 2 * b && g * 4 > r * 3; });
    const spot nitrogen = spot_of(img, [](int r, int g, int b) { return b > 2 * r && b > 2 * g; });
    // Grey, not the white of a highlight.
    const spot carbon = spot_of(
        img, [](int r, int g, int b) { return r > 40 && r < 200 && std::abs(r - g) < 10 && std::abs(g - b) < 10; });
    ASSERT_GT(oxygen.count, 0);
    ASSERT_GT(sulphur.count, 0);
    ASSERT_GT(nitrogen.count, 0);
    EXPECT_LT(oxygen.x, width / 2.0) << "the oxygen, at +x, left of the centre";
    EXPECT_GT(oxygen.y, height / 2.0) << "and below it, at z 0";
    EXPECT_LT(sulphur.y, height / 2.0) << "the sulphur, at +z, above the centre";
    EXPECT_GT(sulphur.x, width / 2.0) << "and right of it, at x 0";
    EXPECT_GT(nitrogen.x, width / 2.0);
    EXPECT_GT(nitrogen.y, height / 2.0);
    // The nearer nitrogen stands further out from the centre, in front of
    // the carbon, which shows only in part.
    ASSERT_GT(carbon.count, 0);
    EXPECT_GT(nitrogen.x, carbon.x);
    EXPECT_GT(nitrogen.y, carbon.y);
    EXPECT_LT(carbon.count, nitrogen.count / 2) << "the carbon half hidden behind the nitrogen";
    std::printf("probe at %dx%d: O (%.1f, %.1f), S (%.1f, %.1f), N (%.1f, %.1f), %ld N and %ld C pixels\n", width,
                height, oxygen.x, oxygen.y, sulphur.x, sulphur.y, nitrogen.x, nitrogen.y, nitrogen.count, carbon.count);
}
