// Honest runs: a good scene is never lost to a failed or stopped run,
// whatever the file system lets the run make; closed standard streams,
// memory and signals; the refusals, with their reasons.
#include "harness.h"
#include "read/cif_reader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr uid_t nobody = 65534;

// How a child is started: what it runs, and what it starts with.
struct child {
    std::vector<std::string> argv; // argv[0] is the program, found on PATH when it has no slash
    std::vector<std::string> env;  // extra entries, "NAME=value"
    bool as_nobody = false;        // so that folder permissions hold for root too
    rlim_t address_space = 0;      // bytes; 0: no limit
    rlim_t file_size = 0;          // bytes; 0: no limit
    bool own_group = false;        // a process group of its own, for a signal to all of it
};

// The child's standard output and error go to files beside `dir`.
std::string out_path(const std::string& dir) { return dir + ".out"; }
std::string err_path(const std::string& dir) { return dir + ".err"; }

pid_t start(const std::string& dir, const child& c) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    const int none = open("/dev/null", O_RDONLY);
    const int out = open(out_path(dir).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int err = open(err_path(dir).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (none < 0 || out < 0 || err < 0 || chdir(dir.c_str()) != 0) _exit(127);
    dup2(none, 0);
    dup2(out, 1);
    dup2(err, 2);
    const rlimit no_core{0, 0}; // a signal that dumps core leaves no file behind
    setrlimit(RLIMIT_CORE, &no_core);
    if (c.address_space != 0) {
        const rlimit limit{c.address_space, c.address_space};
        setrlimit(RLIMIT_AS, &limit);
    }
    if (c.file_size != 0) {
        const rlimit limit{c.file_size, c.file_size};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (c.own_group) setpgid(0, 0);
    if (c.as_nobody && geteuid() == 0 && (setgid(nobody) != 0 || setuid(nobody) != 0)) _exit(127);
    for (const std::string& e : c.env) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> args;
    for (const std::string& a : c.argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}

run_result finish(const std::string& dir, pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    const run_result r{WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), read_file(out_path(dir)),
                       read_file(err_path(dir))};
    std::error_code ignored; // the folder's own removal does not take them: they stand beside it
    fs::remove(out_path(dir), ignored);
    fs::remove(err_path(dir), ignored);
    return r;
}

run_result run(const std::string& dir, const child& c) { return finish(dir, start(dir, c)); }

child converter(std::vector<std::string> args, const std::string& program = PDBSCENE_EXE) {
    args.insert(args.begin(), program);
    return child{args, {}};
}

// The programs a child started as uid 65534 runs, copied into a folder every
// user may enter: the build tree may lie below one that only its owner may
// enter (a checkout in root's home), where that user could start neither.
// The folder goes with the object. As root it first starts the copied
// converter as that user, and says why that failed if it did.
class programs_for_nobody {
public:
    programs_for_nobody() {
        std::string pattern = (fs::temp_directory_path() / "pdbscene-bin-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            why_not_ = "no folder for the programs' copies: " + pattern + ": " + std::strerror(errno);
            return;
        }
        dir_ = pattern;
        chmod(dir_.c_str(), 0755);
        std::error_code failed;
        const std::pair<std::string, std::string> copies[] = {{PDBSCENE_EXE, converter()},
                                                               {FAULT_RUN_EXE, fault_run()}};
        for (const auto& [from, to] : copies) {
            fs::copy_file(from, to, failed);
            if (failed || chmod(to.c_str(), 0755) != 0) {
                why_not_ = "cannot copy " + from + " to " + to + ": " +
                           (failed ? failed.message() : std::string(std::strerror(errno)));
                return;
            }
        }
        if (geteuid() == 0) why_not_ = why_nobody_cannot_run(converter());
    }
    ~programs_for_nobody() {
        std::error_code ignored;
        if (!dir_.empty()) fs::remove_all(dir_, ignored);
    }
    programs_for_nobody(const programs_for_nobody&) = delete;
    programs_for_nobody& operator=(const programs_for_nobody&) = delete;

    std::string converter() const { return dir_ + "/pdbscene"; }
    std::string fault_run() const { return dir_ + "/fault_run"; }
    // Empty when the tests can run them as uid 65534; else the reason.
    const std::string& why_not() const { return why_not_; }

private:
    // Whether uid 65534 can start `program --help`; what it then does is
    // the program's, for the tests to judge.
    static std::string why_nobody_cannot_run(const std::string& program) {
        const pid_t pid = fork();
        if (pid == 0) {
            const int none = open("/dev/null", O_RDWR);
            if (none < 0 || chdir("/") != 0) _exit(123);
            dup2(none, 1);
            dup2(none, 2);
            if (setgid(nobody) != 0 || setuid(nobody) != 0) _exit(120);
            if (access(program.c_str(), X_OK) != 0) _exit(121);
            execl(program.c_str(), "pdbscene", "--help", static_cast<char*>(nullptr));
            _exit(122);
        }
        int status = 0;
        if (pid < 0 || waitpid(pid, &status, 0) != pid) return "cannot start a child to run as uid 65534";
        const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        switch (code) {
        case 120: return "this system does not let root become uid 65534";
        case 121:
            return "uid 65534 cannot reach " + program + ": a folder above it is closed to other users; "
                   "TMPDIR names the folder the copies go in";
        case 122: return "uid 65534 cannot execute " + program + ": its file system may be mounted noexec";
        case 123: return "a child could not set itself up to run as uid 65534";
        default: return "";
        }
    }

    std::string dir_;
    std::string why_not_;
};

// A folder the unprivileged child can enter and read, and write when asked.
std::string open_dir(mode_t mode) {
    const std::string dir = fresh_dir();
    chmod(dir.c_str(), mode);
    return dir;
}

void put(const std::string& path, const std::string& bytes, mode_t mode = 0666) {
    write_file(path, bytes);
    chmod(path.c_str(), mode);
}

const std::string old_scene = "a good scene from an earlier run\n";

std::string some_atoms(int count) {
    std::string pdb;
    for (int i = 1; i <= count; ++i) pdb += atom_line(i, i % 3 ? " C  " : "CA  ", i % 17, i % 5, -i % 11);
    return pdb;
}

// The scene a plain run in a plain folder makes of `pdb`.
std::string plain_scene(const std::string& pdb, const std::vector<std::string>& options = {}) {
    const conversion c = convert_text("x.pdb", pdb, options);
    EXPECT_EQ(c.run.status, 0) << c.run.err;
    return c.scene;
}

// An atom line with its element in columns 77-78.
std::string with_element(std::string line, const std::string& element) {
    line.pop_back();
    line.resize(76, ' ');
    return line + element + "\n";
}

bool has_temporary(const std::string& dir) {
    for (const std::string& name : dir_entries(dir))
        if (name.rfind(".pdbscene-", 0) == 0) return true;
    return false;
}

// Waits until the run has made its temporary file in `dir`.
bool temporary_made(const std::string& dir) {
    for (int i = 0; i < 500; ++i) {
        if (has_temporary(dir)) return true;
        usleep(10000);
    }
    return false;
}

} // namespace

// Two ways a temporary file cannot stand beside the scene: a scene name
// that leaves no room for a longer one, and a folder without write access
// that holds a writable scene. Neither lets a missing input, corrupt data or
// a stop write the scene; a run that succeeds puts the whole scene there.
TEST(KeptScene, NoWayInWritesTheSceneBeforeTheRunHasSucceeded) {
    const programs_for_nobody programs;
    if (!programs.why_not().empty()) GTEST_SKIP() << programs.why_not();
    const std::string pdb = some_atoms(2000);
    const std::string expected = plain_scene(pdb);
    const std::string long_name(250, 'a'); // its scene's name is 254 bytes long
    const struct {
        const char* what;
        std::string structure;
        bool read_only;
    } ways[] = {
        {"a 254-byte scene name", long_name, false},
        {"a read-only folder holding a writable scene", "x.pdb", true},
    };
    const struct {
        const char* what;
        std::string bytes; // the structure's; empty: no structure file
        int stop_by;       // a signal sent while the scene is written; 0 for none
        int status;
    } faults[] = {
        {"a missing structure", "", 0, 2},
        {"truncated gzip data", std::string("\x1f\x8b\x08\0\0\0\0\0\0\x03", 10), 0, 2},
        {"SIGINT while the scene is written", pdb, SIGINT, 128 + SIGINT},
        {"a run that succeeds", pdb, 0, 0},
    };
    for (const auto& way : ways) {
        for (const auto& f : faults) {
            const std::string what = std::string(way.what) + ", " + f.what;
            const std::string dir = open_dir(0755);
            const std::string temp = open_dir(0777); // $TMPDIR
            const std::string scene = way.structure == "x.pdb" ? "x.pov" : way.structure + ".pov";
            put(dir + "/t.tab", read_file(fixture("basic.tab")));
            if (!f.bytes.empty()) put(dir + "/" + way.structure, f.bytes);
            put(dir + "/" + scene, old_scene);
            if (way.read_only) chmod(dir.c_str(), 0555);
            const std::vector<std::string> before = dir_entries(dir);
            child c = f.stop_by == 0 ? converter({way.structure, "t.tab"}, programs.converter())
                                     // the opening in $TMPDIR comes after the one that failed
                                     : child{{programs.fault_run(), "slow", "*.pdbscene-*", way.read_only ? "2" : "1",
                                              "0", "--", way.structure, "t.tab"}, {}};
            c.as_nobody = way.read_only;
            c.env = {"TMPDIR=" + temp};
            const pid_t pid = start(dir, c);
            if (f.stop_by != 0) {
                EXPECT_TRUE(temporary_made(way.read_only ? temp : dir)) << what;
                usleep(50000);
                kill(pid, f.stop_by);
            }
            const run_result r = finish(dir, pid);
            EXPECT_EQ(r.status, f.status) << what << ": " << r.err;
            EXPECT_TRUE(read_file(dir + "/" + scene) == (f.status == 0 ? expected : old_scene)) << what;
            EXPECT_EQ(dir_entries(dir), before) << what << ": no other file";
            EXPECT_TRUE(dir_entries(temp).empty()) << what << ": nothing left in $TMPDIR";
            chmod(dir.c_str(), 0755);
        }
    }
}

// Where no scene stands and no file can be made, the run stops before it
// reads the structure, with the system's reason and the way out.
TEST(KeptScene, OpenErrorsGiveTheirReason) {
    const programs_for_nobody programs;
    if (!programs.why_not().empty()) GTEST_SKIP() << programs.why_not();
    const struct {
        const char* what;
        std::vector<std::string> args;
        void (*prepare)(const std::string& dir);
        const char* err;
    } cases[] = {
        {"a missing folder", {"-o", "nodir/x.pov", "x.pdb", "t.tab"}, nullptr,
         "Error opening nodir/x.pov\nnodir/x.pov: No such file or directory; the folder nodir/ does not exist\n"},
        {"a read-only folder without the scene", {"x.pdb", "t.tab"},
         [](const std::string& d) { chmod(d.c_str(), 0555); },
         "Error opening x.pov\nx.pov: Permission denied; -o FILE writes the scene elsewhere\n"},
        {"a scene that may not be written", {"x.pdb", "t.tab"},
         [](const std::string& d) { put(d + "/x.pov", old_scene, 0444); },
         "Error opening x.pov\nx.pov: Permission denied; -o FILE writes the scene elsewhere\n"},
        {"a scene name longer than a file name may be", {"-o", std::string(256, 'b'), "x.pdb", "t.tab"}, nullptr,
         nullptr}, // the reason is the system's: File name too long
        {"a structure that may not be read", {"x.pdb", "t.tab"},
         [](const std::string& d) { chmod((d + "/x.pdb").c_str(), 0); },
         "Error opening x.pdb\nx.pdb: Permission denied\n"},
        {"an element table that may not be read", {"x.pdb", "t.tab"},
         [](const std::string& d) { chmod((d + "/t.tab").c_str(), 0); },
         "Error opening t.tab\nt.tab: Permission denied\n"},
        {"a folder as the structure", {"d.pdb", "t.tab"},
         [](const std::string& d) { fs::create_directory(d + "/d.pdb"); }, "d.pdb: is a directory\n"},
        {"a folder as the element table", {"x.pdb", "d"},
         [](const std::string& d) { fs::create_directory(d + "/d"); }, "d: is a directory\n"},
    };
    for (const auto& c : cases) {
        const std::string dir = open_dir(0777);
        put(dir + "/x.pdb", some_atoms(3));
        put(dir + "/t.tab", read_file(fixture("basic.tab")));
        if (c.prepare) c.prepare(dir);
        const std::vector<std::string> before = dir_entries(dir);
        child ch = converter(c.args, programs.converter());
        ch.as_nobody = true;
        const run_result r = run(dir, ch);
        chmod(dir.c_str(), 0755);
        EXPECT_EQ(r.status, 2) << c.what;
        if (c.err != nullptr)
            EXPECT_EQ(r.err, c.err) << c.what;
        else
            EXPECT_EQ(r.err, "Error opening " + c.args[1] + "\n" + c.args[1] + ": " + std::strerror(ENAMETOOLONG) +
                                 "; give -o another name\n")
                << c.what;
        EXPECT_EQ(r.out, "") << c.what;
        EXPECT_EQ(dir_entries(dir), before) << c.what << ": nothing made";
    }
}

// A scene name that is a link the run cannot follow to a file is refused,
// the link as it was.
TEST(KeptScene, ALinkLoopOrALinkToAFolderIsRefused) {
    const struct {
        const char* what;
        const char* link_to; // s.pov points here
        const char* reason;
    } cases[] = {
        {"a link to itself", "s.pov", "Too many levels of symbolic links"},
        {"a loop of two links", "loop.pov", "Too many levels of symbolic links"},
        {"a link to a folder", "sub", "Is a directory"},
    };
    for (const auto& c : cases) {
        const std::string dir = fresh_dir();
        write_file(dir + "/x.pdb", some_atoms(3));
        write_file(dir + "/t.tab", read_file(fixture("basic.tab")));
        fs::create_directory(dir + "/sub");
        fs::create_symlink("s.pov", dir + "/loop.pov");
        fs::create_symlink(c.link_to, dir + "/s.pov");
        const std::vector<std::string> before = dir_entries(dir);
        const run_result r = run(dir, converter({"-o", "s.pov", "x.pdb", "t.tab"}));
        EXPECT_EQ(r.status, 2) << c.what;
        EXPECT_EQ(r.err, std::string("Error opening s.pov\ns.pov: ") + c.reason + "; give -o another name\n")
            << c.what;
        EXPECT_TRUE(fs::is_symlink(dir + "/s.pov")) << c.what;
        EXPECT_EQ(fs::read_symlink(dir + "/s.pov"), c.link_to) << c.what;
        EXPECT_EQ(dir_entries(dir), before) << c.what;
        EXPECT_TRUE(dir_entries(dir + "/sub").empty()) << c.what;
    }
}

// With a standard descriptor closed, the scene is still the scene: no count
// line and no message in it.
TEST(StandardStreams, ClosedOnesAreNeverTheScene) {
    // An unknown element and a coordinate out of bounds: messages on
    // standard error, and the count line on standard output.
    const std::string pdb = some_atoms(3) + atom_line(4, "XX  ", 1, 2, 3);
    const std::string expected = plain_scene(pdb);
    for (const char* closing : {">&-", "2>&-", "<&-", ">&- 2>&-", "<&- >&- 2>&-"}) {
        const std::string dir = fresh_dir();
        write_file(dir + "/x.pdb", pdb);
        write_file(dir + "/t.tab", read_file(fixture("basic.tab")));
        const run_result r =
            run(dir, child{{"bash", "-c", "\"$0\" x.pdb t.tab " + std::string(closing), PDBSCENE_EXE}, {}});
        EXPECT_EQ(r.status, 0) << closing << ": " << r.err;
        EXPECT_TRUE(read_file(dir + "/x.pov") == expected) << closing;
    }
}

// Out of memory: one line, the old scene kept, no temporary file. A limit
// the run fits in gives the whole scene.
TEST(Memory, RunningOutIsOneLineAndKeepsTheOldScene) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit here";
#else
    // 100,000 chains, each its colour's declaration.
    std::string cif = "data_x\nloop_\n_atom_site.group_PDB\n_atom_site.id\n_atom_site.type_symbol\n"
                      "_atom_site.auth_asym_id\n_atom_site.Cartn_x\n_atom_site.Cartn_y\n_atom_site.Cartn_z\n";
    for (int i = 1; i <= 100000; ++i)
        cif += "ATOM " + std::to_string(i) + " C C" + std::to_string(i) + " " + std::to_string(i % 50) + " 2 3\n";
    const std::string table = read_file(fixture("basic.tab"));
    for (const char* colour : {"element", "chain"}) {
        const conversion whole = convert_in_fresh_dir({{"x.cif", cif}, {"t.tab", table}},
                                                      {"--color", colour, "x.cif", "t.tab"}, "x.pov");
        ASSERT_EQ(whole.run.status, 0) << colour;
        for (const rlim_t megabytes : {8, 16, 64}) {
            const std::string what = std::string(colour) + ", " + std::to_string(megabytes) + " MB";
            const std::string dir = fresh_dir();
            write_file(dir + "/x.cif", cif);
            write_file(dir + "/t.tab", table);
            write_file(dir + "/x.pov", old_scene);
            child c = converter({"--color", colour, "x.cif", "t.tab"});
            c.address_space = megabytes << 20;
            const run_result r = run(dir, c);
            if (megabytes == 8) {
                EXPECT_EQ(r.status, 2) << what << ": too little for any run";
            }
            if (r.status == 0) {
                EXPECT_TRUE(read_file(dir + "/x.pov") == whole.scene) << what;
            } else {
                EXPECT_EQ(r.status, 2) << what;
                EXPECT_EQ(r.err, "out of memory\n") << what;
                EXPECT_EQ(read_file(dir + "/x.pov"), old_scene) << what;
            }
            EXPECT_EQ(dir_entries(dir), (std::vector<std::string>{"t.tab", "x.cif", "x.pov"})) << what;
        }
    }
#endif
}

// Every signal that ends a run by default removes the temporary file and
// leaves the old scene; the run still ends by the signal.
TEST(Signals, EveryEndingSignalRemovesTheTemporaryFile) {
    for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF,
                             SIGRTMIN, SIGRTMAX}) {
        const std::string dir = fresh_dir();
        write_file(dir + "/x.pdb", some_atoms(3));
        write_file(dir + "/t.tab", read_file(fixture("basic.tab")));
        write_file(dir + "/x.pov", old_scene);
        const pid_t pid = start(dir, child{{FAULT_RUN_EXE, "slow", ".pdbscene-*", "1", "0", "--", "x.pdb", "t.tab"}, {}});
        EXPECT_TRUE(temporary_made(dir)) << strsignal(signal);
        usleep(50000);
        kill(pid, signal);
        const run_result r = finish(dir, pid);
        EXPECT_EQ(r.status, 128 + signal) << strsignal(signal);
        EXPECT_EQ(read_file(dir + "/x.pov"), old_scene) << strsignal(signal);
        EXPECT_EQ(dir_entries(dir), (std::vector<std::string>{"t.tab", "x.pdb", "x.pov"})) << strsignal(signal);
    }
}

// A signal ignored when the run starts stays ignored: nohup's SIGHUP, a
// shell's background job's SIGINT. The run goes on; SIGTERM then ends it
// and its temporary file.
TEST(Signals, OnesIgnoredOnEntryStayIgnored) {
    const std::string slow_run = std::string(FAULT_RUN_EXE) + " slow '.pdbscene-*' 1 0 -- x.pdb t.tab";
    const struct {
        const char* what;
        std::string script; // writes the run's process id to the file pid
        int ignored;
    } cases[] = {
        {"nohup", "nohup " + slow_run + " & echo $! > pid; wait", SIGHUP},
        {"a background job", slow_run + " & echo $! > pid; wait", SIGINT},
        {"a background job", slow_run + " & echo $! > pid; wait", SIGQUIT},
    };
    for (const auto& c : cases) {
        const std::string dir = fresh_dir();
        write_file(dir + "/x.pdb", some_atoms(3));
        write_file(dir + "/t.tab", read_file(fixture("basic.tab")));
        write_file(dir + "/x.pov", old_scene);
        const pid_t shell = start(dir, child{{"sh", "-c", c.script}, {}});
        EXPECT_TRUE(temporary_made(dir)) << c.what;
        const pid_t pid = std::stoi(read_file(dir + "/pid"));
        kill(pid, c.ignored);
        usleep(200000);
        EXPECT_EQ(kill(pid, 0), 0) << c.what << ": " << strsignal(c.ignored) << " left the run going";
        EXPECT_TRUE(has_temporary(dir)) << c.what;
        kill(pid, SIGTERM);
        finish(dir, shell);
        EXPECT_EQ(read_file(dir + "/x.pov"), old_scene) << c.what;
        EXPECT_EQ(dir_entries(dir), (std::vector<std::string>{"pid", "t.tab", "x.pdb", "x.pov"})) << c.what;
    }
}

// A file size limit (ulimit -f) makes the write fail, which is reported;
// the old scene stays.
TEST(Signals, AFileSizeLimitIsAWriteError) {
    const std::string dir = fresh_dir();
    write_file(dir + "/x.pdb", some_atoms(2000));
    write_file(dir + "/t.tab", read_file(fixture("basic.tab")));
    write_file(dir + "/x.pov", old_scene);
    child c = converter({"x.pdb", "t.tab"});
    c.file_size = 4096;
    const run_result r = run(dir, c);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "2000 atoms.\n");
    EXPECT_EQ(r.err, "Error writing x.pov\n");
    EXPECT_TRUE(read_file(dir + "/x.pov") == old_scene);
    EXPECT_EQ(dir_entries(dir), (std::vector<std::string>{"t.tab", "x.pdb", "x.pov"}));
}

// What is not an element table is refused before anything is written,
// without a warning for each of its lines: a second structure on the
// command line (pdbscene a.pdb b.pdb) above all.
TEST(ElementTable, AStructureOrAFileWithoutElementLinesIsRefused) {
    const std::string pdb = "HEADER    TEST\nREMARK   1 x\n" + some_atoms(40);
    const std::string cif = "data_b\nloop_\n_atom_site.id\n_atom_site.type_symbol\n_atom_site.Cartn_x\n"
                            "_atom_site.Cartn_y\n_atom_site.Cartn_z\n1 C 1 2 3\n";
    const struct {
        const char* what;
        std::string bytes;
        const char* why;
    } cases[] = {
        {"PDB text", pdb, "it holds a structure"},
        {"PDB text, gzip-compressed", gzip_command(pdb), "it holds a structure"},
        {"PDB text without its header lines", some_atoms(40), "it holds a structure"},
        {"a simulation's records",
         "ATOM 111757  C   ALA A   1       1.000   2.000   3.000\nATOM 111758  C   ALA A   1       1.000   2.000   3.000\n",
         "it holds a structure"},
        {"PDB text after a line of another kind", "Z r g b\n" + some_atoms(3), "it holds a structure"},
        {"mmCIF", cif, "it holds a structure"},
        {"mmCIF, gzip-compressed", gzip_command(cif), "it holds a structure"},
        {"a header line alone", "Z red green blue radius texture\n", "it holds no element line"},
        {"lines of no element", "Z\n6 1 1\nsome text\n", "it holds no element line"},
    };
    for (const auto& c : cases) {
        const std::string dir = fresh_dir();
        write_file(dir + "/a.pdb", some_atoms(3));
        write_file(dir + "/b", c.bytes);
        const run_result r = run(dir, converter({"a.pdb", "b"}));
        EXPECT_EQ(r.status, 2) << c.what;
        const bool warned = c.why[9] == 'n'; // no element line: the lines were warned about
        if (!warned) {
            EXPECT_EQ(r.err, std::string("Error: b is not an element table (") + c.why +
                                 "); a run converts one structure: for many, see the batch recipe in the README\n")
                << c.what;
        }
        EXPECT_NE(r.err.find(std::string("b is not an element table (") + c.why), std::string::npos) << c.what;
        EXPECT_EQ(r.out, "") << c.what;
        EXPECT_EQ(dir_entries(dir), (std::vector<std::string>{"a.pdb", "b"})) << c.what << ": nothing written";
    }
}

// --model N of a file without model N: an error that names the models it
// holds, and the old scene kept.
TEST(Models, AModelTheFileLacksIsAnErrorNamingItsModels) {
    const auto models = [](std::vector<int> numbers) {
        std::string pdb;
        for (int n : numbers) pdb += "MODEL     " + std::to_string(n) + "\n" + some_atoms(2) + "ENDMDL\n";
        return pdb;
    };
    const struct {
        const char* what;
        std::string name;
        std::string bytes;
        const char* model;
        const char* holds;
    } cases[] = {
        {"one model, no MODEL record", "x.pdb", some_atoms(3), "99", "model 1"},
        {"an ensemble", "x.pdb", models({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}), "21",
         "models 1-20"},
        {"gaps", "x.pdb", models({1, 2, 3, 5, 9, 10}), "4", "models 1-3, 5, 9-10"},
        {"mmCIF", "x.cif", read_file(fixture("cif_models.cif")), "7", nullptr},
    };
    for (const auto& c : cases) {
        const std::string dir = fresh_dir();
        write_file(dir + "/" + c.name, c.bytes);
        write_file(dir + "/t.tab", read_file(fixture("basic.tab")));
        write_file(dir + "/x.pov", old_scene);
        const run_result r = run(dir, converter({"--model", c.model, c.name, "t.tab"}));
        EXPECT_EQ(r.status, 2) << c.what;
        const std::string start = "Error: " + c.name + " has no model " + c.model + "; it holds ";
        if (c.holds != nullptr)
            EXPECT_EQ(r.err, start + c.holds + "\n") << c.what;
        else
            EXPECT_EQ(r.err.rfind(start + "model", 0), 0u) << c.what << ": " << r.err;
        EXPECT_EQ(r.out, "") << c.what;
        EXPECT_EQ(read_file(dir + "/x.pov"), old_scene) << c.what;
        EXPECT_EQ(dir_entries(dir).size(), 3u) << c.what;
    }
}

// mmCIF is told by its first word, past blanks and comments, as a CIF
// parser tells a file: data_, loop_, global_ or a tag.
TEST(Formats, AnMmcifStartIsToldWithoutADataLine) {
    const struct {
        const char* text;
        bool cif;
    } cases[] = {
        {"data_1abc\n", true},
        {"DATA_x", true},
        {"loop_\n_atom_site.id\n", true},
        {"  # written by a program\n\nLoop_\n", true},
        {"_atom_site.id 1\n", true},
        {"global_\n", true},
        {"HEADER    TEST\n", false},
        {"ATOM      1  C   ALA A   1\n", false},
        {"_ x\n", false}, // a lone underscore names no tag
        {"loop", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_cif_start(c.text, std::strlen(c.text)), c.cif) << '"' << c.text << '"';
    // Read as mmCIF, as if a data_ line began it, such a file's rows are
    // never PDB text's warnings, and its lines keep their numbers.
    const conversion r = convert_text("x.cif", "loop_\n_atom_site.id\n_atom_site.type_symbol\n1 C\n");
    EXPECT_EQ(r.run.status, 2);
    EXPECT_EQ(r.run.err.find("Couldn't find element entry"), std::string::npos) << r.run.err;
    EXPECT_EQ(r.run.err, "x.cif:2: _atom_site has no Cartn_x column\n");
}

// Hydrogen's isotopes are drawn as hydrogen, with hydrogen's atoms; a
// serial run into column 6 is still an ATOM record.
TEST(Records, DeuteriumTritiumAndWideSerials) {
    const std::string table = "Z\n1 1 1 1 1.2 'Dull'\n6 0.5 0.5 0.5 1.7 'Shiny'\n";
    const std::string hydrogen = crlf(
        "#declare ATOM_H =\nobject {\n   sphere {<0.0 0.0 0.0> 1.2\n          texture { Dull\n"
        "                  colour red 1 green 1 blue 1\n");
    const std::string cif_head = "data_x\nloop_\n_atom_site.id\n_atom_site.type_symbol\n_atom_site.Cartn_x\n"
                                 "_atom_site.Cartn_y\n_atom_site.Cartn_z\n";
    const struct {
        const char* what;
        std::string name;
        std::string bytes;
        const char* object; // every case's: ATOM_H
        std::size_t atoms;
    } cases[] = {
        {"element column D", "x.pdb", with_element(atom_line(1, " D  ", 1, 2, 3), " D"), "ATOM_H", 1},
        {"element column t, lower case, left-justified", "x.pdb", with_element(atom_line(1, " T  ", 1, 2, 3), "t "),
         "ATOM_H", 1},
        {"no element column: the name's D", "x.pdb", atom_line(1, " D1 ", 1, 2, 3), "ATOM_H", 1},
        {"D and H together", "x.pdb", atom_line(1, " D1 ", 1, 2, 3) + atom_line(2, " H1 ", 0, 0, 0), "ATOM_H", 2},
        {"mmCIF type_symbol D, T and H", "x.cif", cif_head + "1 D 1 2 3\n2 H 0 0 0\n3 T 1 1 1\n", "ATOM_H", 3},
    };
    for (const auto& c : cases) {
        const std::string table_path = fresh_dir() + "/t.tab";
        write_file(table_path, table);
        const conversion r = convert_text(c.name, c.bytes, {}, table_path);
        EXPECT_EQ(r.run.status, 0) << c.what << ": " << r.run.err;
        EXPECT_EQ(r.run.err, "") << c.what;
        EXPECT_EQ(declared_objects(r.scene), std::vector<std::string>{c.object}) << c.what;
        EXPECT_EQ(object_lines(r.scene).size(), c.atoms) << c.what;
        EXPECT_NE(r.scene.find(hydrogen), std::string::npos) << c.what;
    }
    // The wide serial's line, placed as written.
    const conversion wide = convert_text("x.pdb", "ATOM 111757  C   ALA A   1       1.000   2.000   3.000\n");
    EXPECT_EQ(object_lines(wide.scene), std::vector<std::string>{"object { ATOM_C translate <1 2 3>}"});
}

namespace {

// The commands of a documentation block: one a line, a trailing comment (two
// blanks, then "#" or the text of --help's second column) taken off.
std::vector<std::string> commands_of(const std::string& block) {
    std::vector<std::string> commands;
    std::size_t at = 0;
    while (at < block.size()) {
        std::size_t end = block.find('\n', at);
        if (end == std::string::npos) end = block.size();
        std::string line = block.substr(at, end - at);
        at = end + 1;
        const std::size_t start = line.find_first_not_of(' ');
        if (start == std::string::npos || start > 2) continue; // blank, or a description's second line
        line = line.substr(start);
        const std::size_t gap = line.find("  ");
        if (gap != std::string::npos) line.resize(gap);
        commands.push_back(line);
    }
    return commands;
}

std::string between(const std::string& text, const std::string& after, const std::string& from,
                    const std::string& to) {
    const std::size_t anchor = text.find(after);
    const std::size_t begin = text.find(from, anchor == std::string::npos ? 0 : anchor);
    if (anchor == std::string::npos || begin == std::string::npos) return "";
    const std::size_t first = begin + from.size();
    return text.substr(first, text.find(to, first) - first);
}

void replace_all(std::string& text, const std::string& what, const std::string& with) {
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

// How many objects POV-Ray's statistics say a render had: 0 for a black
// picture of an empty scene.
int finite_objects(const std::string& log) {
    const std::size_t at = log.find("Finite Objects:");
    return at == std::string::npos ? -1 : std::atoi(log.c_str() + at + std::strlen("Finite Objects:"));
}

} // namespace

// Every command that --help, the manual's pipelines and the man page's
// examples show is run as written, with a structure 1abc.cif.gz, and ends in
// a picture of the structure: rendered by the command itself when it runs
// POV-Ray, else from the scene it wrote.
TEST(Pipelines, EveryDocumentedOneMakesAPicture) {
    const std::string source = std::string(EXAMPLE_DIR) + "/..";
    const std::string help = run(fresh_dir(), converter({"--help"})).out;
    const struct {
        const char* where;
        std::vector<std::string> commands;
    } documents[] = {
        {"--help", commands_of(between(help, "For example:", "\n\n", "\n\n"))},
        {"docs/pipelines.md", commands_of(between(read_file(source + "/docs/pipelines.md"), "# Pipelines", "```sh\n", "```"))},
        {"man page", commands_of(between(read_file(source + "/pdbscene.1.in"), ".SH EXAMPLES", ".nf\n", ".fi"))},
    };
    const std::string structure = gzip_command(read_file(std::string(EXAMPLE_DIR) + "/1a1p.pdb"));
    for (const auto& document : documents) {
        EXPECT_GE(document.commands.size(), 3u) << document.where << ": its examples are found";
        for (const std::string& command : document.commands) {
            const std::string what = std::string(document.where) + ": " + command;
            const std::string dir = fresh_dir();
            fs::create_directories(dir + "/bin");
            fs::create_directories(dir + "/data/pdb");
            fs::create_directories(dir + "/scenes");
            write_file(dir + "/1abc.cif.gz", structure);
            write_file(dir + "/data/pdb/1abc.cif.gz", structure);
            fs::create_symlink(PDBSCENE_EXE, dir + "/bin/pdbscene");
            // The download, from the folder.
            write_file(dir + "/bin/curl", "#!/bin/sh\nexec cat \"$HOME/1abc.cif.gz\"\n");
            chmod((dir + "/bin/curl").c_str(), 0755);
            std::string local = command;
            replace_all(local, "/data/pdb/", dir + "/data/pdb/");
            const run_result r = run(dir, child{{"bash", "-c", local},
                                               {"HOME=" + dir, "PATH=" + dir + "/bin:" + std::getenv("PATH")}});
            EXPECT_EQ(r.status, 0) << what << ": " << r.err;
            if (command.find("povray") != std::string::npos) {
                EXPECT_TRUE(file_exists(dir + "/1abc.png")) << what;
                EXPECT_GT(finite_objects(r.err), 0) << what << ": " << r.err.substr(0, 2000);
                continue;
            }
            // The scene it wrote, wherever the command put it.
            std::string scene;
            for (const char* place : {"/1abc.pov", "/scenes/1abc.pov", "/data/pdb/1abc.pov"})
                if (file_exists(dir + place)) scene = dir + place;
            ASSERT_FALSE(scene.empty()) << what << ": a scene written";
            const bool first_language = read_file(scene).rfind("#version", 0) != 0;
            const run_result picture =
                run(dir, child{{"povray", first_language ? "+MV1.0" : "-D", "-D", "+I" + scene, "+Opicture.png"}, {}});
            EXPECT_EQ(picture.status, 0) << what;
            EXPECT_TRUE(file_exists(dir + "/picture.png")) << what;
            EXPECT_GT(finite_objects(picture.err), 0) << what;
        }
    }
}

namespace {

std::size_t count_of(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

child render(std::vector<std::string> args, std::vector<std::string> env = {}) {
    args.insert(args.begin(), RENDER_SCRIPT);
    env.push_back(std::string("PDBSCENE=") + PDBSCENE_EXE);
    return child{args, env};
}

} // namespace

// The render command: its help, one usage line for a wrong command line, no
// black picture of spheres without radii, and nothing left when stopped.
TEST(RenderCommand, HelpsRefusesAndCleansUp) {
    const std::string dir = fresh_dir();
    write_file(dir + "/x.pdb", some_atoms(20));
    write_file(dir + "/zero.tab", "Z\n6 1 1 1 0 'Dull'\n20 1 1 1 0 'Dull'\n");

    const run_result help = run(dir, render({"--help"}));
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: render ", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("--size WIDTHxHEIGHT"), std::string::npos) << "the options explained";

    const run_result typo = run(dir, render({"--bogus", "x.pdb"}));
    EXPECT_EQ(typo.status, 2);
    EXPECT_EQ(count_of(typo.err, "usage:"), 1u) << typo.err;
    EXPECT_NE(typo.err.find("unknown option \"--bogus\""), std::string::npos) << typo.err;

    const run_result zero = run(dir, render({"--style", "spacefill", "x.pdb", "zero.tab"}));
    EXPECT_EQ(zero.status, 1);
    EXPECT_NE(zero.err.find("has radius 0"), std::string::npos) << zero.err;
    EXPECT_FALSE(file_exists(dir + "/x.png"));

    // POV-Ray that takes its time: the command is stopped while it waits.
    write_file(dir + "/slow-povray", "#!/bin/sh\nexec sleep 30\n");
    chmod((dir + "/slow-povray").c_str(), 0755);
    // The render's private folder stands beside the picture (.render-XXXXXX).
    const auto work_folders = [&dir] {
        std::size_t n = 0;
        for (const std::string& e : dir_entries(dir)) n += e.rfind(".render-", 0) == 0 ? 1 : 0;
        return n;
    };
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        child c = render({"x.pdb", "t.tab"}, {"POVRAY=" + dir + "/slow-povray"});
        write_file(dir + "/t.tab", read_file(fixture("basic.tab")));
        c.own_group = true;
        const pid_t pid = start(dir, c);
        for (int i = 0; i < 500 && work_folders() == 0; ++i) usleep(10000);
        EXPECT_EQ(work_folders(), 1u) << strsignal(signal) << ": the work folder was made";
        usleep(100000);
        kill(-pid, signal);
        const run_result r = finish(dir, pid);
        EXPECT_EQ(r.status, 128 + signal) << strsignal(signal);
        EXPECT_EQ(work_folders(), 0u) << strsignal(signal) << ": the work folder removed";
    }
}

// The scene copied over the one in a folder that takes no new file: the old
// bytes whole and a failure status, or the new bytes whole and success,
// whatever happens during the copy.
namespace {

struct copy_setup {
    std::string dir, temp;
};

// A read-only folder holding x.pdb, t.tab and a writable old x.pov, and a
// $TMPDIR the unprivileged child may write in.
copy_setup read_only_folder(const std::string& pdb) {
    copy_setup s{open_dir(0755), open_dir(0777)};
    put(s.dir + "/t.tab", read_file(fixture("basic.tab")));
    put(s.dir + "/x.pdb", pdb);
    put(s.dir + "/x.pov", old_scene);
    chmod(s.dir.c_str(), 0555);
    return s;
}

child copying_run(const copy_setup& s, std::vector<std::string> argv) {
    child c{std::move(argv), {"TMPDIR=" + s.temp}};
    c.as_nobody = true;
    return c;
}

} // namespace

TEST(CopiedScene, AFullFileSystemOrAStopLeavesOneWholeScene) {
    const std::string pdb = some_atoms(8000); // a scene of several 64 KB blocks
    const std::string expected = plain_scene(pdb);
    ASSERT_GT(expected.size(), 3u * 65536);
    const struct {
        const char* what;
        std::vector<std::string> fault; // fault_run's first arguments; empty: a plain run
        int stop_by;                    // sent once the copy has begun
        int status;
    } cases[] = {
        {"no room for the new bytes (the reservation fails, ENOSPC)", {"full", "x.pov", "1", "0"}, 0, 255},
        {"SIGTERM while the copy is under way: taken after it", {"lag", "x.pov", "1", "1"}, SIGTERM, 0},
        {"SIGINT while the copy is under way: taken after it", {"lag", "x.pov", "1", "1"}, SIGINT, 0},
        {"a plain run", {}, 0, 0},
    };
    for (const auto& c : cases) {
        const copy_setup s = read_only_folder(pdb);
        std::vector<std::string> argv = {PDBSCENE_EXE, "x.pdb", "t.tab"};
        if (!c.fault.empty()) {
            argv = {FAULT_RUN_EXE};
            argv.insert(argv.end(), c.fault.begin(), c.fault.end());
            argv.insert(argv.end(), {"--", "x.pdb", "t.tab"});
        }
        const pid_t pid = start(s.dir, copying_run(s, argv));
        if (c.stop_by != 0) {
            // The first block is over the old bytes; the rest lag behind.
            for (int i = 0; i < 1000 && read_file(s.dir + "/x.pov") == old_scene; ++i) usleep(5000);
            EXPECT_NE(read_file(s.dir + "/x.pov"), old_scene) << c.what << ": the copy began";
            kill(pid, c.stop_by);
        }
        const run_result r = finish(s.dir, pid);
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.err;
        EXPECT_TRUE(read_file(s.dir + "/x.pov") == (c.status == 0 ? expected : old_scene)) << c.what;
        if (c.status == 255) {
            EXPECT_EQ(r.err, "Error writing x.pov\n") << c.what;
        }
        EXPECT_EQ(dir_entries(s.dir), (std::vector<std::string>{"t.tab", "x.pdb", "x.pov"})) << c.what;
        EXPECT_TRUE(dir_entries(s.temp).empty()) << c.what << ": nothing left in $TMPDIR";
        chmod(s.dir.c_str(), 0755);
    }
}

// Twenty runs at once copy two different scenes over one target: each copy
// holds the target's lock, so it ends as one of them, whole.
TEST(CopiedScene, ParallelRunsLeaveOneOfTheScenesWhole) {
    const std::string pdb = some_atoms(3000);
    const std::string plain = plain_scene(pdb), chains = plain_scene(pdb, {"--color", "chain"});
    ASSERT_NE(plain, chains);
    for (int round = 0; round < 5; ++round) {
        const copy_setup s = read_only_folder(pdb);
        std::vector<pid_t> runs;
        for (int k = 0; k < 20; ++k) {
            std::vector<std::string> argv = {PDBSCENE_EXE, "x.pdb", "t.tab"};
            if (k % 2 == 1) argv.insert(argv.begin() + 1, {"--color", "chain"});
            runs.push_back(start(s.dir, copying_run(s, argv)));
        }
        for (const pid_t pid : runs) {
            int status = 0;
            waitpid(pid, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;
        }
        const std::string scene = read_file(s.dir + "/x.pov");
        EXPECT_TRUE(scene == plain || scene == chains) << "round " << round << ": " << scene.size() << " bytes";
        EXPECT_TRUE(dir_entries(s.temp).empty()) << "round " << round;
        chmod(s.dir.c_str(), 0755);
    }
}

// A scene name that is a link in a sticky folder anyone may write in (as
// /tmp is) is followed only when the runner or the folder's owner made the
// link, as the kernel's fs.protected_symlinks has it; otherwise the run
// stops before anything is written, the link's target untouched.
TEST(KeptScene, ALinkInAStickyFolderIsFollowedOnlyWhenItsOwnerMayBeTrusted) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to make links and folders of another user";
    const struct {
        const char* what;
        mode_t folder_mode;
        uid_t folder_owner;
        uid_t link_owner;
        bool followed;
    } cases[] = {
        {"another user's link in a sticky world-writable folder", 01777, 0, nobody, false},
        {"the runner's own link there", 01777, 0, 0, true},
        {"the folder owner's link there", 01777, nobody, nobody, true},
        {"another user's link in a folder that is not sticky", 0777, 0, nobody, true},
        {"another user's link in a sticky folder others may not write in", 01755, 0, nobody, true},
    };
    for (const auto& c : cases) {
        const std::string dir = fresh_dir();
        const std::string shared = dir + "/shared";
        write_file(dir + "/x.pdb", some_atoms(3));
        write_file(dir + "/t.tab", read_file(fixture("basic.tab")));
        write_file(dir + "/victim", old_scene);
        fs::create_directory(shared);
        fs::create_symlink("../victim", shared + "/s.pov");
        ASSERT_EQ(lchown((shared + "/s.pov").c_str(), c.link_owner, c.link_owner), 0);
        ASSERT_EQ(chown(shared.c_str(), c.folder_owner, c.folder_owner), 0);
        chmod(shared.c_str(), c.folder_mode);
        const run_result r = run(dir, converter({"-o", "shared/s.pov", "x.pdb", "t.tab"}));
        if (c.followed) {
            EXPECT_EQ(r.status, 0) << c.what << ": " << r.err;
            EXPECT_NE(read_file(dir + "/victim"), old_scene) << c.what;
        } else {
            EXPECT_EQ(r.status, 2) << c.what;
            EXPECT_EQ(r.err, "Error opening shared/s.pov\nshared/s.pov: shared/s.pov is a link that another user made "
                             "in a folder anyone may write in; it is not followed; -o FILE writes the scene elsewhere\n")
                << c.what;
            EXPECT_EQ(read_file(dir + "/victim"), old_scene) << c.what;
        }
        EXPECT_TRUE(fs::is_symlink(shared + "/s.pov")) << c.what << ": the link stays";
        EXPECT_EQ(dir_entries(shared), std::vector<std::string>{"s.pov"}) << c.what;
        chmod(shared.c_str(), 0755);
    }
}

// The 3.7 scene's steps run in threads; one that runs out of memory (or
// cannot be started) ends the run as the main thread's failure would: one
// line, status 2, the old scene kept, no temporary file; never an abort.
TEST(Memory, AWorkerThreadRunningOutIsTheRunRunningOut) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit here";
#else
    const std::string pdb = some_atoms(60000);
    const std::vector<std::string> args = {"--povray", "3.7", "--style", "spacefill", "x.pdb", "t.tab"};
    const std::string whole = plain_scene(pdb, {"--povray", "3.7", "--style", "spacefill"});
    // Each thread's own malloc arena reserves 64 MB of address space: these
    // limits fail in the threads, in their start, or not at all.
    for (const rlim_t megabytes : {48, 96, 200}) {
        const std::string what = std::to_string(megabytes) + " MB";
        const std::string dir = fresh_dir();
        write_file(dir + "/x.pdb", pdb);
        write_file(dir + "/t.tab", read_file(fixture("basic.tab")));
        write_file(dir + "/x.pov", old_scene);
        child c = converter(args);
        c.address_space = megabytes << 20;
        const run_result r = run(dir, c);
        if (r.status == 0) {
            EXPECT_TRUE(read_file(dir + "/x.pov") == whole) << what;
        } else {
            EXPECT_EQ(r.status, 2) << what << ": " << r.err;
            EXPECT_EQ(r.err, "out of memory\n") << what;
            EXPECT_EQ(read_file(dir + "/x.pov"), old_scene) << what;
        }
        EXPECT_EQ(dir_entries(dir), (std::vector<std::string>{"t.tab", "x.pdb", "x.pov"})) << what;
    }
#endif
}

// A real full file system: a tmpfs of 64 KB that takes no new file (its
// inodes used up), mounted in a mount namespace of the run's own, holds an
// old scene; the new one, far larger, is copied over it. The run fails and
// the old scene is there whole, not the first 64 KB of the new one.
TEST(CopiedScene, ATmpfsThatIsFullKeepsTheOldScene) {
    const std::string mount_point = fresh_dir();
    const std::string probe = "mount -t tmpfs -o size=64k,nr_inodes=2 tmpfs \"$1\" && umount \"$1\"";
    const run_result can = run_in(fresh_dir(), {"unshare", "-rm", "sh", "-c", probe, "sh", mount_point}, "unshare");
    if (can.status != 0) GTEST_SKIP() << "no mount namespace here (unshare -rm): " << can.err;
    const std::string dir = fresh_dir();
    write_file(dir + "/x.pdb", some_atoms(3000));
    write_file(dir + "/t.tab", read_file(fixture("basic.tab")));
    // In the namespace: the tmpfs, the old scene in it, the run, and what
    // the scene holds afterwards on standard output.
    const std::string script = "mount -t tmpfs -o size=64k,nr_inodes=2 tmpfs \"$1\" && printf '%s' \"$2\" > \"$1/x.pov\" && "
                               "\"$3\" -o \"$1/x.pov\" x.pdb t.tab; echo \"status $?\"; cat \"$1/x.pov\"; ls -A \"$1\"";
    const run_result r =
        run_in(dir, {"unshare", "-rm", "sh", "-c", script, "sh", mount_point, old_scene, PDBSCENE_EXE}, "unshare",
               {"TMPDIR=" + fresh_dir()});
    EXPECT_EQ(r.out, "3000 atoms.\nstatus 255\n" + old_scene + "x.pov\n") << r.err;
    EXPECT_EQ(r.err, "Error writing " + mount_point + "/x.pov\n");
}

// Another program that keeps the target locked: the copy waits for the lock
// about ten seconds (the signals held), then gives up with the old scene.
TEST(CopiedScene, ALockHeldElsewhereEndsTheWaitWithTheOldScene) {
    const copy_setup s = read_only_folder(some_atoms(30));
    const int held = open((s.dir + "/x.pov").c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    const run_result r = run(s.dir, copying_run(s, {PDBSCENE_EXE, "x.pdb", "t.tab"}));
    close(held);
    EXPECT_EQ(r.status, 255) << r.err;
    EXPECT_EQ(r.err, "Error writing x.pov\n");
    EXPECT_EQ(read_file(s.dir + "/x.pov"), old_scene);
    EXPECT_TRUE(dir_entries(s.temp).empty());
    chmod(s.dir.c_str(), 0755);
}
