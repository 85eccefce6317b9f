// Bytes no structure file should hold: the run must end normally, handle them
// as a text file is handled, and give the same output on every run.
#include "harness.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

// One run's status and both output streams, with the scene file it wrote. Keeping them together
// lets a test run the same bytes twice and compare everything the converter produced.
struct outcome {
    run_result run;
    std::string scene;
};

// Writes both texts to a new directory and runs the converter there, so a second call cannot pick
// up the first one's scene.
outcome convert(const std::string& pdb, const std::string& table) {
    const conversion c = convert_in_fresh_dir({{"x.pdb", pdb}, {"t.tab", table}}, {"x.pdb", "t.tab"}, "x.pov");
    return {c.run, c.scene};
}

// Cuts from the atoms heading up to the first "camera {". A scene without the heading makes substr
// throw std::out_of_range, which fails the test. Without a camera the count is too large and
// substr stops at the scene's end.
std::string atoms_part(const std::string& scene) {
    const std::size_t from = scene.find("// Atoms\r\n");
    return scene.substr(from, scene.find("camera {") - from);
}

const std::string basic_table = "h\n6 0.5 0.5 0.5 1.7 'Shiny'\n20 0.25 1 0 2.5 'Metal'\n";

// `text` with the byte at index `at` replaced.
std::string with_byte(const std::string& text, std::size_t at, char byte) {
    // `at` must be below the text's size: at the last byte the tail is empty, one further and
    // substr throws.
    return text.substr(0, at) + byte + text.substr(at + 1);
}

std::string random_bytes(std::size_t n, unsigned seed) {
    // The standard fixes this generator's sequence for a given seed, so the bytes, and the counts
    // expected of them, are the same on every platform. The cast keeps the low eight bits of each
    // number.
    std::mt19937 rng(seed);
    std::string bytes(n, '\0');
    for (char& c : bytes) c = static_cast<char>(rng());
    return bytes;
}

} // namespace

TEST(HostileInput, EndsNormallyAndTheSameWayEveryTime) {
    const std::string atom = atom_line(1, " C  ", 1.5, 2, 3);
    // In columns 13-16 the blank before CA makes this a carbon, so a NUL over the A (index 14) or
    // over the blank after it (index 15) still leaves ATOM_C.
    const std::string alpha_carbon = atom_line(1, " CA ", 1.5, 2, 3);
    struct {
        const char* what;
        std::string pdb;
        std::string table;
        // Written with \n and passed through crlf before the comparison, as the scene has CRLF
        // line ends. It is dereferenced unchecked, so it may be empty but not null.
        const char* atoms; // expected atoms section, "" when not checked
        const char* out;   // expected count line, nullptr when not checked
    } cases[] = {
        // A NUL is a character of the line: the fields after it read as
        // they stand, and a number ends at one inside its own field.
        {"a NUL as the name's third byte: the fields after it read as they stand",
         with_byte(alpha_carbon, 14, '\0'), basic_table,
         "// Atoms\n"
         "object { ATOM_C translate <1.5 2 3>}\n", "1 atoms.\n"},
        {"a NUL as the name's fourth byte", with_byte(alpha_carbon, 15, '\0'), basic_table,
         "// Atoms\nobject { ATOM_C translate <1.5 2 3>}\n", "1 atoms.\n"},
        {"a NUL in a coordinate ends that field's number alone",
         with_byte(atom, 34, '\0'), basic_table,
         "// Atoms\nobject { ATOM_C translate <1 2 3>}\n", "1 atoms.\n"},
        {"a NUL in the residue name before the coordinates",
         with_byte(atom, 18, '\0'), basic_table,
         "// Atoms\nobject { ATOM_C translate <1.5 2 3>}\n", "1 atoms.\n"},
        {"NULs count toward the 255 characters of a line",
         [&] {
             std::string line = atom;
             // Without its newline the first record is padded to exactly 255 characters, and the
             // second follows directly. Two atoms come out only if the line is cut there;
             // uncounted NULs would leave the second record inside the first line.
             line.pop_back();
             return line + std::string(255 - line.size(), '\0') + atom_line(2, " C  ", 4, 5, 6);
         }(),
         basic_table, "// Atoms\nobject { ATOM_C translate <1.5 2 3>}\nobject { ATOM_C translate <4 5 6>}\n",
         "2 atoms.\n"},
        {"a NUL in the element file ends that line", atom,
         with_byte("h\n6 0.5 0.5 0.5 1.7 'Shiny'\n8 1 0 0 1.5 'Dull'\n", 11, '\0'), "", "1 atoms.\n"},
        {"Ctrl-Z in the middle of a line ends the data",
         "ATOM      1  C   ALA A   1       1.500  \x1a 2.000   3.000\n" + atom, basic_table,
         "// Atoms\nobject { ATOM_C translate <1.5 0 0>}\n", "1 atoms.\n"},
        {"lone CR bytes are dropped", "AT\rOM      1  C   ALA A   1  \r     1.500   2.000   3.000\n",
         basic_table, "// Atoms\nobject { ATOM_C translate <1.5 2 3>}\n", "1 atoms.\n"},
        {"a single 10 MB line, then an atom", std::string(10 * 1000 * 1000, 'x') + "\n" + atom,
         basic_table, "// Atoms\nobject { ATOM_C translate <1.5 2 3>}\n", "1 atoms.\n"},
        {"a 10 MB line of ATOM records without line ends",
         [&] {
             std::string line;
             std::string piece = atom;
             piece.pop_back();
             while (line.size() < 10 * 1000 * 1000) line += piece;
             // The only line end in the whole text.
             return line + "\n";
         }(),
         basic_table, "", nullptr},
        {"random binary bytes", random_bytes(1 << 20, 1), basic_table, "", "0 atoms.\n"},
        {"random binary bytes behind a tag", "ATOM  " + random_bytes(1 << 20, 2), basic_table, "", nullptr},
        {"a random element file", atom, "h\n8 1 0 0 1.5 'Dull'\n" + random_bytes(1 << 16, 3), "", "1 atoms.\n"},
        {"UTF-8 and Latin-1 in names and fields",
         "ATOM      1 \xc3\x96\xc3\x96 ALA A   1       1.500   2.000   3.000\n"
         "ATOM      2 \xd6\xe9  ALA \xe9   1       1.500   2.000   3.000\n" +
             atom,
         basic_table, "// Atoms\nobject { ATOM_C translate <1.5 2 3>}\n", "3 atoms.\n"},
    };
    for (const auto& c : cases) {
        const outcome first = convert(c.pdb, c.table);
        const outcome second = convert(c.pdb, c.table);
        // Only the start of the messages is shown, since hostile input can produce a great many.
        EXPECT_EQ(first.run.status, 0) << c.what << ": " << first.run.err.substr(0, 200);
        EXPECT_EQ(first.run.out, second.run.out) << c.what;
        EXPECT_EQ(first.run.err, second.run.err) << c.what;
        EXPECT_EQ(first.scene, second.scene) << c.what;
        // rfind with position 0 tests the start of the scene alone.
        EXPECT_EQ(first.scene.rfind(scene_header, 0), 0u) << c.what;
        EXPECT_NE(first.scene.find("object {light_source"), std::string::npos) << c.what << ": complete";
        // A null pointer must not reach the comparison with a std::string.
        if (c.out) {
            EXPECT_EQ(first.run.out, c.out) << c.what;
        }
        if (*c.atoms) {
            EXPECT_EQ(atoms_part(first.scene), crlf(c.atoms)) << c.what;
        }
    }
}

// A message prints the name up to its first NUL: its bytes as they stand.
TEST(HostileInput, TheNameInAMessageIsPrintedUpToItsFirstNul) {
    struct {
        std::string line;
        // The whole of standard error, so a second message or a stray NUL after the name fails the
        // case.
        const char* err;
    } cases[] = {
        {with_byte(atom_line(1, "\xc3\x96 X", 1.5, 2, 3), 14, '\0'), "Couldn't find element entry for \xc3\x96\n"},
        {with_byte(atom_line(1, " CA ", 1.5, 2, 3), 12, '\0'), "Couldn't find element entry for \n"},
        {with_byte(atom_line(1, " CA ", 1.5, 2, 3), 13, '\0'), "Couldn't find element entry for  \n"},
        // The NUL in the name leaves the x field to be read, and reported.
        {with_byte("ATOM      1  CA  ALA A   1    15000.00   2.000   3.000\n", 14, '\0'),
         "atom 1 ( C) has x coordinate 15000.000000: out of bounds\n"},
    };
    for (const auto& c : cases) {
        const outcome r = convert(c.line, basic_table);
        EXPECT_EQ(r.run.err, c.err);
        // The atom is counted even though its element is unknown or its coordinate out of bounds;
        // it is only left out of the scene, whose atoms section keeps nothing but its heading.
        EXPECT_EQ(r.run.out, "1 atoms.\n");
        EXPECT_EQ(atoms_part(r.scene), crlf("// Atoms\n"));
    }
}
