/*
 * Tells CIF text by its first word, from the characters handed in alone.
 */
#include "cif_reader.h"

#include <cstdio>
#include <cstdlib>
#include <strings.h>

bool is_cif_start(const char* text, std::size_t len) {
    std::size_t i = 0;
    for (;;) {
        while (i < len && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
        if (i < len && text[i] == '#') {
            while (i < len && text[i] != '\n') ++i;
            continue;
        }
        break;
    }
    // The scan stops at len, so the subtraction cannot wrap, and the length test keeps the
    // comparison inside text.
    return len - i >= 5 && strncasecmp(text + i, "data_", 5) == 0;
}

void cif_scan(text_stream*, const char* file_name, text_stream*, bool) {
    std::fprintf(stderr, "%s: mmCIF is not read yet\n", file_name);
    std::exit(2);
}
