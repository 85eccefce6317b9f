#include "textio.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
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
constexpr std::size_t write_block = 128 * 1024;
// A run has at most three files open at once: the scene file, the structure
// file and, before them, the element file.
constexpr int slot_count = 4;

int open_file(const char* name, int flags, mode_t mode) { return ::open(name, flags, mode); }
ssize_t read_file(int fd, void* buf, std::size_t len) { return ::read(fd, buf, len); }
ssize_t write_file(int fd, const void* buf, std::size_t len) { return ::write(fd, buf, len); }

} // namespace

ts_system_calls ts_sys = {open_file, read_file, write_file};

struct text_stream {
    int fd;
    bool in_use;
    bool writing;
    bool eof;
    bool error;
    bool data_ended; // a Ctrl-Z was met: nothing after it is read
    std::size_t pos;
    std::size_t end;
    std::size_t nul; // the first NUL at or after pos, or end
    // Room past the data, so that a search may load whole 16-byte blocks.
    char buf[(read_block > write_block ? read_block : write_block) + 16];
};

namespace {

text_stream slots[slot_count];
bool exit_handler_set = false;

// The end of copy_to_lf from offset i on, once whole groups of four blocks
// no longer fit: single blocks, then the library for the last bytes. Kept
// out of line so that the common path stays a leaf without saved registers.
[[gnu::noinline]] std::size_t copy_rest_to_lf(char* to, std::size_t room, const char* from, std::size_t n,
                                              std::size_t i, bool* lf) {
#ifdef __SSE2__
    const __m128i lf_bytes = _mm_set1_epi8('\n');
    for (; i < n && i + 16 <= room; i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), block);
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, lf_bytes)));
        if (mask != 0) {
            const std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(mask));
            *lf = at < n;
            return *lf ? at + 1 : n;
        }
    }
    if (i >= n) {
        *lf = false;
        return n;
    }
#endif
    const void* found = std::memchr(from + i, '\n', n - i);
    const std::size_t take = found ? static_cast<std::size_t>(static_cast<const char*>(found) - from) + 1 : n;
    std::memcpy(to + i, from + i, take - i);
    *lf = found != nullptr;
    return take;
}

// Copies from[0, n) to `to` up to and including the first LF; returns the
// count copied and sets *lf when it ended at an LF. Lines are short, so the
// search and the copy go together in 16-byte blocks: a block may be loaded up
// to 15 bytes past from + n, and stored while it fits in to[0, room).
std::size_t copy_to_lf(char* to, std::size_t room, const char* from, std::size_t n, bool* lf) {
    std::size_t i = 0;
#ifdef __SSE2__
    const __m128i lf_bytes = _mm_set1_epi8('\n');
    const auto block_at = [&](std::size_t at) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + at), block);
        return _mm_cmpeq_epi8(block, lf_bytes);
    };
    const auto bits = [](__m128i m) { return static_cast<std::uint64_t>(_mm_movemask_epi8(m)); };
    // Four blocks at a time (a structure line is about 81 bytes); the loads
    // stay within 15 bytes of the data's end.
    for (; i + 48 <= n && i + 64 <= room; i += 64) {
        const __m128i lf0 = block_at(i);
        const __m128i lf1 = block_at(i + 16);
        const __m128i lf2 = block_at(i + 32);
        const __m128i lf3 = block_at(i + 48);
        if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(lf0, lf1), _mm_or_si128(lf2, lf3))) == 0) continue;
        const std::uint64_t mask = bits(lf0) | bits(lf1) << 16 | bits(lf2) << 32 | bits(lf3) << 48;
        const std::size_t at = i + static_cast<std::size_t>(__builtin_ctzll(mask));
        *lf = at < n;
        return *lf ? at + 1 : n;
    }
#endif
    return copy_rest_to_lf(to, room, from, n, i, lf);
}

// Where the first LF of from[0, n) stands, or n when there is none. Blocks of
// 16 bytes are loaded whole, up to 15 bytes past from + n, which the read
// buffer has room for. Most structure lines are longer than 64 bytes, so the
// first four blocks are tested at once. Out of line, the reading step it
// serves stays small enough to inline into both passes.
[[gnu::noinline]] std::size_t find_lf(const char* from, std::size_t n) {
    std::size_t i = 0;
#ifdef __SSE2__
    const __m128i lf_bytes = _mm_set1_epi8('\n');
    const auto lf_in = [&](std::size_t at) {
        return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at)), lf_bytes);
    };
    if (n >= 49 && _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(lf_in(0), lf_in(16)),
                                                  _mm_or_si128(lf_in(32), lf_in(48)))) == 0)
        i = 64;
    for (; i < n; i += 16) {
        const auto bits = static_cast<unsigned>(_mm_movemask_epi8(lf_in(i)));
        if (bits != 0) {
            const std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(bits));
            return at < n ? at : n;
        }
    }
    return n;
#else
    const void* lf = std::memchr(from, '\n', n);
    return lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - from) : n;
#endif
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

// The streams are slots of one array, so AddressSanitizer would not see a
// read run past one buffer into the next slot; in its builds the bytes past
// the data and its 16 bytes of room are marked unreadable.
void guard_read_buffer(text_stream* s) {
#ifdef PDBSCENE_ASAN
    ASAN_UNPOISON_MEMORY_REGION(s->buf, sizeof s->buf);
    ASAN_POISON_MEMORY_REGION(s->buf + s->end + 16, sizeof s->buf - s->end - 16);
#else
    (void)s;
#endif
}

void unguard_buffer(text_stream* s) {
#ifdef PDBSCENE_ASAN
    ASAN_UNPOISON_MEMORY_REGION(s->buf, sizeof s->buf);
#else
    (void)s;
#endif
}

// Fills the read buffer with the next block of text. Returns false, with the
// end-of-file or error indicator set, when there is none.
bool refill(text_stream* s) {
    s->pos = s->end = 0;
    unguard_buffer(s);
    while (!s->data_ended) {
        ssize_t got = ts_sys.read(s->fd, s->buf, read_block);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            s->error = true;
            return false;
        }
        if (got == 0) break;
        auto len = static_cast<std::size_t>(got);
        if (const void* z = std::memchr(s->buf, ctrl_z, len)) {
            len = static_cast<std::size_t>(static_cast<const char*>(z) - s->buf);
            s->data_ended = true;
        }
        s->end = drop_cr(s->buf, len);
        s->nul = next_nul(s, 0);
        if (s->end > 0) {
            guard_read_buffer(s);
            return true;
        }
    }
    s->eof = true;
    return false;
}

bool write_all(text_stream* s, const char* data, std::size_t len) {
    while (len > 0) {
        ssize_t put = ts_sys.write(s->fd, data, len);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        data += put;
        len -= static_cast<std::size_t>(put);
    }
    return true;
}

void flush(text_stream* s) {
    if (s->end > 0 && !s->error && !write_all(s, s->buf, s->end)) s->error = true;
    s->end = 0;
}

void close_all_at_exit() {
    std::fflush(stdout);
    std::fflush(stderr);
    for (text_stream& s : slots)
        if (s.in_use) ts_close(&s);
}

} // namespace

text_stream* ts_open(const char* name, const char* mode) {
    const bool writing = mode[0] == 'w';
    text_stream* s = nullptr;
    for (text_stream& slot : slots)
        if (!slot.in_use) {
            s = &slot;
            break;
        }
    if (s == nullptr) return nullptr;
    const int flags = writing ? O_WRONLY | O_CREAT | O_TRUNC : O_RDONLY;
    const int fd = ts_sys.open(name, flags | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    if (!exit_handler_set) exit_handler_set = std::atexit(close_all_at_exit) == 0;
    s->fd = fd;
    s->in_use = true;
    s->writing = writing;
    s->eof = s->error = s->data_ended = false;
    s->pos = s->end = s->nul = 0;
    unguard_buffer(s);
    return s;
}

namespace {

// ts_gets for every case: a line across blocks, a NUL, the size limit, the
// end of the file.
[[gnu::noinline]] std::size_t gets_any(char* buf, std::size_t size, text_stream* s, std::size_t* text_len) {
    const std::size_t limit = size - 1;
    std::size_t stored = 0;
    std::size_t before_nul = limit; // no NUL seen yet
    while (stored < limit) {
        if (s->pos == s->end && !refill(s)) break;
        std::size_t avail = s->end - s->pos;
        if (avail > limit - stored) avail = limit - stored;
        bool lf = false;
        const std::size_t take = copy_to_lf(buf + stored, size - stored, s->buf + s->pos, avail, &lf);
        // NUL bytes are rare: the position of the next one is kept per block.
        if (s->nul < s->pos + take) {
            if (before_nul == limit) before_nul = stored + (s->nul - s->pos);
            s->nul = next_nul(s, s->pos + take);
        }
        stored += take;
        s->pos += take;
        if (lf) break;
    }
    if (s->error || stored == 0) return 0;
    buf[stored] = '\0';
    if (text_len) *text_len = before_nul < stored ? before_nul : stored;
    return stored;
}

} // namespace

std::size_t ts_gets(char* buf, std::size_t size, text_stream* s, std::size_t* text_len) {
    if (size < 2) return size == 0 ? 0 : gets_any(buf, size, s, text_len);
    // Nearly every line lies whole in the current block, LF included, with no
    // NUL in it.
    const std::size_t avail = s->end - s->pos < size - 1 ? s->end - s->pos : size - 1;
    bool lf = false;
    const std::size_t take = copy_to_lf(buf, size, s->buf + s->pos, avail, &lf);
    if (!lf || s->nul < s->pos + take) return gets_any(buf, size, s, text_len);
    s->pos += take;
    buf[take] = '\0';
    if (text_len) *text_len = take;
    return take;
}

const char* ts_getline(text_stream* s, char* buf, std::size_t size, std::size_t* len, std::size_t* text_len) {
    if (size >= 2 && s->pos < s->end) {
        const std::size_t limit = size - 1;
        const std::size_t avail = s->end - s->pos;
        const char* const line = s->buf + s->pos;
        const std::size_t span = avail < limit ? avail : limit;
        const std::size_t lf = find_lf(line, span);
        // Whole in the block: it ends at its LF, or at the limit.
        if (lf < span || avail >= limit) {
            const std::size_t n = lf < span ? lf + 1 : limit;
            std::size_t text = n;
            if (s->nul < s->pos + n) {
                text = s->nul - s->pos;
                s->nul = next_nul(s, s->pos + n);
            }
            s->pos += n;
            *len = n;
            *text_len = text;
            return line;
        }
    }
    *len = ts_gets(buf, size, s, text_len);
    return *len > 0 ? buf : nullptr;
}

bool ts_eof(const text_stream* s) { return s->eof; }

bool ts_error(const text_stream* s) { return s->error; }

void ts_write(text_stream* s, const char* data, std::size_t len) {
    while (len > 0) {
        // Every input byte may become two, should all of them be LFs.
        const std::size_t room = (sizeof s->buf - s->end) / 2;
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
    if (sizeof s->buf - s->end < max + 2) flush(s);
    return s->buf + s->end;
}

void ts_end_line(text_stream* s, char* end) {
    end[0] = '\r';
    end[1] = '\n';
    s->end = static_cast<std::size_t>(end + 2 - s->buf);
}

int ts_close(text_stream* s) {
    if (s->writing) flush(s);
    const bool closed = ::close(s->fd) == 0;
    s->in_use = false;
    return s->error || !closed ? -1 : 0;
}
