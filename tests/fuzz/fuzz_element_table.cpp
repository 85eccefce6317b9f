// Fuzz target: the element file loader on arbitrary lines after a header.
#include "memory_files.h"
#include "model/element_table.h"

#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A readable header line, so that the loading goes on; the rest as given.
    std::string text = "header\n";
    text.append(reinterpret_cast<const char*>(data), size);
    serve_file("in.tab", reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    element_table table{};
    // Only the refusal of a file that is not a table may fail a load.
    const fault loaded = load_el_table("in.tab", table);
    if (loaded && loaded.message.find(" is not an element table (") == std::string::npos) std::abort();
    for (const el_entry& row : table.rows)
        if (std::memchr(row.texture, '\0', sizeof row.texture) == nullptr) std::abort();
    return 0;
}
