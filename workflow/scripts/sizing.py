"""An entry's size guessed from its file, before anything has run.

Atom records are 81 bytes in PDB text and about as long in mmCIF, and the
rest of an entry's file (header, sequence, connectivity) only makes the guess
larger, which errs on the side a scheduler forgives. gzip shrinks structure
text about fivefold.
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


def gemmi_mem_mb(path):
    # gemmi holds the whole structure, some 300 bytes an atom.
    return 200 + math.ceil(atoms_estimate(path) * 300 / 2**20)
