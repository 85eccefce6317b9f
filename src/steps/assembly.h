// Biological assemblies: the copies of the deposited chains that the file's
// annotations say make up the molecule as it lives (mmCIF
// pdbx_struct_assembly, _gen and _oper_list; PDB REMARK 350), and the
// structure model of one assembly built from them.
//
// An assembly is a list of generators, each some chains and an operator
// expression; every operator of the expression makes one copy of its
// generator's chains. Copies come in generator order, then in the order of
// the expression's operators (see assembly.cpp for products).
#pragma once

#include "io/fault.h"
#include "model/model.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct assembly_info {
    std::string id;          // "1"; PDB: the BIOMOLECULE number
    std::string details;     // mmCIF details (and oligomeric_details); PDB the unit's lines
    std::size_t chain_count; // chain ids the assembly holds over all its copies; 0 when it cannot be built
    std::size_t oligomeric_count; // as the file gives it; 0 when it gives none
};

// The file's assemblies, in file order; none when it describes none.
std::vector<assembly_info> list_assemblies(const structure_model& m);
// For --list-assemblies: a line per assembly, "id TAB details TAB N chains",
// each field on one line ("-" when empty).
std::string list_assemblies_text(const structure_model& m);

// One copy of some chains, moved by one operator: x' = rot x + shift.
struct assembly_copy {
    double rot[3][3];
    double shift[3];
    std::vector<std::uint32_t> chains; // chain rows of the model, in model order
    // 1-based copy number the copy's chains are named with (copy_chain_id):
    // greater than that of every earlier copy holding one of its chain ids,
    // so names never repeat.
    std::uint32_t index;
};

// The most copies an assembly may have (the largest virus capsids have a
// few thousand), and the most atoms its copies may hold in all (copies times
// the atoms of their chains): about 300 MB of a 3.7 scene's memory. Both
// are checked before any copy is made, and --help states them.
constexpr std::uint64_t most_assembly_copies = 100000;
constexpr std::uint64_t most_assembly_atoms = 5000000;

// The copies that make assembly `id`. An assembly the file lacks, an
// operator it does not define or an expression that cannot be read is a
// fault of status 2 naming `file_name`, and so is an assembly none of whose
// chains the model holds. Copies that match no chain of the model are left
// out. More copies or atoms than the limits above is a fault that gives
// the assembly's figures.
fault assembly_copies(const structure_model& m, const std::string& id, const std::string& file_name,
                      std::vector<assembly_copy>* out);

// The chain id of a copy of chain `id`: "A" in the first copy, "A-2" in the second.
inline std::string copy_chain_id(const std::string& id, std::uint32_t index) {
    return index <= 1 ? id : id + "-" + std::to_string(index);
}

// Where a copy puts a point, in double precision and rounded once to float.
inline std::array<float, 3> moved(const assembly_copy& c, float x, float y, float z) {
    std::array<float, 3> p;
    for (int i = 0; i < 3; ++i)
        p[i] = static_cast<float>(c.rot[i][0] * x + c.rot[i][1] * y + c.rot[i][2] * z + c.shift[i]);
    return p;
}

// The assembly as a model of its own: the copies' chains, moved, in the
// order of the copies, named by copy_chain_id; annotations kept whole. The
// step columns (colour, shade, drawn) start afresh. Memory: about 40 bytes
// an atom of the assembly.
structure_model build_assembly(const structure_model& m, const std::vector<assembly_copy>& copies);

// Calls f(copy, chain_row, atom, point) for each atom of each copy, in the
// order build_assembly holds them, without building anything: `atom` is the
// deposited atom's index in m and `point` its place in the copy. Memory is
// the deposited model's alone.
template <class F>
void for_each_copy_atom(const structure_model& m, const std::vector<assembly_copy>& copies, F&& f) {
    for (const assembly_copy& c : copies)
        for (const std::uint32_t row : c.chains) {
            const chain_row& chain = m.chains[row];
            if (chain.residue_count == 0) continue;
            const residue_row& first = m.residues[chain.first_residue];
            const residue_row& last = m.residues[chain.first_residue + chain.residue_count - 1];
            for (std::uint32_t a = first.first_atom; a < last.first_atom + last.atom_count; ++a)
                f(c, row, a, moved(c, m.x[a], m.y[a], m.z[a]));
        }
}
