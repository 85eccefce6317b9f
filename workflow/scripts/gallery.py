"""The set's structures, and the gallery of what was made of them.

list_structures() names the entries of a folder or list file; build() writes
images.json and index.html from the entries' files, as the Snakefile's rule
`gallery` does after a complete run and its onerror handler after one with
failures, so that a failed entry is shown with its error.
"""
import html
import os
from pathlib import Path
from urllib.parse import quote

from records import read_json, replace_with, write_json

SUFFIXES = (".pdb", ".ent", ".cif", ".mmcif")


def entry_name(path):
    """1abc.cif.gz and 1abc.pdb give 1abc, pdb1abc.ent gives pdb1abc."""
    name = os.path.basename(path)
    if name.endswith(".gz"):
        name = name[:-3]
    stem, dot, _ = name.rpartition(".")
    return stem if dot and stem else name


def list_structures(source):
    """{entry: absolute path} for a folder's structure files, or for the
    files a list names (one a line, relative to the list's folder)."""
    source = Path(source)
    if source.is_dir():
        paths = [p for p in sorted(source.iterdir()) if p.is_file() and p.name.lower().removesuffix(".gz").endswith(SUFFIXES)]
    else:
        with open(source) as f:
            lines = [line.strip() for line in f]
        paths = [source.parent / line for line in lines if line and not line.startswith("#")]
        missing = [str(p) for p in paths if not p.is_file()]
        if missing:
            raise ValueError(f"{source} names files that are not there: {', '.join(missing[:5])}")
    entries = {}
    for p in paths:
        name = entry_name(p)
        if name in entries:
            raise ValueError(f"{entries[name]} and {p} would both be entry {name}: rename one")
        if "/" in name or name.startswith("."):
            raise ValueError(f"{p}: no entry can be named {name!r}")
        entries[name] = str(p.resolve())
    if not entries:
        raise ValueError(f"no structure files (.pdb, .ent, .cif, .mmcif, each also .gz) in {source}")
    return entries


def log_tail(path, lines=8):
    try:
        with open(path, errors="replace") as f:
            kept = [line.rstrip() for line in f if line.strip()]
    except OSError:
        return []
    return kept[-lines:]


def entry_state(out, entry, source, images):
    """The entry's ENTRY.json when it is complete and of the structure as it
    now is, else a record of why not, from the logs of its jobs."""
    work = Path(out) / ".pdbscene" / entry
    logs = Path(out) / "logs" / entry
    probe_path = work / "probe.json"
    summary_path = Path(out) / entry / f"{entry}.json"
    failed = {"entry": entry, "status": "failed", "source": source}
    if not probe_path.exists():
        error = log_tail(logs / "probe.log")
        if error:
            return dict(failed, error="\n".join(error))
        return dict(failed, status="missing", error="not made yet")
    probe = read_json(probe_path)
    if summary_path.exists():
        summary = read_json(summary_path)
        whole = all((Path(out) / i["file"]).exists() and (Path(out) / i["thumbnail"]).exists() for i in summary["images"])
        if summary.get("sha256") == probe["sha256"] and len(summary["images"]) == len(images) and whole:
            return summary
    errors = []
    for view, colouring in images:
        if not (work / f"{view}_{colouring}.json").exists():
            errors += [f"{view}, {colouring}: {line}" for line in log_tail(logs / f"{view}_{colouring}.log", 3)]
    if errors:
        return dict(failed, error="\n".join(errors), atoms=probe["atoms"])
    return dict(failed, status="missing", error="not made yet", atoms=probe["atoms"])


STYLE = """
body { font-family: sans-serif; margin: 1.5em; background: #fafafa; color: #222; }
h1 { font-size: 1.4em; }
main { display: flex; flex-wrap: wrap; gap: 1.5em 2.5em; align-items: flex-start; }
section.entry { max-width: calc(COLUMNS * (THUMBpx + 0.8em)); }
section.entry h2 { font-size: 1.1em; margin: 0 0 0.2em; }
p.facts { margin: 0 0 0.5em; color: #555; font-size: 0.9em; overflow-wrap: anywhere; }
div.images { display: grid; grid-template-columns: repeat(COLUMNS, THUMBpx); gap: 0.8em; }
figure { margin: 0; }
figure img { width: THUMBpx; height: auto; border: 1px solid #ccc; background: #fff; }
figcaption { font-size: 0.75em; }
section.failed h2 { color: #b00; }
section.failed pre { background: #fee; border: 1px solid #e99; padding: 0.5em; white-space: pre-wrap; }
p.warning { color: #850; font-size: 0.8em; margin: 0.2em 0; }
"""


def facts(e):
    parts = [f"{e['atoms']:,} atoms"]
    if e.get("chains") is not None:
        parts.append(f"{e['chains']} chain{'s' if e['chains'] != 1 else ''}")
    if e.get("models") is not None:
        parts.append(f"{e['models']} model{'s' if e['models'] != 1 else ''}")
    style = e["style"] if isinstance(e["style"], str) else ", ".join(e["style"])
    parts.append(style)
    return ", ".join(parts)


def entry_html(e):
    q = html.escape
    if e["status"] != "ok":
        return (
            f'<section class="entry failed" id="{q(e["entry"])}" data-status="{q(e["status"])}">\n'
            f'<h2>{q(e["entry"])}: {"failed" if e["status"] == "failed" else "not made"}</h2>\n'
            f'<p class="facts">{q(e["source"])}</p>\n<pre class="error">{q(e["error"])}</pre>\n</section>\n'
        )
    figures = "".join(
        # A file name is a path in a URL: a space or a # in an entry's name
        # must not end it.
        f'<figure><a href="{q(quote(i["file"]))}"><img src="{q(quote(i["thumbnail"]))}" alt="{q(i["caption"])}"></a>'
        f'<figcaption>{q(i["caption"])}</figcaption></figure>\n'
        for i in e["images"]
    )
    warnings = "".join(f'<p class="warning">{q(w)}</p>\n' for w in e["warnings"])
    return (
        f'<section class="entry ok" id="{q(e["entry"])}" data-status="ok">\n'
        f'<h2>{q(e["entry"])}</h2>\n<p class="facts">{q(facts(e))}</p>\n{warnings}'
        f'<div class="images">\n{figures}</div>\n</section>\n'
    )


def build(out, entries, images, thumb=200):
    """images.json and index.html for the entries {name: source} and the
    pictures [(view, colouring)] each should have."""
    states = [entry_state(out, name, source, images) for name, source in entries.items()]
    done = sum(1 for s in states if s["status"] == "ok")
    write_json(
        os.path.join(out, "images.json"),
        {"entries": states, "views": sorted({v for v, _ in images}), "colourings": sorted({c for _, c in images})},
    )
    summary = f"{done} of {len(states)} entries, {done * len(images)} pictures"
    failed = [s["entry"] for s in states if s["status"] != "ok"]
    if failed:
        summary += f"; not made: {', '.join(failed)}"
    # An entry's pictures in rows of its views, a column a colouring.
    columns = len({c for _, c in images})
    style = STYLE.replace("THUMB", str(int(thumb))).replace("COLUMNS", str(columns))
    page = (
        '<!DOCTYPE html>\n<html lang="en">\n<head>\n<meta charset="utf-8">\n'
        f"<title>pdbscene gallery</title>\n<style>{style}</style>\n</head>\n<body>\n"
        f'<h1>pdbscene gallery</h1>\n<p id="summary">{html.escape(summary)}</p>\n<main>\n'
        + "".join(entry_html(s) for s in states)
        + "</main>\n</body>\n</html>\n"
    )
    replace_with(os.path.join(out, "index.html"), lambda f: f.write(page.encode()))
    return states
