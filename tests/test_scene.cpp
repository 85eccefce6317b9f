// The scene text: declarations, object lines and their filters, the camera and
// the lights, checked against hand-made golden files and hand-worked values.
#include "harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct conversion {
    run_result run;
    std::string scene;
};

conversion convert(const std::string& pdb_text, const std::string& table = fixture("basic.tab")) {
    const std::string dir = fresh_dir();
    write_file(dir + "/x.pdb", pdb_text);
    const run_result r = run_pdbscene(dir, {"x.pdb", table});
    return {r, file_exists(dir + "/x.pov") ? read_file(dir + "/x.pov") : ""};
}

std::string golden(const std::string& name) { return read_file(std::string(GOLDEN_DIR) + "/" + name); }

// The text after the last object line: the camera block and the two lights.
std::string camera_part(const std::string& scene) { return scene.substr(scene.find("camera {")); }

std::string finale_text(const std::string& translate, const std::string& look_at,
                        const std::string& hither, const std::string& yon,
                        const std::string& light1, const std::string& light2) {
    return crlf("camera {\n location <0 0 0>\n translate <" + translate +
                ">\n direction <0 10 0>\n look_at <" + look_at +
                ">\n up <0 0 1>\n sky <0 0 1>\n right <1.33 0 0>\n // hither " + hither +
                "\n // yon " + yon + "\n}\n\nobject {light_source { <" + light1 +
                "> colour White}}\nobject {light_source { <" + light2 + "> colour White}}\n");
}

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

} // namespace

TEST(Scene, MatchesTheGoldenFiles) {
    struct {
        const char* structure;
        const char* scene;
    } cases[] = {
        // alpha carbon and calcium: the one- and two-letter heads; an iron that the
        // table lacks is declared with zeros; a HETATM declares nothing
        {"three_elements.pdb", "three_elements.pov"},
        {"worked_example.pdb", "worked_example.pov"}, // the camera's worked example
    };
    for (const auto& c : cases) {
        const conversion r = convert(read_file(fixture(c.structure)));
        EXPECT_EQ(r.run.status, 0) << c.structure;
        EXPECT_EQ(r.run.err, "") << c.structure;
        EXPECT_EQ(r.scene, golden(c.scene)) << c.structure;
    }
}

TEST(Scene, TenRecordsGiveFiveObjectsAndThreeBoundMessages) {
    const std::string text = atom_line(1, " C  ", 1, 1, 1) + atom_line(2, " C  ", 150, 1, 1) +
                             atom_line(3, "XX  ", 1, 1, 1) + atom_line(4, "CA  ", -2, 3, 4) +
                             atom_line(5, " C  ", 1, -101, 1) + atom_line(6, "1HB ", 1, 1, 1) +
                             atom_line(7, " C  ", 100, -100, 100) + atom_line(8, " C  ", 1, 1, 100.001) +
                             atom_line(9, " C  ", -100, 100, -100) + atom_line(10, "CA  ", 0.5, 0.25, 0.125);
    const conversion r = convert(text);
    EXPECT_EQ(r.run.status, 0);
    EXPECT_EQ(r.run.out, "10 atoms.\n");
    // 100.001 is shown as its nearest float, 100 + 131 * 2^-17.
    EXPECT_EQ(r.run.err, "Couldn't find element entry for XX  \n"
                         "Couldn't find element entry for 1HB \n"
                         "atom 2 ( C  ) has x coordinate 150.000000: out of bounds\n"
                         "atom 5 ( C  ) has y coordinate -101.000000: out of bounds\n"
                         "atom 8 ( C  ) has z coordinate 100.000999: out of bounds\n");
    const std::string atoms = r.scene.substr(r.scene.find("// Atoms"));
    EXPECT_EQ(atoms.substr(0, atoms.find("camera {")),
              crlf("// Atoms\n"
                   "object { ATOM_C translate <1 1 1>}\n"
                   "object { ATOM_CA translate <-2 3 4>}\n"
                   "object { ATOM_C translate <100 -100 100>}\n"
                   "object { ATOM_C translate <-100 100 -100>}\n"
                   "object { ATOM_CA translate <0.5 0.25 0.125>}\n"));
}

TEST(Scene, BoundsAreTestedXThenYThenZAfterTheSymbol) {
    struct {
        const char* what;
        std::string line;
        const char* err;
    } cases[] = {
        {"x and y out: the x message only", atom_line(1, " C  ", 150, 200, 0),
         "atom 1 ( C  ) has x coordinate 150.000000: out of bounds\n"},
        {"negative values keep their sign", atom_line(2, " C  ", 0, 0, -100.5),
         "atom 2 ( C  ) has z coordinate -100.500000: out of bounds\n"},
        {"an unknown symbol is dropped before the bound test", atom_line(3, "QQ  ", 500, 0, 0),
         "Couldn't find element entry for QQ  \n"},
        {"NaN fails like an out-of-bounds value",
         "ATOM      4  C   ALA A   1         nan   0.000   0.000\n",
         "atom 4 ( C  ) has x coordinate nan: out of bounds\n"},
        {"infinity fails as well", "ATOM      5  C   ALA A   1       0.000    -inf   0.000\n",
         "atom 5 ( C  ) has y coordinate -inf: out of bounds\n"},
    };
    for (const auto& c : cases) {
        const conversion r = convert(c.line);
        EXPECT_EQ(r.run.err, c.err) << c.what;
        EXPECT_EQ(count(r.scene, "object { ATOM_"), 0u) << c.what;
        EXPECT_EQ(r.run.out, "1 atoms.\n") << c.what;
    }
}

TEST(Scene, AnElementWhoseAtomsAreAllDroppedIsStillDeclared) {
    const conversion r = convert(atom_line(1, "CA  ", 0, 0, 500));
    EXPECT_NE(r.scene.find("#declare ATOM_CA =\r\n"), std::string::npos);
    EXPECT_EQ(count(r.scene, "object { ATOM_"), 0u);
}

TEST(Scene, NoAtomRecordsGiveTheInitialExtentsCamera) {
    const conversion r = convert("HEADER    EMPTY\nHETATM    1  C   HOH A   1       1.000   1.000   1.000\n");
    EXPECT_EQ(r.run.out, "0 atoms.\n");
    EXPECT_EQ(r.scene, scene_header + crlf("// Atoms\n") +
                           finale_text("0 -2244.51 0", "0 0 0", "536.127", "4689.01",
                                       "-0 -1122.25 0", "0 -1122.25 0"));
}

// Expected values are worked by hand from the extents; see the golden files for
// the worked example.
TEST(Scene, TheCameraFollowsTheExtent) {
    struct {
        const char* what;
        std::string atoms;
        std::string finale;
    } cases[] = {
        {"a single atom: the camera stands where it looks", atom_line(1, " C  ", 1.5, 2, 3),
         finale_text("1.5 2 3", "1.5 2 3", "0", "0", "-1.5 2 3", "1.5 2 3")},
        {"zero x and z extents: the camera at the largest y",
         atom_line(1, " C  ", 1.5, 0, 3) + atom_line(2, " C  ", 1.5, 4, 3),
         finale_text("1.5 4 3", "1.5 2 3", "0", "-8", "-1.5 3 3", "1.5 3 3")},
        {"a centre x of zero: the first light's x is -0",
         atom_line(1, " C  ", -5, 0, 0) + atom_line(2, " C  ", 5, 0, 0),
         finale_text("0 107.225 0", "0 0 0", "-26.8063", "-214.451", "-0 53.6127 0", "0 53.6127 0")},
        {"an x extent of 20 over a z extent of 10: span 20",
         atom_line(1, " C  ", 0, 0, 0) + atom_line(2, " C  ", 20, 4, 10),
         // span 20: camera_y = 20 * 10.722534560122817 + 4 = 218.45069...
         finale_text("10 218.451 5", "10 2 5", "-53.6127", "-436.901", "-10 110.225 5", "10 110.225 5")},
        {"a z extent of 20 over an x extent of 10: the same span, x and z swapped", atom_line(1, " C  ", 0, 0, 0) + atom_line(2, " C  ", 10, 4, 20),
         finale_text("5 218.451 10", "5 2 10", "-53.6127", "-436.901", "-5 110.225 10", "5 110.225 10")},
    };
    for (const auto& c : cases) {
        const conversion r = convert(c.atoms);
        EXPECT_EQ(camera_part(r.scene), c.finale) << c.what;
    }
}

// A real protein with the shipped table: every ATOM record is counted, each is
// either placed or reported, and the camera looks at the centre of the atoms.
TEST(Scene, ConvertsARealProteinEndToEnd) {
    const std::string pdb = read_file(std::string(EXAMPLE_DIR) + "/1a1p.pdb");
    const conversion r = convert(pdb, shipped_table());
    ASSERT_EQ(r.run.status, 0);

    std::istringstream lines(pdb);
    std::string line;
    std::size_t atoms = 0;
    std::vector<float> xs, ys, zs;
    while (std::getline(lines, line)) {
        if (line.rfind("ATOM  ", 0) != 0) continue;
        ++atoms;
        if (line[12] >= '0' && line[12] <= '9') continue; // "1HB " and the like: no element
        xs.push_back(std::stof(line.substr(30, 8)));
        ys.push_back(std::stof(line.substr(38, 8)));
        zs.push_back(std::stof(line.substr(46, 8)));
    }
    EXPECT_EQ(r.run.out, std::to_string(atoms) + " atoms.\n");
    EXPECT_EQ(count(r.scene, "object { ATOM_"), xs.size());
    EXPECT_EQ(count(r.run.err, "Couldn't find element entry for "), atoms - xs.size());
    // Every object line names a declared element.
    for (std::size_t at = r.scene.find("object { ATOM_"); at != std::string::npos;
         at = r.scene.find("object { ATOM_", at + 1)) {
        const std::string name = r.scene.substr(at + 9, r.scene.find(' ', at + 9) - at - 9);
        EXPECT_NE(r.scene.find("#declare " + name + " =\r\n"), std::string::npos) << name;
    }
    const auto mid = [](const std::vector<float>& v) {
        return (*std::max_element(v.begin(), v.end()) + *std::min_element(v.begin(), v.end())) / 2;
    };
    char look_at[96];
    std::snprintf(look_at, sizeof look_at, " look_at <%g %g %g>\r\n", mid(xs), mid(ys), mid(zs));
    EXPECT_NE(r.scene.find(look_at), std::string::npos) << look_at;
}
