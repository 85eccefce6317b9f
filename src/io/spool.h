// The atoms between the two passes of a run. The first pass reads the
// structure once, declares the objects, and puts here every record it read
// as an atom, in a compact form; the second pass takes them back, in the
// same order, to place them. So a structure is read once, whatever it comes
// from (a pipe cannot be read twice), and is parsed or inflated once.
//
// The atoms stay in memory while they fit a block of about a megabyte; the
// rest go to an unlinked temporary file under $TMPDIR (else /tmp), which
// disappears with the process whatever ends it.
#pragma once

#include "io/fault.h"
#include "io/numbers.h"

#include <cstddef>
#include <cstdint>
#include <memory>

// A record read as an atom, as placing it needs it.
struct spooled_atom {
    std::uint32_t object; // its declared object, or no_object
    std::int16_t serial;
    char name[4];     // PDB columns 13-16, for messages
    bool as_decimals; // `decimals` hold the coordinates' text
    float xyz[3];
    coordinate_decimal decimals[3];
    float bfactor; // NaN when not given; written and read only for colours by B-factor
};
// The object of an atom whose element is not known: it is not placed.
constexpr std::uint32_t no_object = 0xFFFFFFFFu;

class atom_spool {
public:
    atom_spool();
    ~atom_spool();
    atom_spool(const atom_spool&) = delete;
    atom_spool& operator=(const atom_spool&) = delete;

    // Writing, in the order the atoms are read: the place of the next one,
    // to be filled before the next call.
    spooled_atom& put() {
        if (count_ == capacity_) spill();
        return block_[count_++];
    }
    // Ends the writing; fails when the temporary file could not be made or
    // written.
    fault end_writing();

    // Reading, once writing has ended: the next atoms, *count of them, valid
    // until the next call; nullptr at the end (see reading_fault).
    const spooled_atom* next(std::size_t* count);
    fault reading_fault() const { return failed_; }

private:
    void spill();
    bool write_block();

    std::unique_ptr<spooled_atom[]> block_;
    std::size_t capacity_;
    std::size_t count_ = 0;
    int fd_ = -1;        // the temporary file, once the atoms outgrow the block
    bool reading_ = false;
    bool block_given_ = false; // reading from memory: the block has been handed out
    fault failed_;
};
