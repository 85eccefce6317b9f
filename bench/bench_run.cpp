// bench_run: times conversions against the costs they are measured by, on
// one synthetic structure, and prints one table of ratios, each beside its
// target with PASS or FAIL.
//
//   bench_run [ATOMS [RUNS [DIR]]]      defaults: 1000000 atoms, 7 runs, a temporary directory
//
// The structure is read once, so the floor of its conversion is one read
// of it, `cat f > /dev/null`; the rows also hold it to `cat f f`, the
// floor of the program's first, two-read design, within 4.5 times as
// before. Its gzip form (gzip -6) is held to one `igzip -dc f > /dev/null`
// (Debian's isal), its mmCIF forms (gemmi convert, and gzip -6 of that) to
// `gemmi convert` of them to PDB text (Debian's gemmi), which is what a
// user without an mmCIF reader does. Standard input is held to the named
// file, the scene in POV-Ray 3.7's language to the default one. Every row
// holds the converter's peak resident memory to 8 MB; so do the last rows,
// on 10,000 atoms in each form and on one line of 10 MB.
//
// Every command runs RUNS times, the commands in turn, after a first round
// that warms the page cache, and each run writes a fresh output file, as a
// first conversion does (overwriting a file adds the file system's cost of
// emptying it to every command alike); the table shows medians. A row
// whose command is not installed is left out, and said so. Installs nothing.
//
// A temporary directory made here is removed at the end, and on SIGINT or
// SIGTERM; a DIR given is left as it is.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr double rss_target_mb = 8.0;

struct measure {
    double seconds;
    long peak_kb;
};

std::string temporary_dir; // made here, so removed at the end
volatile std::sig_atomic_t interrupted = 0;
volatile pid_t running = 0;

void on_interrupt(int signal) {
    interrupted = signal;
    if (running > 0) kill(running, SIGTERM);
}

void catch_interrupts() {
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

[[noreturn]] void finish(int status) {
    if (!temporary_dir.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(temporary_dir, ignored);
    }
    if (interrupted) {
        std::signal(interrupted, SIG_DFL);
        std::raise(interrupted);
    }
    std::exit(status);
}

void stop_if_interrupted() {
    if (interrupted) finish(1);
}

// Runs argv (looked up on PATH) in dir with standard input from `in` (a
// name in dir; /dev/null when empty), standard output to `out`, and
// standard error discarded. Returns the wall time and the child's peak RSS.
measure run(const std::string& dir, const std::vector<std::string>& argv, const std::string& out,
            const std::string& in = "") {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        const int i = open(in.empty() ? "/dev/null" : in.c_str(), O_RDONLY);
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int n = open("/dev/null", O_WRONLY);
        if (i < 0 || o < 0 || n < 0) _exit(127);
        dup2(i, 0);
        dup2(o, 1);
        dup2(n, 2);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    running = pid;
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    running = 0;
    stop_if_interrupted();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || (WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 255)) {
        std::fprintf(stderr, "bench_run: %s failed\n", argv[0].c_str());
        finish(1);
    }
    return {seconds, usage.ru_maxrss};
}

void shell(const std::string& dir, const std::string& command) {
    if (std::system(("cd '" + dir + "' && " + command).c_str()) != 0) {
        std::fprintf(stderr, "bench_run: %s failed\n", command.c_str());
        finish(1);
    }
}

bool on_path(const std::string& command) {
    return std::system(("command -v " + command + " >/dev/null 2>&1").c_str()) == 0;
}

long file_size(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : 0;
}

// A command the rows compare, timed RUNS times.
struct command {
    std::string name;
    std::vector<std::string> argv;
    std::string in; // standard input, when not /dev/null
    std::vector<double> seconds;
    long peak_kb = 0;
    double median() const {
        std::vector<double> s = seconds;
        std::sort(s.begin(), s.end());
        return s[s.size() / 2];
    }
};

std::vector<std::string> pdbscene(const std::vector<std::string>& args) {
    std::vector<std::string> argv{PDBSCENE_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(ELEMENT_TABLE);
    return argv;
}

// The files the commands write, removed before each run.
const char* const written[] = {"bench.pov", "gemmi-out.pdb"};

void time_commands(const std::string& dir, std::vector<command>& commands, int runs) {
    for (int r = 0; r < runs + 1; ++r)
        for (command& c : commands) {
            for (const char* name : written) unlink((dir + "/" + name).c_str());
            const measure m = run(dir, c.argv, "/dev/null", c.in);
            if (r == 0) continue;
            c.seconds.push_back(m.seconds);
            c.peak_kb = std::max(c.peak_kb, m.peak_kb);
        }
}

const command* find_command(const std::vector<command>& commands, const std::string& name) {
    for (const command& c : commands)
        if (c.name == name) return &c;
    return nullptr;
}

// A row: pdbscene's command against a reference. The ratio is pdbscene's
// time over the reference's, at most `target`; or, for a `faster` row, the
// reference's over pdbscene's, at least `target` (0: no target).
struct comparison {
    const char* ours;
    const char* reference;
    bool faster;
    double target;
    double bytes_per_atom = 0; // the memory target: this much an atom + 8 MB; 0 for 8 MB alone
};

const char* verdict(bool pass) { return pass ? "PASS" : "FAIL"; }

// The columns: what, pdbscene's median, the other's, the ratio, its
// target, pdbscene's peak RSS and its target.
const char* const row_format = "%-38s %10s %10s  %-13s %-13s %s\n";

void print_row(const std::string& what, double ours, const char* other, const char* ratio, const char* target,
               double peak_mb, double rss_target = rss_target_mb) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", ours);
    char rss[48];
    std::snprintf(rss, sizeof rss, "%5.1f MB <= %.0f %s", peak_mb, rss_target, verdict(peak_mb <= rss_target));
    std::printf(row_format, what.c_str(), seconds, other, ratio, target, rss);
}

// False when a command of the row was left out.
bool print_comparison(const std::vector<command>& commands, const comparison& row, long atoms) {
    const command* ours = find_command(commands, row.ours);
    const command* other = find_command(commands, row.reference);
    if (ours == nullptr || other == nullptr) return false;
    const double a = ours->median();
    const double b = other->median();
    const double ratio = row.faster ? b / a : a / b;
    char other_seconds[32];
    std::snprintf(other_seconds, sizeof other_seconds, "%.3f", b);
    char ratio_text[32];
    std::snprintf(ratio_text, sizeof ratio_text, "%.2fx%s", ratio, row.faster ? " faster" : "");
    char target[32] = "";
    if (row.target > 0)
        std::snprintf(target, sizeof target, "%s %.1fx %s", row.faster ? ">=" : "<=", row.target,
                      verdict(row.faster ? ratio >= row.target : ratio <= row.target));
    print_row(std::string(row.ours) + " vs " + row.reference, a, other_seconds, ratio_text, target,
              ours->peak_kb / 1024.0, rss_target_mb + row.bytes_per_atom * static_cast<double>(atoms) / (1024.0 * 1024.0));
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const long atoms = argc > 1 ? std::atol(argv[1]) : 1000000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 7;
    std::string dir = argc > 3 ? argv[3] : "";
    catch_interrupts();
    if (dir.empty()) {
        char pattern[] = "/tmp/pdbscene-bench-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            std::perror("bench_run: mkdtemp");
            return 1;
        }
        dir = temporary_dir = pattern;
    }
    run(dir, {MAKE_STRUCTURE_EXE, std::to_string(atoms), "7"}, "bench.pdb");
    run(dir, {MAKE_STRUCTURE_EXE, "10000", "7"}, "small.pdb");
    shell(dir, "gzip -6 -c bench.pdb > bench.pdb.gz && gzip -6 -c small.pdb > small.pdb.gz");
    const bool gemmi = on_path("gemmi");
    if (gemmi)
        shell(dir, "gemmi convert bench.pdb bench.cif && gemmi convert small.pdb small.cif && "
                   "gzip -6 -c bench.cif > bench.cif.gz && gzip -6 -c small.cif > small.cif.gz");
    {
        // One line of 10 MB: it is read in pieces, never held whole.
        FILE* f = std::fopen((dir + "/long.pdb").c_str(), "w");
        for (int i = 0; i < 10 * 1000 * 1000; ++i) std::fputc('x', f);
        std::fputs("\n", f);
        std::fclose(f);
    }
    stop_if_interrupted();
    std::printf("structure: %ld ATOM records in %s; median of %d runs\n", atoms, dir.c_str(), runs);
    std::printf("bench.pdb %.1f MB, bench.pdb.gz %.1f MB", file_size(dir + "/bench.pdb") / 1e6,
                file_size(dir + "/bench.pdb.gz") / 1e6);
    if (gemmi)
        std::printf(", bench.cif %.1f MB, bench.cif.gz %.1f MB", file_size(dir + "/bench.cif") / 1e6,
                    file_size(dir + "/bench.cif.gz") / 1e6);
    std::printf("\n");

    std::vector<command> commands = {
        {"f.pdb", pdbscene({"bench.pdb"}), "", {}},
        {"- < f.pdb", pdbscene({"-"}), "bench.pdb", {}},
        {"3.7 file view", pdbscene({"--povray", "3.7", "--view", "file", "--occlusion", "off", "--cull", "off", "--style", "spacefill", "bench.pdb"}), "", {}},
        {"3.7 auto view", pdbscene({"--povray", "3.7", "--occlusion", "off", "--cull", "off", "--style", "spacefill", "bench.pdb"}), "", {}},
        {"3.7 occlusion", pdbscene({"--povray", "3.7", "--occlusion", "on", "--cull", "off", "--style", "spacefill", "bench.pdb"}), "", {}},
        {"3.7 culled", pdbscene({"--povray", "3.7", "--occlusion", "off", "--cull", "on", "--style", "spacefill", "bench.pdb"}), "", {}},
        {"f.pdb.gz", pdbscene({"bench.pdb.gz"}), "", {}},
        {"- < f.pdb.gz", pdbscene({"-"}), "bench.pdb.gz", {}},
        {"cat f", {"cat", "bench.pdb"}, "", {}},
        {"cat f f", {"cat", "bench.pdb", "bench.pdb"}, "", {}},
    };
    if (on_path("igzip"))
        commands.push_back({"igzip -dc f.pdb.gz", {"igzip", "-dc", "bench.pdb.gz"}, "", {}});
    else
        std::printf("igzip is not installed (apt-get install isal): its row is left out\n");
    if (gemmi) {
        commands.push_back({"f.cif", pdbscene({"bench.cif"}), "", {}});
        commands.push_back({"f.cif.gz", pdbscene({"bench.cif.gz"}), "", {}});
        commands.push_back({"gemmi convert f.cif", {"gemmi", "convert", "bench.cif", "gemmi-out.pdb"}, "", {}});
        commands.push_back(
            {"gemmi convert f.cif.gz", {"gemmi", "convert", "bench.cif.gz", "gemmi-out.pdb"}, "", {}});
    } else {
        std::printf("gemmi is not installed (apt-get install gemmi): the mmCIF rows are left out\n");
    }
    time_commands(dir, commands, runs);

    const comparison rows[] = {
        {"f.pdb", "cat f", false, 0},
        {"f.pdb", "cat f f", false, 4.5},
        {"f.pdb.gz", "igzip -dc f.pdb.gz", false, 1.6},
        {"f.cif", "gemmi convert f.cif", true, 8},
        {"f.cif.gz", "gemmi convert f.cif.gz", true, 7},
        {"- < f.pdb", "f.pdb", false, 1.2},
        {"- < f.pdb.gz", "f.pdb.gz", false, 1.2},
        // The 3.7 scene holds the whole structure: at most 48 bytes an atom.
        {"3.7 file view", "f.pdb", false, 0, 48},
        {"3.7 auto view", "3.7 file view", false, 0, 48},
        {"3.7 occlusion", "3.7 file view", false, 0, 48},
        {"3.7 culled", "3.7 file view", false, 2, 48},
    };
    std::printf("\n");
    std::printf(row_format, "pdbscene, against", "pdbscene s", "other s", "ratio", "target", "peak RSS");
    for (const comparison& row : rows) print_comparison(commands, row, atoms);

    // Peak memory alone, on a small structure and on one long line.
    std::vector<std::pair<std::string, std::string>> small = {
        {"10000 atoms, .pdb", "small.pdb"}, {"10000 atoms, .pdb.gz", "small.pdb.gz"}};
    if (gemmi) {
        small.push_back({"10000 atoms, .cif", "small.cif"});
        small.push_back({"10000 atoms, .cif.gz", "small.cif.gz"});
    }
    small.push_back({"one line of 10 MB", "long.pdb"});
    for (const auto& [what, file] : small) {
        const measure m = run(dir, pdbscene({file}), "/dev/null");
        print_row(what, m.seconds, "", "", "", m.peak_kb / 1024.0);
    }
    finish(0);
}
