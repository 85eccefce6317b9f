// The text conventions of the files: CR dropped, Ctrl-Z ends the data, lines of
// at most 255 characters, the end-of-file indicator, CR LF on writing.
#include "harness.h"
#include "textio.h"

#include <gtest/gtest.h>

#include <string>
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
