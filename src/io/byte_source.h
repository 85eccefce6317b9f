// The bytes beneath the text streams: a file read as it stands, or inflated
// as it is read when it holds gzip data.
//
// The kind is told by the content, not by the name: a file whose first two
// bytes are 1F 8B is gzip, and its members are read one after another, as
// `gzip -dc` reads them (an empty member included). After the last member,
// bytes that do not start another member are ignored, as gzip ignores such
// trailing garbage. A file that starts with the magic of a compressor this
// program does not read (xz, bzip2, zstd, lzip, zip) fails its first read,
// and the fault says which and how to decompress it. Anything else is
// passed through unchanged, read by read.
//
// A gzip file's first blocks are inflated in the reader's own thread, into
// the reader's block; past a few megabytes of text, a second thread inflates
// ahead of the reader, into a ring of a few blocks that are handed to the
// reader as they stand, so that parsing one block and inflating the next
// overlap. A smaller file would pay more for the thread than it gains.
// Nothing grows with the file either way.
#pragma once

#include <cstddef>

struct inflater;

struct byte_source {
    int fd;
    std::size_t block; // the size of the reader's blocks, and of the source's own
    std::size_t room;  // bytes past a block that its reader may load
    bool started;      // the first bytes have been seen and the kind told
    bool failed;       // a read or the compressed data failed: every later read fails
    inflater* gz;      // nullptr for a file read as it stands
    // Once failed: what is wrong with the file's bytes, or nullptr when a
    // read of the file failed.
    const char* fault;
};

// Starts reading the open file `fd` from its beginning, for a reader whose
// blocks are `block` bytes long (at least 8) with `room` bytes past them.
void bs_start(byte_source* src, int fd, std::size_t block, std::size_t room);

// Reads the next data. *data points at the reader's block; the bytes go
// there, or *data is pointed at a filled block of the source's own, with the
// same size and room, which is the reader's to read and change until the
// next bs_read or bs_finish. Returns the count, 0 at the end of the data, or
// -1 when the file could not be read or its bytes are wrong (then `fault`
// says what). A file read as it stands gives what one read of it gives; an
// inflated one fills blocks whole, but for the last block of data, and the
// text inflated before a failure comes first, the failure with the next
// read.
long bs_read(byte_source* src, char** data);

// Stops the inflating thread, if there is one, and gives back what the
// source holds.
void bs_finish(byte_source* src);
