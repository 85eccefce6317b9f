// The bytes beneath the text streams: a file read as it stands, or inflated
// as it is read when it holds gzip data.
//
// The kind is told by the content, not by the name: a file whose first two
// bytes are 1F 8B is gzip, and its members are read one after another, as
// `gzip -dc` reads them (an empty member included). After the last member,
// bytes that do not start another member are ignored, as gzip ignores such
// trailing garbage. Anything else is passed through unchanged, read by read.
//
// Nothing grows with the file: an inflating source has one inflater (the
// inflate state and a block of compressed input) and decompresses straight
// into the caller's buffer.
#pragma once

#include <cstddef>

struct inflater;

struct byte_source {
    int fd;
    bool started;  // the first bytes have been seen and the kind told
    bool ended;    // no more data: the last member and what follows it are done
    bool failed;   // a read or the compressed data failed: every later read fails
    inflater* gz;  // nullptr for a file read as it stands
    // Once failed: what is wrong with the compressed data, or nullptr when a
    // read of the file failed.
    const char* fault;
};

// Starts reading the open file `fd` from its beginning.
void bs_start(byte_source* src, int fd);

// Reads up to `len` (at least 2) bytes of data into buf. Returns the count,
// 0 at the end of the data, or -1 when the file could not be read or its
// compressed data are wrong (then `fault` says what). A file read as it
// stands gives what one read of it gives; an inflated one fills buf, but for
// the last block of data, and the text inflated before a failure comes
// first, the failure with the next read.
long bs_read(byte_source* src, char* buf, std::size_t len);

// Gives back the source's inflater, if it has one.
void bs_finish(byte_source* src);
