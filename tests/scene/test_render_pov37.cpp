// The scenes of POV-Ray 3.7's language (--povray 3.7): their text, and the
// real renderer reading them as `povray scene.pov` does, without +MV: no
// warning, every texture of the table, the right-handed view from +y, and
// every sphere in the picture for any shape of it.
#include "harness.h"
#include "picture.h"
#include "read/elements.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string example(const std::string& name) { return read_file(std::string(EXAMPLE_DIR) + "/" + name); }

// Spheres, as the POV-Ray 1.0 scene draws them, in the 3.7 language.
rendered convert_and_render(const std::string& pdb_text, int width, int height, const std::string& table = "",
                            const std::vector<std::string>& options = {}) {
    std::vector<std::string> args{"--style", "spacefill"};
    args.insert(args.end(), options.begin(), options.end());
    return render_37("x.pdb", pdb_text, args, width, height, table);
}

// The mean colour of the lit pixels, each channel from 0 to 1.
struct colour {
    double red;
    double green;
    double blue;
};
colour mean_lit_colour(const image& img) {
    double sum[3] = {0, 0, 0};
    long lit = 0;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            if (!img.lit(x, y)) continue;
            ++lit;
            for (int c = 0; c < 3; ++c) sum[c] += img.at(x, y)[c] / 255.0;
        }
    if (lit == 0) return {0, 0, 0};
    return {sum[0] / lit, sum[1] / lit, sum[2] / lit};
}

// The centre of the pixels whose colour is nearest to pure red, green or
// blue (channel 0, 1, 2) by far: where an atom of that colour is drawn.
struct point {
    double x;
    double y;
    long count;
};
point centre_of(const image& img, int channel) {
    point p{0, 0, 0};
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            const unsigned char* px = img.at(x, y);
            if (px[channel] > 2 * px[(channel + 1) % 3] + 20 && px[channel] > 2 * px[(channel + 2) % 3] + 20) {
                p.x += x;
                p.y += y;
                ++p.count;
            }
        }
    if (p.count > 0) {
        p.x /= p.count;
        p.y /= p.count;
    }
    return p;
}

// Cyclohexane as a chair, in a plane tilted to the view: six carbons 1.53 A
// apart, each with an axial and an equatorial hydrogen 1.09 A away.
std::string cyclohexane() {
    const double pi = std::acos(-1.0);
    // The ring's plane: spanned by u and v, normal n, all unit vectors.
    const double u[3] = {1, 0, 0};
    const double v[3] = {0, 0.6, 0.8};
    const double n[3] = {0, -0.8, 0.6};
    std::string pdb;
    int serial = 0;
    for (int k = 0; k < 6; ++k) {
        const double a = k * pi / 3;
        const double pucker = k % 2 == 0 ? 0.25 : -0.25;
        double c[3];
        for (int i = 0; i < 3; ++i) c[i] = 1.45 * (std::cos(a) * u[i] + std::sin(a) * v[i]) + pucker * n[i];
        pdb += atom_line(++serial, " C  ", c[0], c[1], c[2]);
        const double axial = pucker > 0 ? 1.09 : -1.09;
        pdb += atom_line(++serial, " H  ", c[0] + axial * n[0], c[1] + axial * n[1], c[2] + axial * n[2]);
        double e[3];
        for (int i = 0; i < 3; ++i) e[i] = c[i] + 1.09 * (std::cos(a) * u[i] + std::sin(a) * v[i]);
        pdb += atom_line(++serial, " H  ", e[0], e[1], e[2]);
    }
    return pdb;
}

// A rod 200 A long along x, rising in y towards the camera from one end to
// the other, so that its near end looks larger than its far one.
std::string rod() {
    std::string pdb;
    for (int i = 0; i <= 133; ++i) {
        const double x = -100 + i * 1.5;
        pdb += atom_line(i + 1, " C  ", x, x * 0.2, 0);
    }
    return pdb;
}

} // namespace

// Every byte of the golden file follows from the fixture and the test table:
// a carbon (Shiny), a calcium (Metal) and an iron the table lacks (radius 0,
// black, no texture name), each a texture in the matte finish where it is
// first drawn; seen from +y with z up (u = -x, v = z, w = y, so the view's
// matrix takes x to -u, y to -z and z to v in POV-Ray's axes); the camera
// from the spheres' extent (u -10 to 3.7, v -3 to 3) and the largest w of
// the centres (8); a turntable's spin about the middle of the extent's w
// (-3.5 to 8, so POV-Ray's z -2.25); and the depth pass's switches (a white
// background, the finish unlit, no lights, a fog as far as the camera)
// behind Outline_depth.
TEST(Pov37Scene, MatchesTheGoldenFile) {
    const conversion r = convert_text("three_apart.pdb", read_file(fixture("three_apart.pdb")),
                                      {"--povray", "3.7", "--view", "file", "--occlusion", "off", "--cull", "off", "--style", "spacefill"},
                                      fixture("basic.tab"));
    EXPECT_EQ(r.run.status, 0);
    EXPECT_EQ(r.run.err, "");
    EXPECT_EQ(r.scene, read_file(std::string(GOLDEN_DIR) + "/three_apart_pov37.pov"));
}

// Colours by chain: each look is a texture declared before its first
// sphere, under a valid identifier; a chain's atoms share one look whatever
// their element (the table's finishes all give way to the matte one); the
// HETATM carbon keeps the table's carbon colour.
TEST(Pov37Scene, ChainColoursAreDeclaredTexturesOfValidNames) {
    std::string pdb = atom_line(1, " CA ", 0, 0, 0) + atom_line(2, " O  ", 1.2, 0, 0);
    pdb += atom_line(3, " CA ", 4, 0, 0).replace(21, 1, "B") + atom_line(4, " N  ", 5, 1, 0).replace(21, 1, "B");
    pdb += "HETATM    5  C1  LIG C   1       2.000   3.000   0.000  1.00  0.00           C\n";
    const conversion r = convert_text("x.pdb", pdb, {"--povray", "3.7", "--hetatm", "--color", "chain"},
                                      shipped_table());
    ASSERT_EQ(r.run.status, 0) << r.run.err;
    const std::string identifier_chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_";
    std::map<std::string, std::string> colour_of;
    std::vector<std::string> used;
    std::istringstream lines(r.scene);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> m;
        if (match_fields(line, "#declare @ = texture { pigment { srgb <@> } finish { Matte } }\r", m)) {
            EXPECT_TRUE(made_of(m[0], identifier_chars) && std::isalpha(static_cast<unsigned char>(m[0][0])) &&
                        m[0].size() <= 40) << m[0];
            colour_of[m[0]] = m[1];
        } else if ((match_fields(line, "sphere { <@>, @ texture { @ } }\r", m) ||
                    match_fields(line, "sphere { <@>, @ texture { @ } no_shadow }\r", m)) && // a ball casts none
                   made_of(m[1], "0123456789.")) {
            EXPECT_EQ(colour_of.count(m[2]), 1u) << m[2] << " used before it is declared";
            used.push_back(m[2]);
        }
    }
    ASSERT_EQ(used.size(), 5u);
    EXPECT_EQ(used[0], used[1]) << "one look for chain A";
    EXPECT_EQ(used[2], used[3]) << "one look for chain B";
    EXPECT_EQ(colour_of[used[4]], "0.565, 0.565, 0.565"); // the shipped table's carbon
    EXPECT_NE(colour_of[used[0]], colour_of[used[2]]);
    EXPECT_NE(colour_of[used[0]], colour_of[used[4]]);
}

// Each kind of texture name renders, in its element's colour: a finish of
// finish.inc, one of textures.inc, a texture of textures.inc (its pigment
// replaced by the colour, as in the POV-Ray 1.0 scene), no name at all, and
// an element the table lacks (nothing drawn).
TEST(Pov37Render, EachKindOfTextureNameRendersInItsColour) {
    struct {
        const char* what;
        const char* row; // carbon's row of the table
        int channel;     // the colour's channel; -1: nothing drawn
    } cases[] = {
        {"Shiny, a finish of finish.inc", "6 1 0 0 1.7 'Shiny'", 0},
        {"Metal, a finish of textures.inc", "6 0 1 0 1.7 'Metal'", 1},
        {"Dull, another finish of finish.inc", "6 0 0 1 1.7 'Dull'", 2},
        {"Jade, a texture of textures.inc", "6 1 0 0 1.7 'Jade'", 0},
        {"no texture name", "6 0 0 1 1.7 ''", 2},
        {"an element the table lacks", "8 0 0 1 1.5 'Shiny'", -1},
    };
    for (const auto& c : cases) {
        const std::string dir = fresh_dir();
        const std::string table = dir + "/t.tab";
        write_file(table, std::string("Z red green blue radius texture\n") + c.row + "\n");
        const rendered r = convert_and_render(atom_line(1, " C  ", 1, 2, 3), 80, 60, table);
        EXPECT_EQ(r.render.status, 0) << c.what << ": " << r.render.err;
        EXPECT_EQ(povray_warnings(r.render), "") << c.what;
        ASSERT_EQ(r.picture.width, 80) << c.what;
        const point drawn = centre_of(r.picture, c.channel < 0 ? 0 : c.channel);
        if (c.channel < 0) {
            EXPECT_TRUE(lit_box_of(r.picture).empty()) << c.what;
        } else {
            EXPECT_GT(drawn.count, 80 * 60 / 4) << c.what;
        }
    }
}

// Every element of the shipped table, each with its texture, in one scene.
TEST(Pov37Render, EveryElementOfTheShippedTableRendersWithoutAWarning) {
    std::string pdb;
    for (int i = 0; i < name_count; ++i) {
        const double x = (i % 11) * 4.0 - 20.0;
        const double z = (i / 11) * 4.0 - 20.0;
        pdb += atom_line(i + 1, std::string(name_list[i].symbol, 2) + "  ", x, (i % 3) * 2.0, z);
    }
    const rendered r = convert_and_render(pdb, 160, 120);
    EXPECT_EQ(r.render.status, 0) << r.render.err;
    EXPECT_EQ(povray_warnings(r.render), "");
    // Shiny and Metal give way to the matte finish; Jade-like texture names stay.
    EXPECT_EQ(r.scene.find("finish { Shiny }"), std::string::npos);
    EXPECT_EQ(r.scene.find("finish { Metal }"), std::string::npos);
    EXPECT_NE(r.scene.find("finish { Matte }"), std::string::npos);
    EXPECT_FALSE(lit_box_of(r.picture).empty());
}

// The table's colours as sRGB values look as they do in the first
// language's scene, which POV-Ray shows without gamma correction: the mean
// colour of a lit atom stays near in both. (Colours taken as linear values
// would come out much lighter.)
TEST(Pov37Render, ColoursLookAsInTheFirstLanguagesScene) {
    for (const char* element : {" C  ", " O  ", " N  "}) {
        // Two atoms apart, as the POV-Ray 1.0 scene's camera cannot frame one.
        const std::string pdb = atom_line(1, element, 0, 0, 0) + atom_line(2, element, 4, 0, 0);
        const rendered now = convert_and_render(pdb, 160, 120);
        const std::string dir = fresh_dir();
        write_file(dir + "/x.pdb", pdb);
        ASSERT_EQ(run_pdbscene(dir, {"--povray", "1.0", "x.pdb", shipped_table()}).status, 0);
        ASSERT_EQ(render_scene(dir, "x.pov", 160, 120, {"+MV1.0"}).status, 0);
        const colour a = mean_lit_colour(now.picture);
        const colour b = mean_lit_colour(read_ppm(dir + "/out.ppm"));
        EXPECT_NEAR(a.red, b.red, 0.1) << element;
        EXPECT_NEAR(a.green, b.green, 0.1) << element;
        EXPECT_NEAR(a.blue, b.blue, 0.1) << element;
    }
}

// Right-handed and seen from +y with z up: an atom at +x is drawn on the
// left of one at the origin, one at +z above it.
TEST(Pov37Render, ShowsARightHandedSystemFromPlusY) {
    const std::string dir = fresh_dir();
    const std::string table = dir + "/t.tab";
    write_file(table, "Z red green blue radius texture\n6 0.5 0.5 0.5 1.5 'Shiny'\n8 1 0 0 1.5 'Shiny'\n"
                      "7 0 0 1 1.5 'Shiny'\n");
    const rendered r = convert_and_render(
        atom_line(1, " C  ", 0, 0, 0) + atom_line(2, " O  ", 6, 0, 0) + atom_line(3, " N  ", 0, 0, 6), 160, 120, table,
        {"--view", "file"});
    ASSERT_EQ(r.render.status, 0) << r.render.err;
    const point red = centre_of(r.picture, 0);  // +x
    const point blue = centre_of(r.picture, 2); // +z
    ASSERT_GT(red.count, 0);
    ASSERT_GT(blue.count, 0);
    EXPECT_LT(red.x, blue.x - 20) << "+x is drawn on the left";
    EXPECT_LT(blue.y, red.y - 20) << "+z is drawn at the top";
}

// The framing cases: each structure in pictures of four shapes.
struct framing_case {
    const char* name; // the test's name
    std::string (*pdb)();
};

void PrintTo(const framing_case& c, std::ostream* out) { *out << c.name; }

class Pov37Framing : public ::testing::TestWithParam<framing_case> {};

// For each shape of picture, every sphere whole in it, with a margin (no lit
// pixel on the border), and the molecule across at least 80% of the side it
// fills.
TEST_P(Pov37Framing, EverySphereIsInViewForAnyShapeOfPicture) {
    const std::string pdb = GetParam().pdb();
    struct {
        int width;
        int height;
    } shapes[] = {{160, 120}, {120, 120}, {160, 90}, {90, 160}};
    for (const auto& shape : shapes) {
        const std::string what = std::to_string(shape.width) + "x" + std::to_string(shape.height);
        const rendered r = convert_and_render(pdb, shape.width, shape.height);
        EXPECT_EQ(r.render.status, 0) << what << ": " << r.render.err;
        EXPECT_EQ(povray_warnings(r.render), "") << what;
        ASSERT_EQ(r.picture.width, shape.width) << what;
        const lit_box box = lit_box_of(r.picture);
        ASSERT_FALSE(box.empty()) << what;
        EXPECT_GT(box.left, 0) << what;
        EXPECT_GT(box.top, 0) << what;
        EXPECT_LT(box.right, shape.width - 1) << what;
        EXPECT_LT(box.bottom, shape.height - 1) << what;
        const double across = double(box.right - box.left + 1) / shape.width;
        const double up = double(box.bottom - box.top + 1) / shape.height;
        EXPECT_GE(std::max(across, up), 0.8) << what << ": " << across << " across, " << up << " up";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Structures, Pov37Framing,
    ::testing::Values(
        framing_case{"OneAtom", [] { return atom_line(1, " C  ", 3, -4, 5); }},
        framing_case{"TwoAtomsAlongX", [] { return atom_line(1, " C  ", 0, 0, 0) + atom_line(2, " C  ", 10, 0, 0); }},
        framing_case{"TwoAtomsAlongZ", [] { return atom_line(1, " C  ", 0, 0, 0) + atom_line(2, " C  ", 0, 0, 10); }},
        framing_case{"TwoAtomsAlongY", [] { return atom_line(1, " C  ", 0, 0, 0) + atom_line(2, " C  ", 0, 10, 0); }},
        framing_case{"Cyclohexane", cyclohexane}, framing_case{"Rod200A", rod},
        framing_case{"Protein1A1P", [] { return example("1a1p.pdb"); }}),
    [](const ::testing::TestParamInfo<framing_case>& info) { return std::string(info.param.name); });

// Nothing drawn: a scene without an atom placed, and one whose atoms, of an
// element the table lacks, are spheres of radius 0 at one point. Each
// renders black, without a warning.
TEST(Pov37Render, ASceneWithNothingToDrawRendersBlack) {
    struct {
        const char* what;
        std::string pdb;
    } cases[] = {
        {"no atom placed", atom_line(1, " C  ", 0, 0, 0).replace(30, 8, "50000.00")},
        // A file of no atom records is refused before a scene is written
        // (RenderCommand.RefusesASceneWithoutAtoms).
        {"radius 0 at one point", atom_line(1, "XE  ", 1, 2, 3) + atom_line(2, "XE  ", 1, 2, 3)},
    };
    const std::string dir = fresh_dir();
    const std::string table = dir + "/t.tab";
    write_file(table, "Z red green blue radius texture\n6 0.5 0.5 0.5 1.7 'Shiny'\n");
    for (const auto& c : cases) {
        const rendered r = convert_and_render(c.pdb, 80, 60, table);
        EXPECT_EQ(r.render.status, 0) << c.what << ": " << r.render.err;
        EXPECT_EQ(povray_warnings(r.render), "") << c.what;
        ASSERT_EQ(r.picture.width, 80) << c.what;
        EXPECT_TRUE(lit_box_of(r.picture).empty()) << c.what;
    }
}
