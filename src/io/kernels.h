// The two loops every structure line passes through, in one implementation
// per instruction set behind one interface: the search of a block of text
// for its next control character, and the decoder of the three coordinate
// fields. The best set the processor has is chosen once, when the program
// starts; any set it can run may be chosen by hand, so that the tests run
// each against the portable one.
#pragma once

#include <cstddef>

struct coordinate_decimal;

struct kernel_set {
    const char* name; // "avx2", "sse2", "portable"
    // Where the first byte below 32 of from[0, n) stands, or n when there is
    // none. May load up to 31 bytes past from + n (the streams keep room for
    // them) and never uses them.
    std::size_t (*find_control)(const char* from, std::size_t n);
    // Decodes the 24 characters of columns 31-54 at `fields` when all three
    // coordinates stand in the "%8.3f" layout with whole parts below 1000:
    // fills decimals[0..2] and xyz[0..2] (x, y, z). Returns false, and may
    // have written to both, for any other text, left to the field decoder.
    // Reads 32 bytes at `fields`; the 8 past the fields change nothing.
    bool (*scan_coordinates)(const char* fields, coordinate_decimal* decimals, float* xyz);
};

// The set in use.
const kernel_set& kernels();

// Every set this processor can run, the best first, the portable one last.
struct kernel_list {
    const kernel_set* const* sets;
    std::size_t count;
};
kernel_list runnable_kernels();

// Makes the named set the one in use; false, changing nothing, when there
// is none of that name this processor can run.
bool use_kernels(const char* name);
