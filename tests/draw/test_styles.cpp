// The 3.7 scene's styles in the real POV-Ray and from the command line:
// which style --style auto takes, the bonds' comment, and pictures that
// parse without a warning and are framed.
#include "harness.h"
#include "picture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Cyclohexane as a chair with its hydrogens: six carbons 1.53 A apart.
std::string cyclohexane(const char* record = "HETATM") {
    const double pi = std::acos(-1.0);
    std::string pdb;
    int serial = 0;
    for (int k = 0; k < 6; ++k) {
        const double a = k * pi / 3;
        const double pucker = k % 2 == 0 ? 0.25 : -0.25;
        const double c[3] = {1.45 * std::cos(a), 1.45 * std::sin(a), pucker};
        std::string line = atom_line(++serial, " C  ", c[0], c[1], c[2]);
        pdb += line.replace(0, 6, record);
        line = atom_line(++serial, " H  ", c[0], c[1], c[2] + (pucker > 0 ? 1.09 : -1.09));
        pdb += line.replace(0, 6, record);
        line = atom_line(++serial, " H  ", c[0] * 1.75, c[1] * 1.75, c[2]);
        pdb += line.replace(0, 6, record);
    }
    return pdb;
}

rendered convert_and_render(const std::string& name, const std::string& text, const std::vector<std::string>& options,
                            int width = 120, int height = 90) {
    return render_37(name, text, options, width, height);
}

void expect_framed(const rendered& r, const std::string& what) {
    EXPECT_EQ(r.render.status, 0) << what << r.render.err;
    EXPECT_EQ(povray_warnings(r.render), "") << what;
    const lit_box box = lit_box_of(r.picture);
    ASSERT_FALSE(box.empty()) << what;
    EXPECT_GT(box.left, 0) << what;
    EXPECT_GT(box.top, 0) << what;
    EXPECT_LT(box.right, r.picture.width - 1) << what;
    EXPECT_LT(box.bottom, r.picture.height - 1) << what;
}

// Cyclohexane in sticks: 18 bonds (6 C-C, 12 C-H), a ring with a hole in
// the middle seen face-on, framed, without a warning.
TEST(Styles, CyclohexaneInSticksShowsItsRing) {
    const rendered r = convert_and_render("c6.pdb", cyclohexane(), {"--style", "sticks", "--hetatm"}, 160, 160);
    expect_framed(r, "sticks");
    EXPECT_NE(r.scene.find("// Bonds: 18 (0 from the file's records)"), std::string::npos);
    const image& p = r.picture;
    EXPECT_FALSE(p.lit(p.width / 2, p.height / 2)) << "the ring's middle is empty";
    // Seen face-on (the ring is the flattest way through the molecule).
    const lit_box box = lit_box_of(p);
    EXPECT_NEAR(double(box.right - box.left) / (box.bottom - box.top), 1.0, 0.25);
}

// Ball-and-stick of a file's connections: a CONECT record longer than the
// distance rule bonds its atoms, and the comment says so.
TEST(Styles, TheFilesConnectionsAreCounted) {
    std::string pdb = cyclohexane();
    pdb += "HETATM   19  O   LIG A   1      10.000   0.000   0.000  1.00  0.00           O\n";
    pdb += "CONECT    1   19\n";
    const rendered r = convert_and_render("c6.pdb", pdb, {"--style", "ball-and-stick", "--hetatm"});
    expect_framed(r, "ball-and-stick");
    EXPECT_NE(r.scene.find("// Bonds: 19 (1 from the file's records)"), std::string::npos) << r.scene.substr(0, 400);
}

// A protein in a cartoon: meshes that parse without a warning, framed, in
// pictures of two shapes; and its ligands beside it.
TEST(Styles, AProteinCartoonRendersFramed) {
    const std::string protein = read_file(std::string(EXAMPLE_DIR) + "/3mht.pdb");
    for (const auto& shape : {std::make_pair(160, 120), std::make_pair(90, 160)}) {
        const rendered r = convert_and_render("p.pdb", protein, {"--style", "cartoon"}, shape.first, shape.second);
        expect_framed(r, "cartoon");
        EXPECT_NE(r.scene.find("mesh2 {"), std::string::npos);
        EXPECT_NE(r.scene.find("sphere {"), std::string::npos) << "the ligand SAH in ball-and-stick";
    }
}

// --style auto: a file of a small molecule alone is ball-and-stick, one
// protein chain a cartoon, 300 chains spheres; each choice said on stderr.
TEST(Styles, AutoChoosesByTheStructure) {
    std::string many;
    int serial = 0;
    for (int c = 0; c < 300; ++c) {
        const std::string id = std::string(1, static_cast<char>('A' + c % 26));
        std::string line = atom_line(++serial, " CA ", (c % 20) * 4.0, (c / 20) * 4.0, 0);
        line.replace(21, 1, id);
        line.replace(22, 4, std::to_string(1000 + c).substr(0, 4)); // each chain a residue of its own
        many += line;
        many += "TER\n";
    }
    // The chains repeat their ids after 26; give each a distinct one through mmCIF instead.
    std::string cif = "data_many\nloop_\n_atom_site.group_PDB\n_atom_site.id\n_atom_site.type_symbol\n"
                      "_atom_site.label_atom_id\n_atom_site.label_comp_id\n_atom_site.auth_asym_id\n"
                      "_atom_site.auth_seq_id\n_atom_site.Cartn_x\n_atom_site.Cartn_y\n_atom_site.Cartn_z\n";
    for (int c = 0; c < 300; ++c)
        cif += "ATOM " + std::to_string(c + 1) + " C CA ALA C" + std::to_string(c) + " 1 " + std::to_string((c % 20) * 4) +
               " " + std::to_string((c / 20) * 4) + " 0\n";
    const struct {
        const char* what;
        std::string name;
        std::string text;
        const char* said;
    } cases[] = {
        {"a small molecule", "c6.pdb", cyclohexane(), "pdbscene: style auto chose ball-and-stick\n"},
        {"one protein chain", "p.pdb", read_file(std::string(EXAMPLE_DIR) + "/1a1p.pdb"), "pdbscene: style auto chose cartoon\n"},
        {"300 chains", "m.cif", cif, "pdbscene: style auto chose spacefill\n"},
    };
    for (const auto& c : cases) {
        const conversion r = convert_text(c.name, c.text, {"--povray", "3.7"}, shipped_table());
        ASSERT_EQ(r.run.status, 0) << c.what << r.run.err;
        EXPECT_NE(r.run.err.find(c.said), std::string::npos) << c.what << ": " << r.run.err;
    }
}

// The render command makes the picture of a cartoon without a single
// sphere (a protein without ligands): meshes are something to draw.
TEST(Styles, TheRenderCommandDrawsACartoonWithoutSpheres) {
    std::string protein;
    std::istringstream lines(read_file(std::string(EXAMPLE_DIR) + "/1a1p.pdb"));
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("HETATM", 0) != 0) protein += line + "\n";
    const std::string dir = fresh_dir();
    write_file(dir + "/p.pdb", protein);
    const run_result r = run_in(dir, {RENDER_SCRIPT, "--size", "80x60", "p.pdb", shipped_table()}, RENDER_SCRIPT);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir + "/p.pov").find("sphere {"), std::string::npos);
    EXPECT_TRUE(file_exists(dir + "/p.png"));
}

} // namespace
