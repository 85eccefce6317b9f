// Fuzz target: the mmCIF reader on arbitrary bytes. The first byte sets the
// size of the pieces reads come in. Each input is read twice: both times must
// give the same rows and the same failure, and a failure must name the file
// and a line.
#include "io/textio.h"
#include "memory_files.h"
#include "read/cif_reader.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct outcome {
    std::string rows; // each row's fields, as text
    fault failed;
};

struct recorder {
    std::string* rows;
    void operator()(const atom_rec& a) {
        if (std::strlen(a.name) > 4) std::abort();
        rows->append(a.element, 2);
        rows->append(a.name);
        rows->append(a.chain, a.chain_len);
        const float xyz[3] = {a.x, a.y, a.z};
        rows->append(reinterpret_cast<const char*>(xyz), sizeof xyz);
        rows->append(std::to_string(a.serial) + (a.hetatm ? "H" : "A") + std::to_string(a.model) + "\n");
    }
};

outcome read_once() {
    outcome out;
    recorder r{&out.rows};
    text_stream* in = ts_open("in.cif", "r");
    out.failed = read_cif(*in, "in.cif", record_filter{true, true, 0}, r);
    ts_close(in);
    if (out.failed && (out.failed.status != 2 || out.failed.message.rfind("in.cif:", 0) != 0)) std::abort();
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    set_read_piece(data[0] % 4 == 0 ? 0 : data[0]);
    serve_file("in.cif", data + 1, size - 1);
    const outcome first = read_once();
    const outcome second = read_once();
    if (first.rows != second.rows || first.failed.status != second.failed.status ||
        first.failed.message != second.failed.message)
        std::abort();
    return 0;
}
