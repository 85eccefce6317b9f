#include "io/system_calls.h"

#include <fcntl.h>
#include <unistd.h>

namespace {

int open_file(const char* name, int flags, mode_t mode) { return ::open(name, flags, mode); }
ssize_t read_file(int fd, void* buf, std::size_t len) { return ::read(fd, buf, len); }
ssize_t write_file(int fd, const void* buf, std::size_t len) { return ::write(fd, buf, len); }
int reserve_space(int fd, off_t offset, off_t len) { return ::posix_fallocate(fd, offset, len); }

} // namespace

ts_system_calls ts_sys = {open_file, read_file, write_file, reserve_space};
