#!/usr/bin/env python3
"""The close-up of each ligand the probe listed, and their records in one.

    ligand_pictures.py --entry=NAME --record=OUT/.pdbscene/ENTRY/ligands.json
        --probe=JSON --render=SCRIPT --pdbscene=PATH --povray=PATH
        --threads=N --size=WxH --structure=FILE --source=NAME --attempt=WORD
        -- [CONVERTER OPTIONS]

Each ligand NAME of the probe's record gets OUT/ENTRY/ENTRY-ligand-NAME.png,
made by render_image.py with --view ligand=NAME (the converter's own
colouring and drawing of a pocket), its record beside JSON,
OUT/.pdbscene/ENTRY/ligand-NAME.json, and a
line of its log in this job's. The records, in the probe's order, are
JSON's "ligands", each with "ligand": NAME. The probe lists only names that
are a chemical component's id, and each reaches the commands as an argument
of its own, never through a shell.

A picture that fails is recorded as failed (as render_image.py records it)
and the others are still made; an entry whose probe failed gets a record
"skipped" with no ligands.
"""
import argparse
import os
import subprocess
import sys
import time

import settings
from records import read_json, write_json

HERE = os.path.dirname(os.path.abspath(__file__))


# render_image.py's options that are the same for every picture of an entry.
PASSED = ("render", "pdbscene", "povray", "threads", "size", "structure", "source", "attempt")


def picture(args, name):
    """render_image.py's record of ligand NAME's close-up."""
    work = os.path.dirname(os.path.abspath(args.record))
    record = os.path.join(work, f"ligand-{name}.json")
    out = os.path.dirname(os.path.dirname(work))
    png = os.path.join(out, args.entry, f"{args.entry}-ligand-{name}.png")
    command = [
        sys.executable, os.path.join(HERE, "render_image.py"),
        *(f"--{key}={getattr(args, key)}" for key in PASSED), f"--probe={args.probe}", f"--png={png}",
        f"--record={record}", "--view=ligand", f"--colouring={name}",
        f"--log-name=logs/{args.entry}/ligands.log", "--",
        *settings.ligand_options(name, {"converter_options": args.options}),
    ]
    run = subprocess.run(command)
    try:
        made = read_json(record)
    except (OSError, ValueError):
        made = {"view": "ligand", "colouring": name, "status": "failed", "log": f"logs/{args.entry}/ligands.log",
                "reason": f"render_image ended with status {run.returncode} and no record"}
    return dict(made, ligand=name)


def main():
    ap = argparse.ArgumentParser()
    for name in ("entry", "record", "probe", *PASSED):
        ap.add_argument("--" + name, required=True)
    ap.add_argument("options", nargs="*")
    args = ap.parse_args()
    probe = read_json(args.probe)
    if probe["status"] != "ok":
        write_json(args.record, {"status": "skipped", "ligands": [], "made": time.time()})
        return 0
    made = [picture(args, name) for name in probe.get("ligands") or []]
    write_json(args.record, {"status": "ok", "ligands": made, "made": time.time()})
    return 0


if __name__ == "__main__":
    sys.exit(main())
