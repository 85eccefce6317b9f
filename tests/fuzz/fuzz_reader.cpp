// Fuzz target: the line reader and the record decoders on arbitrary bytes.
// The first byte sets the size of the pieces reads come in.
#include "memory_files.h"
#include "pdb_reader.h"
#include "textio.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    set_read_piece(data[0] % 4 == 0 ? 0 : data[0]);
    serve_file("in.pdb", data + 1, size - 1);
    text_stream* in = ts_open("in.pdb", "r");
    while (!ts_eof(in)) {
        const std::size_t got = read_line(in);
        if (ts_error(in)) std::abort();
        if (got == 0) continue;
        // A line holds at most 255 characters, is terminated, and its text ends
        // at its first NUL.
        if (got > 255 || line_buf[got] != '\0' || line_len > got || std::strlen(line_buf) != line_len)
            std::abort();
        atom_rec rec;
        read_atom_name(rec);
        read_atom(rec);
        read_atom_placement(rec);
        if (std::strlen(rec.name) > 4 || std::strlen(rec.res_name) > 3) std::abort();
        is_atom_record();
        for (std::int16_t width = 1; width <= 12; ++width) {
            get_int(line_buf, width);
            get_float(line_buf, width);
        }
    }
    ts_close(in);
    return 0;
}
