#include "io/textio.h"

#include "io/byte_source.h"
#include "io/kernels.h"
#include "io/system_calls.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define PDBSCENE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/asan_interface.h>
#define PDBSCENE_ASAN 1
#endif
#endif

namespace {

constexpr char ctrl_z = 26;
// Large enough that a block holds well over a thousand structure lines.
constexpr std::size_t read_block = 128 * 1024;
// Writes go out in larger blocks: the file system's cost of a new file's
// pages falls with the size of each write (about a fifth of the run's system
// time between 128 KiB and 512 KiB on ext4; no less beyond).
constexpr std::size_t write_block = 512 * 1024;
// How far past the data a search may load: one block of its widest kind.
constexpr std::size_t search_room = 32;
// Room for a file's name in the message about its compressed data: as long
// as a name the system opens may be.
constexpr std::size_t name_room = 4096;

} // namespace

struct text_stream {
    int fd;
    bool writing;
    bool eof;
    bool error;
    bool data_ended; // a Ctrl-Z was met: nothing after it is read
    // buf[pos, end) still stands as it was read: the text rules are applied
    // only when a search of it meets a byte they concern (see next_piece).
    bool raw;
    std::size_t pos;
    std::size_t end;
    std::size_t nul; // once the rules are applied: the first NUL at or after pos, or end
    byte_source src;
    char name[name_room];
    char message[name_room + 96]; // set when src.fault is
    std::size_t size; // of buf, less the room past the data
    // The block being read or written, with room past the data so that a
    // search may load whole blocks: the stream's own, or one the byte source
    // handed over.
    char* buf;
    char* own;
};

namespace {

// Out of line, so that the reading step it serves stays small enough to
// inline into its callers.
[[gnu::noinline]] std::size_t find_control(const char* from, std::size_t n) {
    return kernels().find_control(from, n);
}

// Drops every CR of buf[0, len) in place and returns the new length.
std::size_t drop_cr(char* buf, std::size_t len) {
    char* out = static_cast<char*>(std::memchr(buf, '\r', len));
    if (out == nullptr) return len;
    const char* in = out + 1;
    const char* const stop = buf + len;
    while (in < stop) {
        const void* cr = std::memchr(in, '\r', static_cast<std::size_t>(stop - in));
        const char* piece_end = cr ? static_cast<const char*>(cr) : stop;
        const auto piece = static_cast<std::size_t>(piece_end - in);
        std::memmove(out, in, piece);
        out += piece;
        in = piece_end + 1;
    }
    return static_cast<std::size_t>(out - buf);
}

std::size_t next_nul(const text_stream* s, std::size_t from) {
    const void* nul = std::memchr(s->buf + from, '\0', s->end - from);
    return nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - s->buf) : s->end;
}

// A search may load a little past the data, so AddressSanitizer would not
// see a read that ran further into the block; in its builds the bytes past
// the data and the room for searches are marked unreadable.
void guard_read_buffer(text_stream* s) {
#ifdef PDBSCENE_ASAN
    ASAN_UNPOISON_MEMORY_REGION(s->buf, s->size + search_room);
    ASAN_POISON_MEMORY_REGION(s->buf + s->end + search_room, s->size - s->end);
#else
    (void)s;
#endif
}

void unguard_buffer(text_stream* s) {
#ifdef PDBSCENE_ASAN
    ASAN_UNPOISON_MEMORY_REGION(s->buf, s->size + search_room);
#else
    (void)s;
#endif
}

// Reads the next block as it stands in the file, once decompressed. Returns
// false, with the end-of-file or error indicator set, when there is none.
bool read_raw(text_stream* s) {
    s->pos = s->end = 0;
    unguard_buffer(s);
    s->buf = s->own;
    if (!s->data_ended) {
        char* block = s->own;
        const long got = bs_read(&s->src, &block);
        if (got < 0) {
            s->error = true;
            if (s->src.fault != nullptr)
                std::snprintf(s->message, sizeof s->message, "%s: %s", s->name, s->src.fault);
            return false;
        }
        if (got > 0) {
            s->buf = block;
            s->end = static_cast<std::size_t>(got);
            s->raw = true;
            guard_read_buffer(s);
            return true;
        }
    }
    s->eof = true;
    return false;
}

// Applies the text rules to the rest of the block: the data ends at a
// Ctrl-Z, every CR is dropped, and the next NUL is found.
[[gnu::noinline]] void apply_text_rules(text_stream* s) {
    char* const from = s->buf + s->pos;
    std::size_t len = s->end - s->pos;
    if (const void* z = std::memchr(from, ctrl_z, len)) {
        len = static_cast<std::size_t>(static_cast<const char*>(z) - from);
        s->data_ended = true;
    }
    s->end = s->pos + drop_cr(from, len);
    s->raw = false;
    s->nul = next_nul(s, s->pos);
    guard_read_buffer(s);
}

// The next piece of a line in the block: from pos up to and including the
// first LF, at most `room` characters; `text` counts those before a NUL.
struct piece {
    std::size_t len;
    std::size_t text;
    bool lf;
};

// The next piece once the rules apply: searched byte by byte, its text ended
// by the next NUL.
[[gnu::noinline]] piece cooked_piece(text_stream* s, std::size_t room) {
    const char* const from = s->buf + s->pos;
    const std::size_t avail = s->end - s->pos < room ? s->end - s->pos : room;
    const void* lf = std::memchr(from, '\n', avail);
    const std::size_t len = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - from) + 1 : avail;
    const std::size_t text = s->nul < s->pos + len ? s->nul - s->pos : len;
    return {len, text, lf != nullptr};
}

// In a raw block: where the first control character of the next `room`
// characters stands, counted from pos, or *avail, the count searched.
std::size_t first_control(const text_stream* s, std::size_t room, std::size_t* avail) {
    *avail = s->end - s->pos < room ? s->end - s->pos : room;
    return find_control(s->buf + s->pos, *avail);
}

// Lines of a structure file hold no control character but their LF, so a
// raw block is searched for the first control character only: when that is
// the LF, or there is none, the piece needs no rule. Any other (a CR, a
// Ctrl-Z, a NUL, a tab) brings the rules onto the rest of the block, which
// is cooked from then on. Needs pos < end; a piece of length 0 means the
// rules left nothing of the block.
piece next_piece(text_stream* s, std::size_t room) {
    if (s->raw) {
        std::size_t avail = 0;
        const std::size_t at = first_control(s, room, &avail);
        if (at == avail) return {avail, avail, false};
        if (s->buf[s->pos + at] == '\n') return {at + 1, at + 1, true};
        apply_text_rules(s);
    }
    return cooked_piece(s, room);
}

// Moves past a piece; a cooked block keeps the place of its next NUL.
void take_piece(text_stream* s, const piece& p) {
    if (!s->raw && s->nul < s->pos + p.len) s->nul = next_nul(s, s->pos + p.len);
    s->pos += p.len;
}

void flush(text_stream* s) {
    if (s->end > 0 && !s->error && !ts_write_all(s->fd, s->buf, s->end)) s->error = true;
    s->end = 0;
}

} // namespace

bool ts_write_all(int fd, const char* data, std::size_t len) {
    while (len > 0) {
        const ssize_t put = ts_sys.write(fd, data, len);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            if (put == 0) errno = ENOSPC; // a write that takes nothing can take nothing more
            return false;
        }
        data += put;
        len -= static_cast<std::size_t>(put);
    }
    return true;
}

text_stream* ts_open(const char* name, const char* mode) {
    const bool writing = mode[0] == 'w';
    const int flags = writing ? O_WRONLY | O_CREAT | O_TRUNC : O_RDONLY;
    const int fd = ts_sys.open(name, flags | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    return ts_open_fd(fd, name, mode);
}

text_stream* fsetup(const char* name, const char* mode, fault* failed) {
    text_stream* stream = ts_open(name, mode);
    if (stream == nullptr) {
        *failed = failure(2, std::string("Error opening ") + name + "\n" + name + ": " + std::strerror(errno));
        return nullptr;
    }
    // A folder opens for reading, and its first read fails with a message
    // that would name no file.
    struct stat st {};
    if (fstat(stream->fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ts_close(stream);
        *failed = failure(2, std::string(name) + ": is a directory");
        return nullptr;
    }
    return stream;
}

text_stream* ts_open_fd(int fd, const char* name, const char* mode) {
    auto* s = new text_stream{};
    s->fd = fd;
    s->writing = mode[0] == 'w';
    s->size = s->writing ? write_block : read_block;
    s->buf = s->own = new char[s->size + search_room];
    bs_start(&s->src, fd, read_block, search_room);
    std::snprintf(s->name, sizeof s->name, "%s", name);
    return s;
}

// Out of line, so that ts_getline, which falls back on it for a line across
// blocks, stays small.
[[gnu::noinline]] std::size_t ts_gets(char* buf, std::size_t size, text_stream* s, std::size_t* text_len) {
    if (size == 0) return 0;
    const std::size_t limit = size - 1;
    std::size_t stored = 0;
    std::size_t before_nul = limit + 1; // no NUL seen yet
    while (stored < limit) {
        if (s->pos == s->end && !read_raw(s)) break;
        const piece p = next_piece(s, limit - stored);
        std::memcpy(buf + stored, s->buf + s->pos, p.len);
        if (before_nul > limit && p.text < p.len) before_nul = stored + p.text;
        stored += p.len;
        take_piece(s, p);
        if (p.lf) break;
    }
    if (s->error || stored == 0) return 0;
    buf[stored] = '\0';
    if (text_len) *text_len = before_nul < stored ? before_nul : stored;
    return stored;
}

namespace {

// ts_getline for a cooked block, a line across blocks, the end of the data.
[[gnu::noinline]] const char* getline_any(text_stream* s, char* buf, std::size_t size, std::size_t* len,
                                          std::size_t* text_len) {
    if (size >= 2 && s->pos < s->end) {
        const piece p = next_piece(s, size - 1);
        // Whole in the block: it ends at its LF, or at the size limit.
        if (p.lf || p.len == size - 1) {
            const char* const line = s->buf + s->pos;
            take_piece(s, p);
            *len = p.len;
            *text_len = p.text;
            return line;
        }
    }
    *len = ts_gets(buf, size, s, text_len);
    return *len > 0 ? buf : nullptr;
}

} // namespace

const char* ts_getline(text_stream* s, char* buf, std::size_t size, std::size_t* len, std::size_t* text_len) {
    // The usual line: in a raw block, whole, its LF the first control byte.
    if (s->raw && size >= 2) {
        const char* const from = s->buf + s->pos;
        std::size_t avail = 0;
        const std::size_t at = first_control(s, size - 1, &avail);
        if (at < avail && from[at] == '\n') {
            s->pos += at + 1;
            *len = *text_len = at + 1;
            return from;
        }
    }
    return getline_any(s, buf, size, len, text_len);
}

std::size_t ts_read(text_stream* s, char* buf, std::size_t len) {
    std::size_t stored = 0;
    while (stored < len) {
        if (s->pos == s->end && !read_raw(s)) break;
        if (s->raw) apply_text_rules(s);
        std::size_t n = s->end - s->pos;
        if (n > len - stored) n = len - stored;
        std::memcpy(buf + stored, s->buf + s->pos, n);
        stored += n;
        s->pos += n;
        if (!s->raw && s->nul < s->pos) s->nul = next_nul(s, s->pos);
    }
    return s->error ? 0 : stored;
}

const char* ts_peek(text_stream* s, std::size_t* avail) {
    if (s->pos == s->end) read_raw(s);
    *avail = s->end - s->pos;
    return s->buf + s->pos;
}

bool ts_eof(const text_stream* s) { return s->eof; }

bool ts_error(const text_stream* s) { return s->error; }

const char* ts_error_text(const text_stream* s) {
    return s->error && s->src.fault != nullptr ? s->message : nullptr;
}

void ts_write(text_stream* s, const char* data, std::size_t len) {
    while (len > 0) {
        // Every input byte may become two, should all of them be LFs.
        const std::size_t room = (s->size - s->end) / 2;
        const std::size_t chunk = len < room ? len : room;
        if (chunk < len && chunk < write_block / 2) {
            flush(s);
            continue;
        }
        const char* const stop = data + chunk;
        char* out = s->buf + s->end;
        while (data < stop) {
            const void* lf = std::memchr(data, '\n', static_cast<std::size_t>(stop - data));
            const char* piece_end = lf ? static_cast<const char*>(lf) : stop;
            const auto piece = static_cast<std::size_t>(piece_end - data);
            std::memcpy(out, data, piece);
            out += piece;
            data = piece_end;
            if (lf) {
                *out++ = '\r';
                *out++ = '\n';
                ++data;
            }
        }
        s->end = static_cast<std::size_t>(out - s->buf);
        len -= chunk;
    }
}

void ts_puts(text_stream* s, const char* text) { ts_write(s, text, std::strlen(text)); }

char* ts_line_space(text_stream* s, std::size_t max) {
    if (s->size - s->end < max + 2) flush(s);
    return s->buf + s->end;
}

void ts_end_line(text_stream* s, char* end) {
    end[0] = '\r';
    end[1] = '\n';
    s->end = static_cast<std::size_t>(end + 2 - s->buf);
}

bool ts_flush(text_stream* s) {
    flush(s);
    return !s->error;
}

int ts_close(text_stream* s) {
    // The block may be the byte source's, which goes with it.
    unguard_buffer(s);
    if (s->writing)
        flush(s);
    else
        bs_finish(&s->src);
    const bool closed = ::close(s->fd) == 0;
    const bool failed = s->error || !closed;
    delete[] s->own;
    delete s;
    return failed ? -1 : 0;
}
