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
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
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
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || (WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 255)) {
        std::fprintf(stderr, "bench_run: %s failed\n", argv[0].c_str());
        std::exit(1);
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

// mmCIF rows: the structure made into mmCIF by gemmi (and gzip -6), and
// pdbscene on it beside gemmi converting it to PDB text, which is what a
// user without an mmCIF reader does. Needs gemmi; the .cif.gz row is left
// out while pdbscene does not read gzip.
bool reads_atoms(const std::string& dir, const std::string& file) {
    const std::string command = "cd " + dir + " && " + PDBSCENE_EXE + " " + file + " " + ELEMENT_TABLE + " 2>/dev/null";
    FILE* out = popen(command.c_str(), "r");
    if (out == nullptr) return false;
    char line[128] = "";
    const bool got = std::fgets(line, sizeof line, out) != nullptr;
    const int status = pclose(out);
    return got && status == 0 && std::string(line) != "0 atoms.\n";
}

void shell(const std::string& dir, const std::string& command) {
    if (std::system(("cd " + dir + " && " + command).c_str()) != 0) {
        std::fprintf(stderr, "bench_run: %s failed\n", command.c_str());
        std::exit(1);
    }
}

void cif_rows(const std::string& dir, long atoms, int runs) {
    if (!on_path("gemmi")) {
        std::printf("\ngemmi is not installed (apt-get install gemmi): the mmCIF rows are left out\n");
        return;
    }
    shell(dir, "gemmi convert bench.pdb bench.cif && gemmi convert small.pdb small.cif && "
               "gzip -6 -c bench.cif > bench.cif.gz && gzip -6 -c small.cif > small.cif.gz");
    const double mb = file_size(dir + "/bench.cif") / 1e6;
    std::vector<row> rows = {
        {"pdbscene .cif", {PDBSCENE_EXE, "bench.cif", ELEMENT_TABLE}, {}},
        {"gemmi convert .cif", {"gemmi", "convert", "bench.cif", "gemmi-out.pdb"}, {}},
        {"pdbscene .cif.gz", {PDBSCENE_EXE, "bench.cif.gz", ELEMENT_TABLE}, {}},
        {"gemmi convert .cif.gz", {"gemmi", "convert", "bench.cif.gz", "gemmi-out.pdb"}, {}},
    };
    const bool gzip_read = reads_atoms(dir, "small.cif.gz");
    if (!gzip_read) rows.resize(2);
    for (int r = 0; r < runs + 1; ++r) // the first round warms the page cache
        for (row& rw : rows) {
            for (const char* written : {"bench.pov", "gemmi-out.pdb"}) unlink((dir + "/" + written).c_str());
            const measure m = run(dir, rw.argv, "/dev/null");
            if (r == 0) continue;
            rw.seconds.push_back(m.seconds);
            rw.peak_kb = std::max(rw.peak_kb, m.peak_kb);
        }
    std::printf("\nmmCIF: %.1f MB (.cif.gz %.1f MB)\n", mb, file_size(dir + "/bench.cif.gz") / 1e6);
    std::printf("%-28s %10s %14s %9s %10s %16s\n", "command", "median s", "atoms/s", "MB/s", "peak RSS",
                "time / pdbscene");
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const double ours = rows[i - i % 2].median(); // each gemmi row against the pdbscene row above it
        const double t = rows[i].median();
        std::printf("%-28s %10.3f %14.0f %9.0f %7.1f MB %16.2f\n", rows[i].name.c_str(), t, atoms / t, mb / t,
                    rows[i].peak_kb / 1024.0, t / ours);
    }
    if (!gzip_read) std::printf("(pdbscene does not read gzip yet: the .cif.gz rows are left out)\n");
    const measure small = run(dir, {PDBSCENE_EXE, "small.cif", ELEMENT_TABLE}, "/dev/null");
    std::printf("pdbscene peak RSS: %.1f MB on 10000 atoms of mmCIF", small.peak_kb / 1024.0);
    if (gzip_read) {
        const measure small_gz = run(dir, {PDBSCENE_EXE, "small.cif.gz", ELEMENT_TABLE}, "/dev/null");
        std::printf(", %.1f MB on its .cif.gz", small_gz.peak_kb / 1024.0);
    }
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv) {
    const long atoms = argc > 1 ? std::atol(argv[1]) : 1000000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    std::string dir = argc > 3 ? argv[3] : "";
    if (dir.empty()) {
        char pattern[] = "/tmp/pdbscene-bench-XXXXXX";
        dir = mkdtemp(pattern);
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
    for (int r = 0; r < runs + 1; ++r) // the first round warms the page cache
        for (row& rw : rows) {
            const std::string out = rw.name == "awk object lines" ? dir + "/awk-out.txt" : "/dev/null";
            for (const char* written : {"bench.pov", "gemmi-out.pdb", "awk-out.txt"})
                unlink((dir + "/" + written).c_str());
            const measure m = run(dir, rw.argv, out);
            if (r == 0) continue;
            rw.seconds.push_back(m.seconds);
            rw.peak_kb = std::max(rw.peak_kb, m.peak_kb);
        }

    const double ours = rows[0].median();
    std::printf("\n%-28s %10s %14s %9s %10s %16s\n", "command", "median s", "atoms/s", "MB/s", "peak RSS", "time / pdbscene");
    for (const row& rw : rows) {
        const double t = rw.median();
        std::printf("%-28s %10.3f %14.0f %9.0f %7.1f MB %16.2f\n", rw.name.c_str(), t, atoms / t, mb / t,
                    rw.peak_kb / 1024.0, t / ours);
    }
    const measure small = run(dir, {PDBSCENE_EXE, "small.pdb", ELEMENT_TABLE}, "/dev/null");
    {
        // One line of 10 MB: it is read in pieces, never held whole.
        FILE* f = std::fopen((dir + "/long.pdb").c_str(), "w");
        for (int i = 0; i < 10 * 1000 * 1000; ++i) std::fputc('x', f);
        std::fputs("\n", f);
        std::fclose(f);
    }
    const measure long_line = run(dir, {PDBSCENE_EXE, "long.pdb", ELEMENT_TABLE}, "/dev/null");
    std::printf("\npdbscene peak RSS: %.1f MB on 10000 atoms, %.1f MB on %ld atoms, %.1f MB on one 10 MB line\n",
                small.peak_kb / 1024.0, rows[0].peak_kb / 1024.0, atoms, long_line.peak_kb / 1024.0);
    cif_rows(dir, atoms, runs);
    return 0;
}
