// Colours by chain: each ATOM record's atom takes its chain's colour, in the
// order the chains first appear, from a palette that repeats; HETATM records
// keep their element's colour. One object per element and chain, named by a
// POV-Ray identifier whatever the chain id.
#include "cli/run.h"
#include "harness.h"
#include "read/records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

// Where the records' chain ids live: a deque keeps each in place as it grows.
std::deque<std::string> chains_of_names;

atom_rec atom(const char* name, const std::string& chain, bool hetatm = false) {
    chains_of_names.push_back(chain); // kept alive for the record's pointer
    atom_rec rec{};
    std::memcpy(rec.name, name, 5);
    std::memcpy(rec.element, name, 2);
    rec.serial = 1;
    rec.x = 1.5f;
    rec.y = 2.0f;
    rec.z = 3.0f;
    rec.chain = chains_of_names.back().data();
    rec.chain_len = static_cast<std::uint32_t>(chain.size());
    rec.hetatm = hetatm;
    rec.model = 1;
    return rec;
}

run_options by_chain(const scene_style& style = pov1_style()) {
    run_options o;
    o.colour = colour_by::chain;
    o.style = &style;
    return o;
}

// A carbon's declaration in the default scene, in the given colour.
std::string carbon_block(const std::string& name, const std::string& colour) {
    return crlf("#declare " + name + " =\nobject {\n   sphere {<0.0 0.0 0.0> 1.7\n          texture { Shiny\n" +
                "                  colour " + colour + "\n                  }\n          }\n}\n\n");
}

} // namespace

// The names: letters and digits of the id as they are, any other byte as
// '_' and its two hex digits, so that ids that differ give names that differ.
TEST(Chains, EveryChainIdGivesAnIdentifierOfItsOwn) {
    struct {
        std::string chain;
        std::string object;
    } cases[] = {
        {"A", "ATOM_C_A"},       {"a", "ATOM_C_a"},   {"1", "ATOM_C_1"},          {" ", "ATOM_C__20"},
        {"ABCD", "ATOM_C_ABCD"}, {"A-2", "ATOM_C_A_2d2"}, {"A_2", "ATOM_C_A_5f2"}, {"", "ATOM_C_"},
        // Past 40 characters, the limit of older POV-Ray versions, the name
        // is made from the chain's place (the tenth chain: 9 after slot 0's
        // element colours), after "_X", which no id's name holds.
        {std::string(32, 'x') + "y", "ATOM_C_" + std::string(32, 'x') + "y"}, // 40 characters
        {std::string(33, 'x') + "z", "ATOM_C__X10"},                        // 41
    };
    std::vector<atom_rec> records;
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        records.push_back(atom(" C  ", c.chain));
        expected.push_back(c.object);
    }
    const placed p = place(records, by_chain());
    EXPECT_EQ(declared_objects(p.scene), expected);
    const std::vector<std::string> lines = object_lines(p.scene);
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], "object { " + expected[i] + " translate <1.5 2 3>}");
}

// The palette in the order chains first appear, then again from its first
// colour; the thirteenth chain shares the first one's colour, not its name.
TEST(Chains, ColoursFollowTheOrderChainsAppearIn) {
    std::vector<atom_rec> records;
    for (char c : std::string("BAcdefghijklm")) records.push_back(atom(" C  ", std::string(1, c)));
    records.push_back(atom(" C  ", "B")); // an earlier chain again: no new object
    const placed p = place(records, by_chain());
    const std::vector<std::string> names = declared_objects(p.scene);
    ASSERT_EQ(names.size(), 13u);
    // #88CCEE, #CC6677: 136/255, 204/255, 238/255 and 204/255, 102/255, 119/255.
    EXPECT_NE(p.scene.find(carbon_block("ATOM_C_B", "red 0.533333 green 0.8 blue 0.933333")), std::string::npos);
    EXPECT_NE(p.scene.find(carbon_block("ATOM_C_A", "red 0.8 green 0.4 blue 0.466667")), std::string::npos);
    EXPECT_NE(p.scene.find(carbon_block("ATOM_C_m", "red 0.533333 green 0.8 blue 0.933333")), std::string::npos);
    EXPECT_EQ(object_lines(p.scene).back(), "object { ATOM_C_B translate <1.5 2 3>}");
}

// A ligand stands out against its protein: HETATM atoms keep the element's
// colour from the table, whatever their chain, and share one object per
// element; each element of a chain has an object of its own.
TEST(Chains, HetatmAtomsKeepTheirElementsColour) {
    const placed p = place({atom(" C  ", "A"), atom("CA  ", "A"), atom(" C  ", "A", true), atom(" C  ", "B", true),
                            atom(" C  ", "B")},
                           by_chain());
    EXPECT_EQ(declared_objects(p.scene), (std::vector<std::string>{"ATOM_C_A", "ATOM_CA_A", "ATOM_C", "ATOM_C_B"}));
    EXPECT_NE(p.scene.find(carbon_block("ATOM_C", "red 0.5 green 0.5 blue 0.5")), std::string::npos);
    // Calcium's radius and texture are its element's, its colour the chain's.
    EXPECT_NE(p.scene.find(crlf("#declare ATOM_CA_A =\nobject {\n    sphere {<0.0 0.0 0.0> 2.5\n"
                                "          texture { Metal\n"
                                "                  colour red 0.533333 green 0.8 blue 0.933333\n")),
              std::string::npos);
    EXPECT_EQ(object_lines(p.scene)[3], "object { ATOM_C translate <1.5 2 3>}");
}

// Colours by element, the default, take no notice of chains.
TEST(Chains, ColoursByElementAreTheDefault) {
    const placed p = place({atom(" C  ", "A"), atom(" C  ", "B"), atom(" C  ", "B", true)});
    EXPECT_EQ(declared_objects(p.scene), std::vector<std::string>{"ATOM_C"});
}
