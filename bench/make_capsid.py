#!/usr/bin/python3
"""make_capsid: an icosahedral assembly of a real entry, for pictures and the
largest benchmarks: the entry's atoms, moved so that their centre stands at
RADIUS from the origin (off the group's axes), and an assembly of the 60 rotations of
the icosahedral group (pdbx_struct_oper_list 1-60, assembly 1 '(1-60)').

  make_capsid.py IN.cif|IN.pdb OUT.cif RADIUS [CHAIN ...]

Debian's python3-gemmi and python3-numpy. The operators are made up; the
atoms are the entry's."""
import sys

import gemmi
import numpy as np


def icosahedral_rotations():
    phi = (1 + 5 ** 0.5) / 2

    def about(axis, angle):
        a = np.asarray(axis, float) / np.linalg.norm(axis)
        k = np.array([[0, -a[2], a[1]], [a[2], 0, -a[0]], [-a[1], a[0], 0]])
        return np.eye(3) + np.sin(angle) * k + (1 - np.cos(angle)) * k @ k

    generators = [about((0, 1, phi), 2 * np.pi / 5), about((1, 1, 1), 2 * np.pi / 3)]
    group = [np.eye(3)]
    frontier = [np.eye(3)]
    while frontier:
        new = []
        for g in frontier:
            for h in generators:
                m = h @ g
                if not any(np.allclose(m, x, atol=1e-6) for x in group):
                    group.append(m)
                    new.append(m)
        frontier = new
    assert len(group) == 60, len(group)
    return group


def main():
    src, out, radius = sys.argv[1], sys.argv[2], float(sys.argv[3])
    chains = set(sys.argv[4:])
    st = gemmi.read_structure(src)
    st.setup_entities()
    st.remove_ligands_and_waters()
    del st[1:]
    model = st[0]
    if chains:
        for name in [ch.name for ch in model if ch.name not in chains]:
            model.remove_chain(name)
    centre = model.calculate_center_of_mass()
    # Off every axis of the group, so that no two copies stand on one place.
    place = radius * np.array([0.25, 0.15, 1.0]) / np.linalg.norm([0.25, 0.15, 1.0])
    shift = gemmi.Position(place[0] - centre.x, place[1] - centre.y, place[2] - centre.z)
    model.transform_pos_and_adp(gemmi.Transform(gemmi.Mat33(), gemmi.Vec3(shift.x, shift.y, shift.z)))
    st.assemblies.clear()
    doc = st.make_mmcif_document()
    block = doc.sole_block()
    for name in ("_pdbx_struct_assembly.", "_pdbx_struct_assembly_gen.", "_pdbx_struct_oper_list."):
        block.find_mmcif_category(name).erase()
    asyms = sorted({sub.subchain_id() for ch in model for sub in ch.subchains()})
    block.set_mmcif_category("_pdbx_struct_assembly.",
                             {"id": ["1"], "details": ["icosahedral (made up)"], "oligomeric_count": ["60"]})
    block.set_mmcif_category("_pdbx_struct_assembly_gen.",
                             {"assembly_id": ["1"], "oper_expression": ["(1-60)"], "asym_id_list": [",".join(asyms)]})
    ops = {"id": [], "type": []}
    for i in range(3):
        for j in range(3):
            ops["matrix[%d][%d]" % (i + 1, j + 1)] = []
        ops["vector[%d]" % (i + 1)] = []
    for n, r in enumerate(icosahedral_rotations(), 1):
        ops["id"].append(str(n))
        ops["type"].append("point symmetry operation")
        for i in range(3):
            for j in range(3):
                ops["matrix[%d][%d]" % (i + 1, j + 1)].append("%.8f" % r[i][j])
            ops["vector[%d]" % (i + 1)].append("0.0")
    block.set_mmcif_category("_pdbx_struct_oper_list.", ops)
    doc.write_file(out)


if __name__ == "__main__":
    main()
