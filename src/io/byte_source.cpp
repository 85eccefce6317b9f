#include "io/byte_source.h"

#include "io/system_calls.h"

#include <cerrno>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <isa-l/igzip_lib.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

// Compressed input is read in blocks of this size. The first read, made
// before the kind is known, goes to the reader's block and is moved here.
constexpr std::size_t in_block = 128 * 1024;
// Blocks in the inflating thread's ring, the one its reader holds included.
// A side that waits for the other is woken only once `batch` blocks are
// ready for it, not for each: a wake-up costs the waker a system call and
// more (an interrupt to the sleeper's processor), about a tenth of the time
// a block takes to inflate, and the side that wakes is the slower one. Six
// blocks woken three at a time convert a large file as fast as more do;
// fewer wake too often, and each more costs a smaller file the time of its
// pages, new to the process. A reader of a pipe is woken for each block all
// the same: the next ones may wait on the pipe's writer, who may wait on the
// reader.
constexpr std::size_t ring_blocks = 6;
constexpr std::size_t batch = 3;
// The first blocks are inflated in the reader's thread, into its own block:
// the thread and its ring cost about what parsing two megabytes of text
// beside the inflating saves, so a smaller file is done without them.
constexpr std::size_t blocks_before_thread = 16;

// The magic numbers a file's first bytes are compared with. gzip's is read
// here; the others belong to compressors this program does not read, and
// their fault says so. bzip2's magic ends in the digit of its block size.
struct magic {
    const char* bytes;
    std::size_t len;
    bool then_digit; // a digit 1-9 follows the bytes
    const char* fault;
};

constexpr magic magics[] = {
    {"\x1F\x8B", 2, false, nullptr},
    {"\xFD" "7zXZ\0", 6, false, "compressed with xz, which is not read here; decompress it first (xz -d)"},
    {"BZh", 3, true, "compressed with bzip2, which is not read here; decompress it first (bzip2 -d)"},
    {"\x28\xB5\x2F\xFD", 4, false, "compressed with zstd, which is not read here; decompress it first (zstd -d)"},
    {"LZIP", 4, false, "compressed with lzip, which is not read here; decompress it first (lzip -d)"},
    {"PK\x03\x04", 4, false, "compressed with zip, which is not read here; decompress it first (unzip)"},
};
const magic& gzip_magic = magics[0];

enum class match { no, partly, whole };

// Whether the first `avail` bytes of a file are the magic, or the start of it.
match match_of(const magic& m, const char* at, std::size_t avail) {
    const std::size_t whole = m.len + (m.then_digit ? 1 : 0);
    for (std::size_t i = 0; i < whole; ++i) {
        if (i == avail) return match::partly;
        const bool fits = i < m.len ? at[i] == m.bytes[i] : at[i] >= '1' && at[i] <= '9';
        if (!fits) return match::no;
    }
    return match::whole;
}

// The thread that inflates ahead and the ring of blocks it fills. Block
// `made % ring_blocks` is the next it fills, block `taken % ring_blocks` the
// next the reader gets, or holds while `holding`.
struct read_ahead {
    std::mutex lock;
    std::condition_variable filled; // the reader waits on it
    std::condition_variable freed;  // the thread waits on it
    std::unique_ptr<char[]> blocks;
    std::size_t stride = 0; // a block and its room
    long lengths[ring_blocks] = {};
    std::size_t made = 0;
    std::size_t taken = 0;
    bool holding = false;
    bool reader_waits = false;
    bool thread_waits = false;
    bool done = false; // the inflater has ended or failed: nothing more is made
    bool stop = false; // the reader has gone
    std::thread thread;
};

} // namespace

// Its state is the reader's until a thread inflates ahead, and that
// thread's from then on, but for `wake`, set before the thread starts; the
// reader sees `failed` and `fault` only once the thread is done.
struct inflater {
    int fd;
    bool file_ended = false; // every byte of the file is in `in` or has been used
    bool ended = false;      // no more data: the last member and what follows it are done
    bool failed = false;
    const char* fault = nullptr; // once failed: as byte_source's
    // While a thread reads a pipe or a device, where a read may wait for
    // ever: an eventfd that the reader's going away makes readable.
    int wake = -1;
    std::size_t blocks_inflated = 0; // in the reader's thread
    std::unique_ptr<read_ahead> ahead;
    inflate_state state;
    std::uint8_t in[in_block];
};

namespace {

long read_some(int fd, void* buf, std::size_t len) {
    for (;;) {
        const ssize_t got = ts_sys.read(fd, buf, len);
        if (got >= 0 || errno != EINTR) return static_cast<long>(got);
    }
}

// A read of the compressed file; -1 as for a failed read once the reader has
// gone, when only the thread is left waiting.
long read_input(inflater* gz, std::uint8_t* to, std::size_t len) {
    if (gz->wake >= 0) {
        pollfd ready[2] = {{gz->fd, POLLIN, 0}, {gz->wake, POLLIN, 0}};
        while (poll(ready, 2, -1) < 0 && errno == EINTR) {
        }
        if (ready[1].revents != 0) return -1;
    }
    return read_some(gz->fd, to, len);
}

void fail(inflater* gz, const char* what) {
    gz->failed = true;
    gz->fault = what;
}

const char* corruption(int code, const inflate_state& st) {
    switch (code) {
    case ISAL_INVALID_WRAPPER:
    case ISAL_UNSUPPORTED_METHOD:
        return "compressed data is corrupt (bad gzip header)";
    case ISAL_INCORRECT_CHECKSUM:
        // The header may carry a checksum of its own; it is checked before
        // the first block, the trailer's after the last.
        return st.block_state == ISAL_BLOCK_NEW_HDR || st.block_state == ISAL_GZIP_HCRC
                   ? "compressed data is corrupt (bad gzip header)"
                   : "compressed data is corrupt (CRC or length mismatch)";
    default:
        return "compressed data is corrupt (bad deflate data)";
    }
}

// Tops the compressed input up to at least `want` bytes, its unused rest
// moved to the front first; fewer are left only at the end of the file.
// A failed read fails the inflater.
void refill(inflater* gz, std::uint32_t want) {
    inflate_state& st = gz->state;
    std::memmove(gz->in, st.next_in, st.avail_in);
    st.next_in = gz->in;
    while (st.avail_in < want && !gz->file_ended) {
        const long got = read_input(gz, gz->in + st.avail_in, in_block - st.avail_in);
        if (got < 0) return fail(gz, nullptr);
        if (got == 0) gz->file_ended = true;
        st.avail_in += static_cast<std::uint32_t>(got);
    }
}

// A member's flag byte, the fourth, may not set the bits gzip reserves
// (the inflater lets them pass).
void start_member(inflater* gz) {
    constexpr std::uint8_t reserved_flags = 0xE0;
    inflate_state& st = gz->state;
    if (st.avail_in < 4) refill(gz, 4);
    if (!gz->failed && st.avail_in >= 4 && (st.next_in[3] & reserved_flags) != 0)
        fail(gz, "compressed data is corrupt (bad gzip header)");
}

// After a member: another follows when the next two bytes are the magic.
// Anything else ends the data, as gzip ignores trailing garbage.
void next_member(inflater* gz) {
    inflate_state& st = gz->state;
    if (st.avail_in < 2) refill(gz, 2);
    if (gz->failed) return;
    if (match_of(gzip_magic, reinterpret_cast<const char*>(st.next_in), st.avail_in) != match::whole) {
        gz->ended = true;
        return;
    }
    isal_inflate_reset(&st); // keeps the input, and the gzip wrapper setting
    start_member(gz);
}

// How far the inflater has gone: a call that moves none of these made no
// progress and will make none with the same input.
struct progress {
    std::uint32_t avail_in, avail_out;
    std::int32_t bits;
    int block_state;
    bool operator==(const progress& o) const {
        return avail_in == o.avail_in && avail_out == o.avail_out && bits == o.bits &&
               block_state == o.block_state;
    }
};

progress progress_of(const inflate_state& st) {
    return {st.avail_in, st.avail_out, st.read_in_length, static_cast<int>(st.block_state)};
}

// Inflates into buf until it is full, the data end or the inflater fails;
// returns the count.
std::size_t inflate_into(inflater* gz, char* buf, std::size_t len) {
    inflate_state& st = gz->state;
    st.next_out = reinterpret_cast<std::uint8_t*>(buf);
    st.avail_out = static_cast<std::uint32_t>(len < UINT32_MAX ? len : UINT32_MAX);
    while (st.avail_out > 0 && !gz->ended && !gz->failed) {
        if (st.block_state == ISAL_BLOCK_FINISH) {
            next_member(gz);
            continue;
        }
        if (st.avail_in == 0) {
            refill(gz, 1);
            if (gz->failed) break;
        }
        const progress before = progress_of(st);
        const int code = isal_inflate(&st);
        if (code < 0 || code == ISAL_NEED_DICT) {
            fail(gz, corruption(code, st));
        } else if (progress_of(st) == before) {
            // Stuck with input left would be a fault of the inflater; with
            // none left, the file ended inside a member.
            fail(gz, st.avail_in == 0 ? "compressed data is truncated" : corruption(code, st));
        }
    }
    return static_cast<std::size_t>(reinterpret_cast<char*>(st.next_out) - buf);
}

// The text inflated before a failure is given first, as a file's bytes
// before a read error are; the failure shows in the next read.
long deliver(byte_source* src, std::size_t count) {
    if (count > 0 || !src->gz->failed) return static_cast<long>(count);
    src->failed = true;
    src->fault = src->gz->fault;
    return -1;
}

// How many filled blocks wake a reader that waits for them.
std::size_t reader_batch(const inflater* gz) { return gz->wake >= 0 ? 1 : batch; }

// The inflating thread: fills the ring's free blocks, in order, until the
// data end, the inflater fails or the reader goes.
void fill_ahead(inflater* gz, std::size_t block) {
    read_ahead& a = *gz->ahead;
    std::unique_lock<std::mutex> hold(a.lock);
    for (;;) {
        if (a.made - a.taken == ring_blocks && !a.stop) {
            a.thread_waits = true;
            a.freed.wait(hold, [&a] { return a.made - a.taken <= ring_blocks - batch || a.stop; });
            a.thread_waits = false;
        }
        if (a.stop) return;
        const std::size_t slot = a.made % ring_blocks;
        char* const to = a.blocks.get() + slot * a.stride;
        hold.unlock();
        const std::size_t got = inflate_into(gz, to, block);
        hold.lock();
        if (got > 0) {
            a.lengths[slot] = static_cast<long>(got);
            ++a.made;
        }
        a.done = gz->ended || gz->failed;
        if (a.reader_waits && (a.made - a.taken >= reader_batch(gz) || a.done)) a.filled.notify_one();
        if (a.done) return;
    }
}

// The next block the thread filled: the one the reader held goes back to it.
long take_block(byte_source* src, char** data) {
    read_ahead& a = *src->gz->ahead;
    std::unique_lock<std::mutex> hold(a.lock);
    if (a.holding) {
        a.holding = false;
        ++a.taken;
        if (a.thread_waits && a.made - a.taken <= ring_blocks - batch) a.freed.notify_one();
    }
    if (a.made == a.taken && !a.done) {
        const std::size_t wanted = reader_batch(src->gz);
        a.reader_waits = true;
        a.filled.wait(hold, [&a, wanted] { return a.made - a.taken >= wanted || a.done; });
        a.reader_waits = false;
    }
    if (a.made == a.taken) return deliver(src, 0);
    const std::size_t slot = a.taken % ring_blocks;
    a.holding = true;
    *data = a.blocks.get() + slot * a.stride;
    return a.lengths[slot];
}

// Once the reader has had its first blocks, a file with more to read goes on
// in a thread, when one can be had.
void start_ahead(byte_source* src) {
    inflater* gz = src->gz;
    if (gz->ended || gz->failed || gz->file_ended) return;
    struct stat st {};
    const bool known = fstat(gz->fd, &st) == 0;
    const bool may_wait = !known || !(S_ISREG(st.st_mode) || S_ISBLK(st.st_mode));
    if (may_wait && (gz->wake = eventfd(0, EFD_CLOEXEC)) < 0) return;
    gz->ahead = std::make_unique<read_ahead>();
    read_ahead& a = *gz->ahead;
    a.stride = src->block + src->room;
    a.blocks.reset(new char[ring_blocks * a.stride]);
    // Signals stay the reader's thread's, whose handlers expect them there:
    // the thread starts with all of them blocked.
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    try {
        a.thread = std::thread(fill_ahead, gz, src->block);
    } catch (const std::system_error&) {
        gz->ahead.reset();
        if (gz->wake >= 0) close(gz->wake);
        gz->wake = -1;
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void stop_ahead(inflater* gz) {
    read_ahead& a = *gz->ahead;
    {
        const std::lock_guard<std::mutex> hold(a.lock);
        a.stop = true;
    }
    a.freed.notify_one();
    if (gz->wake >= 0) {
        const std::uint64_t one = 1;
        (void)!write(gz->wake, &one, sizeof one);
    }
    a.thread.join();
    if (gz->wake >= 0) close(gz->wake);
}

// A block inflated in the reader's thread, into its own block.
long inflate_here(byte_source* src, char* buf) {
    inflater* gz = src->gz;
    const long got = deliver(src, gz->failed ? 0 : inflate_into(gz, buf, src->block));
    // From here on the inflater may be the thread's.
    if (++gz->blocks_inflated == blocks_before_thread) start_ahead(src);
    return got;
}

// The first read tells the kind. It goes to the reader's block, where a
// plain file's bytes stay; a gzip file's are moved to the inflater's input,
// and its first block is inflated in place of them. While the bytes so far
// could be the start of a magic, reads go on: a pipe may give one byte at a
// time.
long first_read(byte_source* src, char* buf) {
    const std::size_t first = src->block < in_block ? src->block : in_block;
    std::size_t got = 0;
    const magic* found = nullptr;
    for (bool could_be = true; could_be && found == nullptr && got < first;) {
        const long more = read_some(src->fd, buf + got, first - got);
        if (more < 0) return -1;
        if (more == 0) break;
        got += static_cast<std::size_t>(more);
        could_be = false;
        for (const magic& m : magics) {
            const match how = match_of(m, buf, got);
            if (how == match::whole) found = &m;
            could_be = could_be || how == match::partly;
        }
    }
    src->started = true;
    if (found == nullptr) return static_cast<long>(got);
    if (found->fault != nullptr) {
        src->failed = true;
        src->fault = found->fault;
        return -1;
    }
    auto* gz = src->gz = new inflater;
    gz->fd = src->fd;
    isal_inflate_init(&gz->state);
    gz->state.crc_flag = ISAL_GZIP;
    std::memcpy(gz->in, buf, got);
    gz->state.next_in = gz->in;
    gz->state.avail_in = static_cast<std::uint32_t>(got);
    start_member(gz);
    return inflate_here(src, buf);
}

} // namespace

void bs_start(byte_source* src, int fd, std::size_t block, std::size_t room) {
    bs_finish(src);
    *src = byte_source{fd, block, room, false, false, nullptr, nullptr};
}

long bs_read(byte_source* src, char** data) {
    if (src->failed) return -1;
    inflater* gz = src->gz;
    if (gz == nullptr) return src->started ? read_some(src->fd, *data, src->block) : first_read(src, *data);
    return gz->ahead ? take_block(src, data) : inflate_here(src, *data);
}

void bs_finish(byte_source* src) {
    if (src->gz != nullptr && src->gz->ahead) stop_ahead(src->gz);
    delete src->gz;
    src->gz = nullptr;
}
