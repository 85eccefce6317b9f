// bench_assembly: the time and memory of an assembly's copies, built as a
// model (build_assembly) and streamed (for_each_copy_atom).
//
//   bench_assembly [DEPOSITED_ATOMS [COPIES]]     (default 1000000 10)
//   bench_assembly --file STRUCTURE ID
//
// The deposited model is made in process, as make_structure lays its atoms
// out (residues of ten atoms, chains of 5000), with COPIES made-up
// operators (turns about z) applied to every chain; or read from a file
// (every record, every model) for its assembly ID, e.g. make_structure's
// output with REMARK 350 lines added. Memory is the process's
// resident size from /proc/self/status, and the bytes the models' columns
// hold; the goal for the converter is 64 bytes a deposited atom + 8 MB.
#include "model/model_reader.h"
#include "read/elements.h"
#include "steps/assembly.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace {

// Seconds on the steady clock. Its zero point is arbitrary, so only the difference of two calls
// means anything, and a change of the system's wall clock cannot disturb a timing.
double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// VmRSS or VmHWM in bytes.
double status_bytes(const char* field) {
    // Gives 0 when /proc/self/status cannot be opened, so the resident figures then print as 0 and
    // the run goes on.
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (f == nullptr) return 0;
    char line[256];
    double kb = 0;
    // `field` includes its colon, as in "VmRSS:". The + 1 steps over the character after it, and
    // atof skips the remaining blanks and stops at the unit.
    while (std::fgets(line, sizeof line, f) != nullptr)
        if (std::strncmp(line, field, std::strlen(field)) == 0) kb = std::atof(line + std::strlen(field) + 1);
    std::fclose(f);
    return kb * 1024;
}

template <class T>
double bytes(const std::vector<T>& v) {
    // Capacity, not size: the slack a vector keeps from growing is memory held too.
    return static_cast<double>(v.capacity() * sizeof(T));
}

// Sums the model's columns, its residue and chain tables and the text of each chain's id and
// entity. What m.notes holds is not counted.
double model_bytes(const structure_model& m) {
    double b = bytes(m.x) + bytes(m.y) + bytes(m.z) + bytes(m.element) + bytes(m.residue) + bytes(m.name) +
               bytes(m.altloc) + bytes(m.serial) + bytes(m.bfactor) + bytes(m.flags) + bytes(m.colour) +
               bytes(m.shade) + bytes(m.drawn) + bytes(m.residues) + bytes(m.chains);
    for (const chain_row& c : m.chains) b += static_cast<double>(c.id.capacity() + c.entity.capacity());
    return b;
}

// The generator's seed is fixed, so the same atom count gives the same model on every run with the
// same library. Example: i = 12345 falls in chain C2, as residue 2345 / 10 + 1 = 235, atom " CG ",
// serial 12346.
structure_model deposited(long atoms) {
    constexpr const char* names[] = {" N  ", " CA ", " C  ", " O  ", " CB ", " CG ", " SD ", " CE ", " OG1", " NZ "};
    constexpr const char* elements[] = {" N", " C", " C", " O", " C", " C", " S", " C", " O", " N"};
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> coord(-95.0f, 95.0f);
    structure_model m;
    std::string chain;
    for (long i = 0; i < atoms; ++i) {
        // Declared outside the loop and set before the record is filled, since a.chain points into
        // this string's buffer, which must stay unchanged until add_atom has run.
        chain = "C" + std::to_string(i / 5000);
        atom_rec a{};
        const int n = static_cast<int>(i % 10);
        std::memcpy(a.element, elements[n], 2);
        std::memcpy(a.name, names[n], 5);
        a.chain = chain.c_str();
        a.chain_len = static_cast<std::uint32_t>(chain.size());
        std::strcpy(a.res_name, "ALA");
        a.seq = static_cast<std::int32_t>((i % 5000) / 10 + 1);
        a.icode = ' ';
        a.altloc = ' ';
        // Serials run from 1 to 100000 and start again, so they repeat in models of more than
        // 100000 atoms.
        a.serial_number = static_cast<std::int32_t>(i % 100000 + 1);
        a.model = 1;
        a.x = coord(rng);
        a.y = coord(rng);
        a.z = coord(rng);
        add_atom(m, a, el_lookup(a.element));
    }
    return m;
}

// COPIES turns about z applied to every chain, as one generator.
void add_operators(structure_model& m, int copies) {
    cif_table ops{"pdbx_struct_oper_list",
                  {"id", "matrix[1][1]", "matrix[1][2]", "matrix[1][3]", "vector[1]", "matrix[2][1]", "matrix[2][2]",
                   "matrix[2][3]", "vector[2]", "matrix[3][1]", "matrix[3][2]", "matrix[3][3]", "vector[3]"},
                  {}};
    for (int k = 0; k < copies; ++k) {
        // Copy k is turned by k / copies of a full circle. With 4 copies, k = 1 is 90 degrees: c
        // is 0, s is 1 and the shift is (0, 200, 0). The shift turns with the copy, which spreads
        // the copies round a ring of radius 200.
        const double t = 2 * 3.14159265358979 * k / copies, c = std::cos(t), s = std::sin(t);
        ops.values.push_back(std::to_string(k + 1));
        // The order must match the column names above: three matrix entries and then the shift,
        // row by row. With the id pushed first, each operator fills 13 values.
        for (const double v : {c, -s, 0.0, 200.0 * c, s, c, 0.0, 200.0 * s, 0.0, 0.0, 1.0, 0.0})
            ops.values.push_back(std::to_string(v));
    }
    std::string asyms;
    for (const chain_row& c : m.chains) asyms += (asyms.empty() ? "" : ",") + c.id;
    m.notes.cif_tables.push_back({"pdbx_struct_assembly", {"id", "details"}, {"1", "made-up"}});
    // For 10 copies the expression is "(1-10)", which covers the ids 1 to 10 given to the
    // operators above. Assembly "1" is the id main asks for when no file is given.
    m.notes.cif_tables.push_back({"pdbx_struct_assembly_gen", {"assembly_id", "oper_expression", "asym_id_list"},
                                  {"1", "(1-" + std::to_string(copies) + ")", asyms}});
    m.notes.cif_tables.push_back(std::move(ops));
}

} // namespace

int main(int argc, char** argv) {
    const bool from_file = argc == 4 && std::strcmp(argv[1], "--file") == 0;
    // With --file both counts keep their defaults, so they pass the range check below. Text that
    // is no number becomes 0 and leads to the usage message, as does --file with its ID left out.
    const long atoms = argc > 1 && !from_file ? std::atol(argv[1]) : 1000000;
    const int copies = argc > 2 && !from_file ? std::atoi(argv[2]) : 10;
    if (atoms < 1 || copies < 1 || (argc > 3 && !from_file)) {
        std::fputs("usage: bench_assembly [DEPOSITED_ATOMS [COPIES]] | --file STRUCTURE ID\n", stderr);
        return 2;
    }
    const std::string id = from_file ? argv[3] : "1";
    structure_model m;
    if (from_file) {
        const double t = now();
        if (fault f = read_model(argv[2], record_filter{true, true, 0}, m)) {
            std::fprintf(stderr, "%s\n", f.message.c_str());
            return 1;
        }
        std::printf("read_model           %8.3f s\n", now() - t);
    } else {
        m = deposited(atoms);
        add_operators(m, copies);
    }
    // The baseline for the growth figures printed later, so it is read before the copy list or the
    // assembly exists.
    const double rss_deposited = status_bytes("VmRSS:");
    const double deposited_bytes = model_bytes(m);
    // For 1000000 atoms this is 64000000 + 8388608 bytes, printed as 72.4 MB because the output
    // divides by 1e6.
    const double goal = 64.0 * static_cast<double>(m.size()) + 8.0 * 1024 * 1024;
    std::printf("deposited model: %zu atoms, %zu chains, %.1f MB of columns (%.1f B an atom)\n", m.size(),
                m.chains.size(), deposited_bytes / 1e6, deposited_bytes / static_cast<double>(m.size()));
    std::printf("goal for the converter's memory: 64 B a deposited atom + 8 MB = %.1f MB; resident with the deposited "
                "model alone %.1f MB\n",
                goal / 1e6, rss_deposited / 1e6);

    double t0 = now();
    std::vector<assembly_copy> list;
    if (fault f = assembly_copies(m, id, "bench", &list)) {
        std::fprintf(stderr, "%s\n", f.message.c_str());
        return 1;
    }
    const double t_copies = now() - t0;

    // Streaming first, while the process holds the deposited model alone.
    t0 = now();
    double sum = 0;
    std::size_t streamed = 0;
    // The sum is printed at the end, so the compiler cannot drop the streaming as unused work.
    for_each_copy_atom(m, list, [&](const assembly_copy&, std::uint32_t, std::size_t, const std::array<float, 3>& p) {
        sum += p[0] + p[1] + p[2];
        ++streamed;
    });
    const double t_stream = now() - t0;
    const double rss_streamed = status_bytes("VmRSS:");

    t0 = now();
    // `a` lives to the end of main, so the resident size read next includes it together with the
    // deposited model and the copy list.
    const structure_model a = build_assembly(m, list);
    const double t_build = now() - t0;
    const double rss_built = status_bytes("VmRSS:");
    const double built_bytes = model_bytes(a);

    std::printf("assembly: %zu copies, %zu atoms (coordinate sum %.6g)\n", list.size(), a.size(), sum);
    std::printf("assembly_copies      %8.3f s\n", t_copies);
    std::printf("for_each_copy_atom   %8.3f s  %6.1f M atoms/s  resident %7.1f MB (%+.1f MB)\n", t_stream,
                static_cast<double>(streamed) / t_stream / 1e6, rss_streamed / 1e6, (rss_streamed - rss_deposited) / 1e6);
    std::printf("build_assembly       %8.3f s  %6.1f M atoms/s  resident %7.1f MB (%+.1f MB; "
                "its columns %.1f MB, %.1f B an assembly atom, %.1f B a deposited atom)\n",
                t_build, static_cast<double>(a.size()) / t_build / 1e6, rss_built / 1e6, (rss_built - rss_deposited) / 1e6,
                built_bytes / 1e6, built_bytes / static_cast<double>(a.size()),
                built_bytes / static_cast<double>(m.size()));
    // The high-water mark covers the whole process, including the reading or making of the
    // deposited model.
    std::printf("peak resident        %8.1f MB\n", status_bytes("VmHWM:") / 1e6);
    return 0;
}
