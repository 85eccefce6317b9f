// Fuzz target: the byte source's inflater beneath the text streams.
//
// The first byte chooses the size of the pieces the file's reads come in
// (its low seven bits) and the kind of input (its top bit):
// - clear: the rest is the file, gzip or not, read with ts_read and again
//   with ts_getline; both must give the same text, and an error must stop
//   both alike;
// - set: the next three bytes shape a gzip file made here of the rest, the
//   text, in two members: one of stored blocks written by hand, one from
//   ISA-L's deflate. Read back, it must give the text as the text rules
//   make it; cut short (not at a member's end), it must say it is
//   truncated.
#include "io/textio.h"
#include "memory_files.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <isa-l/igzip_lib.h>
#include <string>

namespace {

const char* const name = "in.gz";

std::uint32_t crc32_table(int n) {
    std::uint32_t c = static_cast<std::uint32_t>(n);
    for (int k = 0; k < 8; ++k) c = c & 1 ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    return c;
}

std::uint32_t crc32(const std::string& bytes) {
    static std::uint32_t table[256];
    static const bool made = [] {
        for (int n = 0; n < 256; ++n) table[n] = crc32_table(n);
        return true;
    }();
    (void)made;
    std::uint32_t c = 0xFFFFFFFFu;
    for (const char b : bytes) c = table[(c ^ static_cast<std::uint8_t>(b)) & 0xFF] ^ (c >> 8);
    return ~c;
}

void put_le(std::string& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>(v >> (8 * i) & 0xFF);
}

// A gzip member of stored blocks of at most `block` bytes.
std::string stored_member(const std::string& text, std::size_t block) {
    std::string out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10);
    std::size_t at = 0;
    do {
        const std::size_t n = text.size() - at < block ? text.size() - at : block;
        const bool last = at + n == text.size();
        out += static_cast<char>(last ? 1 : 0); // BFINAL, type 0, padding to the byte
        put_le(out, static_cast<std::uint32_t>(n), 2);
        put_le(out, static_cast<std::uint32_t>(~n & 0xFFFF), 2);
        out.append(text, at, n);
        at += n;
    } while (at < text.size());
    put_le(out, crc32(text), 4);
    put_le(out, static_cast<std::uint32_t>(text.size()), 4);
    return out;
}

std::string deflated_member(const std::string& text, int level) {
    static std::uint8_t level_buf[ISAL_DEF_LVL1_DEFAULT];
    std::string out(text.size() + text.size() / 8 + 1024, '\0');
    isal_zstream z;
    isal_deflate_stateless_init(&z);
    z.gzip_flag = IGZIP_GZIP;
    z.level = static_cast<std::uint32_t>(level);
    if (level > 0) {
        z.level_buf = level_buf;
        z.level_buf_size = sizeof level_buf;
    }
    z.end_of_stream = 1;
    z.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<std::uint32_t>(text.size());
    z.next_out = reinterpret_cast<std::uint8_t*>(&out[0]);
    z.avail_out = static_cast<std::uint32_t>(out.size());
    if (isal_deflate_stateless(&z) != COMP_OK) std::abort();
    out.resize(out.size() - z.avail_out);
    return out;
}

// The text as the streams give it: up to a Ctrl-Z, without its CRs.
std::string by_the_rules(const std::string& text) {
    std::string kept;
    for (const char c : text.substr(0, text.find('\x1a')))
        if (c != '\r') kept += c;
    return kept;
}

struct reading {
    std::string text;
    bool error;
    std::string error_text;
};

reading read_all(bool by_lines) {
    text_stream* in = ts_open(name, "r");
    if (in == nullptr) std::abort();
    reading r{{}, false, {}};
    static char buf[4096];
    if (by_lines) {
        while (!ts_eof(in)) {
            std::size_t len = 0;
            std::size_t text_len = 0;
            const char* line = ts_getline(in, buf, 256, &len, &text_len);
            if (line == nullptr) {
                if (ts_error(in)) break;
                continue;
            }
            if (len == 0 || len > 255 || text_len > len) std::abort();
            r.text.append(line, len);
        }
    } else {
        while (const std::size_t got = ts_read(in, buf, sizeof buf)) r.text.append(buf, got);
    }
    r.error = ts_error(in);
    const char* text = ts_error_text(in);
    if (text != nullptr) {
        // Only with the indicator, and naming the file: its data are bad, or
        // another program's.
        const bool named = std::strncmp(text, "in.gz: compressed data is ", 26) == 0 ||
                           std::strncmp(text, "in.gz: compressed with ", 23) == 0;
        if (!r.error || !named) std::abort();
        r.error_text = text;
    }
    ts_close(in);
    return r;
}

void check_file_as_given() {
    const reading blocks = read_all(false);
    const reading lines = read_all(true);
    if (blocks.error != lines.error || blocks.error_text != lines.error_text) std::abort();
    // A failing ts_read or ts_getline gives nothing of what it had gathered,
    // so only a clean reading holds the whole text; else both hold starts of it.
    if (!blocks.error && blocks.text != lines.text) std::abort();
    const bool blocks_shorter = blocks.text.size() < lines.text.size();
    const std::string& shorter = blocks_shorter ? blocks.text : lines.text;
    const std::string& longer = blocks_shorter ? lines.text : blocks.text;
    if (longer.compare(0, shorter.size(), shorter) != 0) std::abort();
}

void check_round_trip(const std::uint8_t* shape, const std::string& text) {
    const std::size_t split = text.size() * shape[0] / 255;
    const std::size_t block = 1 + std::size_t{shape[1]} * 37;
    const std::string first = stored_member(text.substr(0, split), block);
    const std::string gz = first + deflated_member(text.substr(split), shape[1] & 1);
    const std::size_t cut = gz.size() * shape[2] / 256; // 0: not cut
    const bool cut_short = cut >= 2 && cut != first.size() && cut != first.size() + 1;
    const std::string file = cut == 0 ? gz : gz.substr(0, cut);
    serve_file(name, reinterpret_cast<const std::uint8_t*>(file.data()), file.size());
    const reading r = read_all(shape[2] & 1);
    if (cut == 0) {
        if (r.error || r.text != by_the_rules(text)) std::abort();
    } else if (cut_short && text.find('\x1a') == std::string::npos) {
        // A Ctrl-Z ends the reading before the cut may be met.
        if (r.error_text != "in.gz: compressed data is truncated") std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    set_read_piece(data[0] & 0x7F);
    if ((data[0] & 0x80) == 0) {
        serve_file(name, data + 1, size - 1);
        check_file_as_given();
    } else if (size >= 4) {
        check_round_trip(data + 1, std::string(reinterpret_cast<const char*>(data + 4), size - 4));
    }
    return 0;
}
