// Fuzz target: the line reader and the PDB record decoders on arbitrary
// bytes. The first byte sets the size of the pieces reads come in, and its
// top bit whether lines are compared. Lines read in place and lines copied
// must be the same; the records a pass reads must be the same with every
// instruction set's kernels, each well formed.
#include "io/kernels.h"
#include "io/numbers.h"
#include "io/textio.h"
#include "memory_files.h"
#include "read/pdb_reader.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// What a pass hands its sink, kept.
struct kept_atom {
    atom_rec rec;
    std::string chain;
};

struct recorder {
    std::vector<kept_atom> atoms;
    void operator()(const atom_rec& a) {
        if (std::strlen(a.name) > 4 || a.chain_len != 1) std::abort();
        // Coordinates read as decimals are exactly those decimals.
        if (a.as_decimals) {
            const float xyz[3] = {a.x, a.y, a.z};
            for (int i = 0; i < 3; ++i) {
                if (a.decimals[i].whole >= 1000 || a.decimals[i].thousandths >= 1000) std::abort();
                const float magnitude = thousandths_to_float(a.decimals[i].whole * 1000u + a.decimals[i].thousandths);
                if (!same_bits(xyz[i], magnitude) && !same_bits(-xyz[i], magnitude)) std::abort();
            }
        }
        atoms.push_back({a, std::string(a.chain, a.chain_len)});
    }
};

bool same(const kept_atom& a, const kept_atom& b) {
    const atom_rec& x = a.rec;
    const atom_rec& y = b.rec;
    return std::memcmp(x.element, y.element, 2) == 0 && std::strcmp(x.name, y.name) == 0 && x.serial == y.serial &&
           same_bits(x.x, y.x) && same_bits(x.y, y.y) && same_bits(x.z, y.z) && x.as_decimals == y.as_decimals &&
           (!x.as_decimals || std::memcmp(x.decimals, y.decimals, sizeof x.decimals) == 0) && a.chain == b.chain &&
           x.hetatm == y.hetatm && x.model == y.model;
}

std::vector<kept_atom> one_pass(const record_filter& filter) {
    text_stream* in = ts_open("in.pdb", "r");
    recorder r;
    if (read_pdb(*in, "in.pdb", filter, r)) std::abort(); // memory files do not fail
    ts_close(in);
    return r.atoms;
}

// Every line read with ts_gets (copied) and with ts_getline (in place when it can).
std::vector<std::string> lines(bool in_place) {
    std::vector<std::string> out;
    text_stream* in = ts_open("in.pdb", "r");
    char buf[256];
    while (!ts_eof(in)) {
        std::size_t len = 0;
        std::size_t text_len = 0;
        const char* line = in_place ? ts_getline(in, buf, sizeof buf, &len, &text_len) : buf;
        if (!in_place) len = ts_gets(buf, sizeof buf, in, &text_len);
        if (ts_error(in)) std::abort();
        if (line == nullptr || len == 0) continue;
        if (len > 255 || text_len > len || (!in_place && (buf[len] != '\0' || std::strlen(buf) != text_len)))
            std::abort();
        out.emplace_back(line, len);
        for (std::int16_t width = 1; width <= 12 && !in_place; ++width) {
            get_int(buf, width);
            get_float(buf, width);
        }
    }
    ts_close(in);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    set_read_piece(data[0] % 4 == 0 ? 0 : (data[0] & 0x7F));
    serve_file("in.pdb", data + 1, size - 1);
    if (!reads_cleanly("in.pdb")) return 0;
    if ((data[0] & 0x80) != 0 && lines(true) != lines(false)) std::abort();
    // Some inputs with HETATM records and one model read, as the options ask.
    const record_filter filter{size % 2 == 0, size % 3 == 0, static_cast<std::int32_t>(size % 4)};
    const std::string in_use = kernels().name;
    std::vector<kept_atom> first;
    const kernel_list sets = runnable_kernels();
    for (std::size_t k = 0; k < sets.count; ++k) {
        use_kernels(sets.sets[k]->name);
        const std::vector<kept_atom> atoms = one_pass(filter);
        if (k == 0) first = atoms;
        if (atoms.size() != first.size()) std::abort();
        for (std::size_t i = 0; i < atoms.size(); ++i)
            if (!same(atoms[i], first[i])) std::abort();
    }
    use_kernels(in_use.c_str());
    return 0;
}
