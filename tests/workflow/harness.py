"""What the workflow tests share: a set of small entries, the test config,
and Snakemake run on them with this tree's converter.

PDBSCENE names the converter under test (CTest gives the release build's).
"""
import gzip
import json
import os
import re
import shutil
import subprocess
import tempfile
from pathlib import Path

import yaml

TOP = Path(__file__).resolve().parents[2]
SNAKEFILE = TOP / "workflow" / "Snakefile"
PDBSCENE = os.environ.get("PDBSCENE", str(TOP / "build" / "pdbscene"))
EXAMPLE = TOP / "examples" / "1a1p.pdb"
CIF = TOP / "tests" / "fixtures" / "cif_archive.cif"
# Debian's apbs-data: 259 alpha carbons without element columns, far from
# the origin.
CA_TRACE = Path("/usr/share/apbs/examples/ion-protein/UHBD/small491.pdb")

# The pictures the tests ask for. The converter of this branch has neither
# --view nor --style, nor the entity and B-factor colourings; with them this
# becomes views [front, side, top], colourings [chain, entity, bfactor] and
# style auto, as the workflow's own config has it.
PICTURES = {"views": ["front", "side"], "colourings": ["chain", "bfactor"], "style": "spacefill"}
SMALL = {"size": "200x200", "thumbnail": 64, "threads_per_render": 1}


def pdb_atoms_and_chains(path):
    """The ATOM records and their chains (column 22), counted here as the
    converter's default reading has them."""
    opener = gzip.open if str(path).endswith(".gz") else open
    with opener(path, "rt") as f:
        atoms = [line for line in f if line.startswith("ATOM  ")]
    return len(atoms), len({line[21] for line in atoms})


class Workspace:
    """A folder of structures, an output folder and a config, in a
    temporary folder of their own. The config is the small pictures of
    the tests, of the PICTURES this branch's converter can make unless
    `pictures` names others ({} for the workflow's own)."""

    def __init__(self, pictures=PICTURES, **config):
        self.root = Path(tempfile.mkdtemp(prefix="pdbscene-workflow-"))
        self.structures = self.root / "structures"
        self.out = self.root / "out"
        self.structures.mkdir()
        self.config = self.root / "config.yaml"
        self.config.write_text(yaml.safe_dump({**pictures, **SMALL, **config}))

    def add_small_set(self):
        """Three entries in three forms: PDB text, gzip-compressed PDB text
        without element columns, mmCIF."""
        shutil.copy(EXAMPLE, self.structures / "1a1p.pdb")
        with open(CA_TRACE, "rb") as f, gzip.open(self.structures / "small491.pdb.gz", "wb") as z:
            z.write(f.read())
        shutil.copy(CIF, self.structures / "1abc.cif")
        return ["1a1p", "1abc", "small491"]

    def snakemake(self, *args, config=(), profile=None, env=None, check=True, snakefile=SNAKEFILE):
        """Snakemake on this workspace. The converter is this tree's unless
        the Snakefile is another's (an installed one, which finds its own)."""
        if snakefile == SNAKEFILE:
            config = [f"pdbscene={PDBSCENE}", *config]
        command = ["snakemake", "-s", str(snakefile), "--configfile", str(self.config)]
        command += ["--profile", str(profile)] if profile else ["--cores", "2"]
        command += [*args, "--config", f"structures={self.structures}", f"out={self.out}", *config]
        # Well within CTest's limit, so that a test that hangs still stops
        # what it started.
        run = subprocess.run(command, cwd=self.root, capture_output=True, text=True, env=env, timeout=300)
        if check and run.returncode != 0:
            raise AssertionError(f"{' '.join(command)}: status {run.returncode}\n{run.stdout}\n{run.stderr}")
        return run

    def planned_jobs(self):
        """{rule: count} of what a run would do now, from a dry run."""
        return self.planned_jobs_of()

    def planned_jobs_of(self, *targets, config=()):
        """{rule: count} of what a run for `targets` (the default one when
        none are named) would do now, from a dry run."""
        run = self.snakemake(*targets, "--dry-run", "--quiet", "rules", config=config)
        counts = {}
        for line in (run.stdout + run.stderr).splitlines():
            m = re.match(r"^(\w+)\s+(\d+)\s+\d+\s+\d+$", line.strip())
            if m and m.group(1) != "total":
                counts[m.group(1)] = int(m.group(2))
        return counts

    def planned_entries(self):
        """The entries whose jobs a dry run lists (from their wildcards)."""
        run = self.snakemake("--dry-run")
        return set(re.findall(r"wildcards: .*?entry=([^,\s]+)", run.stdout + run.stderr))

    def json(self, relative):
        return json.loads((self.out / relative).read_text())

    def remove(self):
        shutil.rmtree(self.root, ignore_errors=True)
