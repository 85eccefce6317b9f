// The bytes beneath the text streams: large gzip files, inflated ahead by a
// second thread into blocks the stream reads in place, and the magic of the
// compressors whose data are not read.
#include "harness.h"
#include "io/system_calls.h"
#include "io/textio.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const auto gzip = gzip_command;

// The text as the streams give it: up to a Ctrl-Z, without its CRs.
std::string by_the_rules(const std::string& bytes) {
    std::string kept;
    for (const char c : bytes.substr(0, bytes.find('\x1a')))
        if (c != '\r') kept += c;
    return kept;
}

// Text of about `size` bytes in structure lines, which gzip shrinks about
// fourfold, so that the thread inflates many blocks of it from the first
// reads of the file.
std::string records(std::size_t size, int seed) {
    std::string text;
    for (int i = seed; text.size() < size; ++i) text += atom_line(i % 99999, " CA ", i % 97, -(i % 89), i % 83 * 0.25);
    return text;
}

// Bytes gzip cannot shrink, CRs and NULs among them, but no Ctrl-Z: the
// text rules then change the blocks in place, and the file is as large as
// its text.
std::string noise(std::size_t size) {
    std::mt19937 rng(5);
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(rng());
        if (c == '\x1a') c = '\r';
    }
    return bytes;
}

// Reads come in pieces of at most read_piece bytes (0: whole), and fail
// once fail_after bytes have passed; from the inflating thread too.
std::atomic<std::size_t> read_piece{0};
std::atomic<std::size_t> fail_after{SIZE_MAX};
std::atomic<std::size_t> passed{0};

ssize_t read_hook(int fd, void* buf, std::size_t len) {
    const std::size_t piece = read_piece;
    if (piece != 0 && len > piece) len = piece;
    const std::size_t left = fail_after - passed;
    if (left == 0) {
        errno = EIO;
        return -1;
    }
    const ssize_t got = ::read(fd, buf, len < left ? len : left);
    if (got > 0) passed += static_cast<std::size_t>(got);
    return got;
}

struct reading {
    std::string text; // what the reads gave
    bool error;
    std::string error_text;
};

// Reads a stream to its end: in blocks with ts_read, or in lines with
// ts_getline (in place where it can).
reading read_stream(text_stream* in, bool by_lines) {
    reading r{{}, false, {}};
    char buf[1000];
    if (by_lines) {
        while (!ts_eof(in) && !ts_error(in)) {
            std::size_t len = 0;
            std::size_t text_len = 0;
            if (const char* line = ts_getline(in, buf, 256, &len, &text_len)) r.text.append(line, len);
        }
    } else {
        while (const std::size_t got = ts_read(in, buf, sizeof buf)) r.text.append(buf, got);
    }
    r.error = ts_error(in);
    if (const char* text = ts_error_text(in)) r.error_text = text;
    return r;
}

// The file `bytes` read through the hook, both ways; `path` receives its name.
std::vector<reading> read_both_ways(const std::string& bytes, std::size_t piece, std::size_t fail_at,
                                    std::string* path) {
    *path = fresh_dir() + "/in.gz";
    write_file(*path, bytes);
    const ts_system_calls saved = ts_sys;
    ts_sys.read = read_hook;
    read_piece = piece;
    fail_after = fail_at;
    std::vector<reading> both;
    for (const bool by_lines : {false, true}) {
        passed = 0;
        text_stream* in = ts_open(path->c_str(), "r");
        both.push_back(read_stream(in, by_lines));
        ts_close(in);
    }
    ts_sys = saved;
    return both;
}

} // namespace

// Blocks of a large file pass through the thread's ring several times over,
// each read in place by the stream (which drops CRs inside it) while the
// thread fills the others. Every shape of the data must read as its text:
// members meeting anywhere, trailing garbage, and a Ctrl-Z that stops the
// reading while the thread is ahead, which is then stopped.
TEST(Inflating, LargeFilesReadAsTheirTextWhileInflatedAhead) {
    const std::string a = records(5 << 20, 1);
    const std::string b = records(2 << 20, 7);
    const std::string mixed = noise(4 << 20);
    const std::size_t mid_line = a.size() / 2 + 40;
    const struct {
        const char* what;
        std::string text;
        std::string file;
    } inputs[] = {
        {"one member", a, gzip(a)},
        {"members meeting inside a line, empty ones, trailing garbage", a + b,
         gzip(a.substr(0, mid_line)) + gzip("") + gzip(a.substr(mid_line)) + gzip(b) + gzip("") + "garbage\n"},
        {"CRs and NULs in a file as large as its text", mixed, gzip(mixed)},
        {"a Ctrl-Z far in", a, gzip(a + "\x1a" + b + mixed)},
    };
    for (const auto& in : inputs) {
        const std::string expected = by_the_rules(in.text);
        for (const std::size_t piece : {0, 4093}) {
            std::string path;
            for (const reading& r : read_both_ways(in.file, piece, SIZE_MAX, &path)) {
                EXPECT_FALSE(r.error) << in.what << ", reads of " << piece << ": " << r.error_text;
                EXPECT_TRUE(r.text == expected) << in.what << ", reads of " << piece << ": " << r.text.size()
                                                << " bytes read of " << expected.size();
            }
        }
    }
}

// A fault met by the thread shows after all the text inflated before it,
// with the line that names it; a failed read of the file beneath it is a
// read error without one.
TEST(Inflating, AFaultFarIntoTheFileComesAfterTheTextBeforeIt) {
    const std::string text = records((4 << 20) + (50 << 10), 3); // not whole blocks
    const std::string gz = gzip(text);
    const std::string small = gzip("ATOM\n");
    std::string bad_crc = gz;
    bad_crc[gz.size() - 6] = static_cast<char>(bad_crc[gz.size() - 6] ^ 0x40);
    std::string bad_block = small;
    bad_block[10] = static_cast<char>(bad_block[10] | 6); // block type 3, which deflate does not define
    std::string bad_method = small;
    bad_method[2] = 7;
    const struct {
        const char* what;
        std::string file;
        std::size_t fail_at; // bytes the reads deliver before failing
        const char* fault;   // nullptr: a read error
    } cases[] = {
        {"the trailer cut short", gz.substr(0, gz.size() - 4), SIZE_MAX, "compressed data is truncated"},
        {"the CRC changed", bad_crc, SIZE_MAX, "compressed data is corrupt (CRC or length mismatch)"},
        {"a later member of an unknown method", gz + bad_method, SIZE_MAX,
         "compressed data is corrupt (bad gzip header)"},
        {"a later member of a reserved block type", gz + bad_block, SIZE_MAX,
         "compressed data is corrupt (bad deflate data)"},
        {"a read that fails", gz, gz.size() * 3 / 4, nullptr},
    };
    for (const auto& c : cases) {
        std::string path;
        for (const reading& r : read_both_ways(c.file, 0, c.fail_at, &path)) {
            EXPECT_TRUE(r.error) << c.what;
            EXPECT_EQ(r.error_text, c.fault ? path + ": " + c.fault : "") << c.what;
            EXPECT_TRUE(text.compare(0, r.text.size(), r.text) == 0) << c.what << ": not the text's start";
            // Only what the failing read had gathered (a line, or a
            // thousand bytes) is missing, but for a failed read, which also
            // loses what the rest of the file held.
            if (c.fault) {
                EXPECT_LT(text.size() - r.text.size(), 1000u) << c.what;
            } else {
                EXPECT_GT(r.text.size(), text.size() / 2) << c.what;
            }
        }
    }
}

// A reader that stops early, as one that meets a fault does, closes the
// stream while the thread is ahead of it, its ring full, waiting for a
// block to come back. The close must stop it; should it wait for ever, a
// watchdog ends the tests after ten seconds.
TEST(Inflating, ClosingWhileTheThreadWaitsForTheReaderStopsIt) {
    const std::string text = records(6 << 20, 11);
    const std::string path = fresh_dir() + "/in.gz";
    write_file(path, gzip(text));
    std::mutex m;
    std::condition_variable cv;
    bool closed = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> hold(m);
        if (!cv.wait_for(hold, std::chrono::seconds(10), [&] { return closed; })) {
            std::fputs("the close of a stream waited for its inflating thread\n", stderr);
            std::_Exit(1);
        }
    });
    text_stream* in = ts_open(path.c_str(), "r");
    std::string start(3 << 20, '\0'); // past the thread's start
    EXPECT_EQ(ts_read(in, &start[0], start.size()), start.size());
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // time to fill the ring
    ts_close(in);
    {
        const std::lock_guard<std::mutex> hold(m);
        closed = true;
    }
    cv.notify_one();
    watchdog.join();
    EXPECT_TRUE(start == text.substr(0, start.size()));
}

// A pipe whose writer keeps it open, as a program that has more to say
// would: its data come in two parts, and a reader that stops at the Ctrl-Z
// in the second closes the stream at once, while the thread, ahead of it,
// waits for more. The first part ends short of the Ctrl-Z's block, so that
// the reader has caught up and waits when the second brings that block and
// a little more: it must be woken for that one block. Should the reader or
// the close wait for the pipe's writer instead, the writer closes the pipe
// after ten seconds and says so.
TEST(Inflating, ClosingEarlyDoesNotWaitForAPipeToEnd) {
    const std::string text = records(3 << 20, 5);
    const std::string tail = records(300 << 10, 9);
    const std::string gz = gzip(text + "\x1a" + tail);
    // Where the compressed bytes of a place in the text end, about: the
    // records shrink evenly.
    const auto at_text = [&](std::size_t pos) { return gz.size() * pos / (text.size() + 1 + tail.size()); };
    const std::size_t first_part = at_text(text.size() - (64 << 10));
    const std::size_t both_parts = at_text(text.size() + (200 << 10));
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    ASSERT_GE(fcntl(ends[1], F_SETPIPE_SZ, 1 << 20), static_cast<int>(gz.size())); // no write waits
    std::mutex m;
    std::condition_variable cv;
    bool closed = false;
    bool writer_gave_up = false;
    std::thread writer([&] {
        const auto put = [&](std::size_t from, std::size_t to) {
            return write(ends[1], gz.data() + from, to - from) == static_cast<ssize_t>(to - from);
        };
        std::unique_lock<std::mutex> hold(m);
        if (put(0, first_part) && !cv.wait_for(hold, std::chrono::milliseconds(200), [&] { return closed; }))
            put(first_part, both_parts);
        writer_gave_up = !cv.wait_for(hold, std::chrono::seconds(10), [&] { return closed; });
        close(ends[1]);
    });
    text_stream* in = ts_open_fd(ends[0], "-", "r");
    const reading r = read_stream(in, true);
    ts_close(in);
    {
        const std::lock_guard<std::mutex> hold(m);
        closed = true;
    }
    cv.notify_one();
    writer.join();
    EXPECT_FALSE(writer_gave_up) << "the reading waited for the pipe's writer";
    EXPECT_FALSE(r.error);
    EXPECT_TRUE(r.text == text) << r.text.size() << " bytes read of " << text.size();
}

// Files compressed by programs whose data are not read fail their first
// read, with the line that says which and how to decompress them. A pipe
// may give the magic a byte at a time; a start that only resembles a magic
// is text.
TEST(ForeignCompression, TheMagicIsToldInReadsOfAnySize) {
    const struct {
        std::string magic;
        const char* says;
    } formats[] = {
        {std::string("\xFD" "7zXZ\0", 6), "compressed with xz, which is not read here; decompress it first (xz -d)"},
        {"BZh9", "compressed with bzip2, which is not read here; decompress it first (bzip2 -d)"},
        {"BZh1", "compressed with bzip2, which is not read here; decompress it first (bzip2 -d)"},
        {"\x28\xB5\x2F\xFD", "compressed with zstd, which is not read here; decompress it first (zstd -d)"},
        {"LZIP", "compressed with lzip, which is not read here; decompress it first (lzip -d)"},
        {std::string("PK\x03\x04", 4), "compressed with zip, which is not read here; decompress it first (unzip)"},
    };
    const std::string resembling[] = {
        "BZh0 digits from 1\n",  "BZhx\n", "BZ", "BZh",       std::string("\xFD" "7zXZ!", 6),
        "\x28\xB5\x2F\n",        "LZIp\n", "LZI", "PK\x03\x05",
    };
    for (const std::size_t piece : {0, 1, 2, 3}) {
        for (const auto& f : formats) {
            std::string path;
            for (const reading& r : read_both_ways(f.magic + "the rest of the data\n", piece, SIZE_MAX, &path)) {
                EXPECT_TRUE(r.error) << f.says << ", reads of " << piece;
                EXPECT_EQ(r.error_text, path + ": " + f.says) << "reads of " << piece;
                EXPECT_EQ(r.text, "") << f.says;
            }
        }
        for (const std::string& start : resembling) {
            std::string path;
            for (const reading& r : read_both_ways(start, piece, SIZE_MAX, &path)) {
                EXPECT_FALSE(r.error) << start << ", reads of " << piece << ": " << r.error_text;
                EXPECT_EQ(r.text, start) << "reads of " << piece;
            }
        }
    }
}
