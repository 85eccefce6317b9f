// The symbol list, the lookup in both modes, and the quote removal of texture tokens.
#include "harness.h"
#include "model/element_table.h"
#include "read/elements.h"
#include "read/records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

std::string trimmed(const char* token) {
    char text[16];
    std::strcpy(text, token);
    trim_quotes(text);
    return text;
}

atom_rec named(const char* name) {
    atom_rec rec{};
    std::memcpy(rec.name, name, 5);
    std::memcpy(rec.element, name, 2); // the symbol of a PDB name without element column
    rec.serial = 1;
    return rec;
}

} // namespace

TEST(NameList, HoldsEachElementOnceInSearchOrder) {
    std::set<int> numbers;
    std::set<std::string> symbols;
    for (int i = 0; i < name_count; ++i) {
        numbers.insert(name_list[i].number);
        symbols.insert(std::string(name_list[i].symbol, 2));
    }
    EXPECT_EQ(numbers.size(), 105u);
    EXPECT_EQ(*numbers.begin(), 1);
    EXPECT_EQ(*numbers.rbegin(), 105);
    EXPECT_EQ(symbols.size(), 105u);
    const int first_six[] = {1, 6, 7, 8, 16, 29};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(name_list[i].number, first_six[i]);
    for (int i = 7; i < name_count; ++i) EXPECT_LT(name_list[i - 1].number, name_list[i].number);
    EXPECT_EQ(name_list[name_count].number, 0);
    EXPECT_EQ(name_list[name_count].symbol[0], '\0');
}

TEST(ElLookup, ResolvesTheTwoCharactersCaseSensitively) {
    struct {
        const char* symbol;
        std::int16_t number;
    } cases[] = {
        {" C", 6},  // carbon, as an alpha carbon's name begins
        {"CA", 20}, // calcium
        {"CE", 58}, {"GE", 32}, {"CU", 29}, {"HA", 105},
        {"Ca", 0}, // lower case is not a symbol
        {"ca", 0},
        {"1H", 0},   // a digit first
        {"C\0", 0}, // one character before a terminator matches no row
        {"\0 ", 0}, // nor does the terminator row's
        {"XX", 0},
        {"C ", 0}, // a one-letter symbol only with its blank first
    };
    for (const auto& c : cases) EXPECT_EQ(el_lookup(c.symbol), c.number) << '"' << c.symbol << '"';
}

// Each element is declared at its first atom, with its row's properties;
// an element the table never listed is declared with zeros, and a symbol
// that is not in the list is reported for every record, by its whole name.
TEST(ElLookup, DeclaresEachElementOnceAndReportsUnknownNames) {
    const placed p = place({named(" CA "), named(" CB "), named("1HG1"), named("FE  "), named("1HG1"),
                            named("\0   "), named(" C  ")});
    EXPECT_EQ(p.err, "Couldn't find element entry for 1HG1\n"
                     "Couldn't find element entry for 1HG1\n"
                     "Couldn't find element entry for \n");
    EXPECT_EQ(declared_objects(p.scene), (std::vector<std::string>{"ATOM_C", "ATOM_FE"}));
    EXPECT_NE(p.scene.find(crlf("#declare ATOM_FE =\nobject {\n    sphere {<0.0 0.0 0.0> 0\n"
                                "          texture { \n                  colour red 0 green 0 blue 0\n")),
              std::string::npos);
    EXPECT_EQ(object_lines(p.scene).size(), 4u);
}

TEST(TrimQuotes, KeepsTheTextBetweenTheQuotes) {
    struct {
        const char* token;
        const char* expected;
    } cases[] = {
        {"'Shiny'", "Shiny"},
        {"'Jade'x", "Jade"},      // what follows the closing quote goes
        {"Shiny", "hiny"},        // the first character goes whatever it is
        {"\"Jade\"", "Jade\""},   // double quotes: the closing one stays
        {"'", ""},
        {"''", ""},
        {"'Jade", "Jade"},        // no closing quote: all after the first character
        {"x", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(trimmed(c.token), c.expected) << c.token;
}
