// The 3.7 scene's options from the command line: assemblies, the colourings
// of the whole structure, and the POV-Ray 1.0 scene's refusal of what only the
// 3.7 scene draws.
#include "harness.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// The spheres' centres and pigments of a 3.7 scene, in order.
struct sphere_line {
    double x, y, z;
    std::string texture;
};
std::vector<sphere_line> spheres_of(const std::string& scene) {
    const std::string number = "-0123456789.e";
    std::vector<sphere_line> out;
    std::istringstream lines(scene);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> m;
        if (match_fields(line, "sphere { <@, @, @>, @ texture { @ } }", m) && made_of(m[0], number) &&
            made_of(m[1], number) && made_of(m[2], number) && made_of(m[3], number))
            out.push_back({std::stod(m[0]), std::stod(m[1]), std::stod(m[2]), m[4]});
    }
    return out;
}

// The pigment each texture declares: "r, g, b".
std::string pigment_of(const std::string& scene, const std::string& texture) {
    std::istringstream lines(scene);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> m;
        if (match_fields(line, "#declare " + texture + " = texture { pigment { srgb <@> }@", m)) return m[0];
    }
    return "";
}

const std::vector<std::string> pov37 = {"--povray", "3.7", "--occlusion", "off", "--style", "spacefill"};

std::vector<std::string> with(std::vector<std::string> options) {
    options.insert(options.begin(), pov37.begin(), pov37.end());
    return options;
}

// Assembly 1 of the fixture: chains A and B, each as deposited and turned a
// quarter about z then moved by (10, -2.5, 1.25): A's CA at (2.75, -1.125,
// 0.5) comes again at (10 + 1.125, -2.5 + 2.75, 1.25 + 0.5).
TEST(Assemblies, TheCopiesOfAnAssemblyAreDrawn) {
    const conversion r =
        convert_text("asm.pdb", read_file(fixture("asm_biomt.pdb")), with({"--assembly", "1"}), shipped_table());
    ASSERT_EQ(r.run.status, 0) << r.run.err;
    const std::vector<sphere_line> s = spheres_of(r.scene);
    ASSERT_EQ(s.size(), 6u) << r.scene; // three ATOM records, twice
    EXPECT_DOUBLE_EQ(s[4].x, 11.125);
    EXPECT_DOUBLE_EQ(s[4].y, 0.25);
    EXPECT_DOUBLE_EQ(s[4].z, 1.75);
}

// What a user is told of an assembly the file lacks, and the listing.
TEST(Assemblies, ListingAndRefusal) {
    const conversion listed = convert_in_fresh_dir({{"asm.pdb", read_file(fixture("asm_biomt.pdb"))}},
                                                   {"--list-assemblies", "asm.pdb"}, "asm.pov");
    EXPECT_EQ(listed.run.status, 0);
    EXPECT_FALSE(listed.has_scene);
    EXPECT_EQ(listed.run.out, "1\tAUTHOR DETERMINED BIOLOGICAL UNIT: TRIMERIC\t4 chains\n2\t-\t2 chains\n");
    const conversion refused = convert_in_fresh_dir({{"asm.pdb", read_file(fixture("asm_biomt.pdb"))}},
                                                    {"--povray", "3.7", "--assembly", "5", "asm.pdb"}, "asm.pov");
    EXPECT_EQ(refused.run.status, 2);
    EXPECT_FALSE(refused.has_scene);
    EXPECT_NE(refused.run.err.find("asm.pdb has no assembly 5; its assemblies: 1, 2"), std::string::npos)
        << refused.run.err;
}

// Entities: PDB text's COMPND makes chains A and B one molecule and C
// another; mmCIF's label_entity_id does the same for its chains.
TEST(Colourings, ChainsOfOneEntityShareAColour) {
    const conversion r =
        convert_text("m.pdb", read_file(fixture("model_details.pdb")), with({"--color", "entity"}), shipped_table());
    ASSERT_EQ(r.run.status, 0) << r.run.err;
    const std::vector<sphere_line> s = spheres_of(r.scene);
    ASSERT_EQ(s.size(), 6u); // the HETATM zinc is not read by default
    EXPECT_EQ(s[0].texture, s[4].texture) << "chains A and B";
    EXPECT_NE(s[0].texture, s[5].texture) << "chain C";
    const conversion by_chain =
        convert_text("m.pdb", read_file(fixture("model_details.pdb")), with({"--color", "chain"}), shipped_table());
    const std::vector<sphere_line> c = spheres_of(by_chain.scene);
    EXPECT_NE(c[0].texture, c[4].texture) << "by chain, A and B differ";
}

// B-factors on the blue-white-red scale of 17 steps over the structure's own
// range: the lowest blue (0.23, 0.3, 0.75), the highest red (0.71, 0.02,
// 0.15), the middle white, an atom without one white too; equal values all
// white.
TEST(Colourings, BFactorsFromBlueThroughWhiteToRed) {
    struct {
        const char* what;
        std::vector<const char*> columns; // columns 61-66 of each atom
        std::vector<const char*> colours;
    } cases[] = {
        {"low, middle, high", {" 10.00", " 20.00", " 30.00"}, {"0.23, 0.3, 0.75", "1, 1, 1", "0.71, 0.02, 0.15"}},
        {"one outlier", {" 10.00", " 10.00", "100.00"}, {"0.23, 0.3, 0.75", "0.23, 0.3, 0.75", "0.71, 0.02, 0.15"}},
        {"equal values", {"  5.00", "  5.00", "  5.00"}, {"1, 1, 1", "1, 1, 1", "1, 1, 1"}},
        {"a blank", {" 10.00", "      ", " 30.00"}, {"0.23, 0.3, 0.75", "1, 1, 1", "0.71, 0.02, 0.15"}},
        // (2.5 - 0) / 10 of 16 steps is step 4: a quarter of the way
        // from blue to white: 0.23 + 0.77 / 2 = 0.615, 0.3 + 0.7 / 2 = 0.65,
        // 0.75 + 0.25 / 2 = 0.875.
        {"a step between", {"  0.00", "  2.50", " 10.00"}, {"0.23, 0.3, 0.75", "0.615, 0.65, 0.875", "0.71, 0.02, 0.15"}},
    };
    for (const auto& c : cases) {
        std::string pdb;
        for (std::size_t i = 0; i < c.columns.size(); ++i) {
            std::string line = atom_line(static_cast<int>(i + 1), " CA ", 3.0 * i, 0, 0);
            line.resize(80, ' ');
            line.replace(60, 6, c.columns[i]);
            pdb += line + "\n";
        }
        const conversion r = convert_text("b.pdb", pdb, with({"--color", "bfactor"}), shipped_table());
        ASSERT_EQ(r.run.status, 0) << c.what << r.run.err;
        const std::vector<sphere_line> s = spheres_of(r.scene);
        ASSERT_EQ(s.size(), c.colours.size()) << c.what;
        for (std::size_t i = 0; i < s.size(); ++i) EXPECT_EQ(pigment_of(r.scene, s[i].texture), c.colours[i]) << c.what << " atom " << i;
    }
}

// mmCIF's B_iso_or_equiv, with ? for an atom that has none.
TEST(Colourings, BFactorsOfMmcif) {
    const std::string cif =
        "data_b\nloop_\n_atom_site.group_PDB\n_atom_site.id\n_atom_site.type_symbol\n_atom_site.label_atom_id\n"
        "_atom_site.label_comp_id\n_atom_site.label_asym_id\n_atom_site.Cartn_x\n_atom_site.Cartn_y\n"
        "_atom_site.Cartn_z\n_atom_site.B_iso_or_equiv\n"
        "ATOM 1 C CA ALA A 0 0 0 40\nATOM 2 C CA ALA A 3 0 0 ?\nATOM 3 C CA ALA A 6 0 0 20\n";
    const conversion r = convert_text("b.cif", cif, with({"--color", "bfactor"}), shipped_table());
    ASSERT_EQ(r.run.status, 0) << r.run.err;
    const std::vector<sphere_line> s = spheres_of(r.scene);
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(pigment_of(r.scene, s[0].texture), "0.71, 0.02, 0.15");
    EXPECT_EQ(pigment_of(r.scene, s[1].texture), "1, 1, 1");
    EXPECT_EQ(pigment_of(r.scene, s[2].texture), "0.23, 0.3, 0.75");
    EXPECT_NE(r.scene.find("// B-factors: 20 (blue) to 40 (red)"), std::string::npos);
}

// The POV-Ray 1.0 scene colours by B-factor too: the atoms' objects
// are declared, by step of the scale, where they are first drawn, as the
// scale's range is known only once every atom is read.
TEST(Colourings, BFactorsInTheFirstLanguagesScene) {
    std::string pdb;
    const char* columns[] = {" 10.00", " 20.00", " 30.00"};
    for (int i = 0; i < 3; ++i) {
        std::string line = atom_line(i + 1, " CA ", 3.0 * i, 0, 0);
        line.resize(80, ' ');
        pdb += line.replace(60, 6, columns[i]) + "\n";
    }
    const conversion r = convert_text("b.pdb", pdb, {"--color", "bfactor"}, shipped_table());
    ASSERT_EQ(r.run.status, 0) << r.run.err;
    EXPECT_NE(r.scene.find("/* B-factors: 10 (blue) to 30 (red), white at 20, in 17 steps */"), std::string::npos);
    const std::vector<std::string> lines = object_lines(r.scene);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "object { ATOM_C_B00 translate <0 0 0>}");
    EXPECT_EQ(lines[1], "object { ATOM_C_B08 translate <3 0 0>}");
    EXPECT_EQ(lines[2], "object { ATOM_C_B16 translate <6 0 0>}");
    for (const char* colour : {"colour red 0.23 green 0.3 blue 0.75", "colour red 1 green 1 blue 1",
                               "colour red 0.71 green 0.02 blue 0.15"})
        EXPECT_NE(r.scene.find(colour), std::string::npos) << colour;
}

// The POV-Ray 1.0 scene draws none of the 3.7 scene's options: each
// is refused with one line, status 2 and nothing written.
TEST(Options, TheFirstLanguageRefusesThe37ScenesOptions) {
    const std::vector<std::vector<std::string>> cases = {
        {"--view", "side"},        {"--occlusion", "off"},     {"--cull", "on"},
        {"--background", "white"}, {"--color", "entity"},      {"--assembly", "1"},
        {"--style", "sticks"},     {"--povray", "1.0", "--style", "cartoon"}, {"--fog"},
    };
    for (const auto& options : cases) {
        const conversion r = convert_text("x.pdb", atom_line(1, " CA ", 0, 0, 0), options, shipped_table());
        EXPECT_EQ(r.run.status, 2) << options[0];
        EXPECT_FALSE(r.has_scene) << options[0];
        EXPECT_NE(r.run.err.find("is an option of the 3.7 scene: add --povray 3.7"), std::string::npos) << r.run.err;
    }
}

} // namespace
