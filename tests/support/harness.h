// Running the built converter in a fresh directory and reading what it left.
#pragma once

#include <string>
#include <vector>

struct run_result {
    int status;
    std::string out;
    std::string err;
};

// A new empty directory under the system's temporary directory, removed
// with everything in it when the test program ends, and with the files named
// after it beside it (its name and a dot: "D.out").
std::string fresh_dir();

void write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path);
bool file_exists(const std::string& path);
// Names of the entries of `dir`, sorted.
std::vector<std::string> dir_entries(const std::string& dir);

// Runs `exe` in `dir` with the given argument vector (argv[0] included) and
// extra environment entries ("NAME=value"). An `exe` without a slash is
// looked up on PATH; status 127 means it could not be started.
run_result run_in(const std::string& dir, const std::vector<std::string>& argv,
                  const std::string& exe, const std::vector<std::string>& env = {});
// Runs the converter, named "pdbscene" in its own argv[0].
run_result run_pdbscene(const std::string& dir, const std::vector<std::string>& args);

// A file to put in a fresh folder: its name there and its bytes.
struct folder_file {
    std::string name;
    std::string bytes;
};

// One run of the converter in a fresh folder that holds `files`, with
// `args` (the structure's name alone when none are given); what it printed,
// the scene `scene_name` (relative to the folder) if it is there, and the
// names the folder holds afterwards. The folder is removed.
struct conversion {
    run_result run;
    std::string scene; // empty when there is none
    bool has_scene = false;
    std::vector<std::string> entries;
};
conversion convert_in_fresh_dir(const std::vector<folder_file>& files, const std::vector<std::string>& args,
                                const std::string& scene_name);

// The usual case: a structure `name` holding `text`, with the element file
// `table` (the test table by default) named after it on the command line;
// the scene is the structure's name with its extension replaced by .pov.
conversion convert_text(const std::string& name, const std::string& text,
                        const std::vector<std::string>& options = {}, const std::string& table = "");

// Fixture and data files of the source tree.
std::string fixture(const std::string& name);
std::string shipped_table();

// What the gzip command makes of `text` (gzip -c -n), independent of the
// program's inflater.
std::string gzip_command(const std::string& text);

// LF to CR LF, for expected scene text written with plain LFs.
std::string crlf(const std::string& text);

// An ATOM record in the standard columns: `name` is the four characters of
// columns 13-16, the coordinates are written "%8.3f".
std::string atom_line(int serial, const std::string& name, double x, double y, double z);

// The object lines of a scene, in order, without their line ends.
// The style gives what they start with: the default scene's unless told.
class scene_style;
const scene_style& pov1_style();
std::vector<std::string> object_lines(const std::string& scene, const scene_style& style = pov1_style());
// The names of the objects a scene declares, in order ("ATOM_C").
std::vector<std::string> declared_objects(const std::string& scene, const scene_style& style = pov1_style());

// The records handed, in process, to the scene writer of a run with the
// given options (the default ones when none are given) and the test table
// (fixtures/basic.tab): the scene it writes and what it says on standard
// error.
struct atom_rec;
struct run_options;
struct placed {
    std::string scene;
    std::string err;
};
placed place(const std::vector<atom_rec>& records);
placed place(const std::vector<atom_rec>& records, const run_options& options);

// Whether `line` reads as `pattern`, in which each '@' stands for a field of
// one or more characters, each the shortest that the text after it follows;
// the fields, in order. Plain string checks, where std::regex would bring
// its warnings into the tests' builds.
bool match_fields(const std::string& line, const std::string& pattern, std::vector<std::string>& fields);
// Whether every character of `text` is one of `allowed`, and there is one.
bool made_of(const std::string& text, const std::string& allowed);

// The scene's fixed header text.
extern const char* const scene_header;
