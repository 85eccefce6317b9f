// The 3.7 scene's views and look in the real POV-Ray: the molecule's own
// axes for every shape of picture, never a mirror image, every sphere in
// the picture; the palette for many chains; the matte finish.
#include "harness.h"
#include "model/colouring.h"
#include "picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

struct vec3 {
    double x, y, z;
};
vec3 operator*(double s, vec3 a) { return {s * a.x, s * a.y, s * a.z}; }
vec3 operator+(vec3 a, vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
vec3 unit(vec3 a) { return (1 / std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z)) * a; }
vec3 cross(vec3 a, vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

std::string atom_at(int serial, const char* name, vec3 p) { return atom_line(serial, name, p.x, p.y, p.z); }

// Three axes tilted to the file's: the shapes below are laid along them.
const vec3 d1 = unit({1, 2, 3});
const vec3 d2 = unit(cross(d1, {0, 0, 1}));
const vec3 d3 = cross(d1, d2);

// A rod 40 A long along (1, 2, 3).
std::string rod() {
    std::string pdb;
    for (int i = 0; i <= 26; ++i) pdb += atom_at(i + 1, " C  ", (-20 + 1.5 * i) * d1);
    return pdb;
}

// A flat disc of radius 15 A in the plane of d1 and d2 (tilted about two
// of the file's axes): rings of atoms 1.5 A apart.
std::string disc() {
    std::string pdb;
    int serial = 0;
    const double pi = std::acos(-1.0);
    for (double r = 0; r <= 15; r += 1.5) {
        const int n = r == 0 ? 1 : static_cast<int>(2 * pi * r / 1.5);
        for (int k = 0; k < n; ++k) {
            const double a = 2 * pi * k / n;
            pdb += atom_at(++serial, " C  ", r * std::cos(a) * d1 + r * std::sin(a) * d2);
        }
    }
    return pdb;
}

// An α-helix's Cα trace along d1: 2.3 A radius, 1.5 A rise, 100° a residue.
std::string helix() {
    std::string pdb;
    const double pi = std::acos(-1.0);
    for (int i = 0; i < 30; ++i) {
        const double a = i * 100 * pi / 180;
        pdb += atom_at(i + 1, " C  ", (1.5 * i - 22) * d1 + 2.3 * std::cos(a) * d2 + 2.3 * std::sin(a) * d3);
    }
    return pdb;
}

rendered convert_and_render(const std::string& pdb, int width, int height, const std::vector<std::string>& options,
                            const std::string& table = "") {
    std::vector<std::string> args{"--style", "spacefill"};
    args.insert(args.end(), options.begin(), options.end());
    return render_37("x.pdb", pdb, args, width, height, table);
}

struct shape {
    int width;
    int height;
};
constexpr shape shapes[] = {{80, 60}, {60, 60}, {96, 54}, {54, 96}};

std::string name_of(const shape& s) { return std::to_string(s.width) + "x" + std::to_string(s.height); }

std::string molecule_of(const std::string& name) { return name == "rod" ? rod() : name == "disc" ? disc() : helix(); }

class Views : public ::testing::TestWithParam<std::tuple<const char*, const char*>> {};

// Every view of every shape: the molecule whole in the picture, with a
// margin, and no warning.
TEST_P(Views, FrameTheMoleculeInEveryShapeOfPicture) {
    const std::string molecule = std::get<0>(GetParam());
    const char* view = std::get<1>(GetParam());
    for (const shape& s : shapes) {
        const std::string what = molecule + " --view " + view + " " + name_of(s);
        const rendered r = convert_and_render(molecule_of(molecule), s.width, s.height, {"--view", view});
        ASSERT_EQ(r.render.status, 0) << what << r.render.err;
        EXPECT_EQ(povray_warnings(r.render), "") << what;
        const lit_box box = lit_box_of(r.picture);
        ASSERT_FALSE(box.empty()) << what;
        EXPECT_GT(box.left, 0) << what;
        EXPECT_GT(box.top, 0) << what;
        EXPECT_LT(box.right, s.width - 1) << what;
        EXPECT_LT(box.bottom, s.height - 1) << what;
    }
}

INSTANTIATE_TEST_SUITE_P(
    AllViews, Views,
    ::testing::Combine(::testing::Values("rod", "disc", "helix"),
                       ::testing::Values("auto", "front", "principal", "side", "top", "file", "+x", "-x", "+y", "-y", "+z", "-z")),
    [](const ::testing::TestParamInfo<Views::ParamType>& info) {
        std::string view = std::get<1>(info.param);
        if (view[0] == '+') view = "plus_" + view.substr(1);
        if (view[0] == '-') view = "minus_" + view.substr(1);
        return std::string(std::get<0>(info.param)) + "_" + view;
    });

double box_width(const lit_box& b) { return b.right - b.left + 1; }
double box_height(const lit_box& b) { return b.bottom - b.top + 1; }

// The molecule's own axes: the rod along the picture's longer side, upright
// in a portrait picture; the disc face-on from the front, edge-on from the
// side and from the top.
TEST(View, TheMoleculesAxesLieAlongThePicturesSides) {
    for (const shape& s : shapes) {
        const std::string what = name_of(s);
        const lit_box rod_box = lit_box_of(convert_and_render(rod(), s.width, s.height, {"--view", "auto"}).picture);
        const double along = s.width >= s.height ? box_width(rod_box) : box_height(rod_box);
        const double across = s.width >= s.height ? box_height(rod_box) : box_width(rod_box);
        EXPECT_GT(along, 4 * across) << what << ": the rod along the longer side";
        const lit_box face = lit_box_of(convert_and_render(disc(), s.width, s.height, {"--view", "front"}).picture);
        EXPECT_NEAR(box_width(face) / box_height(face), 1.0, 0.2) << what << ": the disc face-on";
        for (const char* edge_view : {"side", "top"}) {
            const lit_box edge = lit_box_of(convert_and_render(disc(), s.width, s.height, {"--view", edge_view}).picture);
            EXPECT_LT(std::min(box_width(edge), box_height(edge)), 0.35 * std::max(box_width(edge), box_height(edge)))
                << what << ": the disc edge-on from " << edge_view;
        }
    }
}

// Where the pixels nearest a pure colour lie, by channel.
struct spot {
    double x = 0, y = 0;
    long count = 0;
};
spot spot_of(const image& img, int channel) {
    spot p;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            const unsigned char* px = img.at(x, y);
            if (px[channel] > 2 * px[(channel + 1) % 3] + 20 && px[channel] > 2 * px[(channel + 2) % 3] + 20) {
                p.x += x, p.y += y, ++p.count;
            }
        }
    if (p.count > 0) p.x /= p.count, p.y /= p.count;
    return p;
}

// Never a mirror image: along a rod on d1 with a bar on d2, whose first
// atom lies at the negative ends, d1 runs to the right and d2 up (so the
// blue atom at +d1 is on the right, the red at +d2 at the top), and the
// green atom in front (d1 x d2, toward the camera) hides the one behind.
TEST(View, TheAutomaticViewIsNeverAMirrorImage) {
    const std::string table = fresh_dir() + "/t.tab";
    write_file(table, "Z red green blue radius texture\n6 0.5 0.5 0.5 1 'Shiny'\n8 1 0 0 1.6 'Shiny'\n"
                      "7 0 0 1 1.6 'Shiny'\n16 0 1 0 1.6 'Shiny'\n15 1 1 0 1.6 'Shiny'\n");
    std::string pdb = atom_at(1, " C  ", -20 * d1 + -2 * d2);
    for (int i = 1; i < 20; ++i) pdb += atom_at(i + 1, " C  ", (-20 + 2.0 * i) * d1);
    for (int i = -3; i <= 3; ++i) pdb += atom_at(30 + i, " C  ", 2.0 * i * d2);
    pdb += atom_at(40, " N  ", 20 * d1);     // blue, right
    pdb += atom_at(41, " O  ", 8 * d2);      // red, top
    pdb += atom_at(42, " S  ", -10 * d1 + 3 * d3);  // green, in front
    pdb += atom_at(43, " P  ", -10 * d1 + -3 * d3); // yellow, behind it
    for (const shape& s : {shape{160, 120}, shape{120, 160}}) {
        const rendered r = convert_and_render(pdb, s.width, s.height, {"--view", "auto"}, table);
        const spot blue = spot_of(r.picture, 2);
        const spot red = spot_of(r.picture, 0);
        const spot green = spot_of(r.picture, 1);
        ASSERT_GT(blue.count, 0);
        ASSERT_GT(red.count, 0);
        EXPECT_GT(green.count, 20) << "the atom in front is seen";
        const spot centre{r.picture.width / 2.0, r.picture.height / 2.0, 1};
        if (s.width > s.height) {
            EXPECT_GT(blue.x, centre.x + 20) << "+d1 to the right";
            EXPECT_LT(red.y, centre.y - 5) << "+d2 up";
        } else {
            // Turned upright: d1 up, d2 to the left (right = -d2).
            EXPECT_LT(blue.y, centre.y - 20) << "+d1 up";
            EXPECT_LT(red.x, centre.x - 5) << "+d2 to the left";
        }
    }
}

// CIE76 by the textbook formulas (sRGB to XYZ under D65 to CIELAB), apart
// from the program's.
double lab_distance(double r1, double g1, double b1, double r2, double g2, double b2) {
    auto lab = [](double r, double g, double b, double out[3]) {
        auto lin = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
        r = lin(r), g = lin(g), b = lin(b);
        const double xyz[3] = {(0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047, 0.2126 * r + 0.7152 * g + 0.0722 * b,
                               (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883};
        double f[3];
        for (int i = 0; i < 3; ++i) f[i] = xyz[i] > 0.008856 ? std::cbrt(xyz[i]) : 7.787 * xyz[i] + 16.0 / 116;
        out[0] = 116 * f[1] - 16, out[1] = 500 * (f[0] - f[1]), out[2] = 200 * (f[1] - f[2]);
    };
    double a[3], b[3];
    lab(r1, g1, b1, a);
    lab(r2, g2, b2, b);
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// 40 chains: 40 colours, each at least the documented distance (12, CIE76)
// from the others and from the default background.
TEST(Palette, FortyChainsGetFortyColoursApartFromTheBackground) {
    std::string pdb;
    const std::string ids = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn";
    for (int c = 0; c < 40; ++c) pdb += atom_line(c + 1, " CA ", 3.0 * c, 0, 0).replace(21, 1, ids.substr(c, 1));
    const conversion r = convert_text("x.pdb", pdb, {"--povray", "3.7", "--color", "chain"}, shipped_table());
    ASSERT_EQ(r.run.status, 0) << r.run.err;
    const std::string number = "-0123456789.e";
    std::vector<std::array<double, 3>> colours;
    std::istringstream lines(r.scene);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> m;
        if (match_fields(line, "#declare @ = texture { pigment { srgb <@, @, @> }@", m) && made_of(m[1], number) &&
            made_of(m[2], number) && made_of(m[3], number))
            colours.push_back({std::stod(m[1]), std::stod(m[2]), std::stod(m[3])});
    }
    ASSERT_EQ(colours.size(), 40u);
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const auto& a = colours[i];
        EXPECT_GE(lab_distance(a[0], a[1], a[2], 0.96, 0.96, 0.94), palette_min_distance) << "colour " << i;
        for (std::size_t j = 0; j < i; ++j) {
            const auto& b = colours[j];
            EXPECT_GE(lab_distance(a[0], a[1], a[2], b[0], b[1], b[2]), palette_min_distance) << i << " and " << j;
        }
    }
}

// The matte look: on a protein coloured by chain, no cluster of near-white
// pixels (a highlight) inside the molecule.
TEST(Look, NoHighlightSpecklesAProtein) {
    const rendered r = convert_and_render(read_file(std::string(EXAMPLE_DIR) + "/1a1p.pdb"), 400, 400,
                                          {"--color", "chain", "--occlusion", "on"});
    ASSERT_EQ(r.render.status, 0) << r.render.err;
    long white = 0, lit = 0;
    for (int y = 0; y < r.picture.height; ++y)
        for (int x = 0; x < r.picture.width; ++x) {
            const unsigned char* p = r.picture.at(x, y);
            lit += r.picture.lit(x, y);
            white += p[0] > 230 && p[1] > 230 && p[2] > 230;
        }
    ASSERT_GT(lit, 10000);
    EXPECT_LT(white, lit / 1000) << white << " near-white pixels of " << lit;
}

// A solid bowl of three layers of carbons, 14 A across, opening toward +z.
std::string bowl() {
    const double pi = std::acos(-1.0);
    std::string pdb;
    int serial = 0;
    for (const double radius : {14.0, 12.4, 10.8}) {
        const int rings = static_cast<int>(pi / 2 * radius / 1.6);
        for (int i = 0; i <= rings; ++i) {
            const double th = pi / 2 * i / rings;
            const double r = radius * std::sin(th);
            const int n = std::max(1, static_cast<int>(2 * pi * r / 1.6));
            for (int j = 0; j < n; ++j) {
                const double a = 2 * pi * (j + 0.5 * (i % 2)) / n;
                pdb += atom_line(++serial, " C  ", r * std::cos(a), r * std::sin(a), -radius * std::cos(th));
            }
        }
    }
    return pdb;
}

// The mean grey of the molecule's pixels within (or beyond) a share of the
// picture's molecule radius from its middle.
struct rings {
    double inner;
    double rim;
};
rings grey_of(const image& img, const unsigned char background[3]) {
    double far = 0;
    std::vector<std::pair<double, double>> pixels; // distance, grey
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            const unsigned char* p = img.at(x, y);
            if (std::abs(p[0] - background[0]) + std::abs(p[1] - background[1]) + std::abs(p[2] - background[2]) < 12)
                continue;
            const double d = std::hypot(x - img.width / 2.0, y - img.height / 2.0);
            far = std::max(far, d);
            pixels.push_back({d, (p[0] + p[1] + p[2]) / 3.0});
        }
    double in = 0, out = 0;
    long n_in = 0, n_out = 0;
    for (const auto& [d, g] : pixels) {
        if (d < 0.35 * far) in += g, ++n_in;
        if (d > 0.85 * far) out += g, ++n_out;
    }
    return {n_in > 0 ? in / n_in : 0, n_out > 0 ? out / n_out : 0};
}

// Occlusion: looking into a bowl, its inside (which sees little of the sky)
// is clearly darker than its rim; without occlusion it is not.
TEST(Depth, TheInsideOfABowlIsDarkerThanItsRim) {
    const unsigned char background[3] = {245, 245, 240};
    for (const char* occlusion : {"on", "off"}) {
        const std::string dir = fresh_dir();
        write_file(dir + "/b.pdb", bowl());
        ASSERT_EQ(run_pdbscene(dir, {"--povray", "3.7", "--style", "spacefill", "--view", "+z", "--occlusion", occlusion,
                                     "b.pdb", shipped_table()}).status, 0);
        const run_result r = render_scene(dir, "b.pov", 160, 160);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(povray_warnings(r), "");
        const rings g = grey_of(read_ppm(dir + "/out.ppm"), background);
        if (occlusion == std::string("on"))
            EXPECT_LT(g.inner, 0.8 * g.rim) << g.inner << " inside, " << g.rim << " on the rim";
        else
            EXPECT_GT(g.inner, 0.9 * g.rim) << g.inner << " inside, " << g.rim << " on the rim";
    }
}

// Culling: a protein's picture with the hidden atoms left out is the
// picture with all of them, within 0.5% of the molecule's pixels by 8/255,
// in two shapes of picture; and many atoms are left out.
TEST(Depth, CullingLeavesThePictureAsItWas) {
    const std::string protein = read_file(std::string(EXAMPLE_DIR) + "/3mht.pdb");
    for (const auto& shape : {std::make_pair(200, 150), std::make_pair(120, 200)}) {
        image pictures[2];
        std::string scenes[2];
        const char* cull[2] = {"on", "off"};
        for (int k = 0; k < 2; ++k) {
            const std::string dir = fresh_dir();
            write_file(dir + "/p.pdb", protein);
            ASSERT_EQ(run_pdbscene(dir, {"--povray", "3.7", "--style", "spacefill", "--background", "black", "--cull",
                                         cull[k], "p.pdb", shipped_table()}).status, 0);
            scenes[k] = read_file(dir + "/p.pov");
            const run_result r = render_scene(dir, "p.pov", shape.first, shape.second);
            ASSERT_EQ(r.status, 0) << r.err;
            pictures[k] = read_ppm(dir + "/out.ppm");
        }
        const std::size_t note = scenes[0].find("// Culled: ");
        ASSERT_NE(note, std::string::npos);
        std::vector<std::string> m;
        ASSERT_TRUE(match_fields(scenes[0].substr(note, scenes[0].find('\r', note) - note),
                                 "// Culled: @ of 3115 atoms left out@", m) && made_of(m[0], "0123456789"));
        EXPECT_GT(std::stoi(m[0]), 3115 / 3) << "a third of the atoms or more are hidden";
        long molecule = 0, differ = 0;
        for (int y = 0; y < pictures[1].height; ++y)
            for (int x = 0; x < pictures[1].width; ++x) {
                if (!pictures[1].lit(x, y) && !pictures[0].lit(x, y)) continue;
                ++molecule;
                const unsigned char* a = pictures[0].at(x, y);
                const unsigned char* b = pictures[1].at(x, y);
                if (std::abs(a[0] - b[0]) > 8 || std::abs(a[1] - b[1]) > 8 || std::abs(a[2] - b[2]) > 8) ++differ;
            }
        EXPECT_LE(differ, molecule / 200) << differ << " of " << molecule << " pixels differ";
    }
}

} // namespace
