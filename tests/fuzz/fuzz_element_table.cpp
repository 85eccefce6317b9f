// Fuzz target: the element file loader on arbitrary lines after a header.
#include "elements.h"
#include "memory_files.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A readable header line, so that the run is not ended; the rest as given.
    std::string table = "header\n";
    table.append(reinterpret_cast<const char*>(data), size);
    serve_file("in.tab", reinterpret_cast<const std::uint8_t*>(table.data()), table.size());
    for (el_entry& row : el_table) row = el_entry{};
    load_el_table("in.tab");
    for (const el_entry& row : el_table) {
        if (std::memchr(row.texture, '\0', sizeof row.texture) == nullptr) std::abort();
        if (row.used != 0) std::abort();
    }
    return 0;
}
