#include "records.h"

#include <cstring>
#include <initializer_list>

bool is_water(const char* res_name) {
    for (const char* water : {"HOH", "WAT", "DOD", "H2O"})
        if (std::memcmp(res_name, water, 3) == 0) return true;
    return false;
}
