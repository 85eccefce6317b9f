// The scene text: declarations, object lines and their filters, the camera and
// the lights, checked against hand-made golden files and hand-worked values.
#include "harness.h"
#include "read/records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

conversion convert(const std::string& pdb_text, const std::string& table = "") {
    return convert_text("x.pdb", pdb_text, {}, table);
}

// An ATOM record whose coordinate fields hold the given eight characters
// each, for values "%8.3f" cannot write in eight columns.
std::string atom_fields(int serial, const std::string& name, const char* x, const char* y, const char* z) {
    char line[96];
    std::snprintf(line, sizeof line, "ATOM  %5d %.4s ALA A   1    %.8s%.8s%.8s  1.00  0.00\n", serial, name.c_str(),
                  x, y, z);
    return line;
}

std::string golden(const std::string& name) { return read_file(std::string(GOLDEN_DIR) + "/" + name); }

// The text after the last object line: the camera block and the two lights.
std::string camera_part(const std::string& scene) { return scene.substr(scene.find("camera {")); }

std::string finale_text(const std::string& translate, const std::string& look_at,
                        const std::string& hither, const std::string& yon,
                        const std::string& light1, const std::string& light2) {
    return crlf("camera {\n location <0 0 0>\n translate <" + translate +
                ">\n direction <0 10 0>\n look_at <" + look_at +
                ">\n up <0 0 1>\n sky <0 0 1>\n right <-1.33 0 0>\n // hither " + hither +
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

// The bound lies at 10000, beyond anything a coordinate field of eight
// columns holds: 150 and -100.001 are placed now, as real crystal structures
// need.
TEST(Scene, TenRecordsGiveFiveObjectsAndThreeBoundMessages) {
    const std::string text = atom_line(1, " C  ", 1, 1, 1) + atom_fields(2, " C  ", "15000.00", "   1.000", "   1.000") +
                             atom_line(3, "XX  ", 1, 1, 1) + atom_line(4, "CA  ", -2, 3, 4) +
                             atom_fields(5, " C  ", "   1.000", "-10001.0", "   1.000") + atom_line(6, "1HG1", 1, 1, 1) +
                             atom_line(7, " C  ", 150, -100.001, 100) + atom_fields(8, " C  ", "   1.000", "   1.000", "10000.01") +
                             atom_line(9, " C  ", -100, 100, -100) + atom_line(10, "CA  ", 0.5, 0.25, 0.125);
    const conversion r = convert(text);
    EXPECT_EQ(r.run.status, 0);
    EXPECT_EQ(r.run.out, "10 atoms.\n");
    // 10000.01 is shown as its nearest float, 10000 + 10 * 2^-10.
    EXPECT_EQ(r.run.err, "Couldn't find element entry for XX  \n"
                         "Couldn't find element entry for 1HG1\n"
                         "atom 2 ( C  ) has x coordinate 15000.000000: out of bounds\n"
                         "atom 5 ( C  ) has y coordinate -10001.000000: out of bounds\n"
                         "atom 8 ( C  ) has z coordinate 10000.009766: out of bounds\n");
    const std::string atoms = r.scene.substr(r.scene.find("// Atoms"));
    EXPECT_EQ(atoms.substr(0, atoms.find("camera {")),
              crlf("// Atoms\n"
                   "object { ATOM_C translate <1 1 1>}\n"
                   "object { ATOM_CA translate <-2 3 4>}\n"
                   "object { ATOM_C translate <150 -100.001 100>}\n"
                   "object { ATOM_C translate <-100 100 -100>}\n"
                   "object { ATOM_CA translate <0.5 0.25 0.125>}\n"));
}

TEST(Scene, BoundsAreTestedXThenYThenZAfterTheSymbol) {
    struct {
        const char* what;
        std::string line;
        const char* err;
        const char* object; // the object line when the atom is placed
    } cases[] = {
        {"x and y out: the x message only", atom_fields(1, " C  ", " 12000.5", "-20000.0", "   0.000"),
         "atom 1 ( C  ) has x coordinate 12000.500000: out of bounds\n", nullptr},
        {"negative values keep their sign", atom_fields(2, " C  ", "   0.000", "   0.000", "-10000.5"),
         "atom 2 ( C  ) has z coordinate -10000.500000: out of bounds\n", nullptr},
        {"an exponent reaches past every field's own range", atom_fields(3, " C  ", "   0.000", "  1.5e5 ", "   0.000"),
         "atom 3 ( C  ) has y coordinate 150000.000000: out of bounds\n", nullptr},
        {"exactly 10000 is accepted, on each side; 9999.999 shows as \"%g\" rounds it",
         atom_fields(4, " C  ", " 10000.0", "-10000.0", "9999.999"), "",
         "object { ATOM_C translate <10000 -10000 10000>}"},
        {"150 and -500 are accepted", atom_fields(5, " C  ", " 150.000", "-500.000", "   0.000"), "",
         "object { ATOM_C translate <150 -500 0>}"},
        {"an unknown symbol is dropped before the bound test", atom_fields(6, "QQ  ", "50000.00", "   0.000", "   0.000"),
         "Couldn't find element entry for QQ  \n", nullptr},
        {"NaN fails like an out-of-bounds value",
         "ATOM      7  C   ALA A   1         nan   0.000   0.000\n",
         "atom 7 ( C  ) has x coordinate nan: out of bounds\n", nullptr},
        {"infinity fails as well", "ATOM      8  C   ALA A   1       0.000    -inf   0.000\n",
         "atom 8 ( C  ) has y coordinate -inf: out of bounds\n", nullptr},
    };
    for (const auto& c : cases) {
        const conversion r = convert(c.line);
        EXPECT_EQ(r.run.err, c.err) << c.what;
        EXPECT_EQ(r.run.out, "1 atoms.\n") << c.what;
        if (c.object)
            EXPECT_EQ(object_lines(r.scene), std::vector<std::string>{c.object}) << c.what;
        else
            EXPECT_EQ(count(r.scene, "object { ATOM_"), 0u) << c.what;
    }
}

// The bound in the float values themselves, as either reader hands them on:
// 10000.001 cannot stand in eight PDB columns, but in an mmCIF row it can.
TEST(Scene, TheBoundIsTheMagnitude10000OfTheFloat) {
    struct {
        float x, y, z;
        const char* err;
    } cases[] = {
        {10000.0f, -10000.0f, 10000.0f, ""},
        {10000.001f, 0.0f, 0.0f, "atom 1 ( C  ) has x coordinate 10000.000977: out of bounds\n"},
        {0.0f, -10000.001f, 0.0f, "atom 1 ( C  ) has y coordinate -10000.000977: out of bounds\n"},
        {0.0f, 0.0f, std::nanf(""), "atom 1 ( C  ) has z coordinate nan: out of bounds\n"},
        {-INFINITY, 0.0f, 0.0f, "atom 1 ( C  ) has x coordinate -inf: out of bounds\n"},
        {150.0f, -500.0f, 0.0f, ""},
    };
    for (const auto& c : cases) {
        atom_rec rec{};
        std::memcpy(rec.name, " C  ", 5);
        std::memcpy(rec.element, " C", 2);
        rec.serial = 1;
        rec.x = c.x;
        rec.y = c.y;
        rec.z = c.z;
        const placed p = place({rec});
        EXPECT_EQ(p.err, c.err) << c.x << " " << c.y << " " << c.z;
        EXPECT_EQ(count(p.scene, "object { ATOM_C"), *c.err ? 0u : 1u);
    }
}

TEST(Scene, AnElementWhoseAtomsAreAllDroppedIsStillDeclared) {
    const conversion r = convert(atom_fields(1, "CA  ", "   0.000", "   0.000", "50000.00"));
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
        // The extent starts at the first accepted atom; at the edges of the old
        // bound it gives what the initial values of -100 and 100 gave.
        {"one atom at -100 and 100: the camera stands at it", atom_line(1, " C  ", -100, 100, -100),
         finale_text("-100 100 -100", "-100 100 -100", "0", "0", "100 100 -100", "-100 100 -100")},
        // Both atoms beyond 100: centre (1100, 550, 2050), span 200 (x);
        // camera_y = 200 * 10.722534560122817 + 600 = 2744.50691..., as a float
        // 2744.5068359375; hither (600 - that) / 4 = -536.1267...; yon
        // (500 - that) * 2 = -4489.0136...; light_y (that + 550) / 2 = 1647.2534...
        {"every atom beyond 100", atom_line(1, " C  ", 1000, 500, 2000) + atom_line(2, " C  ", 1200, 600, 2100),
         finale_text("1100 2744.51 2050", "1100 550 2050", "-536.127", "-4489.01", "-1100 1647.25 2050",
                     "1100 1647.25 2050")},
        // Near the bound: centre (0, 8500, 3500), span 18000 (x); camera_y =
        // 18000 * 10.722534560122817 + 9000 = 202005.622..., as a float (steps
        // of 1/64 there) 202005.625; hither -48251.40625; yon -388011.25;
        // light_y 105252.8125.
        {"a molecule 18000 wide",
         atom_fields(1, " C  ", "-9000.00", "8000.000", "3000.000") + atom_fields(2, " C  ", "9000.000", "9000.000", "4000.000"),
         finale_text("0 202006 3500", "0 8500 3500", "-48251.4", "-388011", "-0 105253 3500", "0 105253 3500")},
    };
    for (const auto& c : cases) {
        const conversion r = convert(c.atoms);
        EXPECT_EQ(camera_part(r.scene), c.finale) << c.what;
    }
}

// A real protein with the shipped table: every ATOM record is counted and,
// as its element column names each atom's element, placed as that element
// (its hydrogens "1HB ", "2HG1" too), and the camera looks at the centre of
// the atoms.
TEST(Scene, ConvertsARealProteinEndToEnd) {
    const std::string pdb = read_file(std::string(EXAMPLE_DIR) + "/1a1p.pdb");
    const conversion r = convert(pdb, shipped_table());
    ASSERT_EQ(r.run.status, 0);
    EXPECT_EQ(r.run.err, "");

    std::istringstream lines(pdb);
    std::string line;
    std::vector<std::string> objects;
    std::vector<float> xs, ys, zs;
    while (std::getline(lines, line)) {
        if (line.rfind("ATOM  ", 0) != 0) continue;
        const std::string column = line.substr(76, 2);
        objects.push_back("ATOM_" + column.substr(column[0] == ' ' ? 1 : 0));
        xs.push_back(std::stof(line.substr(30, 8)));
        ys.push_back(std::stof(line.substr(38, 8)));
        zs.push_back(std::stof(line.substr(46, 8)));
    }
    EXPECT_EQ(r.run.out, std::to_string(objects.size()) + " atoms.\n");
    const std::vector<std::string> placed = object_lines(r.scene);
    ASSERT_EQ(placed.size(), objects.size());
    for (std::size_t i = 0; i < placed.size(); ++i) {
        EXPECT_EQ(placed[i].substr(9, placed[i].find(' ', 9) - 9), objects[i]) << placed[i];
        EXPECT_NE(r.scene.find("#declare " + objects[i] + " =\r\n"), std::string::npos) << objects[i];
    }
    const auto mid = [](const std::vector<float>& v) {
        return (*std::max_element(v.begin(), v.end()) + *std::min_element(v.begin(), v.end())) / 2;
    };
    char look_at[96];
    std::snprintf(look_at, sizeof look_at, " look_at <%g %g %g>\r\n", mid(xs), mid(ys), mid(zs));
    EXPECT_NE(r.scene.find(look_at), std::string::npos) << look_at;
}

namespace {

// An ATOM record at (1.5, 2, 3) whose columns 77 on hold `element_columns`
// (then the LF); "" leaves the line at column 66, without them.
std::string with_element(const std::string& name, const std::string& element_columns) {
    std::string line = atom_line(1, name, 1.5, 2, 3);
    line.pop_back();
    if (!element_columns.empty()) line += std::string(76 - line.size(), ' ') + element_columns;
    return line + "\n";
}

} // namespace

// The element column (77-78) names the element when it holds one of the
// list's symbols in either case; otherwise the name's columns 13-14 do, where
// a four-character name that starts with H is a hydrogen. An element that
// basic.tab lacks is declared with zeros, as any other.
TEST(Scene, TheElementColumnAndTheNameDecideTheElement) {
    struct {
        const char* what;
        std::string line;
        const char* object; // the declared and placed object; nullptr when none
    } cases[] = {
        {"a hydrogen named HG11", with_element("HG11", " H"), "ATOM_H"},
        {"a hydrogen named HE21, its symbol left-justified", with_element("HE21", "H "), "ATOM_H"},
        {"a hydrogen named HO2'", with_element("HO2'", " H"), "ATOM_H"},
        {"a hydrogen named 1HB", with_element("1HB ", " H"), "ATOM_H"},
        {"iron in mixed case", with_element("FE  ", "Fe"), "ATOM_FE"},
        {"iron in capitals", with_element("FE  ", "FE"), "ATOM_FE"},
        {"the column over the name: carbon named like calcium", with_element("CA  ", " C"), "ATOM_C"},
        {"carbon, left-justified", with_element(" CA ", "C "), "ATOM_C"},
        {"blank columns: the name's calcium", with_element("CA  ", "  "), "ATOM_CA"},
        {"deuterium: drawn as hydrogen", with_element(" CA ", " D"), "ATOM_H"},
        {"an unknown X: the name's", with_element(" N  ", " X"), "ATOM_N"},
        {"digits: the name's", with_element(" O  ", "12"), "ATOM_O"},
        {"a NUL: the name's", with_element("CA  ", std::string(" \0", 2)), "ATOM_CA"},
        {"two letters that name no element: the name's", with_element("CA  ", "QQ"), "ATOM_CA"},
        {"the line ends before column 77", with_element("CA  ", ""), "ATOM_CA"},
        {"the line ends inside the column: C and a blank", with_element("CA  ", "C"), "ATOM_C"},
        {"the last line ends inside the column, without LF", with_element("CA  ", "C").substr(0, 77), "ATOM_C"},
        // Without the column, the name alone.
        {"HG11: four characters from H, a hydrogen", with_element("HG11", ""), "ATOM_H"},
        {"HG1 : three characters, mercury", with_element("HG1 ", ""), "ATOM_HG"},
        {"HG  : mercury", with_element("HG  ", ""), "ATOM_HG"},
        {"hG11: lower case is no symbol", with_element("hG11", ""), nullptr},
        {"1HG1: a digit first is no symbol", with_element("1HG1", ""), nullptr},
    };
    for (const auto& c : cases) {
        const conversion r = convert(c.line);
        EXPECT_EQ(r.run.status, 0) << c.what;
        EXPECT_EQ(r.run.out, "1 atoms.\n") << c.what;
        if (c.object == nullptr) {
            EXPECT_EQ(r.run.err, "Couldn't find element entry for " + c.line.substr(12, 4) + "\n") << c.what;
            EXPECT_EQ(declared_objects(r.scene), std::vector<std::string>{}) << c.what;
            EXPECT_EQ(object_lines(r.scene), std::vector<std::string>{}) << c.what;
            continue;
        }
        EXPECT_EQ(r.run.err, "") << c.what;
        EXPECT_EQ(declared_objects(r.scene), std::vector<std::string>{c.object}) << c.what;
        EXPECT_EQ(object_lines(r.scene), std::vector<std::string>{"object { " + std::string(c.object) +
                                                                  " translate <1.5 2 3>}"})
            << c.what;
    }
}

// The declaration block of an element from the column has the head its symbol
// gives, and a message still shows the name of columns 13-16.
TEST(Scene, AnElementFromTheColumnIsDeclaredByItsSymbol) {
    const conversion r = convert(with_element("HG11", " H") + with_element("2HG1", "CA") + with_element("1HG1", "  "));
    EXPECT_EQ(r.run.err, "Couldn't find element entry for 1HG1\n");
    EXPECT_NE(r.scene.find(crlf("#declare ATOM_CA =\nobject {\n    sphere {<0.0 0.0 0.0> 2.5\n")), std::string::npos);
    EXPECT_NE(r.scene.find(crlf("#declare ATOM_H =\nobject {\n   sphere {<0.0 0.0 0.0> 0\n")), std::string::npos);
    EXPECT_EQ(object_lines(r.scene), (std::vector<std::string>{"object { ATOM_H translate <1.5 2 3>}",
                                                               "object { ATOM_CA translate <1.5 2 3>}"}));
}
