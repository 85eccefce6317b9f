/*
 * Tests residue names for water, and reports on stderr the first coordinate of an atom that is out
 * of bounds.
 */
#include "records.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

bool is_water(const char* res_name) {
    // Exactly three bytes are compared, so a longer name such as HOHX matches too.
    for (const char* water : {"HOH", "WAT", "DOD", "H2O"})
        if (std::memcmp(res_name, water, 3) == 0) return true;
    return false;
}

[[gnu::noinline]] bool report_out_of_bounds(std::int16_t serial, const char* name, const float xyz[3]) {
    const char axes[3] = {'x', 'y', 'z'};
    char text[5];
    // The copy adds the terminator "%s" needs; name itself may lack one.
    std::memcpy(text, name, 4);
    text[4] = '\0';
    for (int i = 0; i < 3; ++i) {
        if (!within_bound(xyz[i])) {
            std::fprintf(stderr, "atom %d (%s) has %c coordinate %f: out of bounds\n", serial, text, axes[i],
                         static_cast<double>(xyz[i]));
            return false;
        }
    }
    return true;
}
