#include "cli/driver.h"

#include "cli/census.h"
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
#include <stdexcept>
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
    if (std::strcmp(name, "-") == 0) {
        // Someone at a terminal would otherwise see a run that waits without a word.
        if (isatty(STDIN_FILENO) == 1) {
            std::fputs("pdbscene: reading the structure from standard input (the terminal); Ctrl-D ends it\n", stderr);
            std::fflush(stderr);
        }
        return ts_open_fd(dup(STDIN_FILENO), structure_name_of(name), "r");
    }
    return fsetup(name, "r", failed);
}

// The readers are given every model, and --model is applied here, so that
// the models a file holds are known when the one asked for is not among
// them. Without --model (`choosing` false) each atom goes straight on.
// `wanted` 0 (--model all) takes every model, first_model the model of the
// first record, whichever it is.
constexpr std::int64_t first_model = -1;

template <class Sink, bool choosing>
struct model_choice {
    static constexpr bool keeps_details = ::keeps_details<Sink>::value;
    Sink& sink;
    std::int64_t wanted;
    pass_census& census;
    annotations& notes() { return sink.notes(); }
    structure_model& model() { return sink.model(); }
    void skipped(const skipped_records& past) { census.skipped.add(past); }
    void operator()(const atom_rec& atom) {
        if constexpr (choosing) {
            census.models.note(atom.model);
            if (wanted == first_model) wanted = atom.model;
            if (wanted != 0 && atom.model != wanted) return;
        }
        sink(atom);
    }
};

// The filter the readers are given: every model.
record_filter every_model(record_filter filter) {
    filter.model = 0;
    return filter;
}

// --model N of a model the file lacks: the models it holds are named, a
// model of HETATM records alone among them.
fault missing_model(const run_state& run, pass_census& census, const char* structure_name) {
    if (!run.options.model_given || run.options.filter.model == 0) return {};
    census.note_skipped_models();
    const model_list& models = census.models;
    if (models.empty() || models.holds(run.options.filter.model)) return {};
    return failure(2, "Error: " + std::string(structure_name) + " has no model " +
                          std::to_string(run.options.filter.model) + "; it holds " + models.text());
}

// The formats a structure may be in, told by its first bytes, whatever its
// name says: the first whose test takes them. Adding a format is a reader
// and a row here.
template <class Sink>
struct structure_format {
    const char* name;
    bool (*detect)(const char* start, std::size_t len);
    fault (*read)(text_stream& in, const char* file_name, const record_filter& filter, Sink& sink);
};

bool any_text(const char*, std::size_t) { return true; }

template <class Sink>
constexpr structure_format<Sink> formats[] = {
    {"PDBx/mmCIF", is_cif_start, read_cif<Sink>},
    {"PDB", any_text, read_pdb<Sink>},
};

// The pass of the streaming scene, through the format its first bytes tell.
template <bool choosing>
fault read_streaming(const run_state& run, const char* structure_name, text_stream& structure, scene_writer& writer,
                     pass_census& census) {
    using chooser = model_choice<scene_writer, choosing>;
    const structure_format<chooser>* format = &formats<chooser>[1];
    for (const structure_format<chooser>& f : formats<chooser>)
        if (f.detect(census.start.data(), census.start.size())) {
            format = &f;
            break;
        }
    chooser chosen{writer, run.options.filter.model, census};
    return format->read(structure, structure_name, every_model(run.options.filter), chosen);
}

// The model a run reads, or 0 for every model.
std::int64_t model_read(const run_state& run) { return run.options.model_given ? run.options.filter.model : 0; }

// The count of the records read as atoms, after every message of the
// passes; then what a user should know about the scene.
void count_line(const run_state& run, std::int64_t atom_count, std::int64_t models, const char* structure_name,
                const pass_census& census, std::FILE* out) {
    std::fflush(stderr);
    std::fprintf(out, "%" PRId64 " atoms.\n", atom_count);
    std::fflush(out);
    // An empty scene renders as a black picture: say why.
    if (atom_count == 0) {
        std::fprintf(stderr, "warning: no atom records in %s\n", structure_name);
        std::fprintf(stderr, "%s\n", why_nothing(census, model_read(run), structure_name).c_str());
    }
    // Models drawn over one another make no sense of an ensemble.
    if (!run.options.model_given && models >= 2)
        std::fprintf(stderr,
                     "warning: %s holds %" PRId64 " models, drawn on top of each other; --model 1 draws the first\n",
                     structure_name, models);
}

int end_run(const fault& f);

template <bool choosing, class Sink>
fault read_chosen(std::int64_t wanted, text_stream& structure, const char* structure_name,
                  const record_filter& filter, Sink& sink, pass_census& census) {
    model_choice<Sink, choosing> chosen{sink, wanted, census};
    return read_structure(structure, structure_name, filter, chosen);
}

// One pass into the structure model, --model applied; without it, every
// model, or with `first_by_default` the first.
template <class Sink>
fault read_whole(const run_state& run, text_stream& structure, const char* structure_name,
                 const record_filter& filter, Sink& sink, pass_census& census, bool first_by_default = false) {
    if (run.options.model_given)
        return read_chosen<true>(run.options.filter.model, structure, structure_name, filter, sink, census);
    if (first_by_default) return read_chosen<true>(first_model, structure, structure_name, filter, sink, census);
    return read_chosen<false>(0, structure, structure_name, filter, sink, census);
}

// --list-assemblies and the like: the structure read whole, a report of it
// on standard output, and no scene.
int print_report(const command_line& cl, run_state& run, const char* structure_arg) {
    fault failed;
    text_stream* structure = open_structure(structure_arg, &failed);
    if (structure == nullptr) return end_run(failed);
    structure_model model;
    model_sink sink(model);
    pass_census census;
    // Every chain counts, whatever a scene would draw of them.
    const record_filter all{true, true, 0};
    failed = read_whole(run, *structure, structure_name_of(structure_arg), all, sink, census);
    ts_close(structure);
    if (failed) return end_run(failed);
    std::fputs(report_text(cl.report, model).c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 255;
}

int end_run(const fault& f) {
    if (!f.message.empty()) std::fprintf(stderr, "%s\n", f.message.c_str());
    return f.status;
}

// The 3.7 scene reads the waters into a model of their own unless --water
// asks for them: they are drawn only when water is all a structure holds
// (a water box, a solvent model).
// They count as records left out until then.
struct water_aside {
    static constexpr bool keeps_details = true;
    model_sink& main;
    model_sink& water;
    bool apart; // no --water
    skipped_records& set_apart;
    annotations& notes() { return main.notes(); }
    structure_model& model() { return main.model(); }
    void operator()(const atom_rec& atom) {
        const bool is_water_atom = atom.hetatm && atom.res_name[3] == '\0' && is_water(atom.res_name);
        if (!apart || !is_water_atom) return main(atom);
        set_apart.note(atom.model, true);
        water(atom);
    }
};

// The waters read apart become the structure when nothing else was read
// and no HETATM record was left out: one line says so.
bool draw_water_alone(const run_state& run, const pass_census& census, const char* structure_name,
                      structure_model& model, structure_model& waters) {
    if (model.size() != 0 || waters.size() == 0 || census.skipped.hetatm(model_read(run)) != 0) return false;
    waters.notes = std::move(model.notes);
    model = std::move(waters);
    if (!is_cif_start(census.start.data(), census.start.size())) entities_from_compnd(model);
    std::fprintf(stderr, "pdbscene: water is all %s holds: its %zu atoms are drawn\n", structure_name, model.size());
    return true;
}

// A structure model with no atom to draw whose file left none out: nothing
// a scene could show, which the 3.7 scene (made to be rendered) refuses.
fault nothing_to_draw(const run_state& run, const pass_census& census, const char* structure_name,
                      std::int64_t records, std::int64_t unknown) {
    if (census.skipped.hetatm(model_read(run)) != 0 || census.skipped.water(model_read(run)) != 0) return {};
    // Atoms dropped for their coordinates were atoms: their messages say why.
    if (records > unknown) return {};
    if (records > 0)
        return failure(2, "Error: " + std::string(structure_name) + " holds no structure to draw: none of its " +
                              std::to_string(records) + " atom records is of an element of the table");
    return failure(2, "Error: " + why_nothing(census, model_read(run), structure_name) + "; no scene written");
}

} // namespace

namespace {

// The 3.7 scene: the whole structure read, then its scene written.
fault convert_whole(run_state& run, const char* structure_name, text_stream& structure, text_stream& scene,
                    std::FILE* count_out) {
    pass_census census;
    census.start = start_of(structure);
    structure_model model;
    structure_model waters;
    model_sink sink(model);
    model_sink water_sink(waters);
    water_aside aside{sink, water_sink, !run.options.filter.water, census.skipped};
    record_filter filter = every_model(run.options.filter);
    filter.water = true;
    // An ensemble's models drawn over one another hide each other: the
    // first is drawn unless --model says which, or all.
    if (fault failed = read_whole(run, structure, structure_name, filter, aside, census, true)) return failed;
    if (fault failed = missing_model(run, census, structure_name)) return failed;
    const bool water_alone = draw_water_alone(run, census, structure_name, model, waters);
    const model_sink& drawn = water_alone ? water_sink : sink;
    if (model.size() == 0)
        if (fault failed = nothing_to_draw(run, census, structure_name, sink.atom_count() + water_sink.atom_count(),
                                           sink.unknown_count() + water_sink.unknown_count()))
            return failed;
    if (fault failed = take_assembly(model, run.options.model.assembly, structure_name)) return failed;
    count_line(run, drawn.atom_count(), drawn.models().count(), structure_name, census, count_out);
    if (!run.options.model_given && census.models.count() >= 2)
        std::fprintf(stderr, "note: %s holds %zu models; the first read is drawn (--model all draws every one)\n",
                     structure_name, census.models.count());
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
    pass_census census;
    census.start = start_of(structure);
    if (ts_error(&structure)) return structure_read_error(structure);
    scene_writer writer(*run.options.style, run.options.colour, run.elements, scene);
    writer.header();
    fault failed = run.options.model_given ? read_streaming<true>(run, structure_name, structure, writer, census)
                                           : read_streaming<false>(run, structure_name, structure, writer, census);
    if (failed) return failed;
    if (fault missing = missing_model(run, census, structure_name)) return missing;
    if (fault placing = writer.place_atoms()) return placing;
    count_line(run, writer.atom_count(), writer.models().count(), structure_name, census, count_out);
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
    if (fault failed = scene.open(scene_name, cl.output != nullptr)) return end_run(failed);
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

namespace {

int out_of_memory() {
    std::fputs("out of memory\n", stderr);
    std::fflush(stderr);
    return 2;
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
        // itself needs no memory. A worker thread's failure comes here too.
        return out_of_memory();
    } catch (const std::length_error&) {
        // A container asked for more than it can hold: memory too.
        return out_of_memory();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Error: %s\n", e.what());
        std::fflush(stderr);
        return 2;
    }
}
