// The POV-Ray 1.0 scenes in the real renderer, POV-Ray 3.7 parsing them
// as scene language 1.0, and the render command. A missing renderer fails
// these tests.
#include "harness.h"
#include "picture.h"
#include "read/elements.h"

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

// The render command: the converter's options passed on, the scene in the 3.7
// language unless they ask for another, the picture's size, and where the
// scene and the picture go.
namespace {

// A fake converter that writes its arguments to args.txt, one a line, and
// fails, so the command stops before rendering.
// A fake converter that writes its arguments to args.txt, one a line, and
// fails; asked for the scene's name (--print-name) it writes them to
// name-args.txt and answers x.pov.
const char* const recording_converter =
    "#!/bin/sh\nfor a; do [ \"$a\" = --print-name ] && exec sh -c 'for a; do printf \"%s\\\\n\" \"$a\"; done "
    "> name-args.txt; echo x.pov' sh \"$@\"; done\nfor a; do printf '%s\\n' \"$a\"; done > args.txt\nexit 3\n";

// A fake renderer that writes its arguments, one a line, to the file
// RENDERER_ARGS names (it runs in a folder of its own, which is removed),
// and an empty picture where +O says.
// The outlines' depth pass (+Odepth.png) runs beside the picture's and
// records its own arguments, in RENDERER_ARGS.depth.
const char* const recording_renderer =
    "#!/bin/sh\nlog=$RENDERER_ARGS\nfor a; do case $a in +Odepth.png) log=$RENDERER_ARGS.depth ;; esac; done\n"
    "for a; do printf '%s\\n' \"$a\"; case $a in +O*) : > \"${a#+O}\" ;; esac; done > \"$log\"\n";

std::vector<std::string> fake_renderer_env(const std::string& dir) {
    return {"PDBSCENE=" PDBSCENE_EXE, "POVRAY=./fake-povray", "RENDERER_ARGS=" + dir + "/povray-args.txt"};
}

run_result render_in(const std::string& dir, const std::vector<std::string>& args,
                     const std::vector<std::string>& env = {"PDBSCENE=" PDBSCENE_EXE}) {
    std::vector<std::string> argv{"render"};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_in(dir, argv, RENDER_SCRIPT, env);
}

void write_script(const std::string& path, const char* text) {
    write_file(path, text);
    fs::permissions(path, fs::perms::owner_all);
}

// The width and height of a PNG, from its IHDR chunk (big-endian, at bytes
// 16 and 20); zeros when the bytes are no PNG.
std::pair<std::uint32_t, std::uint32_t> png_size(const std::string& png) {
    if (png.size() < 24 || png.substr(0, 8) != "\x89PNG\r\n\x1a\n") return {0, 0};
    const auto be32 = [&](std::size_t at) {
        return (std::uint32_t(std::uint8_t(png[at])) << 24) | (std::uint32_t(std::uint8_t(png[at + 1])) << 16) |
               (std::uint32_t(std::uint8_t(png[at + 2])) << 8) | std::uint32_t(std::uint8_t(png[at + 3]));
    };
    return {be32(16), be32(20)};
}

} // namespace

// The scene of the 3.7 language by default, rendered without +MV (which
// would make POV-Ray read it as an older language); --povray 1.0 gives the
// POV-Ray 1.0 scene, rendered with +MV1.0. Antialiasing either way.
TEST(RenderCommand, RendersEachLanguageAsItsOwn) {
    struct {
        std::vector<std::string> options;
        const char* scene_start;
        bool version_option;
    } cases[] = {
        {{}, "#version 3.7;", false},
        {{"--povray", "1.0"}, "/* Converted from PDB */", true},
        {{"--povray=1.0", "--povray", "3.7"}, "#version 3.7;", false}, // the last one given
    };
    for (const auto& c : cases) {
        const std::string dir = fresh_dir();
        write_file(dir + "/x.pdb", atom_line(1, " C  ", 1.5, 2, 3) + atom_line(2, " O  ", 0, 2, 3));
        write_script(dir + "/fake-povray", recording_renderer);
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"x.pdb", shipped_table()});
        const run_result r = render_in(dir, args, fake_renderer_env(dir));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(read_file(dir + "/x.pov").rfind(c.scene_start, 0), 0u) << c.scene_start;
        const std::string passed = read_file(dir + "/povray-args.txt");
        EXPECT_EQ(passed.find("+MV"), c.version_option ? 0u : std::string::npos) << passed;
        EXPECT_NE(passed.find("\n+A0.3\n"), std::string::npos) << passed;
        // Fixed names in the renderer's own folder, whatever the caller's are.
        EXPECT_NE(passed.find("\n+Iscene.pov\n+Oout.png\n"), std::string::npos) << passed;
        // The 3.7 scene's outlines: its depth pass, unantialiased, in 16-bit grey.
        const bool outlined = !c.version_option;
        EXPECT_EQ(file_exists(dir + "/povray-args.txt.depth"), outlined);
        if (outlined) {
            EXPECT_EQ(read_file(dir + "/povray-args.txt.depth"),
                      "-D\n+W800\n+H600\n+FNg\nFile_Gamma=1.0\nDeclare=Outline_depth=1\n+Iscene.pov\n+Odepth.png\n");
        }
    }
}

// The real renderer, through the command: the PNG beside the scene, in the
// size asked for, in each of the ways of asking.
TEST(RenderCommand, WritesAPngOfTheSizeAskedForNextToTheScene) {
    struct {
        std::vector<std::string> args;
        std::uint32_t width;
        std::uint32_t height;
    } cases[] = {
        {{"--size", "160x90", "1a1p.pdb"}, 160, 90},
        {{"1a1p.pdb", "--size=120x120"}, 120, 120},
        {{"-W", "160", "-H", "120", "1a1p.pdb"}, 160, 120},
        {{"-W90", "1a1p.pdb", "-H160"}, 90, 160},
        {{"1a1p.pdb", shipped_table(), "160", "120"}, 160, 120}, // the older WIDTH HEIGHT
        {{"--povray", "1.0", "--size", "160x120", "1a1p.pdb"}, 160, 120},
    };
    for (const auto& c : cases) {
        const std::string dir = fresh_dir();
        write_file(dir + "/1a1p.pdb", example("1a1p.pdb"));
        const run_result r = render_in(dir, c.args);
        ASSERT_EQ(r.status, 0) << c.args[0] << ": " << r.err;
        // 205 ATOM records; the 3.7 scene's automatic style reads the three
        // HETATM records (the NH2 caps) too, as a cartoon draws ligands.
        const bool first_language = c.args[0] == std::string("--povray");
        EXPECT_EQ(r.out, first_language ? "205 atoms.\nPicture written to 1a1p.png\n"
                                        : "208 atoms.\nPicture written to 1a1p.png\n")
            << c.args[0];
        EXPECT_EQ(png_size(read_file(dir + "/1a1p.png")), std::make_pair(c.width, c.height)) << c.args[0];
    }
    // 800 by 600 when no size is given.
    const std::string dir = fresh_dir();
    write_file(dir + "/1a1p.pdb", example("1a1p.pdb"));
    const run_result r = render_in(dir, {"1a1p.pdb"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(png_size(read_file(dir + "/1a1p.png")), std::make_pair(800u, 600u));
}

// The scene goes where the converter says it puts it, and the command gives
// the converter that name: beside the structure, a final .gz and the
// extension before it replaced; the picture beside the scene.
TEST(RenderCommand, PutsTheSceneBesideTheStructureAndThePictureBesideTheScene) {
    struct {
        std::vector<std::string> args;
        const char* structure;
        const char* scene;
        const char* picture;
    } cases[] = {
        {{"x.pdb"}, "x.pdb", "x.pov", "x.png"},
        {{"sub/x.cif.gz"}, "sub/x.cif.gz", "sub/x.pov", "sub/x.png"},
        {{"sub/x.y.pdb"}, "sub/x.y.pdb", "sub/x.y.pov", "sub/x.y.png"},
        {{"sub/x"}, "sub/x", "sub/x.pov", "sub/x.png"},
        {{"sub/.pdb"}, "sub/.pdb", "sub/.pdb.pov", "sub/.pdb.png"},
        {{"-o", "out/s.pov", "sub/x.pdb"}, "sub/x.pdb", "out/s.pov", "out/s.png"},
        {{"sub/x.pdb", "--output=out/s"}, "sub/x.pdb", "out/s", "out/s.png"},
        {{"-oout/s.pov", "x.pdb"}, "x.pdb", "out/s.pov", "out/s.png"},
    };
    for (const auto& c : cases) {
        const std::string dir = fresh_dir();
        fs::create_directories(dir + "/sub");
        fs::create_directories(dir + "/out");
        write_script(dir + "/fake-povray", recording_renderer);
        write_file(dir + "/" + c.structure, atom_line(1, " C  ", 1.5, 2, 3));
        std::vector<std::string> args = c.args;
        args.push_back(shipped_table());
        const run_result r = render_in(dir, args, fake_renderer_env(dir));
        ASSERT_EQ(r.status, 0) << c.structure << ": " << r.err;
        EXPECT_EQ(r.out, "1 atoms.\nPicture written to " + std::string(c.picture) + "\n");
        EXPECT_EQ(read_file(dir + "/" + c.scene).rfind("#version 3.7;", 0), 0u) << c.scene;
        EXPECT_TRUE(file_exists(dir + "/" + c.picture)) << c.picture;
        // The renderer's folder is gone.
        for (const char* folder : {"", "/sub", "/out"})
            for (const std::string& e : dir_entries(dir + folder)) EXPECT_NE(e.rfind(".render", 0), 0u) << e;
    }
    // Standard input and devices have their scene on standard output, which
    // cannot be rendered: -o names the scene.
    for (const char* structure : {"-", "/dev/stdin"}) {
        const std::string dir = fresh_dir();
        const run_result r = render_in(dir, {structure, shipped_table()}, {"PDBSCENE=" PDBSCENE_EXE, "POVRAY=true"});
        EXPECT_EQ(r.status, 2) << structure;
        EXPECT_EQ(r.err.rfind("render: the scene must go to a file to be rendered: name it with -o\n", 0), 0u) << r.err;
        EXPECT_TRUE(dir_entries(dir).empty()) << structure;
    }
}

// A first-language scene of one atom puts the camera where it looks.
TEST(RenderCommand, ExplainsTheCameraThatStandsWhereItLooks) {
    const std::string dir = fresh_dir();
    write_file(dir + "/one.pdb", atom_line(1, " C  ", 1.5, 2, 3));
    const run_result r = render_in(dir, {"--povray", "1.0", "one.pdb", shipped_table(), "160", "120"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "render: cannot render one.pov: all its atoms stand at one point, and the "
                     "camera would stand there too\n");
}

TEST(RenderCommand, SaysHowToInstallAMissingRenderer) {
    const std::string dir = fresh_dir();
    write_file(dir + "/one.pdb", atom_line(1, " C  ", 1.5, 2, 3));
    const run_result r = render_in(dir, {"one.pdb"}, {"PDBSCENE=" PDBSCENE_EXE, "POVRAY=/nonexistent/povray"});
    EXPECT_EQ(r.status, 127);
    EXPECT_EQ(r.err, "render: POV-Ray (/nonexistent/povray) is not installed; on Debian: "
                     "apt-get install povray povray-includes\n");
    EXPECT_FALSE(file_exists(dir + "/one.pov")) << "nothing converted before the check";
}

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
    EXPECT_EQ(r.out, "208 atoms.\nPicture written to 1a1p.png\n"); // its HETATM records too, as above
    EXPECT_EQ(read_file(dir + "/1a1p.png").substr(0, 8), "\x89PNG\r\n\x1a\n");
    r = run_in(dir, {link}, link);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind("usage: pdbscene-render [", 0), 0u) << r.err;
}

// Nothing to draw: a structure without atom records, and one whose atoms are
// all dropped. No black picture: the 1.0 scene is refused by the command
// (status 1), a 3.7 one is never written, the converter saying why (its
// status, 2).
TEST(RenderCommand, RefusesASceneWithoutAtoms) {
    struct {
        const char* what;
        std::string pdb;
        const char* converter_says; // of the 3.7 scene
    } cases[] = {
        {"no atom records", "HEADER    NOTHING\nEND\n", "Error: x.pdb holds no ATOM or HETATM records; no scene written\n"},
        {"every atom of an unknown element", atom_line(1, "XX  ", 1, 2, 3) + atom_line(2, "QQ  ", 0, 1, 0),
         "Error: x.pdb holds no structure to draw: none of its 2 atom records is of an element of the table\n"},
    };
    for (const auto& c : cases)
        for (const char* language : {"3.7", "1.0"}) {
            const std::string dir = fresh_dir();
            write_file(dir + "/x.pdb", c.pdb);
            const run_result r = render_in(dir, {"--povray", language, "x.pdb", shipped_table(), "160", "120"});
            const bool pov37 = std::string(language) == "3.7";
            EXPECT_EQ(r.status, pov37 ? 2 : 1) << c.what << ", " << language;
            const std::string said = pov37 ? c.converter_says : "render: no picture made: x.pov holds no atoms to draw\n";
            EXPECT_NE(r.err.find(said), std::string::npos) << c.what << ", " << language << ": " << r.err;
            EXPECT_FALSE(file_exists(dir + "/x.png")) << c.what << ", " << language;
        }
}

// Every word meant for the converter reaches it as it was given, wherever it
// stood, after the default language: when it is asked for the scene's name,
// first, then for the conversion, after -o and that name. The size is the
// command's own; WIDTH HEIGHT as the last two words is its older form.
TEST(RenderCommand, PassesTheConverterOptionsOn) {
    const std::string head = "--povray\n3.7\n";
    struct {
        std::vector<std::string> args;
        std::string passed; // one argument a line
        std::string size;   // the picture's, which the conversion is told too
    } cases[] = {
        {{"x.pdb"}, "x.pdb\n", "800x600"},
        {{"--hetatm", "x.pdb"}, "--hetatm\nx.pdb\n", "800x600"},
        {{"--water", "--model", "7", "x.pdb", "t.tab", "160", "120"}, "--water\n--model\n7\nx.pdb\nt.tab\n", "160x120"},
        {{"--model=2", "--hetatm", "--water", "a b.pdb", "160", "120"}, "--model=2\n--hetatm\n--water\na b.pdb\n", "160x120"},
        {{"--model", "x", "y.pdb"}, "--model\nx\ny.pdb\n", "800x600"}, // the converter judges it
        {{"x.pdb", "--color", "chain", "--povray=1.0", "--hetatm"}, "x.pdb\n--color\nchain\n--povray=1.0\n--hetatm\n", "800x600"},
        {{"--povray", "1.0", "--size", "10x20", "-W", "5", "-H6", "x.pdb"}, "--povray\n1.0\nx.pdb\n", "10x20"},
        {{"-o", "s.pov", "x.pdb"}, "-o\ns.pov\nx.pdb\n", "800x600"},
        {{"--", "--hetatm"}, "--\n--hetatm\n", "800x600"},
        {{"--water", "--", "-x.pdb", "-W"}, "--water\n--\n-x.pdb\n-W\n", "800x600"}, // after "--", no size
    };
    for (const auto& c : cases) {
        const std::string dir = fresh_dir();
        write_script(dir + "/fake", recording_converter);
        const run_result r = render_in(dir, c.args, {"PDBSCENE=./fake", "POVRAY=true"});
        EXPECT_EQ(r.status, 3) << c.args[0] << ": " << r.err;
        EXPECT_EQ(read_file(dir + "/name-args.txt"), "--print-name\n" + head + c.passed) << c.args[0];
        // The picture's size and the scene's name before the words given,
        // which may end the options.
        EXPECT_EQ(read_file(dir + "/args.txt"), head + "--size\n" + c.size + "\n-o\nx.pov\n" + c.passed) << c.args[0];
    }
}

// What the command cannot do is a usage error before any conversion: the
// reason (its own, or the converter's about the words meant for it), then
// the command's usage line; nothing is written.
TEST(RenderCommand, RefusesWhatItCannotDoBeforeConverting) {
    // The converter's reason is passed on, its usage line is not: one usage
    // line, the command's own.
    struct {
        std::vector<std::string> args;
        std::string reason; // "" for the usage line alone
    } cases[] = {
        {{}, ""},
        {{"--hetatm"}, ""},
        {{"--model", "2", "--"}, ""},
        {{"a.pdb", "b.tab", "c", "160", "120"}, ""},
        {{"x.pdb", "--model"}, "--model needs a model number from 1 to 99999\n"},
        {{"x.pdb", "--hetam"}, "unknown option \"--hetam\"\n"},
        {{"x.pdb", "-W"}, "render: -W needs a value\n"},
        {{"--size", "160", "x.pdb"}, "render: --size: \"160\" is not WIDTHxHEIGHT\n"},
        {{"-W", "0", "x.pdb"}, "render: the picture size must be two whole numbers above 0, not \"0\" by \"600\"\n"},
        {{"--size=160x12a", "x.pdb"},
         "render: the picture size must be two whole numbers above 0, not \"160\" by \"12a\"\n"},
        {{"-o", "-", "x.pdb"}, "render: the scene must go to a file to be rendered: name it with -o\n"},
    };
    for (const auto& c : cases) {
        const std::string dir = fresh_dir();
        write_file(dir + "/x.pdb", atom_line(1, " C  ", 1.5, 2, 3));
        const run_result r = render_in(dir, c.args, {"PDBSCENE=" PDBSCENE_EXE, "POVRAY=true"});
        EXPECT_EQ(r.status, 2) << (c.args.empty() ? "" : c.args[0]);
        EXPECT_EQ(r.err.substr(0, c.reason.size()), c.reason) << r.err;
        EXPECT_EQ(r.err.find("usage: render ["), c.reason.size()) << r.err;
        EXPECT_EQ(r.err.find("usage:"), r.err.rfind("usage:")) << r.err;
        EXPECT_EQ(dir_entries(dir), std::vector<std::string>{"x.pdb"}) << r.err;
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
