// Text streams for the files a run reads and writes.
//
// Structure and element files may come from DOS-family systems, and scene
// files are read there, so every file is a text file in that family's sense:
// on reading, each CR byte is dropped wherever it stands and a Ctrl-Z byte
// (code 26) ends the data; on writing, each LF goes out as CR LF. Standard
// error is left to <cstdio> and keeps plain LFs.
//
// A file read that holds gzip data (it starts with the bytes 1F 8B, whatever
// its name) is decompressed as it is read, and the rules apply to the text it
// holds; see byte_source.h.
//
// Reads and writes go through large blocks. A block read is searched for
// control characters only, and the rules are applied to the rest of it once
// a search meets one other than an LF: a structure file usually holds none,
// and is then read as it stands. A stream is closed, and its buffers freed,
// by ts_close; nothing is flushed behind the caller's back.
#pragma once

#include "io/fault.h"

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

struct text_stream;

// Opens `name` for reading ("r") or writing ("w": created, or emptied when it
// exists). Returns nullptr when the file cannot be opened.
text_stream* ts_open(const char* name, const char* mode);
// ts_open for the files of a run: when the file cannot be opened, *failed
// says "Error opening NAME" and, on a second line, "NAME: " and the
// system's reason; a folder opened for reading is "NAME: is a directory".
// Status 2 either way.
text_stream* fsetup(const char* name, const char* mode, fault* failed);
// A stream over an open descriptor (standard input or output, a file opened
// by the caller), which ts_close closes; `name` is what messages call it.
text_stream* ts_open_fd(int fd, const char* name, const char* mode);

// Reads one line, as fgets does: at most size - 1 characters, up to and
// including the next LF, then a terminator. Returns the number of characters
// stored; 0 when the data had ended before the first character or a read
// error occurred, and then `buf` holds no line. When `text_len` is given it
// receives the length up to the first NUL character, as strlen would give.
std::size_t ts_gets(char* buf, std::size_t size, text_stream* stream, std::size_t* text_len = nullptr);

// Reads one line as ts_gets does, but leaves it where it stands when it lies
// whole in the stream's current block, as nearly every line of a large file
// does, and so copies nothing. Returns its first character: in the block,
// valid until the next read from the stream and not terminated, or in `buf`,
// where a line that crosses blocks is put together as ts_gets puts it.
// Returns nullptr where ts_gets would return 0. *len receives the number of
// characters, *text_len the length up to the first NUL. At least 32 bytes
// past the line may be read (and never change what a caller sees).
const char* ts_getline(text_stream* stream, char* buf, std::size_t size, std::size_t* len, std::size_t* text_len);

// Reads up to `len` characters of text, the text rules applied, as fread
// does: for a reader that takes text in blocks rather than lines. Returns the
// count stored; 0 at the end of the data or on a read error (see ts_eof,
// ts_error).
std::size_t ts_read(text_stream* stream, char* buf, std::size_t len);

// The next characters of the stream without taking them: at least one block
// is read when none is held. For telling a file's format from its start; the
// bytes stand as the file holds them once decompressed, CRs and a Ctrl-Z
// included. *avail is 0 at the end of the data or on a read error.
const char* ts_peek(text_stream* stream, std::size_t* avail);

// End-of-file indicator: set only by a read that found no more data.
bool ts_eof(const text_stream* stream);

// Error indicator: set by a read or write that failed.
bool ts_error(const text_stream* stream);

// When the error indicator was set because of what the file's bytes are
// (compressed data truncated or corrupt, or compressed by a program this one
// does not read): the one line a reader prints on standard error instead of
// its own read-error message, without the LF, naming the file and what is
// wrong ("x.pdb.gz: compressed data is truncated"). nullptr for any other
// error, or none. Valid until the stream is closed.
const char* ts_error_text(const text_stream* stream);

// Writes `len` bytes, each LF as CR LF. A failure shows in ts_error and in the
// result of ts_close.
void ts_write(text_stream* stream, const char* data, std::size_t len);
void ts_puts(text_stream* stream, const char* text);
// A line written in place: ts_line_space gives room for `max` (at most 4096)
// bytes in the write buffer; the caller writes a text without LF there and
// ts_end_line, given the end of that text, adds the line end.
char* ts_line_space(text_stream* stream, std::size_t max);
void ts_end_line(text_stream* stream, char* end);
// Writes out what is buffered; false when a write failed, now or before.
bool ts_flush(text_stream* stream);

// Flushes and closes. Returns 0, or -1 when an earlier write, the flush or
// the close failed.
int ts_close(text_stream* stream);

// Writes all `len` bytes to `fd` through ts_sys.write, again after an
// interrupted or partial write; false, errno saying why, when one fails.
bool ts_write_all(int fd, const char* data, std::size_t len);

