#!/usr/bin/env python3
"""Throughput of the workflow on a set of real entries, against the same
renders run by hand (scripts/render from a pool of as many workers as the
workflow has cores, POV-Ray on as many threads as each job of the workflow);
or, with --estimate N, what N entries would cost.

    throughput.py [--cores 6] [--size 800x800] [--repeat 3] [--keep DIR]
        [--views front,side,top] [--colourings chain,entity,bfactor]
        [--style auto] [--pdbscene PATH] [--render PATH] STRUCTURE...
    throughput.py --estimate N [...] STRUCTURE...

The defaults are the workflow's own picture set. Prints the median wall
times of the runs (and their range), entries and pictures per hour, the
share of the cores' time that POV-Ray took and the workflow's overhead over
the runs by hand (of the medians). The runs by hand make the pictures the
workflow made: for an entry of one chain, one for its chain and entity
colourings.

--estimate N runs the workflow once and prints the CPU-seconds an entry
took by size class (atoms) and, for N entries of the sample's mix, the
CPU-hours with the spread of the sample (the 5th to 95th percentile of the
mean over resamplings of its entries).
"""
import argparse
import concurrent.futures
import json
import os
import random
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
SNAKEFILE = HERE.parent / "Snakefile"
PROFILE = HERE.parent / "profiles" / "local"
sys.path.insert(0, str(HERE.parent / "scripts"))
import entries as listing  # noqa: E402
import settings  # noqa: E402

# Size classes by atoms, for the estimate: (upper bound, name).
CLASSES = [(1_000, "< 1k atoms"), (10_000, "1k-10k"), (100_000, "10k-100k"), (float("inf"), ">= 100k")]
RESAMPLINGS = 2000


def workflow_run(structures, out, config, cores, tools):
    """Wall seconds of one whole run from nothing."""
    shutil.rmtree(out, ignore_errors=True)
    configfile = out.parent / "bench-config.json"
    configfile.write_text(json.dumps(config))
    command = ["snakemake", "-s", str(SNAKEFILE), "--profile", str(PROFILE), "--cores", str(cores), "--configfile", str(configfile),
               "--config", f"structures={structures}", f"out={out}", f"pdbscene={tools['pdbscene']}",
               f"render={tools['render']}", "--quiet"]
    start = time.monotonic()
    run = subprocess.run(command, cwd=out.parent, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    seconds = time.monotonic() - start
    if run.returncode != 0:
        print(run.stderr[-2000:], file=sys.stderr)
        print(f"throughput: the workflow ended with status {run.returncode}; its failed entries are left out", file=sys.stderr)
    return seconds


def by_hand(tasks, work, config, cores, tools):
    """Wall seconds of the same renders as plain scripts/render commands."""
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    povray = work / "povray"
    povray.write_text(f'#!/bin/sh\nexec "$REAL_POVRAY" +WT{int(config["threads_per_render"])} "$@"\n')
    povray.chmod(0o755)
    env = dict(os.environ, POVRAY=str(povray), REAL_POVRAY=tools["povray"], PDBSCENE=tools["pdbscene"])

    def one(task):
        n, path, v, c = task
        # A ligand's close-up is view "ligand", its colouring the ligand's name.
        options = settings.ligand_options(c, config) if v == "ligand" else settings.render_options(v, c, config)
        # The picture's own name: a number, as the entry's may be anything.
        subprocess.run([tools["render"], *options, "--size", config["size"], "-o", str(work / f"{n}.pov"), "--", path],
                       check=True, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    start = time.monotonic()
    with concurrent.futures.ThreadPoolExecutor(cores) as pool:
        list(pool.map(one, [(n, *t) for n, t in enumerate(tasks)]))
    return time.monotonic() - start


def made_records(out, names):
    records = {}
    for name in names:
        try:
            record = json.loads((out / name / f"{name}.json").read_text())
        except (OSError, ValueError):
            continue
        if record.get("status") == "ok":
            records[name] = record
    return records


def rendered(records, entries):
    """(structure, view, colouring) of each picture the workflow rendered."""
    return [(entries[name], i["view"], i["colouring"]) for name, r in records.items() for i in r["images"] if not i.get("same_as")]


def spread(seconds):
    return f"{min(seconds):.1f}-{max(seconds):.1f}" if len(seconds) > 1 else "-"


def compare(args, root, structures, entries, config, tools):
    flow, hand = [], []
    records = {}
    for _ in range(args.repeat):
        flow.append(workflow_run(structures, root / "out", config, args.cores, tools))
        records = made_records(root / "out", entries)
        hand.append(by_hand(rendered(records, entries), root / "hand", config, args.cores, tools))
    w, h = statistics.median(flow), statistics.median(hand)
    povray = sum(r["povray_seconds"] for r in records.values())
    converter = sum(r["pdbscene_seconds"] for r in records.values())
    atoms = sorted(r["atoms"] for r in records.values())
    n = len(records)
    pictures = sum(len(r["images"]) for r in records.values())
    print(f"{n} entries, {atoms[0]:,} to {atoms[-1]:,} atoms (median {atoms[n // 2]:,}), {len(config['views']) * len(config['colourings'])} "
          f"pictures each at {args.size} ({len(rendered(records, entries))} rendered), {args.cores} cores, "
          f"{args.threads_per_render} POV-Ray thread(s) a picture, median of {args.repeat} runs")
    print(f"{'':32}{'wall s':>10}{'range':>14}{'entries/h':>12}{'pictures/h':>12}")
    print(f"{'workflow':32}{w:10.1f}{spread(flow):>14}{n / w * 3600:12.0f}{pictures / w * 3600:12.0f}")
    print(f"{'scripts/render by hand':32}{h:10.1f}{spread(hand):>14}{n / h * 3600:12.0f}{pictures / h * 3600:12.0f}")
    print(f"workflow overhead over the renders by hand: {(w / h - 1) * 100:+.1f}% (target <= +5%)")
    print(f"POV-Ray: {povray:.1f} s of {args.cores * w:.1f} core-seconds ({povray / (args.cores * w) * 100:.0f}%); "
          f"converter {converter:.1f} s ({converter / (args.cores * w) * 100:.1f}%)")


def size_class(atoms):
    return next(name for bound, name in CLASSES if atoms < bound)


def estimate(args, root, structures, entries, config, tools):
    wall = workflow_run(structures, root / "out", config, args.cores, tools)
    records = made_records(root / "out", entries)
    if not records:
        raise SystemExit("throughput: no entry was made")
    cost = [(r["atoms"], r["cpu_seconds"]) for r in records.values()]
    per = len(config["views"]) * len(config["colourings"])
    print(f"{len(cost)} entries in {wall:.1f} s on {args.cores} cores, {per} pictures each at {args.size}")
    print(f"{'size class':14}{'entries':>9}{'median atoms':>14}{'CPU-s/entry':>13}{'min':>9}{'max':>9}")
    for _, name in CLASSES:
        members = [(a, s) for a, s in cost if size_class(a) == name]
        if members:
            seconds = [s for _, s in members]
            print(f"{name:14}{len(members):9}{statistics.median(a for a, _ in members):14,.0f}"
                  f"{statistics.median(seconds):13.1f}{min(seconds):9.1f}{max(seconds):9.1f}")
    seconds = [s for _, s in cost]
    rng = random.Random(1)
    means = sorted(statistics.fmean(rng.choices(seconds, k=len(seconds))) for _ in range(RESAMPLINGS))
    low, high = means[RESAMPLINGS // 20], means[RESAMPLINGS - RESAMPLINGS // 20 - 1]
    hours = args.estimate * statistics.fmean(seconds) / 3600
    print(f"{args.estimate:,} entries of this mix: {hours:,.0f} CPU-hours "
          f"(5-95%: {args.estimate * low / 3600:,.0f} to {args.estimate * high / 3600:,.0f}), "
          f"{statistics.fmean(seconds):.1f} CPU-s an entry")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cores", type=int, default=6)
    ap.add_argument("--threads-per-render", type=int, default=1)
    ap.add_argument("--size", default="800x800")
    ap.add_argument("--views", default="front,side,top")
    ap.add_argument("--colourings", default="chain,entity,bfactor")
    ap.add_argument("--style", default="auto")
    ap.add_argument("--repeat", type=int, default=3)
    ap.add_argument("--estimate", type=int, metavar="N", help="the CPU-hours of N entries, from one run on the sample")
    ap.add_argument("--keep", help="leave the workflow's output here")
    ap.add_argument("--pdbscene", help="another converter than this tree's")
    ap.add_argument("--render", help="another render command than this tree's")
    ap.add_argument("structures", nargs="+")
    args = ap.parse_args()

    # A stop by a signal unwinds too, so the temporary folder goes with it.
    for stop in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(stop, lambda number, _frame: sys.exit(128 + number))
    root = Path(tempfile.mkdtemp(prefix="pdbscene-bench-"))
    try:
        structures = root / "structures"
        structures.mkdir()
        for s in args.structures:
            os.symlink(os.path.abspath(s), structures / os.path.basename(s))
        entries, warnings = listing.list_structures(structures)
        for w in warnings:
            print(f"throughput: {w}", file=sys.stderr)
        config = {
            "views": args.views.split(","),
            "colourings": args.colourings.split(","),
            "style": args.style or None,
            "size": args.size,
            "threads_per_render": args.threads_per_render,
        }
        tools = settings.tools({"pdbscene": args.pdbscene, "render": args.render}, HERE.parent)
        if args.estimate:
            estimate(args, root, structures, entries, config, tools)
        else:
            compare(args, root, structures, entries, config, tools)
        if args.keep:
            shutil.rmtree(args.keep, ignore_errors=True)
            shutil.copytree(root / "out", args.keep, symlinks=True)
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
