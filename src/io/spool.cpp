/*
 * Holds a sequence of atoms in one memory block, moves full blocks to an unlinked temporary file,
 * and hands the atoms back block by block in the order written. Writing comes first; end_writing
 * must run before next gives anything. The same block serves both phases, so a pointer from next
 * is good only until the following call. The first failure is kept in failed_ and stops all later
 * file work.
 */
#include "io/spool.h"

#include "io/system_calls.h"
#include "io/textio.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

constexpr std::size_t block_bytes = std::size_t{1} << 20;

std::string temporary_dir() {
    const char* dir = std::getenv("TMPDIR");
    return dir != nullptr && *dir != '\0' ? dir : "/tmp";
}

// An unlinked file in `dir`: O_TMPFILE where the file system has it, else a
// named file removed at once.
int unlinked_file(const std::string& dir) {
    const int fd = ts_sys.open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // Only errors that mean O_TMPFILE itself is not supported lead to the named file; any other,
    // such as a missing folder, is returned with errno set.
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
    std::string name = dir + "/pdbscene-atoms-XXXXXX";
    const int named = mkostemp(name.data(), O_CLOEXEC);
    if (named >= 0) unlink(name.c_str());
    return named;
}

fault spool_failure(const char* doing) {
    return failure(2, std::string("Error ") + doing + " a temporary file in " + temporary_dir() + ": " +
                          std::strerror(errno));
}

// Reads up to `len` bytes; fewer only at the end of the file.
ssize_t read_full(int fd, char* data, std::size_t len) {
    // A short read is continued, since stopping there could cut an atom in two at the block's end.
    std::size_t got = 0;
    while (got < len) {
        const ssize_t n = ts_sys.read(fd, data + got, len - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

} // namespace

// The division rounds down, so a block holds whole atoms only and stays within 1 MiB.
atom_spool::atom_spool()
    : block_(new spooled_atom[block_bytes / sizeof(spooled_atom)]), capacity_(block_bytes / sizeof(spooled_atom)) {}

atom_spool::~atom_spool() {
    if (fd_ >= 0) close(fd_);
}

bool atom_spool::write_block() {
    return ts_write_all(fd_, reinterpret_cast<const char*>(block_.get()), count_ * sizeof(spooled_atom));
}

// The block is full: to the file with it. After a failure the atoms are
// dropped; end_writing reports it.
void atom_spool::spill() {
    if (!failed_) {
        if (fd_ < 0) fd_ = unlinked_file(temporary_dir());
        if (fd_ < 0)
            failed_ = spool_failure("creating");
        else if (!write_block())
            failed_ = spool_failure("writing");
    }
    count_ = 0;
}

fault atom_spool::end_writing() {
    reading_ = true;
    // With no file, count_ is kept: next gives the atoms straight from memory.
    if (failed_ || fd_ < 0) return failed_;
    if (count_ > 0 && !write_block()) failed_ = spool_failure("writing");
    else if (lseek(fd_, 0, SEEK_SET) != 0) failed_ = spool_failure("reading");
    count_ = 0;
    return failed_;
}

const spooled_atom* atom_spool::next(std::size_t* count) {
    *count = 0;
    if (!reading_ || failed_) return nullptr;
    if (fd_ < 0) {
        if (block_given_ || count_ == 0) return nullptr;
        block_given_ = true;
        *count = count_;
        return block_.get();
    }
    const ssize_t got = read_full(fd_, reinterpret_cast<char*>(block_.get()), capacity_ * sizeof(spooled_atom));
    // A remainder means the file ends inside an atom; read set no errno for that, so EIO stands
    // in.
    if (got < 0 || got % static_cast<ssize_t>(sizeof(spooled_atom)) != 0) {
        if (got >= 0) errno = EIO;
        failed_ = spool_failure("reading");
        return nullptr;
    }
    *count = static_cast<std::size_t>(got) / sizeof(spooled_atom);
    return *count > 0 ? block_.get() : nullptr;
}
