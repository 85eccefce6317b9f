// Reads a structure file into the model and prints, for each residue, the
// letters of the secondary-structure step: the backbone's (records
// ignored) and the records', for ss_agreement.py to compare with mkdssp.
//
//   MODEL CHAIN SEQ ICODE NAME ASSIGNED RECORD NAMED
//
// A blank chain id or insertion code is printed as '_'; NAMED is 1 when the
// file's records name the residue's chain.
#include "model/model_reader.h"
#include "steps/secondary.h"

#include <chrono>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: ss_dump FILE\n");
        return 2;
    }
    structure_model model;
    const record_filter filter{true, false, 0}; // modified residues are HETATM records
    if (const fault f = read_model(argv[1], filter, model)) {
        std::fprintf(stderr, "%s\n", f.message.c_str());
        return f.status;
    }
    const auto start = std::chrono::steady_clock::now();
    const residue_letters assigned = assign_letters(model);
    const auto took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::vector<bool> named;
    const residue_letters records = record_letters(model, named);
    for (std::size_t r = 0; r < model.residues.size(); ++r) {
        const residue_row& row = model.residues[r];
        const chain_row& chain = model.chains[row.chain];
        const bool blank = chain.id.find_first_not_of(' ') == std::string::npos;
        std::printf("%lld %s %d %c %s %c %c %d\n", static_cast<long long>(chain.model), blank ? "_" : chain.id.c_str(),
                    row.seq, row.icode == ' ' ? '_' : row.icode, row.name, assigned[r], records[r],
                    named[row.chain] ? 1 : 0);
    }
    std::fprintf(stderr, "assigned %zu residues in %.1f ms\n", model.residues.size(), took);
    return 0;
}
