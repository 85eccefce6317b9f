// Fuzz target: whole conversions of fuzzed structure and element bytes, in
// process. The input is the element file, the line "@@@@", then the
// structure file; an input without that line is a structure converted with
// a small fixed table. Each input is converted from a file, again from the
// file, and once more from a pipe: the three scenes and outcomes must be the
// same, and every atom line must name an object declared before it; then
// once more with HETATM records and one model read; and once as a whole run
// started with its standard streams closed, which must end as the first did.
#include "cli/driver.h"
#include "cli/run.h"
#include "io/textio.h"
#include "memory_files.h"
#include "model/element_table.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

const char* const separator = "\n@@@@\n";
const char* const small_table = "h\n6 0.5 0.5 0.5 1.7 'Shiny'\n8 1 0 0 1.5 'Dull'\n";

struct outcome {
    std::string scene;
    int status;
    bool operator==(const outcome& o) const { return scene == o.scene && status == o.status; }
};

// The structure from the served file, or through a pipe that a second
// thread fills, as standard input would be read.
outcome convert_once(const record_filter& filter, const std::string* through_pipe) {
    run_state run;
    run.options.filter = filter;
    if (load_el_table("in.tab", run.elements)) return {"", 2};
    text_stream* structure = nullptr;
    std::thread writer;
    if (through_pipe != nullptr) {
        int ends[2];
        if (pipe(ends) != 0) std::abort();
        structure = ts_open_fd(ends[0], "-", "r");
        writer = std::thread([ends, through_pipe] {
            const std::string& bytes = *through_pipe;
            for (std::size_t done = 0; done < bytes.size();) {
                const ssize_t put = write(ends[1], bytes.data() + done, bytes.size() - done);
                if (put <= 0) break; // the reader stopped early
                done += static_cast<std::size_t>(put);
            }
            close(ends[1]);
        });
    } else {
        structure = ts_open("in.pdb", "r");
    }
    text_stream* scene = ts_open("in.pov", "w");
    const fault failed = convert(run, "in.pdb", *structure, *scene, stdout);
    // A reader that stopped early leaves the writer's next write failing
    // (SIGPIPE is ignored), so that it ends.
    ts_close(structure);
    if (writer.joinable()) writer.join();
    if (ts_close(scene) != 0) std::abort(); // in memory nothing fails
    return {scene_text(), failed.status};
}

// pdbscene_main with descriptors 0-2 closed, as "pdbscene ... <&- >&- 2>&-"
// starts it; they are given back afterwards.
int run_with_closed_streams() {
    std::fflush(stdout);
    std::fflush(stderr);
    int kept[3];
    for (int fd = 0; fd < 3; ++fd) {
        kept[fd] = fcntl(fd, F_DUPFD_CLOEXEC, 10);
        close(fd);
    }
    char* argv[] = {const_cast<char*>("pdbscene"), const_cast<char*>("-o"), const_cast<char*>("-"),
                    const_cast<char*>("in.pdb"), const_cast<char*>("in.tab"), nullptr};
    const int status = pdbscene_main(5, argv);
    std::fflush(stdout);
    std::fflush(stderr);
    for (int fd = 0; fd < 3; ++fd) {
        // The run held each place with /dev/null, and nothing else.
        struct stat st {};
        if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) std::abort();
        if (kept[fd] >= 0) {
            dup2(kept[fd], fd);
            close(kept[fd]);
        }
    }
    return status;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool pipes_may_break = std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
    (void)pipes_may_break;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = input.find(separator);
    const std::string table = cut == std::string::npos ? small_table : "h\n" + input.substr(0, cut);
    const std::string pdb = cut == std::string::npos ? input : input.substr(cut + std::strlen(separator));
    serve_file("in.tab", reinterpret_cast<const std::uint8_t*>(table.data()), table.size());
    serve_file("in.pdb", reinterpret_cast<const std::uint8_t*>(pdb.data()), pdb.size());
    serve_scene("in.pov");
    const record_filter every{false, false, 0};
    const outcome first = convert_once(every, nullptr);
    if (!(convert_once(every, nullptr) == first) || !(convert_once(every, &pdb) == first)) std::abort();
    check_object_names(first.scene);
    check_object_names(convert_once(record_filter{true, true, 2}, nullptr).scene);
    if (run_with_closed_streams() != first.status) std::abort();
    return 0;
}
