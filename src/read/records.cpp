/*
 * Backs the structure readers with slower or rarer work: naming waters, reporting bad coordinates,
 * counting models and merging or summing skipped HETATM records by model.
 */
#include "read/records.h"

#include "io/textio.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

bool is_water(const char* res_name) {
    // Exactly three bytes are compared, so res_name needs no terminator but must have three
    // readable characters.
    for (const char* water : {"HOH", "WAT", "DOD", "H2O"})
        if (std::memcmp(res_name, water, 3) == 0) return true;
    return false;
}

[[gnu::noinline]] bool report_out_of_bounds(std::int16_t serial, const char* name, const float xyz[3]) {
    const char axes[3] = {'x', 'y', 'z'};
    char text[5];
    // The name may come straight from a record's columns, unterminated, so four characters are
    // copied and closed here for %s.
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

void model_tally::noted(std::int64_t model) {
    any_ = true;
    last_ = model;
    // Numbers outside seen_ can't be remembered: models 100000, 1, 100000 count as three, while 2,
    // 1, 2 count as two.
    if (model < 0 || model >= static_cast<std::int64_t>(seen_.size())) {
        ++count_;
    } else if (!seen_[static_cast<std::size_t>(model)]) {
        seen_[static_cast<std::size_t>(model)] = true;
        ++count_;
    }
}

void skipped_records::add(const skipped_records& other) {
    for (const auto& m : other.by_model_) {
        // A model new to this tally starts from zero counts.
        counts& c = by_model_[m.first];
        c.other += m.second.other;
        c.water += m.second.water;
    }
}

std::int64_t skipped_records::sum(std::int64_t model, bool water) const {
    std::int64_t n = 0;
    for (const auto& m : by_model_)
        if (model == 0 || m.first == model) n += water ? m.second.water : m.second.other;
    return n;
}

fault structure_read_error(const text_stream& in) {
    // A compressed file says what is wrong with its data.
    const char* text = ts_error_text(&in);
    return failure(2, text != nullptr ? text : "Error reading PDB input record.");
}
