#!/usr/bin/python3
"""Side by side: pdbscene's default picture and the Mol* web viewer's, with the picture measures of both.

    bench/viewer/compare.py [--size WIDTHxHEIGHT] [--out DIR] [--repeat N] [--] STRUCTURE...

For each STRUCTURE, writes to DIR (./compare by default) STEM.pdbscene.png (made by this tree's scripts/render from
its build/pdbscene), STEM.molstar.png (molstar_png.py) and STEM.side.png (the two beside each other, labelled), then
prints a Markdown table of the times to picture (the median of N runs) and the measures of measures.py, which it
also writes to DIR/table.md and DIR/measures.json.
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from PIL import Image, ImageDraw, ImageFont

import measures
import molstar_png

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(os.path.dirname(HERE))
RENDER = os.path.join(TOP, 'scripts', 'render')
FONT = '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf'


def molstar_version():
    with open(os.path.join(HERE, 'node_modules', 'molstar', 'package.json')) as f:
        return json.load(f)['version']


def stem_of(path):
    stem = os.path.basename(path)
    for ext in ('.gz', '.cif', '.mmcif', '.pdb', '.ent'):
        if stem.lower().endswith(ext):
            stem = stem[:-len(ext)]
    return stem or 'structure'


def render_pdbscene(structure, out, width, height):
    """Renders structure with scripts/render into out; returns the wall time in seconds."""
    if not os.path.exists(os.path.join(TOP, 'build', 'pdbscene')):
        raise SystemExit(f'compare: no {TOP}/build/pdbscene; build it first')
    with tempfile.TemporaryDirectory(prefix='pdbscene-compare.') as work:
        scene = os.path.join(work, 'scene.pov')
        t0 = time.monotonic()
        subprocess.run([RENDER, '--size', f'{width}x{height}', '-o', scene, '--', structure],
                       check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        elapsed = time.monotonic() - t0
        shutil.move(os.path.join(work, 'scene.png'), out)
    return elapsed


def label_lines(title, seconds, m):
    return [title,
            f'time to picture {seconds:.2f} s',
            f'Weber {m["weber"]:.2f}   lum<30 {100 * m["dark30"]:.1f}%',
            f'outline<60 {m["outline60"]:.2f}   width {m["width"]:.2f}']


def side_by_side(left, right, out, titles, pad=8):
    """left and right beside each other over white, each with its lines of text below."""
    try:
        font = ImageFont.truetype(FONT, 15)
    except OSError:
        font = ImageFont.load_default()
    ims = [Image.open(p).convert('RGB') for p in (left, right)]
    line_h = 20
    text_h = line_h * max(len(t) for t in titles) + pad
    w = sum(im.width for im in ims) + pad * 3
    h = max(im.height for im in ims) + text_h + pad * 2
    sheet = Image.new('RGB', (w, h), 'white')
    draw = ImageDraw.Draw(sheet)
    x = pad
    for im, lines in zip(ims, titles):
        sheet.paste(im, (x, pad))
        draw.rectangle([x - 1, pad - 1, x + im.width, pad + im.height], outline=(160, 160, 160))
        for i, line in enumerate(lines):
            draw.text((x, pad + im.height + pad // 2 + i * line_h), line, fill='black', font=font)
        x += im.width + pad
    sheet.save(out)


def table(rows):
    head = ('| entry | picture | time to picture (s) | Weber contrast | molecule px lum < 30 | '
            'silhouette px with lum < 60 within 2 px | width share |')
    lines = [head, '|' + '---|' * 7]
    for r in rows:
        m = r['measures']
        lines.append(f'| {r["entry"]} | {r["tool"]} | {r["seconds"]:.2f} | {m["weber"]:.2f} | '
                     f'{100 * m["dark30"]:.1f}% | {m["outline60"]:.2f} | {m["width"]:.2f} |')
    return '\n'.join(lines)


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument('--size', type=molstar_png.parse_size, default=(600, 600), help='WIDTHxHEIGHT (600x600)')
    ap.add_argument('--out', default='compare', help='folder for the pictures and the table (./compare)')
    ap.add_argument('--repeat', type=int, default=1,
                    help='render each picture this many times and give the median time (1); the pictures are alike')
    ap.add_argument('structures', nargs='+')
    args = ap.parse_args(argv)
    os.makedirs(args.out, exist_ok=True)
    width, height = args.size
    viewer = f'Mol* {molstar_version()}'
    rows = []
    for structure in args.structures:
        stem = stem_of(structure)
        ours = os.path.join(args.out, stem + '.pdbscene.png')
        theirs = os.path.join(args.out, stem + '.molstar.png')
        runs = max(1, args.repeat)
        t_ours = statistics.median(render_pdbscene(structure, ours, width, height) for _ in range(runs))
        theirs_runs = [molstar_png.render(structure, theirs, width, height) for _ in range(runs)]
        t_theirs = {k: statistics.median(r[k] for r in theirs_runs) for k in theirs_runs[0]}
        m_ours = measures.measures(measures.load_rgb(ours))
        m_theirs = measures.measures(measures.load_rgb(theirs))
        side_by_side(ours, theirs, os.path.join(args.out, stem + '.side.png'),
                     [label_lines(f'pdbscene: {stem}', t_ours, m_ours),
                      label_lines(f'{viewer} default: {stem}', t_theirs['time_to_picture_s'], m_theirs)])
        rows.append({'entry': stem, 'tool': 'pdbscene', 'seconds': t_ours, 'measures': m_ours})
        rows.append({'entry': stem, 'tool': viewer, 'seconds': t_theirs['time_to_picture_s'],
                     'measures': m_theirs, 'times': t_theirs})
        print(f'{stem}: done', file=sys.stderr)
    text = table(rows)
    with open(os.path.join(args.out, 'table.md'), 'w') as f:
        f.write(text + '\n')
    with open(os.path.join(args.out, 'measures.json'), 'w') as f:
        json.dump({'size': [width, height], 'repeat': args.repeat, 'rows': rows}, f, indent=1)
    print(text)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
