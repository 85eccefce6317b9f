#include "byte_source.h"

#include "textio.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <isa-l/igzip_lib.h>

namespace {

constexpr std::uint8_t magic[2] = {0x1F, 0x8B};
// Compressed input is read in blocks as large as the text streams' blocks,
// so that the first block, read before the kind is known, fits in one.
constexpr std::size_t in_block = 128 * 1024;

} // namespace

struct inflater {
    bool file_ended; // every byte of the file is in `in` or has been used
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

bool starts_member(const std::uint8_t* at, std::size_t avail) {
    return avail >= 2 && at[0] == magic[0] && at[1] == magic[1];
}

bool fail(byte_source* src, const char* what) {
    src->failed = true;
    src->fault = what;
    return false;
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
// False on a read error.
bool refill(byte_source* src, std::uint32_t want) {
    inflater* gz = src->gz;
    inflate_state& st = gz->state;
    std::memmove(gz->in, st.next_in, st.avail_in);
    st.next_in = gz->in;
    while (st.avail_in < want && !gz->file_ended) {
        const long got = read_some(src->fd, gz->in + st.avail_in, in_block - st.avail_in);
        if (got < 0) return false;
        if (got == 0) gz->file_ended = true;
        st.avail_in += static_cast<std::uint32_t>(got);
    }
    return true;
}

// A member's flag byte, the fourth, may not set the bits gzip reserves
// (the inflater lets them pass). False on a failure.
bool start_member(byte_source* src) {
    constexpr std::uint8_t reserved_flags = 0xE0;
    inflate_state& st = src->gz->state;
    if (st.avail_in < 4 && !refill(src, 4)) return fail(src, nullptr);
    if (st.avail_in >= 4 && (st.next_in[3] & reserved_flags) != 0)
        return fail(src, "compressed data is corrupt (bad gzip header)");
    return true;
}

// After a member: another follows when the next two bytes are the magic.
// Anything else ends the data, as gzip ignores trailing garbage.
bool next_member(byte_source* src) {
    inflate_state& st = src->gz->state;
    if (st.avail_in < 2 && !refill(src, 2)) return fail(src, nullptr);
    if (!starts_member(st.next_in, st.avail_in)) {
        src->ended = true;
        return true;
    }
    isal_inflate_reset(&st); // keeps the input, and the gzip wrapper setting
    return start_member(src);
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

// Inflates until the output is full or the data end. False on a failure.
bool inflate_some(byte_source* src) {
    inflate_state& st = src->gz->state;
    while (st.avail_out > 0 && !src->ended) {
        if (st.block_state == ISAL_BLOCK_FINISH) {
            if (!next_member(src)) return false;
            continue;
        }
        if (st.avail_in == 0 && !refill(src, 1)) return fail(src, nullptr);
        const progress before = progress_of(st);
        const int code = isal_inflate(&st);
        if (code < 0 || code == ISAL_NEED_DICT) return fail(src, corruption(code, st));
        // Stuck with input left would be a fault of the inflater; with none
        // left, the file ended inside a member.
        if (progress_of(st) == before)
            return fail(src, st.avail_in == 0 ? "compressed data is truncated" : corruption(code, st));
    }
    return true;
}

// The text inflated before a failure is given first, as a file's bytes
// before a read error are; the failure shows in the next read.
long inflate_into(byte_source* src, char* buf, std::size_t len) {
    if (src->failed) return -1;
    inflate_state& st = src->gz->state;
    st.next_out = reinterpret_cast<std::uint8_t*>(buf);
    st.avail_out = static_cast<std::uint32_t>(len < UINT32_MAX ? len : UINT32_MAX);
    inflate_some(src);
    const auto produced = static_cast<long>(len - st.avail_out);
    return produced > 0 || !src->failed ? produced : -1;
}

inflater* new_inflater() {
    auto* gz = new inflater;
    gz->file_ended = false;
    isal_inflate_init(&gz->state);
    gz->state.crc_flag = ISAL_GZIP;
    return gz;
}

// The first read tells the kind. It goes to the caller's buffer, where a
// plain file's bytes stay; a gzip file's are moved to the inflater's input.
long first_read(byte_source* src, char* buf, std::size_t len) {
    const std::size_t first = len < in_block ? len : in_block;
    long got = read_some(src->fd, buf, first);
    // The magic is two bytes, and a read may give one.
    while (got == 1 && static_cast<std::uint8_t>(buf[0]) == magic[0]) {
        const long more = read_some(src->fd, buf + 1, first - 1);
        if (more <= 0) {
            if (more < 0) return -1;
            break;
        }
        got += more;
    }
    if (got < 0) return -1;
    src->started = true;
    if (!starts_member(reinterpret_cast<const std::uint8_t*>(buf), static_cast<std::size_t>(got))) return got;
    src->gz = new_inflater();
    std::memcpy(src->gz->in, buf, static_cast<std::size_t>(got));
    src->gz->state.next_in = src->gz->in;
    src->gz->state.avail_in = static_cast<std::uint32_t>(got);
    if (!start_member(src)) return -1;
    return inflate_into(src, buf, len);
}

} // namespace

void bs_start(byte_source* src, int fd) {
    bs_finish(src);
    *src = byte_source{fd, false, false, false, nullptr, nullptr};
}

long bs_read(byte_source* src, char* buf, std::size_t len) {
    if (src->gz != nullptr) return inflate_into(src, buf, len);
    if (src->started) return read_some(src->fd, buf, len);
    if (src->failed) return -1;
    return first_read(src, buf, len);
}

void bs_finish(byte_source* src) {
    delete src->gz;
    src->gz = nullptr;
}
