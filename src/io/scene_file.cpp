#include "io/scene_file.h"

#include "io/system_calls.h"
#include "io/textio.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

const char* const standard_output_name = "standard output";

namespace {

// The temporary file a signal must remove. A signal handler reaches nothing
// but what the process holds for it, so this one slot is the process's.
char pending_removal[PATH_MAX + 64];
volatile std::sig_atomic_t removal_pending = 0;

// Every signal whose default action ends the process and that a handler may
// catch. The faults a sanitizer reports itself are left to it.
constexpr int ending_signals[] = {
    SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM, SIGUSR1, SIGUSR2,   SIGALRM, SIGVTALRM, SIGPROF,
    SIGXCPU, SIGPOLL, SIGPWR,    SIGSYS,  SIGTRAP, SIGSTKFLT, SIGABRT,
#if !defined(__SANITIZE_ADDRESS__)
    SIGSEGV, SIGBUS,  SIGFPE,    SIGILL,
#endif
};

void remove_and_end(int signal) {
    if (removal_pending) unlink(pending_removal);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// A signal that was ignored when the run started (nohup, a shell's
// background job) stays ignored: the one who started the run asked for that.
void catch_if_not_ignored(int signal, const struct sigaction& action) {
    struct sigaction before {};
    if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler != SIG_IGN)
        sigaction(signal, &action, nullptr);
}

void catch_ending_signals() {
    static const bool caught = [] {
        struct sigaction action {};
        action.sa_handler = remove_and_end;
        sigemptyset(&action.sa_mask);
        for (int signal : ending_signals) catch_if_not_ignored(signal, action);
        for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) catch_if_not_ignored(signal, action);
        return true;
    }();
    (void)caught;
}

// The signals wait while the temporary file is made, renamed, copied or
// removed, so that the slot always names the file that exists and a scene
// is never left half copied.
class signals_held {
public:
    signals_held() {
        sigset_t held;
        sigfillset(&held);
        sigprocmask(SIG_BLOCK, &held, &before_);
    }
    ~signals_held() { sigprocmask(SIG_SETMASK, &before_, nullptr); }
    signals_held(const signals_held&) = delete;
    signals_held& operator=(const signals_held&) = delete;

    // Whether a signal that would end the run waits: the scene is then not
    // put in place, and the signal ends the run once it is let through.
    static bool ending_one_waits() {
        sigset_t waiting;
        if (sigpending(&waiting) != 0) return false;
        for (const int signal : ending_signals)
            if (sigismember(&waiting, signal) == 1 && caught(signal)) return true;
        for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
            if (sigismember(&waiting, signal) == 1 && caught(signal)) return true;
        return false;
    }
    // Takes the ending signals that came while the scene was put in place:
    // the run has done what it was asked, so it ends as a success, never
    // with the new scene in place and a failure status.
    static void drop_ending_ones() {
        sigset_t set;
        sigemptyset(&set);
        for (const int signal : ending_signals)
            if (caught(signal)) sigaddset(&set, signal);
        for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
            if (caught(signal)) sigaddset(&set, signal);
        const timespec now{0, 0};
        while (sigtimedwait(&set, nullptr, &now) > 0) {
        }
    }

private:
    static bool caught(int signal) {
        struct sigaction current {};
        return sigaction(signal, nullptr, &current) == 0 && current.sa_handler == remove_and_end;
    }
    sigset_t before_;
};

void hold_for_removal(const std::string& name) {
    std::snprintf(pending_removal, sizeof pending_removal, "%s", name.c_str());
    removal_pending = 1;
}

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// The kernel's rule for links in a sticky folder that everyone may write in
// (/tmp): one is followed only when its owner is the one who follows it or
// the folder's owner, as anyone could have planted it there. A run as root
// that followed another user's link would write wherever that user chose.
bool may_follow(const std::string& link, const struct stat& st) {
    const std::string folder = folder_of(link);
    struct stat dir {};
    if (stat(folder.empty() ? "." : folder.c_str(), &dir) != 0) return true;
    const bool open_sticky = (dir.st_mode & S_ISVTX) != 0 && (dir.st_mode & S_IWOTH) != 0;
    return !open_sticky || st.st_uid == geteuid() || st.st_uid == dir.st_uid;
}

// The file a path ends at once its symbolic links are followed, as far as
// they lead (a link to nothing gives the name it points to; a loop ends at a
// link). A link the rule above does not follow sets `refused` to it.
std::string follow_links(std::string path, std::string& refused) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        if (!may_follow(path, st)) {
            refused = path;
            return path;
        }
        char to[PATH_MAX];
        const ssize_t len = readlink(path.c_str(), to, sizeof to);
        if (len <= 0 || len == static_cast<ssize_t>(sizeof to)) return path;
        std::string next(to, static_cast<std::size_t>(len));
        const std::size_t slash = path.rfind('/');
        if (next[0] != '/' && slash != std::string::npos) next = path.substr(0, slash + 1) + next;
        path = next;
    }
    return path;
}

// A new file in `dir` (empty, or ending in '/') named ".pdbscene-" and six
// random characters: short, so that it fits beside any scene name.
int create_in(const std::string& dir, std::string* name) {
    constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[6] = {};
        if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
            for (unsigned char& r : random) r = static_cast<unsigned char>(getpid() + attempt * 7 + (&r - random));
        std::string ending;
        for (unsigned char r : random) ending += letters[r % (sizeof letters - 1)];
        *name = dir + ".pdbscene-" + ending;
        const int fd = ts_sys.open(name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

std::string temporary_dir() {
    const char* dir = std::getenv("TMPDIR");
    std::string d = dir != nullptr && *dir != '\0' ? dir : "/tmp";
    if (d.back() != '/') d += '/';
    return d;
}

mode_t current_umask() {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

// The way out of a scene that cannot be written: -o, for a name the program
// made; for a name given with -o, what is wrong with it.
std::string open_hint(const std::string& name, int error, bool named) {
    if (!named) return "; -o FILE writes the scene elsewhere";
    const std::string dir = folder_of(name);
    struct stat st {};
    if (error == ENOENT && !dir.empty() && stat(dir.c_str(), &st) != 0) return "; the folder " + dir + " does not exist";
    return "; give -o another name";
}

fault cannot_open(const std::string& name, int error, bool named) {
    return failure(2, "Error opening " + name + "\n" + name + ": " + std::strerror(error) + open_hint(name, error, named));
}

} // namespace

scene_file::~scene_file() { discard(); }

fault scene_file::open(const std::string& name, bool named) {
    name_ = name;
    if (to_standard_output()) {
        stream_ = ts_open_fd(dup(STDOUT_FILENO), standard_output_name, "w");
        return {};
    }
    std::string refused;
    target_ = follow_links(name, refused);
    if (!refused.empty())
        return failure(2, "Error opening " + name + "\n" + name + ": " + refused +
                              " is a link that another user made in a folder anyone may write in; it is not "
                              "followed; -o FILE writes the scene elsewhere");
    struct stat st {};
    // A loop, or a chain too long to follow, ends at a link: replacing it
    // would lose the link.
    if (lstat(target_.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return cannot_open(name, ELOOP, named);
    const bool exists = stat(target_.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) return cannot_open(name, errno, named);
    if (exists && S_ISDIR(st.st_mode)) return cannot_open(name, EISDIR, named);
    // A device or a FIFO is written as it is.
    if (exists && !S_ISREG(st.st_mode)) {
        stream_ = ts_open(name.c_str(), "w");
        return stream_ != nullptr ? fault{} : cannot_open(name, errno, named);
    }
    // A scene that may not be written stays as it is.
    if (exists && access(target_.c_str(), W_OK) != 0) return cannot_open(name, errno, named);
    catch_ending_signals();
    int fd = -1;
    int beside_error = 0;
    {
        const signals_held held;
        fd = create_in(folder_of(target_), &temporary_);
        beside_error = errno;
        // A folder that takes no new file: the scene is built elsewhere and
        // copied over the one that stands there, once it is whole.
        beside_ = fd >= 0;
        if (fd < 0 && exists) fd = create_in(temporary_dir(), &temporary_);
        if (fd >= 0) hold_for_removal(temporary_);
    }
    if (fd < 0) {
        temporary_.clear();
        return cannot_open(name, beside_error, named);
    }
    if (beside_) {
        fchmod(fd, exists ? st.st_mode & 07777 : 0666 & ~current_umask());
        if (exists && fchown(fd, st.st_uid, st.st_gid) != 0) {
            // Another user's scene becomes the runner's: only the bits are kept.
        }
    }
    stream_ = ts_open_fd(fd, name.c_str(), "w");
    return {};
}

namespace {

// Room for `size` bytes of `fd`, reserved before a byte of it changes; on
// failure the file is as it was (an emulated reservation may have grown it).
bool reserve(int fd, off_t size) {
    struct stat before {};
    if (fstat(fd, &before) != 0) return false;
    if (size == 0) return true;
    const int error = ts_sys.reserve(fd, 0, size);
    if (error == 0) return true;
    struct stat after {};
    if (fstat(fd, &after) == 0 && after.st_size != before.st_size && ftruncate(fd, before.st_size) != 0) {
        // Nothing more can be done: the old bytes themselves are untouched.
    }
    errno = error;
    return false;
}

// The target's lock, waited for at most about ten seconds: the signals are
// held meanwhile, so a lock that another program keeps for ever must not
// keep the run for ever; the run then fails with the old scene in place.
bool lock_target(int fd) {
    for (int tries = 0; tries < 1000; ++tries) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno != EWOULDBLOCK && errno != EINTR) return false;
        const timespec pause{0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    return false;
}

// The temporary file's bytes over the target's, from its start.
bool copy_bytes(int from, int to) {
    char block[64 * 1024];
    for (;;) {
        const ssize_t got = read(from, block, sizeof block);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return got == 0;
        if (!ts_write_all(to, block, static_cast<std::size_t>(got))) return false;
    }
}

} // namespace

// Whole or not at all, as far as a file system allows: the space is
// reserved first, so that a full disk fails before the target is touched;
// an exclusive lock keeps two runs from copying over one target at once;
// and the caller holds the signals. The target is cut to the new length
// last, once every byte is over the old ones.
bool scene_file::copy_over_target() const {
    const int from = ::open(temporary_.c_str(), O_RDONLY | O_CLOEXEC);
    const int to = from < 0 ? -1 : ts_sys.open(target_.c_str(), O_WRONLY | O_CLOEXEC, 0);
    struct stat st {};
    bool copied = from >= 0 && to >= 0 && fstat(from, &st) == 0;
    copied = copied && lock_target(to) && reserve(to, st.st_size);
    copied = copied && copy_bytes(from, to) && ftruncate(to, st.st_size) == 0;
    if (to >= 0 && close(to) != 0) copied = false;
    if (from >= 0) close(from);
    return copied;
}

fault scene_file::put_in_place() {
    const bool written = ts_close(stream_) == 0;
    stream_ = nullptr;
    if (written && temporary_.empty()) return {};
    if (written) {
        const signals_held held;
        // A signal that came just before: the run ends by it, the old scene kept.
        const bool placed = !signals_held::ending_one_waits() &&
                            (beside_ ? std::rename(temporary_.c_str(), target_.c_str()) == 0 : copy_over_target());
        if (placed) {
            if (!beside_) unlink(temporary_.c_str());
            removal_pending = 0;
            temporary_.clear();
            signals_held::drop_ending_ones();
            return {};
        }
    }
    discard();
    return failure(255, "Error writing " + (to_standard_output() ? std::string(standard_output_name) : name_));
}

void scene_file::discard() {
    if (stream_ != nullptr) ts_close(stream_);
    stream_ = nullptr;
    if (temporary_.empty()) return;
    const signals_held held;
    unlink(temporary_.c_str());
    removal_pending = 0;
    temporary_.clear();
}
