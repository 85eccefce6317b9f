"""The set's entries: a name for each structure file of a folder or list.

An entry is named by its file without the structure suffix (1abc.cif.gz is
1abc). Nothing a folder holds stops the run: two files that would share a
name are both made, the first under the short name and the others under
their whole file name (1abc.pdb is 1abc, 1abc.cif is 1abc.cif); a name
that cannot be an entry (hidden, or with a line break) is left out; each
with a warning.

An id is a wildcard's value, which Snakemake reads in file patterns
({word} is a wildcard, with no way to escape it) and hands to a cluster
job's Snakemake as WILDCARD=VALUE,WILDCARD=VALUE (which a comma would
part). An id is its file's stem but for those, %-encoded as in URLs: a
comma, braces around a word (a{b},c.pdb is entry a%7Bb%7D%2Cc), and a
character that does not print. A structure whose path has braces is
reached through a link.
"""
import re
from pathlib import Path

SUFFIXES = (".pdb", ".ent", ".cif", ".mmcif")
# How many lines a list file may have: far above an archive's 230,000
# entries, so that a file that is not a list (a binary) stops early.
MAX_LINES = 10_000_000


# What Snakemake could take for a wildcard in a path (more, to be safe).
WILDCARD = re.compile(r"\{\s*\w")
# A wildcard in an id, whose commas are encoded: {name}.
ID_WILDCARD = re.compile(r"\{(\s*\w+\s*)\}")


def plain(text):
    """No wildcard in text."""
    return not WILDCARD.search(text)


def encoded(c):
    return f"%{ord(c):02X}"


def as_id(name):
    name = "".join(encoded(c) if c == "," or not c.isprintable() else c for c in name)
    # Braces only where Snakemake would read a wildcard.
    return ID_WILDCARD.sub(r"%7B\1%7D", name)


def stem(name):
    """1abc.cif.gz and 1abc.pdb give 1abc, pdb1abc.ent gives pdb1abc."""
    if name.endswith(".gz"):
        name = name[:-3]
    base, dot, _ = name.rpartition(".")
    return base if dot and base else name


def is_structure(name):
    return name.lower().removesuffix(".gz").endswith(SUFFIXES)


def rank(path):
    """Which of the files that share a name keeps it: PDB text before mmCIF
    (in SUFFIXES' order), a plain file before its gzip, then by name."""
    name = path.name.lower()
    gz = name.endswith(".gz")
    suffix = name.removesuffix(".gz").rpartition(".")[2]
    order = [s.lstrip(".") for s in SUFFIXES]
    return (order.index(suffix) if suffix in order else len(order), gz, path.name)


def unusable(name):
    """Why a name cannot be an entry's, or None."""
    if name.startswith("."):
        return "hidden"
    if "\n" in name or "\r" in name or "\0" in name:
        return "it holds a line break"
    try:
        name.encode("utf-8")
    except UnicodeEncodeError:
        return "it is not UTF-8"
    return None


def folder_files(folder):
    paths, warnings = [], []
    for p in sorted(folder.iterdir()):
        if not is_structure(p.name):
            continue
        if not p.is_file():
            warnings.append(f"{p.name}: not a file (a folder or a broken link), left out")
            continue
        paths.append(p)
    return paths, warnings


def listed_files(listing):
    paths, warnings, seen = [], [], set()
    with open(listing, errors="surrogateescape") as f:
        for number, line in enumerate(f, 1):
            if number > MAX_LINES:
                raise ValueError(f"{listing}: more than {MAX_LINES:,} lines")
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            p = listing.parent / line
            if not p.is_file():
                warnings.append(f"{listing.name} line {number}: {line} is not there, left out")
            elif p.resolve() in seen:
                warnings.append(f"{listing.name} line {number}: {line} is named twice, left out")
            else:
                seen.add(p.resolve())
                paths.append(p)
    return paths, warnings


def list_structures(source):
    """({entry: absolute path}, [warning]) for a folder's structure files,
    or for the files a list names (one a line, relative to the list's folder).
    Raises ValueError only when there is no entry at all."""
    source = Path(source)
    if source.is_dir():
        paths, warnings = folder_files(source)
    elif source.is_file():
        paths, warnings = listed_files(source)
    else:
        raise ValueError(f"{source} is neither a folder nor a list of files")
    kept = []
    for p in paths:
        why = unusable(p.name)
        if why:
            warnings.append(f"{p.name!r}: no entry can have this name ({why}), left out")
        else:
            kept.append(p)
    by_stem = {}
    for p in kept:
        by_stem.setdefault(as_id(stem(p.name)), []).append(p)
    entries = {}
    # The short names first, so that a whole file name (1abc.cif) cannot be
    # taken before the stem another file names it by.
    for name, group in by_stem.items():
        group.sort(key=rank)
        entries[name] = group[0]
    for name, group in by_stem.items():
        for p in group[1:]:
            other = as_id(p.name)
            n = 2
            while other in entries:
                # The same file name in two listed folders.
                other = f"{as_id(p.name)} ({n})"
                n += 1
            entries[other] = p
            warnings.append(f"{group[0].name} and {p.name} would both be entry {name}: {p.name} is entry {other}")
    if not entries:
        raise ValueError(f"no structure files (.pdb, .ent, .cif, .mmcif, each also .gz) in {source}")
    return {name: str(entries[name].resolve()) for name in sorted(entries)}, warnings
