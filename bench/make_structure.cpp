// make_structure: writes a synthetic PDB structure of N ATOM records to
// standard output, for benchmarks.
//
//   make_structure N [SEED]
//
// Residues of realistic atom names and a mix of elements, coordinates mostly
// within +-100 with a few further out, a few atoms the converter cannot name
// (a digit-first name without an element column, as older files have them),
// and HETATM, REMARK, TER and MODEL lines in between. The same N and SEED
// give the same bytes.
#include <cstdio>
#include <cstdlib>
#include <random>

namespace {

// Atom names (columns 13-16) with their element column (77-78).
constexpr const char* names[][2] = {
    {" N  ", " N"}, {" CA ", " C"}, {" C  ", " C"}, {" O  ", " O"}, {" CB ", " C"},
    {" CG ", " C"}, {" SD ", " S"}, {" CE ", " C"}, {" OG1", " O"}, {" NZ ", " N"},
    {" H  ", " H"}, {" HA ", " H"}, {"FE  ", "FE"}, {"ZN  ", "ZN"}, {"1HB ", "  "},
};
constexpr const char* residues[] = {"ALA", "MET", "LYS", "THR", "GLY", "HEM", "SER"};

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: make_structure N [SEED]\n", stderr);
        return 2;
    }
    const long count = std::atol(argv[1]);
    std::mt19937 rng(argc > 2 ? static_cast<unsigned>(std::atol(argv[2])) : 1u);
    std::uniform_real_distribution<double> coord(-95.0, 95.0);
    std::printf("REMARK   1 SYNTHETIC STRUCTURE OF %ld ATOMS\n", count);
    // Frames of 100000 atoms in chains of 5000, as concatenated simulation frames are.
    constexpr long frame = 100000;
    constexpr long chain = 5000;
    for (long i = 0; i < count; ++i) {
        const long in_frame = i % frame;
        if (in_frame == 0) {
            if (i > 0) std::printf("ENDMDL\n");
            std::printf("MODEL     %4ld\n", i / frame + 1);
        }
        const unsigned pick = rng() % 1000;
        // Mostly the common protein atoms, now and then a metal or an unknown name,
        // which costs a message in the first pass.
        const int n = pick < 960 ? static_cast<int>(pick % 12) : pick < 990 ? 12 + static_cast<int>(pick % 2) : 14;
        double x = coord(rng), y = coord(rng), z = coord(rng);
        if (rng() % 500 == 0) x = 150.0 + coord(rng) / 10.0; // beyond the rest
        const long serial = in_frame + 1;
        const long residue = (in_frame % chain) / 10 + 1;
        const char chain_id = static_cast<char>('A' + in_frame / chain);
        const char* res = residues[residue % 7];
        std::printf("ATOM  %5ld %s %s %c%4ld    %8.3f%8.3f%8.3f%6.2f%6.2f          %s\n", serial % 100000,
                    names[n][0], res, chain_id, residue, x, y, z, 1.0, 20.0 + (i % 500) / 10.0,
                    names[n][1]);
        if (in_frame % chain == chain - 1) {
            std::printf("HETATM%5ld  O   HOH %c%4ld    %8.3f%8.3f%8.3f  1.00 30.00           O\n",
                        (serial + 1) % 100000, chain_id, residue + 1, coord(rng), coord(rng), coord(rng));
            std::printf("TER   %5ld      %s %c%4ld\n", (serial + 2) % 100000, res, chain_id, residue + 1);
        }
    }
    std::printf("ENDMDL\nEND\n");
    return 0;
}
