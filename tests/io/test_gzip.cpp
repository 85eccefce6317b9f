// gzip-compressed structure files: told by their first bytes, inflated as
// they are read, member after member; a truncated or corrupt one ends the run
// as a read error does, with one line that says what is wrong.
#include "harness.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// gzip's own output, made by the gzip command rather than by the inflater's
// library. Without the name ("-n") the header is the fixed ten bytes.
std::string gzip(const std::string& text, const std::string& level = "-6", const std::string& name = "-n") {
    const std::string dir = fresh_dir();
    write_file(dir + "/in.pdb", text);
    const run_result r = run_in(dir, {"gzip", "-c", name, level, "in.pdb"}, "gzip");
    EXPECT_EQ(r.status, 0) << "the gzip command: apt-get install gzip";
    fs::remove_all(dir);
    return r.out;
}

// One folder per conversion, holding the structure under `name`.
run_result convert(const std::string& name, const std::string& bytes, const std::string& table,
                   std::string* scene) {
    const conversion c = convert_text(name, bytes, {}, table);
    *scene = c.has_scene ? c.scene : "<no scene>";
    return c.run;
}

// The conversion of x.pdb.gz must be the conversion of x.pdb in every byte.
void expect_same_run(const std::string& plain, const std::string& compressed, const std::string& table,
                     const std::string& what) {
    std::string plain_scene;
    std::string gz_scene;
    const run_result p = convert("x.pdb", plain, table, &plain_scene);
    const run_result g = convert("x.pdb.gz", compressed, table, &gz_scene);
    EXPECT_EQ(p.status, 0) << what;
    EXPECT_EQ(g.status, p.status) << what;
    EXPECT_EQ(g.out, p.out) << what;
    EXPECT_EQ(g.err, p.err) << what;
    EXPECT_TRUE(gz_scene == plain_scene) << what << ": the scenes differ";
}

std::string apbs(const std::string& path) {
    const std::string full = "/usr/share/apbs/examples/" + path;
    EXPECT_TRUE(fs::exists(full)) << full << ": apt-get install apbs-data";
    return fs::exists(full) ? read_file(full) : "";
}

struct structure {
    const char* name;
    std::string text;
};

std::vector<structure> real_structures() {
    return {
        {"1a1p", read_file(std::string(EXAMPLE_DIR) + "/1a1p.pdb")},
        {"prot3", apbs("actin-dimer/UHBD/prot3.pdb")},
        {"small491", apbs("ion-protein/UHBD/small491.pdb")},
        {"model_outNB", apbs("protein-rna/PDB/model_outNB.pdb")},
        {"gly", apbs("geoflow/gly.pdb")},
    };
}

// Carbons filling more than one of the reader's blocks, then one calcium, so
// that a scene shows how far the first pass read: the calcium is declared
// only when the text was read to its end.
std::string carbons_then_calcium() {
    std::string text;
    for (int i = 1; i <= 3000; ++i) text += atom_line(i, " CA ", i % 50, -(i % 40), i % 30 * 0.5);
    return text + atom_line(3001, "CA  ", 1.0, 1.0, 1.0);
}

// CRC-32 as gzip computes it, bit by bit.
std::uint32_t crc32(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= static_cast<std::uint8_t>(c);
        for (int k = 0; k < 8; ++k) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

// A member whose header carries its own checksum (flag bit 1): the low two
// bytes of the CRC-32 of the header before it, here changed by `change`.
std::string with_header_crc(const std::string& gz, std::uint16_t change) {
    std::string header = gz.substr(0, 10);
    header[3] = static_cast<char>(header[3] | 2);
    const std::uint16_t crc = static_cast<std::uint16_t>(crc32(header) ^ change);
    return header + static_cast<char>(crc & 0xFF) + static_cast<char>(crc >> 8) + gz.substr(10);
}

const std::string carbon_decl = crlf(
    "#declare ATOM_C =\nobject {\n   sphere {<0.0 0.0 0.0> 1.7\n          texture { Shiny\n"
    "                  colour red 0.5 green 0.5 blue 0.5\n                  }\n          }\n}\n\n");
const std::string calcium_decl = crlf(
    "#declare ATOM_CA =\nobject {\n    sphere {<0.0 0.0 0.0> 2.5\n          texture { Metal\n"
    "                  colour red 0.25 green 1 blue 0\n                  }\n          }\n}\n\n");

} // namespace

TEST(Gzip, RealStructuresConvertAsTheirText) {
    for (const structure& s : real_structures()) {
        expect_same_run(s.text, gzip(s.text), shipped_table(), s.name);
        expect_same_run(s.text, gzip(s.text, "-1"), shipped_table(), std::string(s.name) + ", gzip -1");
        expect_same_run(s.text, gzip(s.text, "-9", "-N"), shipped_table(), std::string(s.name) + ", a named member");
    }
    // The archive's names give the scene's name: 1a1p.pdb.gz and pdb1a1p.ent.gz.
    const std::string text = real_structures()[0].text;
    for (const std::string name : {"1a1p.pdb.gz", "pdb1a1p.ent.gz"}) {
        const std::string dir = fresh_dir();
        write_file(dir + "/" + name, gzip(text));
        const run_result r = run_pdbscene(dir, {name, shipped_table()});
        EXPECT_EQ(r.status, 0) << name;
        const std::string stem = name.substr(0, name.find('.'));
        EXPECT_EQ(dir_entries(dir), (std::vector<std::string>{name, stem + ".pov"}));
    }
}

TEST(Gzip, MembersReadOneAfterAnotherAsGzipReadsThem) {
    const std::string text = real_structures()[0].text;
    const std::size_t half = text.find('\n', text.size() / 2) + 1;
    const std::string first = text.substr(0, half);
    const std::string second = text.substr(half);
    const std::string empty_member = gzip("");
    const std::string table = shipped_table();
    expect_same_run(text, gzip(first) + gzip(second), table, "two members");
    expect_same_run(text, empty_member + gzip(first) + empty_member + gzip(second) + empty_member, table,
                    "empty members between and around");
    std::string empty_scene;
    std::string member_scene;
    convert("x.pdb", "", table, &empty_scene);
    const run_result r = convert("x.pdb.gz", empty_member, table, &member_scene);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "warning: no atom records in x.pdb.gz\nx.pdb.gz is empty\n") << "an empty member alone";
    EXPECT_TRUE(member_scene == empty_scene) << "an empty member alone";
    // A line cut in two by the members' boundary is one line.
    const std::size_t mid_line = half + 30;
    expect_same_run(text, gzip(text.substr(0, mid_line)) + gzip(text.substr(mid_line)), table,
                    "a line across members");
    // After the last member, what does not start another is ignored, as
    // gzip -dc ignores trailing garbage; so are zeros padding a file.
    expect_same_run(text, gzip(text) + "trailing garbage\n", table, "trailing garbage");
    expect_same_run(text, gzip(text) + std::string(512, '\0'), table, "zero padding");
    expect_same_run(text, gzip(text) + "\x1f", table, "one byte of a magic");
    expect_same_run(text, with_header_crc(gzip(text), 0), table, "a header with its checksum");
}

TEST(Gzip, TheTextRulesApplyToTheInflatedText) {
    const std::string text = real_structures()[0].text;
    expect_same_run(text, gzip(crlf(text)), shipped_table(), "CR LF lines");
    // Ctrl-Z ends the data wherever it stands, here inside the second member.
    const std::string carbons = atom_line(1, " CA ", 1, 2, 3) + atom_line(2, " CA ", 4, 5, 6);
    expect_same_run(carbons, gzip(carbons) + gzip("\x1a" + text), fixture("basic.tab"), "Ctrl-Z");
    // Content tells the kind, not the name: a plain file named .gz, and
    // gzip data under a plain name, both convert.
    std::string plain_scene;
    std::string other_scene;
    convert("x.pdb", text, shipped_table(), &plain_scene);
    EXPECT_EQ(convert("x.pdb.gz", text, shipped_table(), &other_scene).status, 0);
    EXPECT_TRUE(other_scene == plain_scene) << "plain text named .gz";
    EXPECT_EQ(convert("x.pdb", gzip(text), shipped_table(), &other_scene).status, 0);
    EXPECT_TRUE(other_scene == plain_scene) << "gzip data named .pdb";
}

// Element tables are read through the same streams, so a compressed one is
// read too.
TEST(Gzip, ACompressedElementTableIsRead) {
    const std::string text = real_structures()[0].text;
    std::string plain_scene;
    std::string gz_scene;
    const std::string dir = fresh_dir();
    write_file(dir + "/element.tab.gz", gzip(read_file(shipped_table())));
    const run_result p = convert("x.pdb", text, shipped_table(), &plain_scene);
    const run_result g = convert("x.pdb", text, dir + "/element.tab.gz", &gz_scene);
    EXPECT_EQ(g.status, 0);
    EXPECT_EQ(g.err, p.err);
    EXPECT_TRUE(gz_scene == plain_scene);
}

TEST(Gzip, BadCompressedDataEndTheRunWithOneLine) {
    const std::string text = carbons_then_calcium();
    const std::string gz = gzip(text);
    const std::size_t n = gz.size();
    ASSERT_GT(n, 100u);
    const std::string truncated = "x.pdb.gz: compressed data is truncated\n";
    const std::string bad_header = "x.pdb.gz: compressed data is corrupt (bad gzip header)\n";
    const std::string bad_deflate = "x.pdb.gz: compressed data is corrupt (bad deflate data)\n";
    const std::string bad_check = "x.pdb.gz: compressed data is corrupt (CRC or length mismatch)\n";
    const auto with = [&](std::size_t at, char byte) {
        std::string bytes = gz;
        bytes[at] = byte;
        return bytes;
    };
    const struct {
        const char* what;
        std::string bytes;
        const std::string& err;
    } cases[] = {
        {"the magic alone", gz.substr(0, 2), truncated},
        {"cut inside the header", gz.substr(0, 7), truncated},
        {"cut after the header", gz.substr(0, 10), truncated},
        {"cut inside the deflate data", gz.substr(0, n / 2), truncated},
        {"cut before the trailer", gz.substr(0, n - 8), truncated},
        {"cut inside the trailer", gz.substr(0, n - 3), truncated},
        {"the last byte missing", gz.substr(0, n - 1), truncated},
        {"a second member cut short", gz + gz.substr(0, n / 2), truncated},
        {"the CRC changed", with(n - 8, static_cast<char>(gz[n - 8] ^ 1)), bad_check},
        {"the length changed", with(n - 2, static_cast<char>(gz[n - 2] ^ 1)), bad_check},
        {"an unknown method", with(2, 7), bad_header},
        {"a reserved flag", with(3, '\x20'), bad_header},
        {"the header's checksum changed", with_header_crc(gz, 1), bad_header},
        {"a second member's unknown method", gz + gz.substr(0, 2) + "\x07" + gz.substr(3), bad_header},
        // The first block's type bits (1 and 2 of its first byte) say 3, which
        // deflate does not define.
        {"a reserved block type", with(10, static_cast<char>(gz[10] | 6)), bad_deflate},
    };
    for (const auto& c : cases) {
        const conversion r = convert_in_fresh_dir({{"x.pdb.gz", c.bytes}, {"t.tab", read_file(fixture("basic.tab"))}},
                                                  {"x.pdb.gz", "t.tab"}, "x.pov");
        EXPECT_EQ(r.run.status, 2) << c.what;
        EXPECT_EQ(r.run.err, c.err) << c.what;
        EXPECT_EQ(r.run.out, "") << c.what << ": no count line";
        EXPECT_EQ(r.entries, (std::vector<std::string>{"t.tab", "x.pdb.gz"})) << c.what << ": no scene";
    }
}

// A read that fails beneath the inflater is a read error like any other.
TEST(Gzip, AFailedReadOfACompressedFileIsAReadError) {
    const std::string dir = fresh_dir();
    fs::copy_file(fixture("basic.tab"), dir + "/element.tab");
    const std::string gz = gzip(carbons_then_calcium());
    write_file(dir + "/x.pdb.gz", gz);
    const run_result r =
        run_in(dir, {FAULT_RUN_EXE, "read", "x.pdb.gz", "1", std::to_string(gz.size() / 2), "--", "x.pdb.gz"},
               FAULT_RUN_EXE);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "Error reading PDB input record.\n");
    EXPECT_FALSE(file_exists(dir + "/x.pov"));
}

// A structure or element file compressed by a program whose data are not
// read: one line naming the file and the program, status 2, and nothing
// left in the folder.
TEST(Gzip, OtherCompressorsAreNamedAndNothingIsCreated) {
    const struct {
        const char* name;
        std::string magic;
        const char* says;
    } formats[] = {
        {"x.pdb.xz", std::string("\xFD" "7zXZ\0", 6),
         "compressed with xz, which is not read here; decompress it first (xz -d)"},
        {"x.pdb.bz2", "BZh9", "compressed with bzip2, which is not read here; decompress it first (bzip2 -d)"},
        {"x.pdb.zst", "\x28\xB5\x2F\xFD", "compressed with zstd, which is not read here; decompress it first (zstd -d)"},
        {"x.pdb.lz", "LZIP", "compressed with lzip, which is not read here; decompress it first (lzip -d)"},
        {"x.zip", std::string("PK\x03\x04", 4), "compressed with zip, which is not read here; decompress it first (unzip)"},
    };
    const std::string table = read_file(fixture("basic.tab"));
    const std::string atoms = atom_line(1, " CA ", 1, 2, 3);
    for (const auto& f : formats) {
        const std::string bytes = f.magic + std::string(200, '\x80');
        const std::string name = f.name;
        const std::string table_name = "t.tab" + name.substr(name.rfind('.'));
        // The structure's name, then the element file's; the folder's names sorted.
        const struct {
            const char* what;
            std::vector<folder_file> files;
            std::string named;
            std::vector<std::string> entries;
        } runs[] = {
            {"the structure", {{name, bytes}, {"t.tab", table}}, name, {"t.tab", name}},
            {"the element file", {{"x.pdb", atoms}, {table_name, bytes}}, table_name, {table_name, "x.pdb"}},
        };
        for (const auto& run : runs) {
            const conversion c = convert_in_fresh_dir(run.files, {run.files[0].name, run.files[1].name}, "x.pov");
            EXPECT_EQ(c.run.status, 2) << f.name << ", " << run.what;
            EXPECT_EQ(c.run.err, run.named + ": " + f.says + "\n") << run.what;
            EXPECT_EQ(c.run.out, "") << f.name << ", " << run.what;
            EXPECT_EQ(c.entries, run.entries) << f.name << ", " << run.what << ": the folder holds only its inputs";
        }
    }
}
