// Fuzz target: the line reader and the record decoders on arbitrary bytes.
// The first byte sets the size of the pieces reads come in. The file is read
// twice, as the passes read it: copied into line_buf, then in place; both
// must give the same lines, and the decoders the same records.
#include "memory_files.h"
#include "pdb_reader.h"
#include "textio.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct decoded {
    std::string text; // the line up to line_len
    bool wanted;
    atom_rec full;
    atom_rec placed;
};

decoded decode_current() {
    decoded d{std::string(line_text, line_len), is_wanted_record(), {}, {}};
    read_atom(d.full);
    coordinate_decimal decimals[3];
    if (read_atom_placement(d.placed, decimals)) {
        // Coordinates read as decimals are exactly those decimals.
        const float xyz[3] = {d.placed.x, d.placed.y, d.placed.z};
        for (int i = 0; i < 3; ++i) {
            if (decimals[i].whole >= 1000 || decimals[i].thousandths >= 1000) std::abort();
            const float magnitude = static_cast<float>(decimals[i].whole * 1000 + decimals[i].thousandths) / 1000.0f;
            if (std::memcmp(&xyz[i], &magnitude, sizeof magnitude) != 0 && -xyz[i] != magnitude) std::abort();
        }
    }
    if (std::strlen(d.full.name) > 4 || std::strlen(d.full.res_name) > 3) std::abort();
    // Both decoders take the element from the same columns.
    if (std::memcmp(d.full.element, d.placed.element, 2) != 0) std::abort();
    // Both forms of the three-field decoder agree wherever it is tried.
    if (line_len >= 54) {
        coordinate_decimal wide[3];
        coordinate_decimal one_by_one[3];
        float wide_xyz[3];
        float one_by_one_xyz[3];
        const bool a = scan_coordinates(line_text + 30, wide, wide_xyz);
        const bool b = scan_coordinates_portable(line_text + 30, one_by_one, one_by_one_xyz);
        if (a != b || (a && (std::memcmp(wide, one_by_one, sizeof wide) != 0 ||
                             std::memcmp(wide_xyz, one_by_one_xyz, sizeof wide_xyz) != 0)))
            std::abort();
    }
    return d;
}

bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool same_fields(const atom_rec& a, const atom_rec& b) {
    return a.serial == b.serial && std::strcmp(a.name, b.name) == 0 && a.alt_loc == b.alt_loc &&
           std::strcmp(a.res_name, b.res_name) == 0 && a.chain_id == b.chain_id && a.res_seq == b.res_seq &&
           a.i_code == b.i_code && same_bits(a.x, b.x) && same_bits(a.y, b.y) && same_bits(a.z, b.z) &&
           same_bits(a.occupancy, b.occupancy) && same_bits(a.temp_factor, b.temp_factor) &&
           a.footnote == b.footnote;
}

bool same(const decoded& a, const decoded& b) {
    return a.text == b.text && a.wanted == b.wanted && same_fields(a.full, b.full) &&
           std::memcmp(a.full.element, b.full.element, 2) == 0 && std::strcmp(a.placed.name, b.placed.name) == 0 &&
           same_bits(a.placed.x, b.placed.x) && same_bits(a.placed.y, b.placed.y) &&
           same_bits(a.placed.z, b.placed.z);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static const bool has_avx2 = cpu_has_avx2;
    // The low bits choose the read pieces, the top bit the line search's form.
    cpu_has_avx2 = has_avx2 && (data[0] & 0x80) == 0;
    set_read_piece(data[0] % 4 == 0 ? 0 : (data[0] & 0x7F));
    serve_file("in.pdb", data + 1, size - 1);
    if (!reads_cleanly("in.pdb")) return 0;
    // Some inputs with HETATM records and one model read, as the options ask.
    filter = {size % 2 == 0, size % 3 == 0, static_cast<std::int32_t>(size % 4)};

    std::vector<decoded> copied;
    text_stream* in = ts_open("in.pdb", "r");
    start_pdb_pass();
    while (!ts_eof(in)) {
        const std::size_t got = read_line(in);
        if (ts_error(in)) std::abort();
        if (got == 0) continue;
        // A line holds at most 255 characters, is terminated, and its text, as
        // the element file reads it, ends at its first NUL.
        if (got > 255 || line_buf[got] != '\0' || line_len > got || std::strlen(line_buf) != line_len)
            std::abort();
        // A structure line is every character read.
        line_len = got;
        is_atom_record();
        for (std::int16_t width = 1; width <= 12; ++width) {
            get_int(line_buf, width);
            get_float(line_buf, width);
        }
        copied.push_back(decode_current());
    }
    ts_close(in);

    in = ts_open("in.pdb", "r");
    start_pdb_pass();
    std::size_t n = 0;
    while (!ts_eof(in)) {
        if (!read_pdb_line(in)) continue;
        if (n >= copied.size() || !same(decode_current(), copied[n])) std::abort();
        ++n;
    }
    if (n != copied.size()) std::abort();
    ts_close(in);
    return 0;
}
