#!/usr/bin/python3
"""scaling.py: doubles each hostile shape of tests/support/hostile_shapes.py
and prints, for each doubling, the converter's time and peak memory as a
ratio to the size before; a step linear in its input gives 2 or less (the
goal: every ratio <= 2.3). Then the peak memory of the 3.7 styles on a large
synthetic structure and on real entries, beside the goals of 64 bytes an atom
+ 8 MB (the styles) and + 24 MB (real entries).

    bench/scaling.py PDBSCENE [--sizes N] [--atoms N] [ENTRY ...]

PDBSCENE is a release build's converter; --sizes the scales of each shape
(default 3: x1, x2, x4 of a base that takes a measurable time); --atoms the
synthetic structure's atoms (default 1000000; 0 leaves that part out; it
needs bench/make_structure built beside PDBSCENE's build, as bench_run
does, or on PATH); ENTRY the real structure files to measure (default: the
examples, and 6ZU5 of Debian's python3-prody when it is there). Each time is
the best of three runs, each memory the peak resident set (/usr/bin/time,
Debian's time).
Prints PASS or FAIL per row and exits 1 when any ratio is past its goal.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "support"))
import hostile_shapes  # noqa: E402

TABLE = os.path.join(HERE, "..", "data", "element.tab")
RATIO_GOAL = 2.3

# The scale of each shape whose run takes long enough to time (tens of ms),
# doubled from there.
BASE = {
    "far_atoms": 64, "struct_conn_names": 8, "conect_models": 16, "operator_expression": 8,
    "copies_times_atoms": 1, "colocated": 4, "helix_chains": 4, "biomt_rows": 1,
}


def measure(argv, cwd):
    """Best time of three runs, and the largest peak resident memory (bytes).
    Through /usr/bin/time: a process started from this one would count this
    one's memory at its start as its own peak (Linux carries it over exec)."""
    best, peak = None, 0
    report = os.path.join(cwd, "time.out")
    for _ in range(3):
        start = time.monotonic()
        done = subprocess.run(["/usr/bin/time", "-o", report, "-f", "%x %M"] + argv, cwd=cwd,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        seconds = time.monotonic() - start
        with open(report, encoding="ascii") as f:
            text = f.read()
        if done.returncode < 0 or "signal" in text:
            raise RuntimeError("%s ended by a signal: %s" % (argv, text))
        words = text.split()
        best = seconds if best is None else min(best, seconds)
        peak = max(peak, int(words[-1]) * 1024)
    return best, peak


def scaling(exe, work, sizes):
    failed = 0
    print("%-20s %6s %10s %9s %9s %7s %7s" % ("shape", "scale", "bytes", "seconds", "MB", "t ratio", "m ratio"))
    for shape, (writer, ending, options, _) in hostile_shapes.SHAPES.items():
        before = None
        for k in range(sizes):
            scale = BASE[shape] << k
            name = os.path.join(work, "%s.%s" % (shape, ending))
            with open(name, "w", encoding="ascii") as f:
                f.write(writer(scale))
            size = os.path.getsize(name)
            seconds, peak = measure([exe] + options + ["-o", os.path.join(work, "out.pov"), "--", name, TABLE], work)
            row = "%-20s %6d %10d %9.3f %9.1f" % (shape, scale, size, seconds, peak / 1e6)
            if before is not None:
                # Times under 20 ms are mostly the process's start: held to the ratio only past it.
                t_ratio = seconds / before[0] if seconds > 0.02 else 1.0
                m_ratio = peak / before[1]
                ok = t_ratio <= RATIO_GOAL and m_ratio <= RATIO_GOAL
                failed += not ok
                row += " %7.2f %7.2f %s" % (t_ratio, m_ratio, "PASS" if ok else "FAIL")
            print(row, flush=True)
            before = (max(seconds, 0.02), peak)
            os.remove(name)
    return failed


def memory_row(exe, work, label, path, atoms, extra_mb, options):
    _, peak = measure([exe, "--povray", "3.7"] + options + ["-o", os.path.join(work, "out.pov"), "--", path, TABLE],
                      work)
    goal = 64 * atoms + extra_mb * 1e6
    ok = peak <= goal
    print("%-34s %9d %9.1f %9.1f %6.1f %s" % (label, atoms, peak / 1e6, goal / 1e6, peak / atoms if atoms else 0,
                                             "PASS" if ok else "FAIL"), flush=True)
    return not ok


def atom_count(exe, path, work):
    done = subprocess.run([exe, "--povray", "3.7", "--style", "cartoon", "--occlusion", "off", "--cull", "off", "-o",
                           os.path.join(work, "out.pov"), "--", path, TABLE], cwd=work, capture_output=True)
    for line in done.stdout.decode().splitlines():
        if line.endswith(" atoms."):
            return int(line.split()[0])
    return 0


def memory(exe, work, atoms, entries):
    failed = 0
    print("\n%-34s %9s %9s %9s %6s" % ("memory", "atoms", "peak MB", "goal MB", "B/atom"))
    if atoms > 0:
        maker = shutil.which("make_structure", path=os.pathsep.join(
            [os.path.join(os.path.dirname(os.path.abspath(exe)), "bench"), os.environ.get("PATH", "")]))
        if maker is None:
            print("(no make_structure: the synthetic rows are left out)")
        else:
            path = os.path.join(work, "big.pdb")
            with open(path, "wb") as f:
                subprocess.run([maker, str(atoms)], stdout=f, check=True)
            for style in ("auto", "spacefill", "ball-and-stick", "sticks", "cartoon"):
                failed += memory_row(exe, work, "%d atoms, %s" % (atoms, style), path, atoms, 8, ["--style", style])
            os.remove(path)
    for entry in entries:
        n = atom_count(exe, entry, work)
        failed += memory_row(exe, work, os.path.basename(entry) + ", defaults", entry, n, 24, [])
    return failed


def main(argv):
    args = argv[1:]
    if not args or args[0].startswith("-"):
        print(__doc__, file=sys.stderr)
        return 64
    exe = os.path.abspath(args.pop(0))
    sizes, atoms, entries = 3, 1000000, []
    while args:
        a = args.pop(0)
        if a in ("--sizes", "--atoms") and args:
            value = int(args.pop(0))
            sizes, atoms = (value, atoms) if a == "--sizes" else (sizes, value)
        else:
            entries.append(os.path.abspath(a))
    if not entries:
        examples = os.path.join(HERE, "..", "examples")
        entries = [os.path.join(examples, f) for f in sorted(os.listdir(examples)) if f.endswith(".pdb")]
        prody = "/usr/lib/python3/dist-packages/prody/tests/datafiles/mmcif_6zu5.cif"
        if os.path.exists(prody):
            entries.append(prody)
    with tempfile.TemporaryDirectory(prefix="pdbscene-scaling-") as work:
        failed = scaling(exe, work, sizes) + memory(exe, work, atoms, entries)
    print("\n%d rows past their goal" % failed)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
