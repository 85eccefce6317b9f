// The symbol list, the lookup in both modes, and the quote removal of texture tokens.
#include "elements.h"
#include "pdb_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace {

atom_rec named(const char* name) {
    atom_rec rec{};
    std::memcpy(rec.name, name, 5);
    std::memcpy(rec.element, name, 2); // the symbol of a PDB name without element column
    return rec;
}

std::string trimmed(const char* token) {
    char text[16];
    std::strcpy(text, token);
    trim_quotes(text);
    return text;
}

void reset_table() {
    for (el_entry& row : el_table) row = el_entry{};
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

TEST(ElLookup, ResolvesTheFirstTwoCharactersCaseSensitively) {
    struct {
        const char* name;
        std::int16_t found;
    } cases[] = {
        {" CA ", 1}, // alpha carbon
        {"CA  ", 1}, // calcium
        {"CE  ", 1}, {"GE  ", 1}, {"CU  ", 1}, {"HA  ", 1},
        {"Ca  ", 0}, // lower case is not a symbol
        {"ca  ", 0},
        {"1HB ", 0}, // a digit first
        {"C\0  ", 0}, // one character before the terminator matches no row
        {"\0   ", 0}, // the terminator row
        {"XX  ", 0},
    };
    for (const auto& c : cases) {
        atom_rec rec = named(c.name);
        EXPECT_EQ(el_lookup(rec, 0), c.found) << '"' << c.name << '"';
    }
}

TEST(ElLookup, ClaimsEachElementOnceAndCopiesItsProperties) {
    reset_table();
    el_table[5] = el_entry{0.5f, 0.25f, 0.125f, 1.7f, "Shiny", 0};
    atom_rec first = named(" CA ");
    ASSERT_EQ(el_lookup(first, 1), 1);
    EXPECT_EQ(first.red, 0.5f);
    EXPECT_EQ(first.green, 0.25f);
    EXPECT_EQ(first.blue, 0.125f);
    EXPECT_EQ(first.radius, 1.7f);
    EXPECT_STREQ(first.texture, "Shiny");
    EXPECT_EQ(el_table[5].used, 1);

    atom_rec again = named(" CB ");
    again.radius = -1.0f;
    testing::internal::CaptureStderr();
    EXPECT_EQ(el_lookup(again, 1), 0) << "a claimed element is not claimed again";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(again.radius, -1.0f) << "the record is left as it was";
    EXPECT_EQ(el_lookup(again, 0), 1) << "the non-claiming mode ignores the mark";

    // An element the table never listed is claimed with zeros.
    atom_rec iron = named("FE  ");
    iron.radius = -1.0f;
    ASSERT_EQ(el_lookup(iron, 1), 1);
    EXPECT_EQ(iron.radius, 0.0f);
    EXPECT_EQ(iron.red, 0.0f);
    EXPECT_STREQ(iron.texture, "");
}

TEST(ElLookup, ReportsUnknownNamesWholeOnlyWhenClaiming) {
    reset_table();
    atom_rec hydrogen = named("1HG1");
    testing::internal::CaptureStderr();
    EXPECT_EQ(el_lookup(hydrogen, 1), 0);
    EXPECT_EQ(el_lookup(hydrogen, 1), 0);
    atom_rec empty = named("\0   ");
    EXPECT_EQ(el_lookup(empty, 1), 0);
    EXPECT_EQ(el_lookup(hydrogen, 0), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Couldn't find element entry for 1HG1\n"
              "Couldn't find element entry for 1HG1\n"
              "Couldn't find element entry for \n");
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
