#include "memory_files.h"

#include "io/system_calls.h"
#include "io/textio.h"
#include "scene/scene_style.h"

#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <sys/mman.h>
#include <unistd.h>

namespace {

std::map<std::string, int> inputs;
std::string scene_name;
int scene_fd = -1;
std::size_t read_piece = 0;

int open_hook(const char* name, int flags, mode_t mode) {
    (void)mode;
    if (name == scene_name && (flags & O_ACCMODE) != O_RDONLY) {
        if (scene_fd >= 0) close(scene_fd);
        scene_fd = memfd_create("scene", 0);
        return dup(scene_fd);
    }
    const auto it = inputs.find(name);
    if (it == inputs.end()) {
        errno = ENOENT;
        return -1;
    }
    const int fd = dup(it->second);
    lseek(fd, 0, SEEK_SET); // dup shares the offset: every opening starts at the beginning
    return fd;
}

ssize_t read_hook(int fd, void* buf, std::size_t len) {
    if (read_piece != 0 && len > read_piece) len = read_piece;
    return ::read(fd, buf, len);
}

// Only opening and reading are the fuzzer's; every other call stays the system's.
void install() {
    ts_sys.open = open_hook;
    ts_sys.read = read_hook;
}

} // namespace

void serve_file(const std::string& name, const std::uint8_t* data, std::size_t size) {
    install();
    auto it = inputs.find(name);
    if (it != inputs.end()) close(it->second);
    const int fd = memfd_create("input", 0);
    for (std::size_t done = 0; done < size;) {
        const ssize_t put = write(fd, data + done, size - done);
        if (put <= 0) break;
        done += static_cast<std::size_t>(put);
    }
    inputs[name] = fd;
}

void serve_scene(const std::string& name) {
    install();
    scene_name = name;
}

std::string scene_text() {
    std::string text;
    if (scene_fd < 0) return text;
    char buf[65536];
    ssize_t got;
    off_t at = 0;
    while ((got = pread(scene_fd, buf, sizeof buf, at)) > 0) {
        text.append(buf, static_cast<std::size_t>(got));
        at += got;
    }
    return text;
}

void set_read_piece(std::size_t piece) { read_piece = piece; }

bool reads_cleanly(const std::string& name) {
    text_stream* in = ts_open(name.c_str(), "r");
    if (in == nullptr) return false;
    static char buf[64 * 1024];
    while (ts_read(in, buf, sizeof buf) > 0) {
    }
    const bool clean = !ts_error(in);
    if (!clean && ts_error_text(in) == nullptr) std::abort(); // nothing else fails in memory
    ts_close(in);
    return clean;
}

void check_object_names(const std::string& scene, const scene_style& style) {
    const std::string line_lead = std::string("\n") + style.line_lead();
    const std::string declaration_lead = style.declaration_lead();
    for (std::size_t at = scene.find(line_lead); at != std::string::npos; at = scene.find(line_lead, at + 1)) {
        const std::size_t from = scene.find(style.line_name_lead(), at + 1) + std::strlen(style.line_name_lead());
        const std::string object = scene.substr(from, scene.find(' ', from) - from);
        const std::size_t declared = scene.find(declaration_lead + object + " ");
        if (declared == std::string::npos || declared > at) std::abort();
    }
}
