#!/usr/bin/python3
"""pov_forms.py: what each way of writing ball-and-stick costs POV-Ray 3.7
to parse and bound, against the spacefill scene of the same atoms.

    bench/pov_forms.py [--atoms N] [--pdb FILE] [--dir DIR] [--keep]

The atoms are FILE's (default examples/3mht.pdb, every atom of its first
model) repeated side by side up to N (default 1000000); their bonds by the
program's distance rule with gemmi's NeighborSearch. Looks are the
elements' colours (no occlusion shades). Each scene is rendered with
`/usr/bin/time -v povray -D +W80 +H60`, and the table shows POV-Ray's parse
and bounding times and the peak resident memory, each also as a multiple of
the spacefill scene's. Forms:

  spacefill   a sphere of the van der Waals radius per atom
  halves      balls; two half cylinders per bond, each in its atom's look
  mixed       balls; one cylinder when both atoms look alike, else halves
  object      balls; one cylinder per bond, two looks by an object pattern
              (a plane through the midpoint)
  gradient    balls; one unit cylinder per bond, matrix-placed, in a texture
              declared per pair of looks (gradient y at 0.5); alike: plain
  declared    balls; per pair of looks a declared unit cylinder, one
              `object { S matrix }` per bond
"""
import argparse
import math
import os
import re
import subprocess
import sys
import tempfile

import gemmi

BALL = 0.25
STICK = 0.15
FORMS = ['spacefill', 'halves', 'mixed', 'object', 'gradient', 'declared']


def read_elements(path):
    table = {}
    with open(path) as f:
        next(f)
        for line in f:
            w = line.split()
            if len(w) >= 5:
                table[int(w[0])] = (float(w[1]), float(w[2]), float(w[3]), float(w[4]))
    return table


def tile_atoms(pdb, count):
    st = gemmi.read_structure(pdb)
    model = st[0]
    atoms = [(a.pos.x, a.pos.y, a.pos.z, a.element.atomic_number, a.altloc, a.element)
             for ch in model for res in ch for a in res if a.element != gemmi.Element('X')]
    index = {}
    k = 0
    for ci, ch in enumerate(model):
        for ri, res in enumerate(ch):
            for ai, a in enumerate(res):
                if a.element != gemmi.Element('X'):
                    index[(ci, ri, ai)] = k
                    k += 1
    reach = 2 * max(a[5].covalent_r for a in atoms if not a[5].is_metal) + 0.45
    ns = gemmi.NeighborSearch(model, gemmi.UnitCell(), reach).populate(include_h=True)
    bonds = []
    for (ci, ri, ai), i in index.items():
        a = model[ci][ri][ai]
        if a.element.is_metal:
            continue
        for m in ns.find_atoms(a.pos, '\0', radius=reach):
            j = index.get((m.chain_idx, m.residue_idx, m.atom_idx))
            if j is None or j <= i:
                continue
            b = m.to_cra(model).atom
            if b.element.is_metal or (a.altloc != '\0' and b.altloc != '\0' and a.altloc != b.altloc):
                continue
            if 0.4 < a.pos.dist(b.pos) <= a.element.covalent_r + b.element.covalent_r + 0.45:
                bonds.append((i, j))
    lo = [min(a[k] for a in atoms) for k in range(3)]
    hi = [max(a[k] for a in atoms) for k in range(3)]
    step = max(h - l for h, l in zip(hi, lo)) + 10
    copies = -(-count // len(atoms))
    side = math.ceil(copies ** (1 / 3) - 1e-9)
    out_atoms, out_bonds = [], []
    for c in range(copies):
        shift = (step * (c % side), step * (c // side % side), step * (c // side // side))
        base = len(out_atoms)
        for a in atoms:
            if len(out_atoms) == count:
                break
            out_atoms.append((a[0] + shift[0], a[1] + shift[1], a[2] + shift[2], a[3]))
        for i, j in bonds:
            if base + j < len(out_atoms):
                out_bonds.append((base + i, base + j))
    return out_atoms, out_bonds


def v(p):
    return '<%.3f, %.3f, %.3f>' % p


def basis(a, b):
    """The matrix that takes the unit cylinder <0,0,0>-<0,1,0> to a-b."""
    d = tuple(q - p for p, q in zip(a, b))
    length = math.sqrt(sum(x * x for x in d))
    n = tuple(x / length for x in d)
    t = (1.0, 0.0, 0.0) if abs(n[0]) < 0.9 else (0.0, 1.0, 0.0)
    u = (n[1] * t[2] - n[2] * t[1], n[2] * t[0] - n[0] * t[2], n[0] * t[1] - n[1] * t[0])
    ul = math.sqrt(sum(x * x for x in u))
    u = tuple(x / ul for x in u)
    w = (n[1] * u[2] - n[2] * u[1], n[2] * u[0] - n[0] * u[2], n[0] * u[1] - n[1] * u[0])
    return 'matrix <%.4f,%.4f,%.4f, %.3f,%.3f,%.3f, %.4f,%.4f,%.4f, %.3f,%.3f,%.3f>' % (u + d + w + a)


def write_scene(path, form, atoms, bonds, elements):
    lo = [min(a[k] for a in atoms) for k in range(3)]
    hi = [max(a[k] for a in atoms) for k in range(3)]
    centre = tuple((l + h) / 2 for l, h in zip(lo, hi))
    reach = max(h - l for l, h in zip(lo, hi))
    used = sorted({a[3] for a in atoms})
    with open(path, 'w') as f:
        f.write('#version 3.7;\nglobal_settings { assumed_gamma 1.0 }\n#include "textures.inc"\n')
        f.write('background { rgb <0.96, 0.96, 0.94> }\n#declare Matte = finish { ambient 0.1 diffuse 0.8 }\n')
        f.write('camera { location %s look_at %s }\n' % (v((centre[0], centre[1], centre[2] - 2.5 * reach)), v(centre)))
        f.write('light_source { %s color rgb 1 }\n' % v((centre[0] - reach, centre[1] + reach, centre[2] - 3 * reach)))
        for e in used:
            r, g, b, _ = elements[e]
            f.write('#declare L%d = texture { pigment { srgb <%.3f, %.3f, %.3f> } finish { Matte } }\n' % (e, r, g, b))
        pairs = sorted({(atoms[i][3], atoms[j][3]) for i, j in bonds})
        if form in ('gradient', 'declared'):
            for p, q in pairs:
                if p != q:
                    f.write('#declare P%d_%d = texture { gradient y texture_map { [0.5 L%d] [0.5 L%d] } }\n' % (p, q, p, q))
        if form == 'declared':
            for p, q in pairs:
                t = 'L%d' % p if p == q else 'P%d_%d' % (p, q)
                f.write('#declare S%d_%d = cylinder { <0,0,0>, <0,1,0>, %g open texture { %s } }\n' % (p, q, STICK, t))
        f.write('union {\n')
        for x, y, z, e in atoms:
            r = elements[e][3] * (1 if form == 'spacefill' else BALL)
            f.write('sphere { <%.3f, %.3f, %.3f>, %.4g texture { L%d } }\n' % (x, y, z, r, e))
        if form != 'spacefill':
            for i, j in bonds:
                a, b = atoms[i][:3], atoms[j][:3]
                p, q = atoms[i][3], atoms[j][3]
                mid = tuple((s + t) / 2 for s, t in zip(a, b))
                if form == 'halves' or (form == 'mixed' and p != q):
                    f.write('cylinder { %s, %s, %g open texture { L%d } }\n' % (v(a), v(mid), STICK, p))
                    f.write('cylinder { %s, %s, %g open texture { L%d } }\n' % (v(mid), v(b), STICK, q))
                elif p == q and form != 'declared':
                    f.write('cylinder { %s, %s, %g open texture { L%d } }\n' % (v(a), v(b), STICK, p))
                elif form == 'object':
                    d = tuple(t - s for s, t in zip(a, b))
                    n = math.sqrt(sum(c * c for c in d))
                    d = tuple(c / n for c in d)
                    f.write('cylinder { %s, %s, %g open texture { object { plane { <%.4f, %.4f, %.4f>, %.4f } '
                            'texture { L%d } texture { L%d } } } }\n'
                            % (v(a), v(b), STICK, d[0], d[1], d[2], sum(c * m for c, m in zip(d, mid)), q, p))
                elif form == 'gradient':
                    f.write('cylinder { <0,0,0>, <0,1,0>, %g open texture { P%d_%d } %s }\n' % (STICK, p, q, basis(a, b)))
                else:
                    f.write('object { S%d_%d %s }\n' % (p, q, basis(a, b)))
        f.write('}\n')


def render(path):
    run = subprocess.run(['/usr/bin/time', '-v', 'povray', '-D', '+W80', '+H60', '+I' + path,
                          '+O' + path[:-4] + '.png'], capture_output=True, text=True)
    text = run.stderr
    parse = float(re.search(r'Parse Time:.*\(([\d.]+) seconds\)', text).group(1))
    bound = float(re.search(r'Bounding Time:.*\(([\d.]+) seconds\)', text).group(1))
    peak = int(re.search(r'Maximum resident set size \(kbytes\): (\d+)', text).group(1))
    return parse, bound, peak


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser()
    ap.add_argument('--atoms', type=int, default=1000000)
    ap.add_argument('--pdb', default=os.path.join(here, '..', 'examples', '3mht.pdb'))
    ap.add_argument('--dir', default=None)
    ap.add_argument('--keep', action='store_true', help='keep the scenes')
    ap.add_argument('--forms', default=','.join(FORMS))
    args = ap.parse_args()
    elements = read_elements(os.path.join(here, '..', 'data', 'element.tab'))
    atoms, bonds = tile_atoms(args.pdb, args.atoms)
    alike = sum(atoms[i][3] == atoms[j][3] for i, j in bonds)
    print('%d atoms, %d bonds (%d between atoms that look alike)' % (len(atoms), len(bonds), alike))
    print('%-10s %10s %9s %9s %10s %8s %8s' % ('form', 'MB', 'parse s', 'bound s', 'peak MB', 'x time', 'x mem'))
    work = args.dir or tempfile.mkdtemp(prefix='pov_forms_')
    os.makedirs(work, exist_ok=True)
    base = None
    for form in args.forms.split(','):
        path = os.path.join(work, form + '.pov')
        write_scene(path, form, atoms, bonds, elements)
        size = os.path.getsize(path) / 1e6
        parse, bound, peak = render(path)
        if base is None:
            base = (parse + bound, peak)
        print('%-10s %10.1f %9.2f %9.2f %10.1f %8.2f %8.2f' % (form, size, parse, bound, peak / 1024,
              (parse + bound) / base[0], peak / base[1]))
        sys.stdout.flush()
        if not args.keep:
            os.remove(path)
            os.remove(path[:-4] + '.png')


if __name__ == '__main__':
    main()
