#!/usr/bin/python3
"""Independent figures of a file's biological assemblies, from gemmi, for the
assembly tests to compare with.

  assembly_count.py FILE             a line per assembly: its id and the atom
                                     count of its copies of model 1
  assembly_count.py --atoms FILE ID  a line per atom of assembly ID: the copy's
                                     chain name and x y z, in gemmi's order

gemmi's make_assembly builds the copies. This gemmi (0.5) reads only the first
group of a product expression such as (1-60)(61-88), so products are expanded
here from the file's own tables, by the mmCIF dictionary's rule: every
combination, the right-hand group's operator applied first.
"""
import re
import sys

import gemmi


def groups_of(expression):
    """The operator ids of each parenthesised group: '(1-3)(4,X)' -> [['1','2','3'], ['4','X']]."""
    text = re.sub(r"\s", "", expression)
    lists = re.findall(r"\(([^()]*)\)", text) if text.startswith("(") else [text]
    groups = []
    for listed in lists:
        ids = []
        for item in listed.split(","):
            m = re.fullmatch(r"(\d+)-(\d+)", item)
            ids += [str(n) for n in range(int(m[1]), int(m[2]) + 1)] if m else [item]
        groups.append(ids)
    return groups


def oper_transforms(block):
    tags = ["id"] + [f"matrix[{i}][{j}]" for i in (1, 2, 3) for j in (1, 2, 3)] + [f"vector[{i}]" for i in (1, 2, 3)]
    ops = {}
    for row in block.find("_pdbx_struct_oper_list.", tags):
        t = gemmi.Transform()
        v = [float(row[k]) for k in range(1, 13)]
        t.mat.fromlist([v[0:3], v[3:6], v[6:9]])
        t.vec.fromlist(v[9:12])
        ops[row.str(0)] = t
    return ops


def expand_products(path, st):
    """Gives each generator written as a product all its combinations."""
    if not path.endswith((".cif", ".cif.gz", ".mmcif")):
        return
    block = gemmi.cif.read(path).sole_block()
    ops = oper_transforms(block)
    rows = list(block.find("_pdbx_struct_assembly_gen.", ["assembly_id", "oper_expression"]))
    for assembly in st.assemblies:
        expressions = [r.str(1) for r in rows if r.str(0) == assembly.name]
        for gen, expression in zip(assembly.generators, expressions):
            groups = groups_of(expression)
            if len(groups) < 2:
                continue
            combined = [gemmi.Transform()]
            for group in groups:  # the left-hand group in the outer loop
                combined = [outer.combine(ops[name]) for outer in combined for name in group]
            gen.operators.clear()
            for n, t in enumerate(combined):
                op = gemmi.Assembly.Operator()
                op.name = f"product {n + 1}"
                op.transform = t
                gen.operators.append(op)


def built(st, assembly):
    return gemmi.make_assembly(assembly, st[0], gemmi.HowToNameCopiedChain.AddNumber)


def main(argv):
    atoms = argv[1:2] == ["--atoms"]
    path = argv[2] if atoms else argv[1]
    st = gemmi.read_structure(path)
    expand_products(path, st)
    for assembly in st.assemblies:
        if atoms and assembly.name != argv[3]:
            continue
        model = built(st, assembly)
        if not atoms:
            print(assembly.name, model.count_atom_sites())
            continue
        for chain in model:
            for residue in chain:
                for atom in residue:
                    print(chain.name, f"{atom.pos.x:.4f} {atom.pos.y:.4f} {atom.pos.z:.4f}")


if __name__ == "__main__":
    main(sys.argv)
