#!/usr/bin/env python3
"""What an entry holds, before any picture of it is made: the converter's
atom count and messages, gemmi's chains and models, the file's checksum.

    probe.py --pdbscene=PATH --structure=FILE --source=NAME --log-name=REL
        --attempt=WORD --out=JSON -- [CONVERTER OPTIONS]

A structure the converter cannot read is recorded as failed (records.py
names the fields), with the line that says why, and the probe ends well:
the entry fails here, once, and as data, so that the other entries of a
group job go on. The converter's messages go to standard error (the job's
log) with the structure named by NAME, not by its path.
"""
import argparse
import hashlib
import os
import re
import resource
import subprocess
import sys
import time

from records import failure_reason, kept_messages, without_path, write_json


def sha256(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


# What is not a ligand worth a close-up of its own: ions, and the buffers,
# cryoprotectants and solvents of crystallisation, as the archives' image
# sets leave them out too. A residue with fewer heavy atoms than
# MIN_LIGAND_ATOMS (an ion, a water left unnamed, a fragment) is not one
# either.
NOT_LIGANDS = frozenset(
    "SO4 PO4 GOL EDO PEG PGE PG4 1PE ACT ACY FMT MPD DMS BME TRS EPE MES IMD CIT TAR MLI NO3 "
    "CL NA MG ZN CA K MN FE CO NI CU CD BR IOD".split()
)
MIN_LIGAND_ATOMS = 6
# An entry shows at most this many ligand close-ups (a ribosome or a virus
# capsid may hold dozens of distinct ones).
MAX_LIGANDS = 8
# A name that is a chemical component's id: the picture's file is named by
# it. Any other is of a broken file and gets no picture.
LIGAND_NAME = re.compile(r"^[A-Za-z0-9]{1,5}$")


def ligands(st):
    """The distinct ligands of the first model, by residue name, in the
    order they first come: non-polymer, non-water HETATM residues of at least
    MIN_LIGAND_ATOMS heavy atoms, neither ion nor buffer."""
    import gemmi

    if not len(st):
        return []
    st.setup_entities()
    found = []
    for chain in st[0]:
        for residue in chain:
            # The converter frames HETATM residues alone (a ligand written as
            # ATOM records, as some programs write every residue, is none).
            if residue.entity_type == gemmi.EntityType.Polymer or residue.is_water() or residue.het_flag != "H":
                continue
            name = residue.name.strip()
            if name in found or name.upper() in NOT_LIGANDS or not LIGAND_NAME.match(name):
                continue
            if sum(1 for a in residue if a.element.name not in ("H", "D")) >= MIN_LIGAND_ATOMS:
                found.append(name)
            if len(found) == MAX_LIGANDS:
                return found
    return found


def chains_models_and_title(path):
    """gemmi's count of the first model's chains and of the models, and the
    title (PDB TITLE, mmCIF _struct.title; "" without one), which the
    gallery shows and searches; or the reason it could not count them (which
    the entry shows as a warning)."""
    try:
        import gemmi

        st = gemmi.read_structure(path)
        title = st.info["_struct.title"] if "_struct.title" in st.info else ""
        return len(st[0]) if len(st) else 0, len(st), " ".join(title.split()), ligands(st), None
    except Exception as e:  # gemmi raises plain RuntimeError and ValueError
        return None, None, "", [], f"chains and models not counted: {e}"


def read(args):
    """The record of the structure, ok or failed."""
    try:
        record = {"source": args.source, "sha256": sha256(args.structure), "bytes": os.path.getsize(args.structure)}
    except OSError as e:
        reason = without_path(f"{args.structure}: {e.strerror}", args.structure, args.source)
        return {"source": args.source, "status": "failed", "reason": reason, "log": args.log_name}
    # The scene itself is not needed: the converter writes a device as it
    # stands, with no file made.
    run = subprocess.run(
        [args.pdbscene, "--povray", "3.7", *args.options, "-o", os.devnull, "--", args.structure],
        capture_output=True,
        text=True,
        errors="replace",
    )
    stderr = without_path(run.stderr, args.structure, args.source)
    sys.stderr.write(stderr)
    lines = stderr.splitlines()
    failed = dict(record, status="failed", log=args.log_name, atoms=None, chains=None, models=None)
    if run.returncode != 0:
        reason = failure_reason(lines, f"the converter ended with status {run.returncode}")
        return dict(failed, reason=reason)
    count = re.search(r"^(\d+) atoms\.", run.stdout, re.M)
    if not count:
        return dict(failed, reason=f"no atom count in the converter's output: {run.stdout[:200]!r}")
    atoms = int(count.group(1))
    if atoms == 0:
        said = [line.removeprefix("warning: ") for line in lines if "atom" in line and line.startswith("warning: ")]
        return dict(failed, atoms=0, reason=said[0] if said else f"{args.source}: the converter read no atoms")
    chains, models, title, found, why = chains_models_and_title(args.structure)
    warnings = kept_messages(lines)
    if why:
        warnings.append(without_path(why, args.structure, args.source))
    return dict(record, status="ok", atoms=atoms, chains=chains, models=models, title=title, ligands=found,
                warnings=warnings)


def main():
    ap = argparse.ArgumentParser()
    for name in ("pdbscene", "structure", "source", "log-name", "attempt", "out"):
        ap.add_argument("--" + name, required=True)
    ap.add_argument("options", nargs="*")
    args = ap.parse_args()
    record = read(args)
    if record["status"] != "ok":
        print(f"probe: {record['reason']}", file=sys.stderr)
    # The probe's whole cost, its own Python and gemmi's reading with the
    # converter's run.
    use = [resource.getrusage(who) for who in (resource.RUSAGE_SELF, resource.RUSAGE_CHILDREN)]
    cpu = sum(u.ru_utime + u.ru_stime for u in use)
    write_json(args.out, dict(record, attempt=args.attempt, made=time.time(), cpu_seconds=round(cpu, 3)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
