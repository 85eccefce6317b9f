// What the steps over the structure model find and the representations
// draw from: the covalent bonds and the secondary structure of each residue.
#pragma once

#include <cstdint>
#include <vector>

// Two atoms of the model (indices) joined by a covalent bond, a < b.
struct bond {
    std::uint32_t a;
    std::uint32_t b;
};

// One letter per residue of the model: 'H' helix, 'E' strand, '-' other.
using residue_letters = std::vector<char>;
