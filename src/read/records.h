// What every structure reader hands its sink: one record read as an atom,
// decoded from PDB columns or from an mmCIF row; and the choice of which
// records a run reads as atoms (ATOM always; HETATM, waters and one model
// when asked).
#pragma once

#include "io/fault.h"
#include "io/numbers.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <type_traits>
#include <utility>
#include <vector>

// One record read as an atom. The reader owns what `chain` points to, valid
// while the sink handles the record.
struct atom_rec {
    // The element symbol as name_list spells it: upper case, right-justified
    // (" C", "CA"); anything else when the record names no known element.
    char element[2];
    // The atom name as PDB columns 13-16 hold it, terminated; messages show it.
    char name[5];
    std::int16_t serial;
    float x;
    float y;
    float z;
    // The coordinates as their text gave them, when all three stood in the
    // usual three-decimal layout; the scene writes them from these digits.
    bool as_decimals;
    coordinate_decimal decimals[3];
    // PDB column 22; mmCIF auth_asym_id, else label_asym_id.
    const char* chain;
    std::uint32_t chain_len;
    bool hetatm; // a HETATM record (or mmCIF row), not an ATOM record
    std::int64_t model;

    // The details the structure model keeps; filled only by a reader asked
    // for them (the plain scene needs none).
    char res_name[6];   // PDB columns 18-20, mmCIF label_comp_id (else auth_comp_id), up to 5, terminated
    std::int32_t seq;   // PDB columns 23-26, mmCIF auth_seq_id (else label_seq_id)
    char icode;         // PDB column 27, mmCIF pdbx_PDB_ins_code; ' ' for none
    char altloc;        // PDB column 17, mmCIF label_alt_id; ' ' for none
    std::int32_t serial_number; // the serial as written, for the file's connections
    float bfactor;      // PDB columns 61-66, mmCIF B_iso_or_equiv
    bool bfactor_given;
    const char* entity; // mmCIF label_entity_id, owned by the reader; none in PDB text
    std::uint32_t entity_len;
    const char* label_asym; // mmCIF label_asym_id, owned by the reader; none in PDB text
    std::uint32_t label_asym_len;
};

// Coordinates beyond anything a PDB coordinate field holds drop an atom,
// with a message: magnitudes over 10000 (exact as a float, so the test needs
// no widening), NaN and the infinities, for which no comparison holds.
constexpr float coordinate_bound = 10000.0f;
inline bool within_bound(float v) { return std::fabs(v) <= coordinate_bound; }
inline bool coordinates_in_bounds(const float xyz[3]) {
    return within_bound(xyz[0]) && within_bound(xyz[1]) && within_bound(xyz[2]);
}
// Reports the first axis out of bounds of an atom (`name`: the four
// characters of PDB columns 13-16), one message at most; false when one is.
bool report_out_of_bounds(std::int16_t serial, const char* name, const float xyz[3]);

// Whether a reader's sink takes the atoms' details and the kept records
// (it says so with `static constexpr bool keeps_details = true` and a
// `notes()`): the structure model's sink does, the plain scene's does not.
template <class Sink, class = void>
struct keeps_details : std::false_type {};
template <class Sink>
struct keeps_details<Sink, std::void_t<decltype(Sink::keeps_details)>> : std::bool_constant<Sink::keeps_details> {};

// Which records are atoms: set once from the command line, before a pass.
struct record_filter {
    bool hetatm;        // --hetatm: HETATM records other than waters
    bool water;         // --water: the water HETATM records
    std::int32_t model; // --model N: only model N; 0 for every model
    // The B-factor of each atom is read too (atom_rec.bfactor), for colours
    // by B-factor in the streaming scene; the structure model's sink reads
    // it with the other details.
    bool bfactor = false;
};

// Residue names of water: HOH, WAT, DOD, H2O.
bool is_water(const char* res_name);

// Whether a HETATM record of this residue is read as an atom.
inline bool hetatm_wanted(const record_filter& filter, const char* res_name) {
    if (filter.hetatm && filter.water) return true;
    if (!filter.hetatm && !filter.water) return false;
    return is_water(res_name) == filter.water;
}

// Whether a record of model `model` is read.
inline bool model_wanted(const record_filter& filter, std::int64_t model) {
    return filter.model == 0 || model == filter.model;
}

// How many models the records read as atoms belong to: exact for the model
// numbers a run can ask for (1 to 99999, and 0), and for others each change
// of number counts.
class model_tally {
public:
    void note(std::int64_t model) {
        if (any_ && model == last_) return;
        noted(model);
    }
    std::int64_t count() const { return count_; }

private:
    void noted(std::int64_t model);
    std::vector<bool> seen_ = std::vector<bool>(100000);
    bool any_ = false;
    std::int64_t last_ = 0;
    std::int64_t count_ = 0;
};

// The HETATM records a pass read past, as the filter left them out, by
// model: why a run that draws no atom drew none. Counted only on the lines
// that are not read as atoms, so the atoms' way pays nothing for it.
class skipped_records {
public:
    skipped_records() = default;
    skipped_records(const skipped_records& other) : by_model_(other.by_model_) {}
    skipped_records& operator=(const skipped_records& other) {
        by_model_ = other.by_model_;
        last_ = nullptr;
        return *this;
    }
    void note(std::int64_t model, bool water) {
        if (last_ == nullptr || last_model_ != model) find(model);
        ++(water ? last_->water : last_->other);
    }
    // Another tally's records, added to these.
    void add(const skipped_records& other);
    // Of model `model`, or of every model for 0.
    std::int64_t hetatm(std::int64_t model) const { return sum(model, false); }
    std::int64_t water(std::int64_t model) const { return sum(model, true); }
    bool holds(std::int64_t model) const { return by_model_.count(model) != 0; }
    template <class F>
    void each_model(F f) const {
        for (const auto& m : by_model_) f(m.first);
    }

private:
    struct counts {
        std::int64_t other = 0;
        std::int64_t water = 0;
    };
    // The records of one model nearly always come together: the map is
    // searched only where the model changes.
    void find(std::int64_t model) {
        last_ = &by_model_[model];
        last_model_ = model;
    }
    std::int64_t sum(std::int64_t model, bool water) const;
    std::map<std::int64_t, counts> by_model_;
    counts* last_ = nullptr;
    std::int64_t last_model_ = 0;
};

// Whether a reader's sink is told of the records it read past (it has
// `void skipped(const skipped_records&)`), once at the end of the pass.
template <class Sink, class = void>
struct takes_skipped : std::false_type {};
template <class Sink>
struct takes_skipped<Sink, std::void_t<decltype(std::declval<Sink&>().skipped(std::declval<const skipped_records&>()))>>
    : std::true_type {};

struct text_stream;

// The read error of a structure stream, whatever its format.
fault structure_read_error(const text_stream& in);
