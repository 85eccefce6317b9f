// fault_run: runs a conversion with one injected file fault, for the tests of
// failures that a healthy file system does not produce on demand.
//
//   fault_run open|read|write|slow|lag|full PATH N BYTES -- [options] pdbfilename [elementfile]
//
// On the N-th opening of a file whose name PATH matches (a shell pattern,
// so that ".x.pov.*" catches the scene's temporary file; counted from 1):
// "open" makes the opening fail; "read" delivers BYTES bytes and then fails
// every read; "write" accepts BYTES bytes and then fails every write; "slow"
// accepts BYTES bytes and then sleeps a minute before each write, for the
// tests that stop a run while it writes ("lag": 0.3 s before each, for a
// stop that must wait for the write to end); "full" makes a reservation of
// space for the file (posix_fallocate) fail with ENOSPC, as a full file
// system does.
#include "cli/driver.h"
#include "io/system_calls.h"
#include "io/textio.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <fnmatch.h>
#include <unistd.h>

namespace {

std::string fault_kind;
std::string fault_path;
long fault_opening = 0;
std::size_t fault_bytes = 0;

long openings = 0;
int faulty_fd = -1;
std::size_t passed = 0;

int open_hook(const char* name, int flags, mode_t mode) {
    const bool target = fnmatch(fault_path.c_str(), name, 0) == 0 && ++openings == fault_opening;
    if (target && fault_kind == "open") {
        errno = ENOENT;
        return -1;
    }
    const int fd = ::open(name, flags, mode);
    if (target) faulty_fd = fd;
    return fd;
}

// How much of a transfer of `len` bytes may still pass; 0 means fail it.
std::size_t allowance(int fd, std::size_t len) {
    if (fd != faulty_fd) return len;
    const std::size_t left = fault_bytes - passed;
    return len < left ? len : left;
}

ssize_t read_hook(int fd, void* buf, std::size_t len) {
    if (fault_kind != "read") return ::read(fd, buf, len);
    const std::size_t allowed = allowance(fd, len);
    if (allowed == 0 && fd == faulty_fd) {
        errno = EIO;
        return -1;
    }
    const ssize_t got = ::read(fd, buf, allowed);
    if (got > 0 && fd == faulty_fd) passed += static_cast<std::size_t>(got);
    return got;
}

ssize_t write_hook(int fd, const void* buf, std::size_t len) {
    if (fault_kind == "slow" && fd == faulty_fd && passed >= fault_bytes) sleep(60);
    if (fault_kind == "lag" && fd == faulty_fd && passed >= fault_bytes) usleep(300000);
    if ((fault_kind == "slow" || fault_kind == "lag") && fd == faulty_fd) passed += len;
    if (fault_kind != "write") return ::write(fd, buf, len);
    const std::size_t allowed = allowance(fd, len);
    if (allowed == 0 && fd == faulty_fd) {
        errno = ENOSPC;
        return -1;
    }
    const ssize_t put = ::write(fd, buf, allowed);
    if (put > 0 && fd == faulty_fd) passed += static_cast<std::size_t>(put);
    return put;
}

// "full": the file system has no room for the file's new bytes.
int reserve_hook(int fd, off_t offset, off_t len) {
    if (fault_kind == "full" && fd == faulty_fd) return ENOSPC;
    return ::posix_fallocate(fd, offset, len);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 6 || std::strcmp(argv[5], "--") != 0) {
        std::fputs("usage: fault_run open|read|write|slow|lag|full PATH N BYTES -- args...\n", stderr);
        return 64;
    }
    fault_kind = argv[1];
    fault_path = argv[2];
    fault_opening = std::atol(argv[3]);
    fault_bytes = static_cast<std::size_t>(std::atol(argv[4]));
    ts_sys = {open_hook, read_hook, write_hook, reserve_hook};
    argv[5] = const_cast<char*>("pdbscene");
    return pdbscene_main(argc - 5, argv + 5);
}
