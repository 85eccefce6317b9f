#include "cli/driver.h"

#include "cli/help.h"
#include "cli/options.h"
#include "cli/run.h"
#include "io/fault.h"
#include "io/scene_file.h"
#include "io/spool.h"
#include "io/textio.h"
#include "model/element_table.h"
#include "model/model_reader.h"
#include "read/cif_reader.h"
#include "read/pdb_reader.h"
#include "scene/scene.h"
#include "steps/assembly.h"
#include "steps/secondary.h"

#include <cerrno>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* default_element_file = "element.tab";

std::string report_text(model_report report, const structure_model& model) {
    switch (report) {
    case model_report::assemblies: return list_assemblies_text(model);
    case model_report::secondary: return print_secondary(model, find_secondary(model));
    default: return "";
    }
}

// A ./element.tab comes first. An installed program has its table in
// <prefix>/share/pdbscene, found from where the executable itself is, so a
// moved prefix still works; a program in its build tree has the link
// pdbscene-source-data beside it, which the build makes to the source tree's
// data directory. With none of them there, the name stays element.tab, which
// the open then reports.
std::string default_table() {
    if (access(default_element_file, F_OK) == 0) return default_element_file;
    char exe[4096];
    const ssize_t length = readlink("/proc/self/exe", exe, sizeof exe);
    if (length <= 0 || length == static_cast<ssize_t>(sizeof exe)) return default_element_file;
    std::string dir(exe, static_cast<std::size_t>(length));
    dir.resize(dir.rfind('/') + 1);
    for (const char* beside : {"../share/pdbscene/element.tab", "pdbscene-source-data/element.tab"}) {
        const std::string found = dir + beside;
        if (access(found.c_str(), F_OK) == 0) return found;
    }
    return default_element_file;
}

// Whether two names (or descriptors) are one file, by a link or a
// case-insensitive file system too.
bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool stat_of(const char* name, struct stat* st) {
    return std::strcmp(name, "-") == 0 ? fstat(STDIN_FILENO, st) == 0 : stat(name, st) == 0;
}

// Writing the scene would replace an input's bytes, so it must not be one
// of the inputs: by name, or through a link or a case-insensitive file
// system.
bool scene_is_input(const std::string& scene, const char* structure, const char* table) {
    struct stat s {};
    struct stat other {};
    if (scene == structure || scene == table) return true;
    if (stat(scene.c_str(), &s) != 0) return false;
    return (stat_of(structure, &other) && same_file(s, other)) || (stat(table, &other) == 0 && same_file(s, other));
}

// A structure that is read as a stream, not a file in a folder: standard
// input, a pipe or FIFO, a socket, a device, or anything under /dev or
// /proc. Its scene goes to standard output, as there is no folder to put it in.
bool is_stream_input(const char* name) {
    if (std::strcmp(name, "-") == 0 || std::strncmp(name, "/dev/", 5) == 0 || std::strncmp(name, "/proc/", 6) == 0)
        return true;
    struct stat st {};
    return stat(name, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || S_ISCHR(st.st_mode));
}

// Where the scene goes: -o FILE as given, else standard output for a
// stream, else the structure's name by the name rule.
std::string scene_name_for(const command_line& cl, const char* structure) {
    if (cl.output != nullptr) return cl.output;
    if (is_stream_input(structure)) return "-";
    std::string name = structure;
    change_end(name);
    return name;
}

// What messages call the structure.
const char* structure_name_of(const char* name) { return std::strcmp(name, "-") == 0 ? "standard input" : name; }

text_stream* open_structure(const char* name, fault* failed) {
    if (std::strcmp(name, "-") == 0) return ts_open_fd(dup(STDIN_FILENO), structure_name_of(name), "r");
    return fsetup(name, "r", failed);
}

// The formats a structure may be in, told by its first bytes, whatever its
// name says: the first whose test takes them. Adding a format is a reader
// and a row here.
// The models the records read as atoms belong to, for the message about a
// model the file lacks.
class model_list {
public:
    void note(std::int64_t model) {
        if (any_ && model == last_) return;
        any_ = true;
        last_ = model;
        seen_.insert(model);
    }
    bool holds(std::int64_t model) const { return seen_.count(model) != 0; }
    bool empty() const { return seen_.empty(); }
    // "model 1", "models 1-20", "models 1-3, 5, 9-12", the first few runs.
    std::string text() const;

private:
    bool any_ = false;
    std::int64_t last_ = 0;
    std::set<std::int64_t> seen_;
};

std::string model_list::text() const {
    std::string out = seen_.size() == 1 ? "model " : "models ";
    int runs = 0;
    for (auto it = seen_.begin(); it != seen_.end();) {
        auto end = it;
        while (std::next(end) != seen_.end() && *std::next(end) == *end + 1) ++end;
        if (runs == 8) return out + ", ...";
        if (runs++ > 0) out += ", ";
        out += std::to_string(*it);
        if (end != it) out += "-" + std::to_string(*end);
        it = std::next(end);
    }
    return out;
}

// Deuterium and tritium are drawn as the hydrogen they are: one object for
// every atom of hydrogen's row, whichever symbol the first of them has.
bool is_hydrogen_isotope(const char* element) {
    return element[0] == ' ' && (element[1] == 'D' || element[1] == 'T');
}

// The readers are given every model, and --model is applied here, so that
// the models a file holds are known when the one asked for is not among
// them.
template <class Sink>
struct model_choice {
    static constexpr bool keeps_details = ::keeps_details<Sink>::value;
    Sink& sink;
    std::int64_t wanted; // 0: every model
    model_list& seen;
    annotations& notes() { return sink.notes(); }
    structure_model& model() { return sink.model(); }
    void operator()(const atom_rec& atom) {
        seen.note(atom.model);
        if (wanted != 0 && atom.model != wanted) return;
        if (!is_hydrogen_isotope(atom.element)) return sink(atom);
        atom_rec hydrogen = atom;
        hydrogen.element[1] = 'H';
        sink(hydrogen);
    }
};

// The filter the readers are given: every model.
record_filter every_model(record_filter filter) {
    filter.model = 0;
    return filter;
}

// --model N of a model the file lacks: the models it holds are named.
fault missing_model(const run_state& run, const model_list& models, const char* structure_name) {
    if (!run.options.model_given || models.empty() || models.holds(run.options.filter.model)) return {};
    return failure(2, "Error: " + std::string(structure_name) + " has no model " +
                          std::to_string(run.options.filter.model) + "; it holds " + models.text());
}

struct structure_format {
    const char* name;
    bool (*detect)(const char* start, std::size_t len);
    fault (*read)(text_stream& in, const char* file_name, const record_filter& filter,
                  model_choice<scene_writer>& sink);
};

bool any_text(const char*, std::size_t) { return true; }

constexpr structure_format formats[] = {
    {"PDBx/mmCIF", is_cif_start, read_cif<model_choice<scene_writer>>},
    {"PDB", any_text, read_pdb<model_choice<scene_writer>>},
};

const structure_format& format_of(text_stream& structure) {
    std::size_t avail = 0;
    const char* start = ts_peek(&structure, &avail);
    for (const structure_format& format : formats)
        if (format.detect(start, avail)) return format;
    return formats[sizeof formats / sizeof formats[0] - 1];
}

// The count of the records read as atoms, after every message of the
// passes; then what a user should know about the scene.
void count_line(const run_state& run, std::int64_t atom_count, std::int64_t models, const char* structure_name,
                std::FILE* out) {
    std::fflush(stderr);
    std::fprintf(out, "%" PRId64 " atoms.\n", atom_count);
    std::fflush(out);
    // An empty scene renders as a black picture: say why.
    if (atom_count == 0) std::fprintf(stderr, "warning: no atom records in %s\n", structure_name);
    // Models drawn over one another make no sense of an ensemble.
    if (!run.options.model_given && models >= 2)
        std::fprintf(stderr,
                     "warning: %s holds %" PRId64 " models, drawn on top of each other; --model 1 draws the first\n",
                     structure_name, models);
}

int end_run(const fault& f);

// --list-assemblies and the like: the structure read whole, a report of it
// on standard output, and no scene.
int print_report(const command_line& cl, run_state& run, const char* structure_arg) {
    fault failed;
    text_stream* structure = open_structure(structure_arg, &failed);
    if (structure == nullptr) return end_run(failed);
    structure_model model;
    model_sink sink(model);
    model_list models;
    model_choice<model_sink> chosen{sink, run.options.filter.model, models};
    // Every chain counts, whatever a scene would draw of them.
    const record_filter all{true, true, 0};
    failed = read_structure(*structure, structure_name_of(structure_arg), all, chosen);
    ts_close(structure);
    if (failed) return end_run(failed);
    std::fputs(report_text(cl.report, model).c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 255;
}

int end_run(const fault& f) {
    if (!f.message.empty()) std::fprintf(stderr, "%s\n", f.message.c_str());
    return f.status;
}

} // namespace

namespace {

// The 3.7 scene: the whole structure read, then its scene written.
fault convert_whole(run_state& run, const char* structure_name, text_stream& structure, text_stream& scene,
                    std::FILE* count_out) {
    structure_model model;
    model_sink sink(model);
    model_list models;
    model_choice<model_sink> chosen{sink, run.options.filter.model, models};
    if (fault failed = read_structure(structure, structure_name, every_model(run.options.filter), chosen))
        return failed;
    if (fault failed = missing_model(run, models, structure_name)) return failed;
    if (fault failed = take_assembly(model, run.options.model.assembly, structure_name)) return failed;
    count_line(run, sink.atom_count(), sink.models().count(), structure_name, count_out);
    return write_model_scene(model, run.options.model, run.elements, scene);
}

} // namespace

// The header, the first pass (declarations), the second (atom lines), the
// count, the camera.
fault convert(run_state& run, const char* structure_name, text_stream& structure, text_stream& scene,
              std::FILE* count_out) {
    if (run.options.whole_model) return convert_whole(run, structure_name, structure, scene, count_out);
    // The format is told before anything is written: a structure whose first
    // read fails (a file of another compressor's) gives no header either,
    // which matters when the scene goes to standard output.
    const structure_format& format = format_of(structure);
    if (ts_error(&structure)) return structure_read_error(structure);
    scene_writer writer(*run.options.style, run.options.colour, run.elements, scene);
    writer.header();
    model_list models;
    model_choice<scene_writer> chosen{writer, run.options.filter.model, models};
    if (fault failed = format.read(structure, structure_name, every_model(run.options.filter), chosen)) return failed;
    if (fault failed = missing_model(run, models, structure_name)) return failed;
    if (fault failed = writer.place_atoms()) return failed;
    count_line(run, writer.atom_count(), writer.models().count(), structure_name, count_out);
    writer.camera();
    return {};
}

void change_end(std::string& name) {
    // Only the file's own name counts, not the folders on its way.
    const std::size_t slash = name.rfind('/');
    const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
    // The archive's compressed names: 1abc.pdb.gz and 1abc.cif.gz give 1abc.pov.
    constexpr const char* gz = ".gz";
    if (name.size() - base > 3 && name.compare(name.size() - 3, 3, gz) == 0) name.resize(name.size() - 3);
    const std::size_t dot = name.rfind('.');
    // A name without a dot, or whose only dot starts it (".pdb"), keeps it all.
    if (dot == std::string::npos || dot <= base)
        name += ".pov";
    else
        name.replace(dot + 1, std::string::npos, "pov");
}

namespace {

// A descriptor 0, 1 or 2 that was closed when the run started would be
// taken by the next file opened, the scene say, and the count line or the
// messages would go into it. /dev/null holds the place.
bool hold_standard_descriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened != fd) return false; // the lower ones are open, so it is fd unless it failed
    }
    return true;
}

int run_conversion(int argc, char** argv) {
    const char* self = argc > 0 ? argv[0] : "pdbscene";
    const command_line cl = take_arguments(argc, argv);
    const int answered = answer_options(cl, self);
    if (answered >= 0) return answered;
    const char* structure_arg = cl.names[0];
    if (structure_arg[0] == '\0') return end_run(failure(2, "Error: the structure file name is empty"));
    const std::string scene_name = scene_name_for(cl, structure_arg);
    // For scripts that name the scene's companions (a picture) as the
    // program names the scene.
    if (cl.print_name) {
        std::printf("%s\n", scene_name.c_str());
        return 0;
    }
    const std::string table_name = cl.names.size() == 2 ? cl.names[1] : default_table();
    run_state run;
    run.options = cl.options;
    if (fault failed = load_el_table(table_name.c_str(), run.elements)) return end_run(failed);

    if (cl.report != model_report::none) return print_report(cl, run, structure_arg);
    if (scene_name != "-" && scene_is_input(scene_name, structure_arg, table_name.c_str()))
        return end_run(failure(2, "Error creating " + scene_name + ": it is an input of this run"));
    scene_file scene;
    if (fault failed = scene.open(scene_name)) return end_run(failed);
    fault failed;
    text_stream* structure = open_structure(structure_arg, &failed);
    if (structure == nullptr) return end_run(failed);
    const char* structure_name = structure_name_of(structure_arg);
    failed = convert(run, structure_name, *structure, scene.stream(), scene.to_standard_output() ? stderr : stdout);
    ts_close(structure);
    if (failed) return end_run(failed);
    return end_run(scene.put_in_place());
}

} // namespace

int pdbscene_main(int argc, char** argv) {
    if (!hold_standard_descriptors()) return 2;
    // A structure may give a message for every atom; unbuffered, each would
    // be a write of its own. The count line flushes them first, and so does
    // the end of the process.
    static char message_buf[64 * 1024];
    static const bool buffered = std::setvbuf(stderr, message_buf, _IOFBF, sizeof message_buf) == 0;
    (void)buffered;
    // A reader of the scene that goes away, or a file size limit (ulimit -f)
    // reached, makes a write fail, which the run reports, rather than end it
    // without a word.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    try {
        return run_conversion(argc, argv);
    } catch (const std::bad_alloc&) {
        // The scene's temporary file went with the unwinding; the line
        // itself needs no memory.
        std::fputs("out of memory\n", stderr);
        std::fflush(stderr);
        return 2;
    }
}
