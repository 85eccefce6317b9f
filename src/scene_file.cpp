#include "scene_file.h"

#include "textio.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

const char* const standard_output_name = "standard output";

namespace {

// The temporary file a signal must remove. A signal handler reaches nothing
// but what the process holds for it, so this one slot is the process's.
char pending_removal[PATH_MAX + 64];
volatile std::sig_atomic_t removal_pending = 0;

constexpr int ending_signals[] = {SIGINT, SIGTERM, SIGHUP};

void remove_and_end(int signal) {
    if (removal_pending) unlink(pending_removal);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void catch_ending_signals() {
    static const bool caught = [] {
        struct sigaction action {};
        action.sa_handler = remove_and_end;
        sigemptyset(&action.sa_mask);
        for (int signal : ending_signals) sigaction(signal, &action, nullptr);
        return true;
    }();
    (void)caught;
}

// The ending signals wait while the temporary file is made or renamed, so
// that the slot always names the file that exists.
class signals_held {
public:
    signals_held() {
        sigset_t held;
        sigemptyset(&held);
        for (int signal : ending_signals) sigaddset(&held, signal);
        sigprocmask(SIG_BLOCK, &held, &before_);
    }
    ~signals_held() { sigprocmask(SIG_SETMASK, &before_, nullptr); }
    signals_held(const signals_held&) = delete;
    signals_held& operator=(const signals_held&) = delete;

private:
    sigset_t before_;
};

void hold_for_removal(const std::string& name) {
    std::snprintf(pending_removal, sizeof pending_removal, "%s", name.c_str());
    removal_pending = 1;
}

// The file a path ends at once its symbolic links are followed, as far as
// they lead (a link to nothing gives the name it points to).
std::string follow_links(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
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

// A new file beside `target`, named after it with a dot in front and a
// random ending: ".1abc.pov.3f9a0c2b".
int create_beside(const std::string& target, std::string* name) {
    const std::size_t slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned random = 0;
        if (getrandom(&random, sizeof random, 0) != sizeof random) random ^= static_cast<unsigned>(getpid()) + attempt;
        char ending[16];
        std::snprintf(ending, sizeof ending, ".%08x", random);
        *name = dir + "." + base + ending;
        const int fd = ts_sys.open(name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

mode_t current_umask() {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

} // namespace

scene_file::~scene_file() { discard(); }

fault scene_file::open(const std::string& name) {
    name_ = name;
    if (to_standard_output()) {
        stream_ = ts_open_fd(dup(STDOUT_FILENO), standard_output_name, "w");
        return {};
    }
    const fault cannot = failure(2, "Error opening " + name);
    target_ = follow_links(name);
    struct stat st {};
    const bool exists = stat(target_.c_str(), &st) == 0;
    // A device or a FIFO is written as it is; a scene that may not be
    // written stays as it is.
    if ((exists && !S_ISREG(st.st_mode)) || (exists && access(target_.c_str(), W_OK) != 0)) {
        stream_ = exists && !S_ISREG(st.st_mode) ? ts_open(name.c_str(), "w") : nullptr;
        return stream_ != nullptr ? fault{} : cannot;
    }
    catch_ending_signals();
    int fd = -1;
    {
        const signals_held held;
        fd = create_beside(target_, &temporary_);
        if (fd >= 0) hold_for_removal(temporary_);
    }
    if (fd < 0) {
        // A folder that takes no new file: the scene is written in place, as
        // the only way left.
        temporary_.clear();
        stream_ = exists ? ts_open(name.c_str(), "w") : nullptr;
        return stream_ != nullptr ? fault{} : cannot;
    }
    fchmod(fd, exists ? st.st_mode & 07777 : 0666 & ~current_umask());
    if (exists && fchown(fd, st.st_uid, st.st_gid) != 0) {
        // Another user's scene becomes the runner's: only the bits are kept.
    }
    stream_ = ts_open_fd(fd, name.c_str(), "w");
    return {};
}

fault scene_file::put_in_place() {
    const bool written = ts_close(stream_) == 0;
    stream_ = nullptr;
    if (written && temporary_.empty()) return {};
    if (written) {
        const signals_held held;
        if (std::rename(temporary_.c_str(), target_.c_str()) == 0) {
            removal_pending = 0;
            temporary_.clear();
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
