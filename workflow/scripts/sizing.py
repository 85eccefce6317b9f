"""A job's resources from its entry's size, for a scheduler to place it.

The size is known before anything has run only from the file: atom records
are 81 bytes in PDB text and about as long in mmCIF, and the rest of an
entry's file (header, sequence, connectivity) only makes the guess larger,
which errs on the side a scheduler forgives. gzip shrinks structure text
about fivefold.
"""
import math
import os

BYTES_PER_ATOM = 80
GZIP_RATIO = 5


def atoms_estimate(path):
    size = os.path.getsize(path)
    if str(path).endswith(".gz"):
        size *= GZIP_RATIO
    return max(1, size // BYTES_PER_ATOM)


def povray_mem_mb(path, config):
    atoms = atoms_estimate(path)
    return int(config["mem_base_mb"]) + math.ceil(atoms * float(config["mem_kb_per_atom"]) / 1024)


def runtime_minutes(path, config):
    atoms = atoms_estimate(path)
    return math.ceil(float(config["runtime_base_min"]) + atoms / 1000 * float(config["runtime_min_per_1000_atoms"]))


def gemmi_mem_mb(path):
    # gemmi holds the whole structure, some 300 bytes an atom.
    return 200 + math.ceil(atoms_estimate(path) * 300 / 2**20)
