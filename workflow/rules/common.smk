# What the rules of the Snakefile share: the config, checked; the cluster's
# size; the entries; and the functions the rules and handlers call.

import os
import re
import sys
from pathlib import Path

from snakemake.common import Mode
from snakemake.exceptions import WorkflowError
from snakemake.utils import validate

HERE = Path(workflow.basedir)
SCRIPTS = str(HERE / "scripts")
sys.path.insert(0, SCRIPTS)
import cluster  # noqa: E402  (found through the line above)
import entries  # noqa: E402
import gallery  # noqa: E402
import records  # noqa: E402
import settings  # noqa: E402
import sizing  # noqa: E402


configfile: HERE / "config.yaml"


settings.listed(config)


validate(config, "../schemas/config.schema.yaml")


TOOLS = settings.tools(config, HERE)
# The jobs run the helpers with the Python that runs Snakemake, which has the
# modules they need (yaml, PIL, gemmi) where Debian installs them.
PYTHON = sys.executable
OUT = str(Path(config["out"]).resolve())
if not entries.plain(OUT):
    raise WorkflowError(f"out: {OUT}: Snakemake would read its braces as a wildcard; name another folder")
# Where sbatch puts each job's own output (the Slurm profile names it).
SLURM_LOGS = f"{OUT}/logs/slurm"
MAIN = workflow.mode == Mode.default

if workflow.mode == Mode.cluster:
    # A job's own Snakemake, on a node: as many cores as Slurm gave the job
    # (it would take the node's), for its jobs side by side and their
    # POV-Ray threads.
    given = cluster.granted_cpus()
    if given:
        workflow.global_resources["_cores"] = given
elif not workflow.run_local:
    # Submitting to a cluster: no job asks for more CPUs or memory than the
    # smallest node has (a group job would otherwise pend for ever).
    size = (config["cpus_per_node"], None) if config.get("cpus_per_node") else cluster.node_size()
    if size is None:
        print("pdbscene: sinfo gave no node sizes: jobs ask for up to --cores CPUs", file=sys.stderr)
    else:
        cpus, mem_mb = size
        asked = workflow.global_resources.get("_cores")
        workflow.global_resources["_cores"] = min(asked or cpus, cpus)
        if mem_mb and workflow.global_resources.get("mem_mb"):
            workflow.global_resources["mem_mb"] = min(workflow.global_resources["mem_mb"], mem_mb)
        if MAIN:
            print(f"pdbscene: the smallest node has {cpus} CPUs, {mem_mb or '?'} MB: no job asks for more", file=sys.stderr)
    # sbatch writes no file into a folder that is not there.
    os.makedirs(SLURM_LOGS, exist_ok=True)

try:
    ENTRIES, WARNINGS = entries.list_structures(config["structures"])
except (OSError, ValueError) as e:
    raise WorkflowError(f"structures: {e}")
if MAIN:
    for w in WARNINGS:
        print(f"pdbscene: {w}", file=sys.stderr)
# Where each entry's structure is, named as the set names it: what the
# records and the gallery show, with no machine path.
SOURCES = {e: os.path.basename(p) for e, p in ENTRIES.items()}


def linked(entry, path):
    name = os.path.basename(path)
    return Path(OUT, ".pdbscene", "sources", entry + name[len(entries.stem(name)) :])


def reachable(entry, path):
    """The structure's path, or where its path has braces (which Snakemake
    reads as wildcards) a link to it under a plain name."""
    if entries.plain(path):
        return path
    link = linked(entry, path)
    if not (link.is_symlink() and os.readlink(link) == path):
        link.parent.mkdir(parents=True, exist_ok=True)
        link.unlink(missing_ok=True)
        link.symlink_to(path)
    return str(link)


if MAIN:
    ENTRIES = {e: reachable(e, p) for e, p in ENTRIES.items()}
else:
    # The links are there: the run that submitted this job made them.
    ENTRIES = {e: p if entries.plain(p) else str(linked(e, p)) for e, p in ENTRIES.items()}
VIEWS = list(config["views"])
COLOURINGS = list(config["colourings"])
IMAGES = [(v, c) for v in VIEWS for c in COLOURINGS]
WIDTH, HEIGHT = settings.picture_size(config)

WORK = f"{OUT}/.pdbscene/{{entry}}"
LOGS = f"{OUT}/logs/{{entry}}"


def picture(w):
    return f"{OUT}/{w.entry}/{w.entry}_{w.view}_{w.colouring}.png"


def records_of(w):
    return [f"{OUT}/.pdbscene/{w.entry}/{v}_{c}.json" for v, c in IMAGES]


def ligands_of(w):
    """The record of the entry's ligand close-ups, where the config asks
    for them."""
    return [f"{OUT}/.pdbscene/{w.entry}/ligands.json"] if config["ligand_pictures"] else []


def attempt(record):
    """A job's parameter that changes when its last record says failed, so
    that Snakemake (which reruns a job whose parameters changed) tries it
    again on the next run, and stays when it says ok. An input that is the
    same (by its checksum) would not have it rerun, however dated."""
    try:
        r = records.read_json(record)
    except (OSError, ValueError):
        return "first"
    if r.get("status") == "failed":
        return f"again after {r.get('made')}"
    return r.get("attempt", "first")


def failed_entries(unmade_failed=True):
    """The entries whose record says failed (or that have none, unless
    `unmade_failed` is false: after a run that did all it was asked, an
    entry without a record is one it was not asked for, as when only the
    posters were)."""
    failed = []
    for e in ENTRIES:
        try:
            if records.read_json(Path(OUT, e, f"{e}.json")).get("status") == "ok":
                continue
        except (OSError, ValueError):
            if not unmade_failed:
                continue
        failed.append(e)
    return failed


def summary(failed):
    where = os.path.relpath(f"{OUT}/index.html")
    made = len(ENTRIES) - len(failed)
    print(f"pdbscene: {made} of {len(ENTRIES)} entries made, {len(failed)} failed; the gallery: {where}", file=sys.stderr)
    if failed:
        shown = ", ".join(failed[:10]) + (f" and {len(failed) - 10} more" if len(failed) > 10 else "")
        print(f"pdbscene: failed: {shown} (each entry's record and the gallery say why)", file=sys.stderr)
