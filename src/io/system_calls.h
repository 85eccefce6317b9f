// The system calls beneath the byte sources, the text streams, the spool and
// the scene file, in one table so that tests can replace them to inject
// faults.
#pragma once

#include <cstddef>
#include <sys/types.h>

// The system calls beneath the streams. Tests replace them to inject faults.
struct ts_system_calls {
    int (*open)(const char* name, int flags, mode_t mode);
    ssize_t (*read)(int fd, void* buf, std::size_t len);
    ssize_t (*write)(int fd, const void* buf, std::size_t len);
    int (*reserve)(int fd, off_t offset, off_t len); // posix_fallocate's contract: 0 or an error number
};
extern ts_system_calls ts_sys;
