// The text conventions of the files: CR dropped, Ctrl-Z ends the data, lines of
// at most 255 characters, the end-of-file indicator, CR LF on writing.
#include "harness.h"
#include "io/kernels.h"
#include "io/system_calls.h"
#include "io/textio.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct read_back {
    std::vector<std::string> lines;
    bool eof_after_last_line; // the indicator right after the last line was read
};

// Reads a file the way both passes do: a line at a time until the end of the file.
read_back read_lines(const std::string& bytes) {
    const std::string path = fresh_dir() + "/in.txt";
    write_file(path, bytes);
    text_stream* in = ts_open(path.c_str(), "r");
    read_back result{{}, false};
    char buf[256];
    while (!ts_eof(in)) {
        const std::size_t n = ts_gets(buf, sizeof buf, in);
        if (n == 0) continue;
        result.lines.emplace_back(buf, n);
        result.eof_after_last_line = ts_eof(in);
    }
    EXPECT_FALSE(ts_error(in));
    ts_close(in);
    return result;
}

} // namespace

TEST(TextRead, SplitsLinesKeepingTheLineFeed) {
    const read_back r = read_lines("one\ntwo\n");
    EXPECT_EQ(r.lines, (std::vector<std::string>{"one\n", "two\n"}));
    EXPECT_FALSE(r.eof_after_last_line) << "a final LF leaves the indicator for the next read";
}

TEST(TextRead, YieldsALastLineWithoutLineFeedOnce) {
    const read_back r = read_lines("one\ntwo");
    EXPECT_EQ(r.lines, (std::vector<std::string>{"one\n", "two"}));
    EXPECT_TRUE(r.eof_after_last_line);
}

TEST(TextRead, YieldsNothingFromAnEmptyFile) {
    EXPECT_TRUE(read_lines("").lines.empty());
    EXPECT_TRUE(read_lines("\x1a" "ATOM  \n").lines.empty()) << "Ctrl-Z first: no data";
}

TEST(TextRead, DropsEveryCarriageReturn) {
    EXPECT_EQ(read_lines("a\r\nb\rc\r\r\n\r").lines, (std::vector<std::string>{"a\n", "bc\n"}));
    // A whole block of CRs leaves nothing, and the next block is read.
    EXPECT_EQ(read_lines(std::string(300000, '\r') + "x\n").lines, std::vector<std::string>{"x\n"});
}

TEST(TextRead, EndsTheDataAtCtrlZ) {
    EXPECT_EQ(read_lines("one\ntw\x1ao\nthree\n").lines, (std::vector<std::string>{"one\n", "tw"}));
}

TEST(TextRead, CutsLongLinesInto255CharacterPieces) {
    const std::string line(300, 'x');
    const read_back r = read_lines(line + "\n");
    ASSERT_EQ(r.lines.size(), 2u);
    EXPECT_EQ(r.lines[0], std::string(255, 'x'));
    EXPECT_EQ(r.lines[1], std::string(45, 'x') + "\n");
    // 255 characters and the LF: the LF no longer fits and comes alone.
    EXPECT_EQ(read_lines(std::string(255, 'y') + "\n").lines,
              (std::vector<std::string>{std::string(255, 'y'), "\n"}));
}

// Lines that straddle the stream's internal blocks come out whole.
TEST(TextRead, JoinsLinesAcrossBlocks) {
    std::string bytes;
    for (int i = 0; i < 60000; ++i) bytes += "line " + std::to_string(i) + "\r\n";
    const read_back r = read_lines(bytes);
    ASSERT_EQ(r.lines.size(), 60000u);
    for (int i = 0; i < 60000; ++i) ASSERT_EQ(r.lines[i], "line " + std::to_string(i) + "\n");
}

namespace {

struct line_read {
    std::string bytes; // the line as stored, LF included
    std::size_t text_len;
    bool operator==(const line_read& o) const { return bytes == o.bytes && text_len == o.text_len; }
};

// What reading should give, worked out directly from the rules: the data end
// at the first Ctrl-Z, every CR goes, a line is at most 255 characters up to
// and including its LF, and its text ends at its first NUL.
std::vector<line_read> expected_lines(const std::string& bytes) {
    std::string data = bytes.substr(0, bytes.find('\x1a'));
    std::string kept;
    for (char c : data)
        if (c != '\r') kept += c;
    std::vector<line_read> lines;
    for (std::size_t pos = 0; pos < kept.size();) {
        std::size_t len = 0;
        while (len < 255 && pos + len < kept.size() && kept[pos + len] != '\n') ++len;
        if (len < 255 && pos + len < kept.size()) ++len; // the LF
        const std::string line = kept.substr(pos, len);
        lines.push_back({line, std::min(line.find('\0'), line.size())});
        pos += len;
    }
    return lines;
}

std::size_t read_piece = 0;
ssize_t read_in_pieces(int fd, void* buf, std::size_t len) {
    return ::read(fd, buf, read_piece != 0 && len > read_piece ? read_piece : len);
}

// Reads every line with ts_getline (in place when it can) or ts_gets (copied),
// with the system's reads cut into pieces of at most `piece` bytes (0: whole).
std::vector<line_read> lines_read(const std::string& bytes, std::size_t piece, bool in_place) {
    const std::string path = fresh_dir() + "/in.txt";
    write_file(path, bytes);
    const ts_system_calls saved = ts_sys;
    read_piece = piece;
    ts_sys.read = read_in_pieces;
    text_stream* in = ts_open(path.c_str(), "r");
    std::vector<line_read> lines;
    char buf[256];
    while (!ts_eof(in)) {
        std::size_t len = 0;
        std::size_t text_len = 0;
        const char* line = in_place ? ts_getline(in, buf, sizeof buf, &len, &text_len) : buf;
        if (!in_place) len = ts_gets(buf, sizeof buf, in, &text_len);
        if (line != nullptr && len > 0) lines.push_back({std::string(line, len), text_len});
    }
    EXPECT_FALSE(ts_error(in));
    ts_close(in);
    ts_sys = saved;
    return lines;
}

} // namespace

// Lines are read in place from the stream's block and the text rules are
// applied only once a search meets a control character; every mix of rules,
// block edges and read sizes must give the lines the rules define.
TEST(TextRead, InPlaceAndCopiedLinesFollowTheRulesAcrossBlocks) {
    std::string records;
    for (int i = 0; i < 2000; ++i) // more than one 128 KiB block
        records += "ATOM  " + std::string(74, static_cast<char>('a' + i % 26)) + "\n";
    std::mt19937 rng(7);
    const char alphabet[] = {'A', 'B', '\n', '\r', '\0', '\t', '\x1a', '\x80', ' '};
    std::string noise;
    for (int i = 0; i < 20000; ++i) noise += alphabet[rng() % (i % 3 == 0 ? 9 : 8)]; // Ctrl-Z now and then
    std::string long_lines;
    for (int n : {254, 255, 256, 300, 511, 1000}) long_lines += std::string(static_cast<std::size_t>(n), 'x') + "\n";
    const std::vector<std::string> inputs = {
        records,                                        // clean lines across blocks
        "a\r\nb\rc\r\r\n\r",                           // CRs anywhere
        records + std::string(3000, '\r') + records,    // CRs filling whole reads
        records + "tab\there\n" + records,              // a tab makes the rest cooked
        records + "nul\0in it\n" + records,             // a NUL ends the text, not the line
        records + "end\x1a" + records,                   // Ctrl-Z ends the data
        long_lines,                                     // the 255-character limit
        "last line without LF",
        noise,
    };
    const std::string in_use = kernels().name;
    const kernel_list sets = runnable_kernels();
    for (std::size_t k = 0; k < sets.count; ++k) {
        use_kernels(sets.sets[k]->name); // each instruction set's search, the portable one last
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            const std::vector<line_read> expected = expected_lines(inputs[i]);
            for (std::size_t piece : {0, 3, 81, 100, 4096}) {
                EXPECT_EQ(lines_read(inputs[i], piece, true), expected)
                    << "input " << i << ", in place, reads of " << piece << ", " << kernels().name;
                EXPECT_EQ(lines_read(inputs[i], piece, false), expected)
                    << "input " << i << ", copied, reads of " << piece << ", " << kernels().name;
            }
        }
    }
    use_kernels(in_use.c_str());
}

// Inflated text is read as the text itself, whatever the sizes the file's
// reads come in: a piece of one byte splits the magic, the header and the
// trailer, and members meet inside reads.
TEST(TextRead, InflatedTextReadsAsItsTextInReadsOfAnySize) {
    std::string records;
    for (int i = 0; i < 4000; ++i) // more than one block once inflated
        records += "ATOM  " + std::to_string(i * 7919) + std::string(70, static_cast<char>('a' + i % 26)) + "\n";
    std::mt19937 rng(11);
    const char alphabet[] = {'A', 'B', '\n', '\r', '\0', '\t', '\x80', ' ', '\x1f', '\x8b'};
    std::string noise;
    for (int i = 0; i < 20000; ++i) noise += alphabet[rng() % 10];
    const std::string empty = gzip_command("");
    const struct {
        const char* what;
        std::string text;
        std::string file;
    } inputs[] = {
        {"records", records, gzip_command(records)},
        {"noise with CRs and NULs", noise, gzip_command(noise)},
        {"CR LF lines", crlf(records), gzip_command(crlf(records))},
        {"members", records + noise + records,
         empty + gzip_command(records) + empty + gzip_command(noise) + gzip_command(records) + empty},
        {"a Ctrl-Z ends the data", records, gzip_command(records + "\x1a" + noise) + gzip_command(records)},
        {"an empty member", "", empty},
        {"one byte like the magic's first, as it stands", "\x1f", "\x1f"},
        {"the magic reversed, as it stands", "\x8b\x1f\n", "\x8b\x1f\n"},
    };
    for (const auto& in : inputs) {
        const std::vector<line_read> expected = expected_lines(in.text);
        for (std::size_t piece : {0, 1, 2, 3, 7, 81, 4096}) {
            EXPECT_EQ(lines_read(in.file, piece, true), expected) << in.what << ", in place, reads of " << piece;
            EXPECT_EQ(lines_read(in.file, piece, false), expected) << in.what << ", copied, reads of " << piece;
        }
    }
}

namespace {

struct whole_read {
    std::string peeked; // what ts_peek showed first
    std::string text;   // then everything ts_read gave
    bool error;
    std::string error_text;
    std::string path; // the name the stream was opened by
};

whole_read read_whole(const std::string& name, const std::string& bytes, std::size_t piece) {
    const std::string dir = fresh_dir();
    write_file(dir + "/" + name, bytes);
    const ts_system_calls saved = ts_sys;
    read_piece = piece;
    ts_sys.read = read_in_pieces;
    whole_read r{};
    r.path = dir + "/" + name;
    text_stream* in = ts_open(r.path.c_str(), "r");
    std::size_t avail = 0;
    const char* start = ts_peek(in, &avail);
    r.peeked.assign(start, avail < 16 ? avail : 16);
    char buf[1000];
    while (const std::size_t got = ts_read(in, buf, sizeof buf)) r.text.append(buf, got);
    r.error = ts_error(in);
    if (const char* text = ts_error_text(in)) r.error_text = text;
    ts_close(in);
    ts_sys = saved;
    return r;
}

} // namespace

TEST(TextRead, BlocksAndPeeksSeeTheInflatedText) {
    std::string records;
    for (int i = 0; i < 3000; ++i) records += "data_" + std::to_string(i) + "\r\n";
    for (std::size_t piece : {0, 1, 5}) {
        const whole_read r = read_whole("x.cif.gz", gzip_command(records), piece);
        EXPECT_EQ(r.peeked, records.substr(0, 16)) << "the bytes as they stand, CRs included";
        std::string expected;
        for (char c : records)
            if (c != '\r') expected += c;
        EXPECT_TRUE(r.text == expected) << "reads of " << piece;
        EXPECT_FALSE(r.error);
        EXPECT_EQ(r.error_text, "");
    }
}

// A stream that meets bad compressed data says so, naming its file; the text
// inflated before the fault is read first. Other read errors have no text.
TEST(TextRead, BadCompressedDataSetTheErrorWithAText) {
    std::string records;
    for (int i = 0; i < 5000; ++i) records += "ATOM  " + std::to_string(i * 31) + "\n";
    const std::string gz = gzip_command(records);
    for (std::size_t piece : {0, 1, 3}) {
        const whole_read cut = read_whole("t.gz", gz.substr(0, gz.size() - 4), piece);
        EXPECT_TRUE(cut.error);
        EXPECT_EQ(cut.error_text, cut.path + ": compressed data is truncated");
        // All the text came before the missing trailer was noticed, but for
        // what the failing ts_read had gathered.
        EXPECT_TRUE(records.compare(0, cut.text.size(), cut.text) == 0) << "reads of " << piece;
        EXPECT_LT(records.size() - cut.text.size(), 1000u) << "reads of " << piece;
    }
    std::string bad = gz;
    bad[gz.size() - 6] = static_cast<char>(bad[gz.size() - 6] ^ 0x40); // the CRC
    const whole_read crc = read_whole("t.gz", bad, 0);
    EXPECT_TRUE(crc.error);
    EXPECT_EQ(crc.error_text, crc.path + ": compressed data is corrupt (CRC or length mismatch)");

    const std::string dir = fresh_dir();
    write_file(dir + "/plain", "text\n");
    text_stream* in = ts_open(dir.c_str(), "r"); // a directory opens, and its reads fail
    ASSERT_NE(in, nullptr);
    char buf[16];
    EXPECT_EQ(ts_read(in, buf, sizeof buf), 0u);
    EXPECT_TRUE(ts_error(in));
    EXPECT_EQ(ts_error_text(in), nullptr);
    ts_close(in);
}

TEST(TextWrite, WritesEachLineFeedAsCrLf) {
    const std::string path = fresh_dir() + "/out.txt";
    text_stream* out = ts_open(path.c_str(), "w");
    ts_puts(out, "a\nb\n\n");
    const std::string many(300000, '\n');
    ts_write(out, many.data(), many.size());
    ASSERT_EQ(ts_close(out), 0);
    std::string expected = "a\r\nb\r\n\r\n";
    for (int i = 0; i < 300000; ++i) expected += "\r\n";
    EXPECT_EQ(read_file(path), expected);
}

TEST(TextWrite, ReportsAFailedWriteWhenClosing) {
    text_stream* out = ts_open("/dev/full", "w");
    ASSERT_NE(out, nullptr);
    ts_puts(out, "text\n");
    EXPECT_EQ(ts_close(out), -1);
}
