#!/usr/bin/env python3
"""Throughput of the workflow on a set of real entries, against the same
renders run by hand (scripts/render from a pool of as many workers as the
workflow has cores, POV-Ray on as many threads as each job of the workflow).

    throughput.py [--cores 6] [--size 800x800] [--repeat 1] [--keep DIR]
        [--views file] [--colourings element,chain] [--style S] [--stand-in]
        [--pdbscene PATH] [--render PATH] STRUCTURE...

Prints the wall times, entries and pictures per hour, the share of the
cores' time that POV-Ray took, the workflow's overhead over the runs by
hand, and the whole archive's core-hours at the measured rate for nine
pictures an entry.
"""
import argparse
import concurrent.futures
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
SNAKEFILE = HERE.parent / "Snakefile"
PROFILE = HERE.parent / "profiles" / "local"
sys.path.insert(0, str(HERE.parent / "scripts"))
import gallery  # noqa: E402
import settings  # noqa: E402

ARCHIVE_ENTRIES = 230_000

# --stand-in: the default set's nine pictures an entry (three views, the
# chain, entity and B-factor colourings) from a converter that has none of
# them, each picture a real render of the file's own view: a view is dropped
# and the two colourings it lacks drawn as the two it has. The workflow's
# jobs, files and POV-Ray's work per entry are the default set's.
STAND_IN = """#!/bin/sh
for a; do
    shift
    case $skip$a in
    1*) skip= ;;
    --view | --style) skip=1 ;;
    entity) set -- "$@" chain ;;
    bfactor) set -- "$@" element ;;
    *) set -- "$@" "$a" ;;
    esac
done
exec {real} "$@"
"""


def workflow_run(structures, out, config, cores, tools):
    """Wall seconds of one whole run from nothing."""
    shutil.rmtree(out, ignore_errors=True)
    configfile = out.parent / "bench-config.json"
    configfile.write_text(json.dumps(config))
    command = ["snakemake", "-s", str(SNAKEFILE), "--profile", str(PROFILE), "--cores", str(cores), "--configfile", str(configfile),
               "--config", f"structures={structures}", f"out={out}", f"pdbscene={tools['pdbscene']}",
               f"render={tools['render']}", "--quiet"]
    start = time.monotonic()
    subprocess.run(command, check=True, cwd=out.parent, stdout=subprocess.DEVNULL)
    return time.monotonic() - start


def by_hand(entries, work, config, cores, tools):
    """Wall seconds of the same renders as plain scripts/render commands."""
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    povray = work / "povray"
    povray.write_text(f'#!/bin/sh\nexec {tools["povray"]} +WT{config["threads_per_render"]} "$@"\n')
    povray.chmod(0o755)
    env = dict(os.environ, POVRAY=str(povray), PDBSCENE=tools["pdbscene"])
    tasks = [(name, path, v, c) for name, path in entries.items() for v in config["views"] for c in config["colourings"]]

    def one(task):
        name, path, v, c = task
        options = settings.render_options(v, c, config)
        subprocess.run([tools["render"], *options, "--size", config["size"], "-o", str(work / f"{name}_{v}_{c}.pov"), path],
                       check=True, env=env, stdout=subprocess.DEVNULL)

    start = time.monotonic()
    with concurrent.futures.ThreadPoolExecutor(cores) as pool:
        list(pool.map(one, tasks))
    return time.monotonic() - start


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cores", type=int, default=6)
    ap.add_argument("--threads-per-render", type=int, default=1)
    ap.add_argument("--size", default="800x800")
    ap.add_argument("--views", default="file")
    ap.add_argument("--colourings", default="element,chain")
    ap.add_argument("--style", default="")
    ap.add_argument("--repeat", type=int, default=1)
    ap.add_argument("--keep", help="leave the workflow's output here")
    ap.add_argument("--pdbscene", help="another converter than this tree's")
    ap.add_argument("--render", help="another render command than this tree's")
    ap.add_argument("--stand-in", action="store_true", help="the default set's nine pictures through a stand-in converter")
    ap.add_argument("structures", nargs="+")
    args = ap.parse_args()

    root = Path(tempfile.mkdtemp(prefix="pdbscene-bench-"))
    structures = root / "structures"
    structures.mkdir()
    for s in args.structures:
        os.symlink(os.path.abspath(s), structures / os.path.basename(s))
    entries = gallery.list_structures(structures)
    config = {
        "views": args.views.split(","),
        "colourings": args.colourings.split(","),
        "style": args.style or None,
        "size": args.size,
        "threads_per_render": args.threads_per_render,
    }
    tools = settings.tools({"pdbscene": args.pdbscene, "render": args.render}, HERE.parent)
    if args.stand_in:
        shim = root / "pdbscene"
        shim.write_text(STAND_IN.format(real=tools["pdbscene"]))
        shim.chmod(0o755)
        tools["pdbscene"] = str(shim)
        config.update(views=["front", "side", "top"], colourings=["chain", "entity", "bfactor"])
    pictures_each = len(config["views"]) * len(config["colourings"])

    flow, hand = [], []
    for _ in range(args.repeat):
        flow.append(workflow_run(structures, root / "out", config, args.cores, tools))
        hand.append(by_hand(entries, root / "hand", config, args.cores, tools))
    w, h = min(flow), min(hand)
    records = [json.loads((root / "out" / n / f"{n}.json").read_text()) for n in entries]
    povray = sum(r["povray_seconds"] for r in records)
    converter = sum(r["pdbscene_seconds"] for r in records)
    atoms = sorted(r["atoms"] for r in records)

    n = len(entries)
    if args.stand_in:
        print("views and the entity and B-factor colourings stood in for (see --stand-in)")
    print(f"{n} entries, {atoms[0]:,} to {atoms[-1]:,} atoms (median {atoms[n // 2]:,}), {pictures_each} pictures each "
          f"at {args.size}, {args.cores} cores, {args.threads_per_render} POV-Ray thread(s) a picture")
    print(f"{'':32}{'wall s':>10}{'entries/h':>12}{'pictures/h':>12}")
    print(f"{'workflow (best of %d)' % args.repeat:32}{w:10.1f}{n / w * 3600:12.0f}{n * pictures_each / w * 3600:12.0f}")
    print(f"{'scripts/render by hand':32}{h:10.1f}{n / h * 3600:12.0f}{n * pictures_each / h * 3600:12.0f}")
    print(f"workflow overhead over the renders by hand: {(w / h - 1) * 100:+.1f}% (target <= +10%)")
    print(f"POV-Ray: {povray:.1f} s of {args.cores * w:.1f} core-seconds ({povray / (args.cores * w) * 100:.0f}%); "
          f"converter {converter:.1f} s ({converter / (args.cores * w) * 100:.1f}%)")
    per_picture = args.cores * w / (n * pictures_each)
    nine = n / w * 3600 * pictures_each / 9
    print(f"at 9 pictures an entry: {nine:.0f} entries/h on {args.cores} cores; "
          f"{per_picture:.2f} core-seconds a picture")
    print(f"the archive ({ARCHIVE_ENTRIES:,} entries x 9 pictures) at this mix: "
          f"{ARCHIVE_ENTRIES * 9 * per_picture / 3600:,.0f} core-hours")
    if args.keep:
        shutil.rmtree(args.keep, ignore_errors=True)
        shutil.copytree(root / "out", args.keep, symlinks=True)
    shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
