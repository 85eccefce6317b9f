#!/usr/bin/python3
"""hostile_shapes.py: writes structure files of shapes that once made a run
abort, exhaust memory or take minutes, at a size given by a scale, so that
tests and the scaling benchmark make them on the fly instead of storing them.

    hostile_shapes.py SHAPE SCALE FILE    writes one file
    hostile_shapes.py --list              prints the shapes, one a line:
                                          name, file ending, options a run
                                          takes, what a run must end with

SCALE is a positive whole number; each shape's input grows in proportion to
it (doubling SCALE doubles the file, or the part of it that is hostile).
"""
import sys


def pdb_atom(serial, name, resname, chain, resseq, x, y, z, element, record="ATOM"):
    """An ATOM/HETATM record in the standard columns."""
    return "%-6s%5d %-4s %3s %1s%4d    %8.3f%8.3f%8.3f  1.00 20.00          %2s\n" % (
        record, serial % 100000, name, resname, chain, resseq % 10000, x, y, z, element)


def small_protein(atoms):
    """`atoms` carbon and nitrogen atoms in a compact block, 1.5 A apart."""
    lines = []
    side = max(1, round(atoms ** (1 / 3)))
    for i in range(atoms):
        x, y, z = i % side, (i // side) % side, i // (side * side)
        lines.append(pdb_atom(i + 1, " CA " if i % 4 == 0 else " C  ", "ALA", "A", i // 4 + 1,
                              1.5 * x, 1.5 * y, 1.5 * z, "C"))
    return lines


def far_atoms(scale):
    """Two atoms 20,000 A apart around a small protein: the depth maps' extent."""
    lines = small_protein(200 * scale)
    n = len(lines)
    lines.append(pdb_atom(n + 1, " C  ", "ALA", "B", 1, -9999.0, -9999.0, -9999.0, "C"))
    lines.append(pdb_atom(n + 2, " C  ", "ALA", "B", 2, 9999.0, 9999.0, 9999.0, "C"))
    return "".join(lines) + "END\n"


def cif_atoms(rows):
    """An mmCIF atom_site loop of (id, element, atom name, residue name,
    label asym, seq, x, y, z) rows, with author ids alike."""
    out = ["loop_\n"] + ["_atom_site.%s\n" % c for c in (
        "group_PDB", "id", "type_symbol", "label_atom_id", "label_comp_id", "label_asym_id",
        "label_seq_id", "auth_asym_id", "auth_seq_id", "Cartn_x", "Cartn_y", "Cartn_z", "pdbx_PDB_model_num")]
    for (i, el, name, comp, asym, seq, x, y, z) in rows:
        out.append("ATOM %d %s %s %s %s %d %s %d %.3f %.3f %.3f 1\n" % (i, el, name, comp, asym, seq, asym, seq, x, y, z))
    return "".join(out)


def struct_conn_names(scale):
    """Two residues of 2,000 x SCALE atoms all named CX, and one covale row
    between them: one bond, not every pair."""
    half = 2000 * scale
    rows = []
    for k in range(2 * half):
        seq = 1 + k // half
        j = k % half  # 2 A apart: no bonds by distance
        rows.append((k + 1, "C", "CX", "LIG", "A", seq, (j % 50) * 2.0, (j // 50 % 50) * 2.0,
                     (j // 2500) * 2.0 + seq * 1000.0))
    conn = ("loop_\n_struct_conn.id\n_struct_conn.conn_type_id\n"
            "_struct_conn.ptnr1_label_asym_id\n_struct_conn.ptnr1_label_atom_id\n_struct_conn.ptnr1_label_seq_id\n"
            "_struct_conn.ptnr2_label_asym_id\n_struct_conn.ptnr2_label_atom_id\n_struct_conn.ptnr2_label_seq_id\n"
            "covale1 covale A CX 1 A CX 2\n")
    return "data_x\n" + cif_atoms(rows) + conn


def conect_models(scale):
    """500 x SCALE models of a ten-atom chain, and the chain's nine CONECT
    pairs written 400 x SCALE times: duplicates and models multiply."""
    models = 500 * scale
    out = []
    for m in range(1, models + 1):
        out.append("MODEL %8d\n" % m)  # columns 7-14: no number repeats
        for i in range(10):
            out.append(pdb_atom(i + 1, " C  ", "LIG", "A", 1, 1.5 * i, 0, 0, "C", "HETATM"))
        out.append("ENDMDL\n")
    for _ in range(400 * scale):
        for i in range(1, 10):
            out.append("CONECT%5d%5d\n" % (i, i + 1))
    return "".join(out) + "END\n"


def oper_list(ops):
    out = ["loop_\n"] + ["_pdbx_struct_oper_list.%s\n" % c for c in (
        ["id"] + ["matrix[%d][%d]" % (i, j) for i in (1, 2, 3) for j in (1, 2, 3)] +
        ["vector[%d]" % i for i in (1, 2, 3)])]
    for k in range(1, ops + 1):
        out.append("%d 1 0 0 0 1 0 0 0 1 %d 0 0\n" % (k, 30 * k))
    return "".join(out)


def assembly(expression):
    return ("loop_\n_pdbx_struct_assembly.id\n_pdbx_struct_assembly.details\n1 hostile\n"
            "loop_\n_pdbx_struct_assembly_gen.assembly_id\n_pdbx_struct_assembly_gen.oper_expression\n"
            "_pdbx_struct_assembly_gen.asym_id_list\n1 '%s' A\n" % expression)


def operator_expression(scale):
    """A product whose one list names 60 operators 12,000 x SCALE times."""
    rows = [(k + 1, "C", "CA", "ALA", "A", k + 1, 1.5 * k, 0, 0) for k in range(10)]
    expression = "(" + ",".join(["1-60"] * (12000 * scale)) + ")(1-60)"
    return "data_x\n" + cif_atoms(rows) + oper_list(60) + assembly(expression)


def copies_times_atoms(scale):
    """(1-60)(1-60): 3,600 copies of 1,500 x SCALE atoms."""
    n = 1500 * scale
    rows = [(k + 1, "C", "CA", "ALA", "A", k // 4 + 1, (k % 20) * 1.5, (k // 20 % 20) * 1.5, (k // 400) * 1.5)
            for k in range(n)]
    return "data_x\n" + cif_atoms(rows) + oper_list(60) + assembly("(1-60)(1-60)")


def colocated(scale):
    """20,000 x SCALE alpha carbons at one point."""
    return "".join(pdb_atom(i + 1, " CA ", "ALA", "A", i + 1, 1.0, 2.0, 3.0, "C") for i in range(20000 * scale)) + "END\n"


def helix_chains(scale):
    """6,000 x SCALE one-residue chains and as many HELIX records."""
    n = 6000 * scale
    rows = [(k + 1, "C", "CA", "ALA", "C%d" % k, 1, (k % 100) * 4.0, (k // 100 % 100) * 4.0, (k // 10000) * 4.0)
            for k in range(n)]
    conf = ["loop_\n"] + ["_struct_conf.%s\n" % c for c in (
        "conf_type_id", "id", "beg_label_comp_id", "beg_label_asym_id", "beg_label_seq_id",
        "end_label_comp_id", "end_label_asym_id", "end_label_seq_id",
        "beg_auth_asym_id", "beg_auth_seq_id", "end_auth_asym_id", "end_auth_seq_id")]
    for k in range(n):
        conf.append("HELX_P H%d ALA C%d 1 ALA C%d 1 C%d 1 C%d 1\n" % (k, k, k, k, k))
    return "data_x\n" + cif_atoms(rows) + "".join(conf)


def biomt_rows(scale):
    """A REMARK 350 biomolecule of 100,001 x SCALE operators, three rows each."""
    out = ["REMARK 350 BIOMOLECULE: 1\n", "REMARK 350 APPLY THE FOLLOWING TO CHAINS: A\n"]
    for k in range(1, 100001 * scale + 1):
        for r in (1, 2, 3):
            row = ["1.000000" if c == r - 1 else "0.000000" for c in range(3)]
            out.append("REMARK 350   BIOMT%d %3d %s %s %s        %7.5f\n" % (r, k % 1000, row[0], row[1], row[2], 0.0))
    return "".join(out) + "".join(small_protein(20)) + "END\n"


# name: (writer, file ending, options, what the run ends with: "scene" or
# the start of its message)
SHAPES = {
    "far_atoms": (far_atoms, "pdb", ["--povray", "3.7", "--style", "spacefill"], "scene"),
    "struct_conn_names": (struct_conn_names, "cif", ["--povray", "3.7", "--style", "sticks", "--hetatm"], "scene"),
    "conect_models": (conect_models, "pdb", ["--povray", "3.7", "--style", "sticks", "--hetatm", "--model", "all"], "scene"),
    "operator_expression": (operator_expression, "cif", ["--povray", "3.7", "--assembly", "1"], "Error:"),
    "copies_times_atoms": (copies_times_atoms, "cif", ["--povray", "3.7", "--assembly", "1"], "Error:"),
    "colocated": (colocated, "pdb", ["--povray", "3.7", "--style", "sticks"], "scene"),
    "helix_chains": (helix_chains, "cif", ["--povray", "3.7", "--style", "cartoon"], "scene"),
    "biomt_rows": (biomt_rows, "pdb", ["--povray", "3.7", "--assembly", "1"], "Error:"),
}


def main(argv):
    if argv[1:] == ["--list"]:
        for name, (_, ending, options, ends) in SHAPES.items():
            print("\t".join([name, ending, " ".join(options), ends]))
        return 0
    if len(argv) != 4 or argv[1] not in SHAPES or not argv[2].isdigit() or int(argv[2]) < 1:
        print(__doc__, file=sys.stderr)
        return 64
    with open(argv[3], "w", encoding="ascii") as out:
        out.write(SHAPES[argv[1]][0](int(argv[2])))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
