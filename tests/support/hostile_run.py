#!/usr/bin/python3
"""hostile_run.py: runs the converter on each hostile shape (hostile_shapes.py)
at the size that once aborted a run, exhausted memory or took minutes, with
1 GB of memory and a time limit, and checks that it ends with the right scene
or a clear message, never by a signal.

    hostile_run.py PDBSCENE ELEMENT_TABLE [--sanitizer]

The memory limit is the address space (ulimit -v) of a plain build; a
sanitizer build reserves terabytes of address space for its own use, so
there the sanitizer's own limit on resident memory (hard_rss_limit_mb)
holds it to 1 GB instead, and the time limit is longer. Prints a line per
shape (status, seconds, what was checked) and exits 1 when any fails.
"""
import os
import resource
import subprocess
import sys
import tempfile
import time

import hostile_shapes

GIGABYTE = 1 << 30

# shape, scale, what the run must print: ("out", text) the count line, ("scene",
# text) a line of the scene, ("err", text) the message (the file's name stands
# for X). The figures are worked out from the shapes' definitions.
CASES = [
    # Two atoms 20,000 A apart: depth maps of the picture's size, every atom drawn.
    ("far_atoms", 1, [("out", "202 atoms.\n")]),
    # 16,000 atoms named CX in each of two residues, one covale row: one bond.
    ("struct_conn_names", 8, [("scene", "// Bonds: 1 (1 from the file's records)\n")]),
    # 4,000 models of a ten-atom chain, its nine pairs written 3,200 times: nine bonds a model.
    ("conect_models", 8, [("scene", "// Bonds: 36000 (36000 from the file's records)\n")]),
    # (1-60 x 60,000)(1-60): 216,000,000 copies, told by their number alone.
    ("operator_expression", 5,
     [("err", "Error: X: assembly 1 has 216000000 copies, more than the 100000 an assembly may have\n")]),
    # 3,600 copies of 3,000 atoms: past the budget of atoms, with both figures.
    ("copies_times_atoms", 2,
     [("err", "Error: X: assembly 1 has 10800000 atoms in its 3600 copies, more than the 5000000 an assembly may "
              "have\n")]),
    # 80,000 alpha carbons at one point, as sticks: none bonded.
    ("colocated", 4, [("out", "80000 atoms.\n"), ("scene", "// Bonds: 0 (0 from the file's records)\n")]),
    # 24,000 one-residue chains, each with its own HELIX row.
    ("helix_chains", 4, [("out", "24000 atoms.\n")]),
    # 100,001 BIOMT operators: refused for the copies, with their number.
    ("biomt_rows", 1, [("err", "Error: X: assembly 1 has 100001 copies, more than the 100000 an assembly may have\n")]),
]


def limit_memory():
    resource.setrlimit(resource.RLIMIT_AS, (GIGABYTE, GIGABYTE))
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


def run_case(exe, table, work, shape, scale, checks, sanitizer):
    writer, ending, options, _ = hostile_shapes.SHAPES[shape]
    name = "%s.%s" % (shape, ending)
    path = os.path.join(work, name)
    with open(path, "w", encoding="ascii") as f:
        f.write(writer(scale))
    scene = os.path.join(work, shape + ".pov")
    env = dict(os.environ)
    if sanitizer:
        env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS", ""), "hard_rss_limit_mb=1024"]))
    start = time.monotonic()
    try:
        done = subprocess.run([exe] + options + ["--", name, table], cwd=work, env=env, capture_output=True,
                              timeout=300 if sanitizer else 60, preexec_fn=None if sanitizer else limit_memory)
    except subprocess.TimeoutExpired:
        return False, "past the time limit"
    seconds = time.monotonic() - start
    out, err = done.stdout.decode("latin-1"), done.stderr.decode("latin-1").replace(name, "X")
    problems = []
    if done.returncode < 0:
        problems.append("ended by signal %d" % -done.returncode)
    wants_scene = all(kind != "err" for kind, _ in checks)
    if wants_scene and done.returncode != 0:
        problems.append("status %d: %s" % (done.returncode, err.strip()[:300]))
    if not wants_scene and done.returncode != 2:
        problems.append("status %d, not 2" % done.returncode)
    if not wants_scene and os.path.exists(scene):
        problems.append("a scene was left")
    text = ""
    if wants_scene and os.path.exists(scene):
        with open(scene, encoding="latin-1") as f:
            text = f.read()
        if "camera {" not in text:
            problems.append("the scene has no camera")
    for kind, expected in checks:
        got = {"out": out, "err": err, "scene": text}[kind]
        if (kind == "err" and got != expected) or (kind != "err" and expected not in got):
            problems.append("%s lacks %r (has %r)" % (kind, expected, got[:300]))
    for leftover in (path, scene):
        if os.path.exists(leftover):
            os.remove(leftover)
    return not problems, "%.2f s, status %d%s" % (seconds, done.returncode, "; " + "; ".join(problems) if problems else "")


def main(argv):
    if len(argv) not in (3, 4) or (len(argv) == 4 and argv[3] != "--sanitizer"):
        print(__doc__, file=sys.stderr)
        return 64
    exe, table = os.path.abspath(argv[1]), os.path.abspath(argv[2])
    sanitizer = len(argv) == 4
    failed = 0
    with tempfile.TemporaryDirectory(prefix="pdbscene-hostile-") as work:
        for shape, scale, checks in CASES:
            ok, what = run_case(exe, table, work, shape, scale, checks, sanitizer)
            failed += not ok
            print("%-4s %-20s x%-2d %s" % ("ok" if ok else "FAIL", shape, scale, what), flush=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
