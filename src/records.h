// The records both structure readers hand to the passes: one atom, decoded
// from PDB columns or from an mmCIF row, and the choice of which records a
// run reads as atoms (ATOM always; HETATM, waters and one model when asked).
#pragma once

#include <cstdint>

// One atom record, and the display properties of its element.
struct atom_rec {
    std::int16_t serial;
    // The atom name as PDB columns 13-16 hold it; messages show it.
    char name[5];
    char alt_loc;
    char res_name[4];
    char chain_id;
    std::int16_t res_seq;
    char i_code;
    float x;
    float y;
    float z;
    float occupancy;
    float temp_factor;
    std::int16_t footnote;
    float red;
    float green;
    float blue;
    float radius;
    char texture[10];
    // The element symbol as name_list spells it: upper case, right-justified
    // (" C", "CA"). The lookup, the declaration and the object line use it.
    char element[2];
    // The serial is still in the current structure line, undecoded: only a
    // message needs it (read_serial).
    bool serial_deferred;
};

// Which records are atoms: set once from the command line, before a pass.
struct record_filter {
    bool hetatm;        // --hetatm: HETATM records other than waters
    bool water;         // --water: the water HETATM records
    std::int32_t model; // --model N: only model N; 0 for every model
};
extern record_filter filter;

// Residue names of water: HOH, WAT, DOD, H2O.
bool is_water(const char* res_name);

// Whether a HETATM record of this residue is read as an atom.
inline bool hetatm_wanted(const char* res_name) {
    if (filter.hetatm && filter.water) return true;
    if (!filter.hetatm && !filter.water) return false;
    return is_water(res_name) == filter.water;
}

// Whether a record of model `model` is read.
inline bool model_wanted(long model) { return filter.model == 0 || model == filter.model; }
