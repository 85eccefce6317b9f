#!/usr/bin/env python3
"""What an entry holds, before any picture of it is made: the converter's
atom count and messages, gemmi's chains and models, the file's checksum.

    probe.py --pdbscene PATH --structure FILE --out JSON -- [CONVERTER OPTIONS]

A structure the converter cannot read ends the probe with the converter's
status and its messages on standard error, so that the entry fails here,
once, instead of in each of its pictures.
"""
import argparse
import hashlib
import os
import re
import subprocess
import sys

from records import kept_messages, write_json


def sha256(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


def chains_and_models(path):
    """gemmi's count of the first model's chains and of the models, or the
    reason it could not count them (which the entry shows as a warning)."""
    try:
        import gemmi

        st = gemmi.read_structure(path)
        return len(st[0]) if len(st) else 0, len(st), None
    except Exception as e:  # gemmi raises plain RuntimeError and ValueError
        return None, None, f"chains and models not counted: {e}"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--pdbscene", required=True)
    ap.add_argument("--structure", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("options", nargs="*")
    args = ap.parse_args()

    # The scene itself is not needed: the converter writes a device as it
    # stands, with no file made.
    run = subprocess.run(
        [args.pdbscene, "--povray", "3.7", *args.options, "-o", os.devnull, "--", args.structure],
        capture_output=True,
        text=True,
        errors="replace",
    )
    sys.stderr.write(run.stderr)
    if run.returncode != 0:
        return run.returncode
    count = re.search(r"^(\d+) atoms\.", run.stdout, re.M)
    if not count:
        print(f"probe: no atom count in the converter's output: {run.stdout!r}", file=sys.stderr)
        return 1
    atoms = int(count.group(1))
    warnings = kept_messages(run.stderr.splitlines())
    if atoms == 0:
        print(f"{args.structure}: the converter read no atoms", file=sys.stderr)
        return 1
    chains, models, why = chains_and_models(args.structure)
    if why:
        warnings.append(why)
    write_json(
        args.out,
        {
            "source": os.path.abspath(args.structure),
            "sha256": sha256(args.structure),
            "bytes": os.path.getsize(args.structure),
            "atoms": atoms,
            "chains": chains,
            "models": models,
            "warnings": warnings,
        },
    )
    return 0


if __name__ == "__main__":
    sys.exit(main())
