// bench_run: times a conversion against the costs it is measured by, on one
// synthetic structure, and prints one table.
//
//   bench_run [ATOMS [RUNS [DIR]]]      defaults: 1000000 atoms, 5 runs, a temporary directory
//
// Rows: pdbscene; the floor of a two-pass program, `cat f f > /dev/null`;
// `gemmi convert f out.pdb` (Debian's gemmi, when installed); and a one-line
// awk script that writes only the object lines. Each runs RUNS times in turn
// with a warm page cache, and each run writes a fresh output file, as a first
// conversion does (overwriting a file adds the file system's cost of emptying
// it to every command alike); the table shows medians and peak resident memory.
// Last, pdbscene's peak memory on 10,000 atoms, for comparison. Installs nothing.
//
// A second table times gzip input: pdbscene on the structure compressed with
// gzip -6, gemmi on the same file, and the floor of a two-pass reader of it,
// two `igzip -dc f > /dev/null` runs (Debian's isal, when installed).
//
// A third times mmCIF input, plain and compressed, against gemmi.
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

// Runs argv (looked up on PATH) in dir with standard output to `out`, and
// standard error discarded. Returns the wall time and the child's peak RSS.
measure run(const std::string& dir, const std::vector<std::string>& argv, const std::string& out) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int n = open("/dev/null", O_WRONLY);
        if (o < 0 || n < 0 || chdir(dir.c_str()) != 0) _exit(127);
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

struct row {
    std::string name;
    std::vector<std::string> argv;
    std::vector<double> seconds;
    long peak_kb = 0;
    double median() const {
        std::vector<double> s = seconds;
        std::sort(s.begin(), s.end());
        return s[s.size() / 2];
    }
};

bool on_path(const std::string& command) {
    return std::system(("command -v " + command + " >/dev/null 2>&1").c_str()) == 0;
}

long file_size(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : 0;
}

void make_structure(const std::string& dir, long atoms, const std::string& name) {
    run(dir, {MAKE_STRUCTURE_EXE, std::to_string(atoms), "7"}, dir + "/" + name);
}

// Runs every row RUNS times in turn, after a first round that warms the page
// cache; before each run the files the rows write are removed, so that each
// writes a fresh file.
void time_rows(const std::string& dir, std::vector<row>& rows, int runs) {
    for (int r = 0; r < runs + 1; ++r)
        for (row& rw : rows) {
            const std::string out = rw.name == "awk object lines" ? dir + "/awk-out.txt" : "/dev/null";
            for (const char* written : {"bench.pov", "gemmi-out.pdb", "awk-out.txt"})
                unlink((dir + "/" + written).c_str());
            const measure m = run(dir, rw.argv, out);
            if (r == 0) continue;
            rw.seconds.push_back(m.seconds);
            rw.peak_kb = std::max(rw.peak_kb, m.peak_kb);
        }
}

void print_rows(const std::vector<row>& rows, long atoms, double mb) {
    const double ours = rows[0].median();
    std::printf("\n%-28s %10s %14s %9s %10s %16s\n", "command", "median s", "atoms/s", "MB/s", "peak RSS",
                "time / pdbscene");
    for (const row& rw : rows) {
        const double t = rw.median();
        std::printf("%-28s %10.3f %14.0f %9.0f %7.1f MB %16.2f\n", rw.name.c_str(), t, atoms / t, mb / t,
                    rw.peak_kb / 1024.0, t / ours);
    }
}

const row* find_row(const std::vector<row>& rows, const std::string& name) {
    for (const row& rw : rows)
        if (rw.name == name) return &rw;
    return nullptr;
}

// gzip input: bench.pdb.gz made with gzip -6, read by pdbscene and by gemmi,
// against two igzip runs, the decompression a two-pass reader cannot avoid.
// MB/s is of the text, as in the first table.
void bench_gzip(const std::string& dir, long atoms, int runs, double mb) {
    run(dir, {"gzip", "-6", "-c", "bench.pdb"}, dir + "/bench.pdb.gz");
    std::printf("\ngzip input: bench.pdb.gz, gzip -6, %.1f MB\n", file_size(dir + "/bench.pdb.gz") / 1e6);
    const std::string twice = "igzip -dc bench.pdb.gz > /dev/null && igzip -dc bench.pdb.gz > /dev/null";
    std::vector<row> rows = {
        {"pdbscene .pdb.gz", {PDBSCENE_EXE, "bench.pdb.gz", ELEMENT_TABLE}, {}},
        {"floor: igzip -dc, twice", {"sh", "-c", twice}, {}},
        {"gemmi convert .pdb.gz", {"gemmi", "convert", "bench.pdb.gz", "gemmi-out.pdb"}, {}},
    };
    if (!on_path("gemmi")) rows.erase(rows.begin() + 2);
    if (!on_path("igzip")) {
        std::printf("igzip is not installed (apt-get install isal): its row is left out\n");
        rows.erase(rows.begin() + 1);
    }
    time_rows(dir, rows, runs);
    print_rows(rows, atoms, mb);
    const double ours = rows[0].median();
    std::printf("\npdbscene on .pdb.gz:");
    if (const row* gemmi = find_row(rows, "gemmi convert .pdb.gz"))
        std::printf(" %.1fx as fast as gemmi (target 5x);", gemmi->median() / ours);
    if (const row* floor = find_row(rows, "floor: igzip -dc, twice"))
        std::printf(" %.2fx the time of two igzip runs (target at most 1.6x);", ours / floor->median());
    std::printf(" peak RSS %.1f MB (target at most 8 MB)\n", rows[0].peak_kb / 1024.0);
}

// mmCIF input: the structure made into mmCIF by gemmi (and that compressed
// with gzip -6), pdbscene on it beside gemmi converting it to PDB text, which
// is what a user without an mmCIF reader does. Each gemmi row is measured
// against the pdbscene row above it. Needs gemmi.
void shell(const std::string& dir, const std::string& command) {
    if (std::system(("cd '" + dir + "' && " + command).c_str()) != 0) {
        std::fprintf(stderr, "bench_run: %s failed\n", command.c_str());
        finish(1);
    }
}

void bench_cif(const std::string& dir, long atoms, int runs) {
    if (!on_path("gemmi")) {
        std::printf("\ngemmi is not installed (apt-get install gemmi): the mmCIF tables are left out\n");
        return;
    }
    shell(dir, "gemmi convert bench.pdb bench.cif && gemmi convert small.pdb small.cif && "
               "gzip -6 -c bench.cif > bench.cif.gz && gzip -6 -c small.cif > small.cif.gz");
    const double mb = file_size(dir + "/bench.cif") / 1e6;
    std::vector<row> plain = {
        {"pdbscene .cif", {PDBSCENE_EXE, "bench.cif", ELEMENT_TABLE}, {}},
        {"gemmi convert .cif", {"gemmi", "convert", "bench.cif", "gemmi-out.pdb"}, {}},
    };
    std::vector<row> compressed = {
        {"pdbscene .cif.gz", {PDBSCENE_EXE, "bench.cif.gz", ELEMENT_TABLE}, {}},
        {"gemmi convert .cif.gz", {"gemmi", "convert", "bench.cif.gz", "gemmi-out.pdb"}, {}},
    };
    time_rows(dir, plain, runs);
    time_rows(dir, compressed, runs);
    std::printf("\nmmCIF input: bench.cif by gemmi convert, %.1f MB; bench.cif.gz, gzip -6, %.1f MB\n", mb,
                file_size(dir + "/bench.cif.gz") / 1e6);
    print_rows(plain, atoms, mb);
    print_rows(compressed, atoms, mb);
    const measure small = run(dir, {PDBSCENE_EXE, "small.cif", ELEMENT_TABLE}, "/dev/null");
    const measure small_gz = run(dir, {PDBSCENE_EXE, "small.cif.gz", ELEMENT_TABLE}, "/dev/null");
    std::printf("\npdbscene on mmCIF: %.1fx as fast as gemmi on .cif, %.1fx on .cif.gz (target 2.5x); peak RSS "
                "%.1f MB and %.1f MB, %.1f MB and %.1f MB on 10000 atoms (target at most 8 MB)\n",
                plain[1].median() / plain[0].median(), compressed[1].median() / compressed[0].median(),
                plain[0].peak_kb / 1024.0, compressed[0].peak_kb / 1024.0, small.peak_kb / 1024.0,
                small_gz.peak_kb / 1024.0);
}

} // namespace

int main(int argc, char** argv) {
    const long atoms = argc > 1 ? std::atol(argv[1]) : 1000000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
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
    make_structure(dir, atoms, "bench.pdb");
    make_structure(dir, 10000, "small.pdb");
    const double mb = file_size(dir + "/bench.pdb") / 1e6;
    std::printf("structure: %ld ATOM records, %.1f MB, in %s; median of %d runs\n", atoms, mb, dir.c_str(), runs);

    std::vector<row> rows = {
        {"pdbscene", {PDBSCENE_EXE, "bench.pdb", ELEMENT_TABLE}, {}},
        {"floor: cat f f > /dev/null", {"cat", "bench.pdb", "bench.pdb"}, {}},
        {"gemmi convert", {"gemmi", "convert", "bench.pdb", "gemmi-out.pdb"}, {}},
        {"awk object lines", {"awk", "substr($0,1,6)==\"ATOM  \" {print \"object { ATOM_\" substr($0,13,2) "
                                     "\" translate <\" substr($0,31,8)+0 \" \" substr($0,39,8)+0 \" \" "
                                     "substr($0,47,8)+0 \">}\"}", "bench.pdb"}, {}},
    };
    if (!on_path("gemmi")) {
        std::printf("gemmi is not installed (apt-get install gemmi): its row is left out\n");
        rows.erase(rows.begin() + 2);
    }
    time_rows(dir, rows, runs);
    print_rows(rows, atoms, mb);

    const measure small = run(dir, {PDBSCENE_EXE, "small.pdb", ELEMENT_TABLE}, "/dev/null");
    {
        // One line of 10 MB: it is read in pieces, never held whole.
        FILE* f = std::fopen((dir + "/long.pdb").c_str(), "w");
        for (int i = 0; i < 10 * 1000 * 1000; ++i) std::fputc('x', f);
        std::fputs("\n", f);
        std::fclose(f);
    }
    stop_if_interrupted();
    const measure long_line = run(dir, {PDBSCENE_EXE, "long.pdb", ELEMENT_TABLE}, "/dev/null");
    std::printf("\npdbscene peak RSS: %.1f MB on 10000 atoms, %.1f MB on %ld atoms, %.1f MB on one 10 MB line\n",
                small.peak_kb / 1024.0, rows[0].peak_kb / 1024.0, atoms, long_line.peak_kb / 1024.0);

    bench_gzip(dir, atoms, runs, mb);
    bench_cif(dir, atoms, runs);
    finish(0);
}
