#!/usr/bin/python3
"""bond_count.py: counts the bonds of a structure file's atoms by the
distance rule, independently of pdbscene, with gemmi's reader, its
NeighborSearch and its covalent radii (Cordero et al. 2008):

    0.4 A < d <= r1 + r2 + 0.45 A

within each model, never between two different non-blank alternate
locations, never to or from a metal (gemmi's is_metal). Every atom of a
known element is counted, hydrogens and waters included; the file's own
connections are not read.

    bond_count.py FILE                 prints the count
    bond_count.py --struct-conn FILE   prints the number of covalent
                                       struct_conn rows of an mmCIF file
                                       between atoms of one copy, times
                                       the models (each row names a bond
                                       of every model)
"""
import sys

import gemmi


def model_bonds(model):
    atoms = [a for ch in model for res in ch for a in res]
    known = [a for a in atoms if a.element != gemmi.Element('X') and not a.element.is_metal]
    if not known:
        return 0
    reach = 2 * max(a.element.covalent_r for a in known) + 0.45
    ns = gemmi.NeighborSearch(model, gemmi.UnitCell(), reach).populate(include_h=True)
    count = 0
    for ci, ch in enumerate(model):
        for ri, res in enumerate(ch):
            for ai, a in enumerate(res):
                if a.element == gemmi.Element('X') or a.element.is_metal:
                    continue
                for m in ns.find_atoms(a.pos, '\0', radius=reach):
                    if (m.chain_idx, m.residue_idx, m.atom_idx) <= (ci, ri, ai):
                        continue  # each pair once
                    b = m.to_cra(model).atom
                    if b.element == gemmi.Element('X') or b.element.is_metal:
                        continue
                    if a.altloc != '\0' and b.altloc != '\0' and a.altloc != b.altloc:
                        continue
                    d = a.pos.dist(b.pos)
                    if 0.4 < d <= a.element.covalent_r + b.element.covalent_r + 0.45:
                        count += 1
    return count


COVALENT = {'covale', 'covale_base', 'covale_phosphate', 'covale_sugar', 'disulf'}


def struct_conn_bonds(path):
    block = gemmi.cif.read(path).sole_block()
    rows = block.find('_struct_conn.', ['conn_type_id', '?ptnr1_symmetry', '?ptnr2_symmetry'])
    count = 0
    for r in rows:
        same_copy = not (r.has(1) and r.has(2)) or r[1] == r[2]
        count += r[0].lower() in COVALENT and same_copy
    return count * len(gemmi.read_structure(path)) if count else 0


def main():
    if sys.argv[1] == '--struct-conn':
        print(struct_conn_bonds(sys.argv[2]))
        return
    st = gemmi.read_structure(sys.argv[1])
    print(sum(model_bonds(model) for model in st))


if __name__ == '__main__':
    main()
