/*
 * Runs the converter and other commands as child processes in fresh folders and hands back what
 * they printed and the files they left. The convert functions go through fresh_dir, write_file and
 * run_pdbscene, which ends in run_in, the one place that forks. place() instead drives the scene
 * writer inside the test process. The rest builds input text or picks lines and fields out of a
 * scene. The list of made folders is the shared state: fresh_dir adds to it and an exit handler
 * empties the disk of them.
 */
#include "harness.h"

#include "cli/run.h"
#include "io/textio.h"
#include "scene/scene_style.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Every folder a test made, removed when the test program ends.
std::vector<std::string>& made_dirs() {
    static std::vector<std::string> dirs;
    return dirs;
}

// A folder goes with the files named after it beside it ("D.out", "D.err"),
// where tests keep what a child printed out of the folder the child sees.
void remove_made_dirs() {
    // The error_code overloads keep a failed removal from throwing inside an exit handler. A
    // folder that a test has already removed is no error.
    std::error_code ignored;
    for (const std::string& dir : made_dirs()) {
        fs::remove_all(dir, ignored);
        const fs::path made(dir);
        // The dot at the end keeps a folder whose name merely begins with this one from matching.
        const std::string lead = made.filename().string() + ".";
        std::vector<fs::path> beside;
        // Matches are collected first and removed afterwards, since removing entries during the
        // walk leaves it unspecified what the iterator still shows.
        for (fs::directory_iterator it(made.parent_path(), ignored), end; !ignored && it != end;
             it.increment(ignored)) {
            if (it->path().filename().string().rfind(lead, 0) == 0) beside.push_back(it->path());
        }
        for (const fs::path& path : beside) fs::remove_all(path, ignored);
    }
}

} // namespace

std::string fresh_dir() {
    // mkdtemp writes the chosen name over the six X's in place, so this string must be modifiable
    // and holds the real path afterwards.
    std::string pattern = (fs::temp_directory_path() / "pdbscene-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    // Registers the handler once, as nothing takes entries off the list. The call to made_dirs()
    // here builds the static vector before atexit runs; exit undoes things in reverse order, so
    // the handler still finds the vector alive.
    if (made_dirs().empty()) std::atexit(remove_made_dirs);
    made_dirs().push_back(pattern);
    return pattern;
}

// Replaces an existing file. The folder must exist already, as ofstream does not create it.
void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    // An empty file sets the fail bit of `text`, which is why that stream is not checked; the
    // result is then an empty string.
    text << in.rdbuf();
    return text.str();
}

bool file_exists(const std::string& path) {
    std::error_code ec;
    // The link itself is looked at, so a dangling symbolic link counts as existing. Only a
    // definite "not found" gives false.
    return fs::symlink_status(path, ec).type() != fs::file_type::not_found;
}

std::vector<std::string> dir_entries(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

run_result run_in(const std::string& dir, const std::vector<std::string>& argv,
                  const std::string& exe, const std::vector<std::string>& env) {
    // For the folder /tmp/D this is /tmp/D/../D.out, beside the folder, so neither the child nor
    // dir_entries sees it. `dir` must not end in a slash, or its filename part is empty.
    const std::string out_path = dir + "/../" + fs::path(dir).filename().string() + ".out";
    const std::string err_path = dir + "/../" + fs::path(dir).filename().string() + ".err";
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // Output goes to files, not pipes, so the parent can simply wait without draining
        // anything. They are opened before chdir because a relative `dir` would no longer resolve
        // after it.
        const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int none = open("/dev/null", O_RDONLY);
        // _exit skips the exit handlers inherited from the parent; with exit, the child would run
        // remove_made_dirs and delete the folders the parent is still using.
        if (out < 0 || err < 0 || none < 0 || chdir(dir.c_str()) != 0) _exit(127);
        dup2(none, 0);
        dup2(out, 1);
        dup2(err, 2);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        // putenv keeps the pointer instead of a copy, which is enough here because `env` lives
        // until execvp. Only the child's environment changes, and a PATH given this way already
        // counts for the lookup of `exe`.
        for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
        execvp(exe.c_str(), args.data());
        // Reached only when execvp fails, since on success it does not return.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal reports 128 plus its number, so SIGKILL (9) gives 137.
    run_result result{WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status),
                      read_file(out_path), read_file(err_path)};
    fs::remove(out_path);
    fs::remove(err_path);
    return result;
}

run_result run_pdbscene(const std::string& dir, const std::vector<std::string>& args) {
    std::vector<std::string> argv{"pdbscene"};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_in(dir, argv, PDBSCENE_EXE);
}

conversion convert_in_fresh_dir(const std::vector<folder_file>& files, const std::vector<std::string>& args,
                                const std::string& scene_name) {
    const std::string dir = fresh_dir();
    for (const folder_file& f : files) {
        // A name may hold a subfolder, as in "sub/x.pdb"; its parent is created first.
        fs::create_directories(fs::path(dir + "/" + f.name).parent_path());
        write_file(dir + "/" + f.name, f.bytes);
    }
    conversion c;
    c.run = run_pdbscene(dir, args.empty() && !files.empty() ? std::vector<std::string>{files[0].name} : args);
    c.has_scene = fs::is_regular_file(dir + "/" + scene_name);
    if (c.has_scene) c.scene = read_file(dir + "/" + scene_name);
    // Must come before the folder is removed. It lists the top level only, and what the child
    // printed is not in it, as run_in keeps that outside.
    c.entries = dir_entries(dir);
    fs::remove_all(dir);
    return c;
}

conversion convert_text(const std::string& name, const std::string& text, const std::vector<std::string>& options,
                        const std::string& table) {
    std::vector<std::string> args = options;
    args.push_back(name);
    args.push_back("t.tab");
    // "a.pdb.gz" is first cut to "a.pdb" and then becomes "a.pov". A name without a dot is kept
    // whole: rfind gives npos, so "model" becomes "model.pov".
    std::string base = name.size() > 3 && name.compare(name.size() - 3, 3, ".gz") == 0 ? name.substr(0, name.size() - 3)
                                                                                      : name;
    const std::string scene = base.substr(0, base.rfind('.')) + ".pov";
    return convert_in_fresh_dir({{name, text}, {"t.tab", read_file(table.empty() ? fixture("basic.tab") : table)}},
                                args, scene);
}

std::string fixture(const std::string& name) { return std::string(FIXTURE_DIR) + "/" + name; }

std::string shipped_table() { return std::string(DATA_DIR) + "/element.tab"; }

std::string gzip_command(const std::string& text) {
    const std::string dir = fresh_dir();
    write_file(dir + "/in", text);
    // -n leaves the file name and time out of the gzip header, so equal text gives equal bytes.
    const run_result r = run_in(dir, {"gzip", "-c", "-n", "in"}, "gzip");
    EXPECT_EQ(r.status, 0) << "the gzip command";
    fs::remove_all(dir);
    return r.out;
}

std::string crlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        // A text that already has CR LF would end up with CR CR LF, so the input must use plain
        // LFs.
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

std::string atom_line(int serial, const std::string& name, double x, double y, double z) {
    char line[96];
    // "%.4s" cuts a long name but does not pad a short one, so a name under four characters shifts
    // the coordinates out of columns 31-54. Each coordinate keeps its width from -999.999 to
    // 9999.999.
    std::snprintf(line, sizeof line, "ATOM  %5d %.4s ALA A   1    %8.3f%8.3f%8.3f  1.00  0.00\n",
                  serial, name.c_str(), x, y, z);
    return line;
}

std::vector<std::string> object_lines(const std::string& scene, const scene_style& style) {
    // The leading newline ties the match to the start of a line.
    const std::string lead = std::string("\n") + style.line_lead();
    std::vector<std::string> lines;
    // The search resumes one past the newline found, so the newline that ends one object line can
    // also begin the next match. With a match at 10 and the next CR LF at 30, the line is the 19
    // characters from 11 to 29.
    for (std::size_t at = scene.find(lead); at != std::string::npos; at = scene.find(lead, at + 1))
        lines.push_back(scene.substr(at + 1, scene.find("\r\n", at + 1) - at - 1));
    return lines;
}

std::vector<std::string> declared_objects(const std::string& scene, const scene_style& style) {
    const std::string lead = style.declaration_lead();
    std::vector<std::string> names;
    for (std::size_t at = scene.find(lead); at != std::string::npos; at = scene.find(lead, at + 1))
        names.push_back(scene.substr(at + lead.size(), scene.find(' ', at + lead.size()) - at - lead.size()));
    return names;
}

const char* const scene_header =
    "/* Converted from PDB */\r\n#include \"colors.inc\"\r\n#include \"textures.inc\"\r\n\r\n";

placed place(const std::vector<atom_rec>& records) { return place(records, run_options{}); }

placed place(const std::vector<atom_rec>& records, const run_options& options) {
    run_state run;
    run.options = options;
    EXPECT_FALSE(load_el_table(fixture("basic.tab").c_str(), run.elements));
    const std::string dir = fresh_dir();
    const std::string path = dir + "/x.pov";
    text_stream* scene = ts_open(path.c_str(), "w");
    scene_writer writer(*run.options.style, run.options.colour, run.elements, *scene);
    // From here until GetCapturedStderr, standard error goes to the capture, so it holds what the
    // writer says and not what loading the table or opening the scene may print.
    testing::internal::CaptureStderr();
    // Records are handed over first, then the atoms are placed, then the camera is written.
    for (const atom_rec& rec : records) writer(rec);
    EXPECT_FALSE(writer.place_atoms());
    writer.camera();
    std::fflush(stderr);
    placed p{"", testing::internal::GetCapturedStderr()};
    // The scene is closed before it is read back, so that nothing is still waiting in a buffer.
    EXPECT_EQ(ts_close(scene), 0);
    p.scene = read_file(path);
    std::filesystem::remove_all(dir);
    return p;
}

// Walks the pattern as literal, field, literal, without ever going back to try a longer field:
// "@b" fails on "abab". For "x=12, y=3" and "x=@, y=@", the first field runs from 2 to the ", y="
// at 4, giving "12", and the last takes the rest, "3". Two '@' need text between them, or the
// first takes the whole rest and the second fails. On false, `fields` may hold those found so far.
bool match_fields(const std::string& line, const std::string& pattern, std::vector<std::string>& fields) {
    fields.clear();
    std::size_t at = 0; // in line
    std::size_t from = 0; // in pattern
    while (true) {
        const std::size_t field = pattern.find('@', from);
        const std::string literal = pattern.substr(from, field == std::string::npos ? std::string::npos : field - from);
        if (line.compare(at, literal.size(), literal) != 0) return false;
        at += literal.size();
        if (field == std::string::npos) return at == line.size();
        from = field + 1;
        const std::size_t next = pattern.find('@', from);
        const std::string follows = pattern.substr(from, next == std::string::npos ? std::string::npos : next - from);
        // Searching from at + 1 makes a field at least one character long.
        const std::size_t end = follows.empty() ? line.size() : line.find(follows, at + 1);
        if (end == std::string::npos || end <= at) return false;
        fields.push_back(line.substr(at, end - at));
        at = end;
    }
}

bool made_of(const std::string& text, const std::string& allowed) {
    return !text.empty() && text.find_first_not_of(allowed) == std::string::npos;
}
