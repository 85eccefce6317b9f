"""Files that are whole or absent, and the converter's messages kept in them.

Each file is written beside its name and renamed over it, so that a job
stopped part way leaves nothing that looks done.

An entry's record, OUT/ENTRY/ENTRY.json (summarize.py writes it), is what
the gallery shows of the entry. It holds no machine path: every path in it
is relative to OUT, the structure named by its file name alone.

  entry        the entry's id
  status       "ok": every picture made; "failed": the structure could not
               be read, or some picture could not be made
  source       the structure's file name
  sha256, bytes    of the structure's file
  atoms, chains, models   what the probe counted (null where it failed)
  title        the structure's title (PDB TITLE, mmCIF _struct.title; "" without
               one), shown and searched by the gallery
  style        the style drawn (a list when the pictures differ)
  images       the pictures made, each {file, thumbnail, view, colouring,
               caption, style, width, height, bytes, pdbscene_seconds,
               povray_seconds, slurm_job_id, host}; "same_as": "chain" marks
               a one-chain entry's entity picture, whose file and thumbnail
               are its chain picture's; "ligand": NAME marks the close-up of
               ligand NAME (ENTRY/ENTRY-ligand-NAME.png, view "ligand",
               colouring NAME)
  cpu_seconds  the CPU time of the probe and the pictures (each image has
               its own, and the wall times pdbscene_seconds, povray_seconds)
  warnings     the converter's messages worth a line
  reason       (failed) the line that says why, e.g. "cut.pdb.gz: compressed
               data is truncated" or "front, chain: POV-Ray could not ..."
  log          (failed) the log of the job that failed, relative to OUT
               (logs/ENTRY/probe.log, logs/ENTRY/VIEW_COLOURING.log)
  failed_pictures  (failed, where the structure was read) one {view,
               colouring, reason, log} per picture not made

The records the jobs hand on (OUT/.pdbscene/ENTRY/probe.json and
VIEW_COLOURING.json) carry status, reason and log the same way, and the
attempt they were made on (see the Snakefile's attempt()): a job that
cannot make its entry ends well, with its failure as data, so that no other
entry's jobs are stopped or their files removed.
"""
import json
import os
import re
import tempfile

# The line in which the converter names the style --style auto chose: a
# fact of the entry, not a warning.
STYLE_LINE = re.compile(r"^(?:pdbscene: style auto chose|style:)\s*(\S+)\s*$")

# The messages kept of one run; an entry with thousands of dropped atoms
# would otherwise carry a line for each into every record.
MAX_MESSAGES = 20


def replace_with(path, write):
    folder = os.path.dirname(os.path.abspath(path))
    os.makedirs(folder, exist_ok=True)
    fd, tmp = tempfile.mkstemp(dir=folder, prefix="." + os.path.basename(path) + ".")
    try:
        with os.fdopen(fd, "wb") as f:
            write(f)
        os.chmod(tmp, 0o644)
        os.replace(tmp, path)
    except BaseException:
        os.unlink(tmp)
        raise


def write_json(path, value):
    replace_with(path, lambda f: f.write((json.dumps(value, indent=1) + "\n").encode()))


def read_json(path):
    with open(path) as f:
        return json.load(f)


def chosen_style(stderr):
    for line in stderr.splitlines():
        m = STYLE_LINE.match(line.strip())
        if m:
            return m.group(1)
    return None


# Lines that are never the reason a job failed.
NOT_A_REASON = re.compile(r"^(warning: |Picture written|povray: cannot open the user configuration)")
# Lines that are: an error named as one.
ERROR_LINE = re.compile(r"error|cannot|could not|can't|not a |no atom|truncated|failed|invalid|unexpected", re.I)


def without_path(text, path, name):
    """The messages of a run on `path` with the file named `name`, as the
    site must show no machine path."""
    folder = os.path.dirname(path)
    return text.replace(path, name).replace(folder + "/", "")


def failure_reason(lines, fallback):
    """The line of a failed run's messages that says why: the first that
    names an error, else the last that is not a warning or the style."""
    lines = [line.strip() for line in lines if line.strip() and not STYLE_LINE.match(line.strip())]
    for line in lines:
        if ERROR_LINE.search(line) and not NOT_A_REASON.match(line):
            return line
    kept = [line for line in lines if not NOT_A_REASON.match(line)]
    return kept[-1] if kept else fallback


def kept_messages(lines):
    """The converter's messages but the style line, at most MAX_MESSAGES."""
    lines = [line for line in lines if line.strip() and not STYLE_LINE.match(line.strip())]
    if len(lines) > MAX_MESSAGES:
        return lines[:MAX_MESSAGES] + [f"... and {len(lines) - MAX_MESSAGES} more lines"]
    return lines
