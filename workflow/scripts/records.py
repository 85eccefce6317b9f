"""Files that are whole or absent, and the converter's messages kept in them.

Each file is written beside its name and renamed over it, so that a job
stopped part way leaves nothing that looks done."""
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


def kept_messages(lines):
    """The converter's messages but the style line, at most MAX_MESSAGES."""
    lines = [line for line in lines if line.strip() and not STYLE_LINE.match(line.strip())]
    if len(lines) > MAX_MESSAGES:
        return lines[:MAX_MESSAGES] + [f"... and {len(lines) - MAX_MESSAGES} more lines"]
    return lines
