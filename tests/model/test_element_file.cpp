// The element file: what its lines store, what they are skipped for, and the
// shipped table.
#include "harness.h"
#include "read/elements.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A carbon and a calcium atom, converted with the given element file.
run_result convert_with(const std::string& table, std::string* scene) {
    // Both atoms matter: rows for element 6 show up in ATOM_C and rows for element 20 in ATOM_CA,
    // so a test can see one row stored while the other is left out.
    const conversion c = convert_in_fresh_dir(
        {{"x.pdb", atom_line(1, " C  ", 1, 2, 3) + atom_line(2, "CA  ", 3, 2, 1)}, {"t.tab", table}},
        {"x.pdb", "t.tab"}, "x.pov");
    *scene = c.scene;
    return c.run;
}

// The sphere, texture and colour lines of the declaration of `object`.
std::string properties(const std::string& scene, const std::string& object) {
    // The " =" after the name keeps ATOM_C from matching the declaration of ATOM_CA, and the CR LF
    // matches the line ends of the scene as written.
    const std::size_t head = scene.find("#declare " + object + " =\r\n");
    // This text equals none of the expected strings, so a missing declaration shows up as a plain
    // mismatch in the caller's comparison.
    if (head == std::string::npos) return "(not declared)";
    const std::size_t from = scene.find("sphere", head);
    // The brace that closes the texture stands alone on its line after 18 blanks; stopping before
    // it makes the colour line the last one returned.
    const std::size_t to = scene.find("\r\n                  }", from);
    std::string text = scene.substr(from, to - from);
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') continue;
        // A line break and the indentation after it shrink to " | ", so expected strings need not
        // follow the scene's layout: a sphere line, then "texture { Dull" ten blanks in, gives
        // "1.5 | texture { Dull".
        if (text[i] == '\n') {
            plain += " | ";
            while (i + 1 < text.size() && text[i + 1] == ' ') ++i;
            continue;
        }
        plain += text[i];
    }
    return plain;
}

// An element without a stored row is still declared, with radius 0, black, and an empty texture
// name. That empty name leaves the two blanks before the bar.
const char* const zero_props = "sphere {<0.0 0.0 0.0> 0 | texture {  | colour red 0 green 0 blue 0";

} // namespace

// Each case converts the same two atoms with its own table and compares only the carbon. Cases
// that store nothing for element 6 expect zero_props, which also proves that the row in question
// was not taken.
TEST(ElementFile, StoresItsLines) {
    struct {
        const char* what;
        // The quotes count towards a token's length: 'Glossy1' is seven letters and two quotes,
        // nine in all. In the Ctrl-Z case the literal is split after \x1a because the hex escape
        // would otherwise take in the 6 that follows.
        std::string table;
        const char* carbon;
    } cases[] = {
        {"a plain line", "h\n6 0.5 0.25 0.125 1.7 'Shiny'\n",
         "sphere {<0.0 0.0 0.0> 1.7 | texture { Shiny | colour red 0.5 green 0.25 blue 0.125"},
        {"the header is never an element line", "6 1 1 1 9 'Jade'\n8 1 0 0 1.5 'Dull'\n", zero_props},
        {"a later line replaces every value", "h\n6 1 1 1 9 'Jade'\n6 0.5 0.5 0.5 1.5 'Dull'\n",
         "sphere {<0.0 0.0 0.0> 1.5 | texture { Dull | colour red 0.5 green 0.5 blue 0.5"},
        {"a last line without a line end", "h\n6 0.5 0.5 0.5 1.5 'Dull'",
         "sphere {<0.0 0.0 0.0> 1.5 | texture { Dull | colour red 0.5 green 0.5 blue 0.5"},
        {"CR LF line ends and any white space", "h\r\n 6\t0.5  0.5 0.5\t1.5 'Dull' carbon\r\n",
         "sphere {<0.0 0.0 0.0> 1.5 | texture { Dull | colour red 0.5 green 0.5 blue 0.5"},
        {"Ctrl-Z ends the data", "h\n8 1 0 0 1.5 'Dull'\n\x1a" "6 0.5 0.5 0.5 1.5 'Dull'\n", zero_props},
        {"a nine-character token fits", "h\n6 1 1 1 2 'Glossy1'\n",
         "sphere {<0.0 0.0 0.0> 2 | texture { Glossy1 | colour red 1 green 1 blue 1"},
        {"a token cut by a blank keeps the text after its quote", "h\n6 1 1 1 2 'Dull Grey'\n",
         "sphere {<0.0 0.0 0.0> 2 | texture { Dull | colour red 1 green 1 blue 1"},
        {"values are stored unchecked", "h\n6 -1 2.5 1e3 -4 'X'\n",
         "sphere {<0.0 0.0 0.0> -4 | texture { X | colour red -1 green 2.5 blue 1000"},
        {"rows 106 to 120 load without a word", "h\n120 1 1 1 1 'Dull'\n", zero_props},
    };
    for (const auto& c : cases) {
        std::string scene;
        const run_result r = convert_with(c.table, &scene);
        EXPECT_EQ(r.status, 0) << c.what;
        // Rows that load must do so silently, so any warning fails the case even when the stored
        // values are right.
        EXPECT_EQ(r.err, "") << c.what;
        EXPECT_EQ(properties(scene, "ATOM_C"), c.carbon) << c.what;
    }
}

// A line that cannot be stored whole is skipped with its line number (the
// header is line 1); nothing of it reaches the table.
TEST(ElementFile, SkipsLinesItCannotStoreWhole) {
    const std::string table = "h\n"
                              "6 0.5 0.5 0.5 1.5 'Dull'\n"
                              "\n"
                              "   \t\n"
                              "6 0.1 0.2\n"
                              "# carbon\n"
                              "0 1 1 1 1 'Dull'\n"
                              "121 1 1 1 1 'Dull'\n"
                              "65542 1 1 1 1 'Dull'\n"
                              "-65530 1 1 1 1 'Dull'\n"
                              "6 1 1 1 1 'Glossy12'\n"
                              "20 0.25 1 0 2.5 'Metal'\n";
    std::string scene;
    const run_result r = convert_with(table, &scene);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "warning: element table line 5 has fewer than six fields; skipped.\n"
                     "warning: element table line 6 has fewer than six fields; skipped.\n"
                     "warning: element table line 7 has an atomic number outside 1 to 120; skipped.\n"
                     "warning: element table line 8 has an atomic number outside 1 to 120; skipped.\n"
                     "warning: element table line 9 has an atomic number outside 1 to 120; skipped.\n"
                     "warning: element table line 10 has an atomic number outside 1 to 120; skipped.\n"
                     "warning: element table line 11 has a texture token longer than nine characters; skipped.\n");
    EXPECT_EQ(properties(scene, "ATOM_C"),
              "sphere {<0.0 0.0 0.0> 1.5 | texture { Dull | colour red 0.5 green 0.5 blue 0.5");
    // Calcium's row is the last line, so its values show that loading goes on after every kind of
    // skipped line.
    EXPECT_EQ(properties(scene, "ATOM_CA"),
              "sphere {<0.0 0.0 0.0> 2.5 | texture { Metal | colour red 0.25 green 1 blue 0");
}

TEST(ElementFile, AReadErrorAfterTheHeaderKeepsTheRowsRead) {
    const std::string dir = fresh_dir();
    // The header and the carbon row; their length, 27 bytes, is where the fault is placed, exactly
    // between two rows.
    const std::string first = "h\n6 0.5 0.5 0.5 1.5 'Dull'\n";
    write_file(dir + "/t.tab", first + "20 0.25 1 0 2.5 'Metal'\n");
    write_file(dir + "/x.pdb", atom_line(1, " C  ", 1, 2, 3) + atom_line(2, "CA  ", 3, 2, 1));
    const run_result r = run_in(
        dir, {FAULT_RUN_EXE, "read", "t.tab", "1", std::to_string(first.size()), "--", "x.pdb", "t.tab"},
        FAULT_RUN_EXE);
    EXPECT_EQ(r.status, 0);
    // A failure past the header is only a warning: the run still ends with status 0 and writes a
    // scene from the rows it has.
    EXPECT_EQ(r.err, "warning: error reading element table data.\n");
    const std::string scene = read_file(dir + "/x.pov");
    EXPECT_EQ(properties(scene, "ATOM_C"),
              "sphere {<0.0 0.0 0.0> 1.5 | texture { Dull | colour red 0.5 green 0.5 blue 0.5");
    // Calcium's row lies beyond the fault, so the element stays as if the table had never listed
    // it.
    EXPECT_EQ(properties(scene, "ATOM_CA"), zero_props);
}

TEST(ElementFile, AHeaderThatCannotBeReadEndsTheRun) {
    const std::string dir = fresh_dir();
    write_file(dir + "/t.tab", "h\n");
    write_file(dir + "/x.pdb", atom_line(1, " C  ", 1, 2, 3));
    // With the offset at 0 not even the header arrives, and the same kind of fault that was a
    // warning above now ends the run with status 2.
    const run_result r =
        run_in(dir, {FAULT_RUN_EXE, "read", "t.tab", "1", "0", "--", "x.pdb", "t.tab"}, FAULT_RUN_EXE);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "Error reading element table input record.\n");
    // The run stops without leaving a scene behind, not even an empty one.
    EXPECT_FALSE(file_exists(dir + "/x.pov"));
}

// One atom of every element the symbol list knows, with the shipped table:
// each is declared once, in order, with a radius and a texture, and quietly.
TEST(ElementFile, TheShippedTableCoversEverySymbol) {
    std::string pdb;
    // Symbols are taken as exactly two characters, and two blanks fill the atom name to its four
    // columns. All atoms may share one position, since only the declarations are examined.
    for (int i = 0; i < name_count; ++i)
        pdb += atom_line(i + 1, std::string(name_list[i].symbol, 2) + "  ", 0, 0, 0);
    const std::string dir = fresh_dir();
    write_file(dir + "/all.pdb", pdb);
    const run_result r = run_pdbscene(dir, {"all.pdb", shipped_table()});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const std::string scene = read_file(dir + "/all.pov");
    std::size_t at = 0;
    for (int i = 0; i < name_count; ++i) {
        const name_entry& e = name_list[i];
        // One-letter symbols are stored with a leading blank, which the object's name drops: " C"
        // gives ATOM_C, "CA" gives ATOM_CA.
        const std::string object =
            e.symbol[0] == ' ' ? std::string("ATOM_") + e.symbol[1] : "ATOM_" + std::string(e.symbol, 2);
        const std::size_t head = scene.find("#declare " + object + " =\r\n");
        // This must stop the test: npos is larger than any offset, so it would pass the order
        // check below and then spoil it for each later element.
        ASSERT_NE(head, std::string::npos) << object;
        // The comparison is strict, so two entries that gave the same object name would fail here
        // as well. It also relies on some text standing before the first declaration, as the
        // search starts from 0.
        EXPECT_GT(head, at) << object << " out of order";
        at = head;
        const std::string props = properties(scene, object);
        // The blank after the 0 limits the match to a radius of exactly zero; a radius such as 0.5
        // does not match.
        EXPECT_EQ(props.find("sphere {<0.0 0.0 0.0> 0 "), std::string::npos) << object;
        EXPECT_EQ(props.find("texture {  |"), std::string::npos) << object;
    }
}
