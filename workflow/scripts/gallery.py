"""The set's structures, and the gallery of what was made of them.

list_structures() names the entries of a folder or list file; build() writes
the site of a run from the entries' files, as the Snakefile's rule `gallery`
does after a run and its onerror handler after one that stopped:

  images.json          every entry's record, or why it is not made
  index.html           the run's date and counts, the entries not made with
                       the line that says why and a link to their log, a
                       search by id and title over every entry (in the page,
                       no server), and the first page of thumbnails
  index-N.html         the further pages of thumbnails, PAGE_SIZE entries each
  ENTRY/ENTRY.html     an entry's page: its pictures and their captions

Every link is relative and no machine path is shown, so that the folder can
be moved, copied or served as it is. A page that would not change is not
written again.
"""
import html
import json
import os
import re
import time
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


# Entries on a page of thumbnails: a browser lays out a few hundred figures
# at once, and the thumbnails further down load as they come into view.
PAGE_SIZE = 100
# Lines of a failed job's log read for the reason, from its end.
LOG_LINES = 200

# A line that says why a job failed, rather than what it did before.
ERROR_LINE = re.compile(r"error|cannot|could not|can't|not a |no atom|truncated|failed|invalid|unexpected", re.I)
NOT_A_REASON = re.compile(r"^(Picture written|povray: cannot open the user configuration|pdbscene: style)")
# An absolute path in a message: shown by its last part alone.
ABSOLUTE_PATH = re.compile(r"(?<![\w.~:/-])/(?:[^\s/'\"]+/)+([^\s/'\"]*)")


def local(text, out):
    """`text` with no machine path: the output folder's own paths relative
    to it, any other absolute path by its file name."""
    if not isinstance(text, str):
        return text
    text = text.replace(str(out) + "/", "").replace(str(out), ".")
    return ABSOLUTE_PATH.sub(lambda m: m.group(1), text)


def log_lines(path):
    try:
        with open(path, errors="replace") as f:
            return [line.rstrip() for line in f if line.strip()][-LOG_LINES:]
    except OSError:
        return []


def reason_of(lines):
    """The line of a failed job's log that says why: the first that names an
    error (a warning too: "no atom records" comes before the probe's "read
    no atoms"), else the last that is not a warning; None for an empty log."""
    lines = [line.strip() for line in lines if line.strip() and not NOT_A_REASON.match(line.strip())]
    for line in lines:
        if ERROR_LINE.search(line):
            return line.removeprefix("warning: ")
    kept = [line for line in lines if not line.startswith("warning: ")]
    return kept[-1] if kept else None


def read_record(path):
    try:
        with open(path) as f:
            return json.load(f)
    except (OSError, ValueError):
        return None


def whole(out, record, images):
    """An ok record of every picture asked for (and of the ligand close-ups
    its probe found, which the config does not count), each on disk."""
    files = [i[k] for i in record.get("images", []) for k in ("file", "thumbnail")]
    asked = [i for i in record.get("images", []) if not i.get("ligand")]
    return len(asked) == len(images) and all((Path(out) / f).exists() for f in files)


def from_logs(out, entry, images, probe):
    """An entry with no record of its own yet: failed where a job's record
    or log says why, else not made yet."""
    work = Path(out) / ".pdbscene" / entry
    logs = f"logs/{entry}"
    if probe is None:
        reason = reason_of(log_lines(Path(out) / logs / "probe.log"))
        if reason:
            return {"status": "failed", "reason": reason, "log": f"{logs}/probe.log"}
        return {"status": "missing", "reason": "not made yet", "log": None}
    if probe.get("status") == "failed":
        return {"status": "failed", "reason": probe.get("reason") or "the probe failed", "log": probe.get("log")}
    failed = []
    for view, colouring in images:
        record = read_record(work / f"{view}_{colouring}.json")
        log = f"{logs}/{view}_{colouring}.log"
        if record is not None and record.get("status") == "failed":
            failed.append({"view": view, "colouring": colouring, "reason": record.get("reason"),
                           "log": record.get("log") or log})
        elif record is None:
            reason = reason_of(log_lines(Path(out) / log))
            if reason:
                failed.append({"view": view, "colouring": colouring, "reason": reason, "log": log})
    if failed:
        first = failed[0]
        return {"status": "failed", "reason": f"{first['view']}, {first['colouring']}: {first['reason']}",
                "log": first["log"], "failed_pictures": failed}
    entry_log = f"{logs}/entry.log"
    return {"status": "missing", "reason": "not made yet",
            "log": entry_log if (Path(out) / entry_log).exists() else None}


def entry_state(out, entry, source, images):
    """The entry's record (ENTRY.json) when it is of the structure as it now
    is, else a record of why it is not made, from its jobs' records and logs:
    status "ok", "failed" or "missing", with the reason and the log (relative
    to `out`) of a failure. No machine path is left in it."""
    probe = read_record(Path(out) / ".pdbscene" / entry / "probe.json")
    record = read_record(Path(out) / entry / f"{entry}.json")
    current = record is not None and (probe is None or record.get("sha256") == probe.get("sha256"))
    if current and record.get("status") == "failed":
        state = dict(record)
        state.setdefault("reason", record.get("error") or "failed")
    elif current and record.get("status") == "ok" and whole(out, record, images):
        state = dict(record)
    else:
        state = {"entry": entry, "images": [], "warnings": []}
        for key in ("atoms", "chains", "models", "sha256", "title"):
            if probe and probe.get(key) is not None:
                state[key] = probe[key]
        state.update(from_logs(out, entry, images, probe))
    state["entry"] = entry
    state["source"] = os.path.basename(str(state.get("source") or source))
    for key in ("reason", "error"):
        state[key] = local(state.get(key), out)
    state["warnings"] = [local(w, out) for w in state.get("warnings") or []]
    for picture in state.get("failed_pictures") or []:
        picture["reason"] = local(picture.get("reason"), out)
    for image in state.get("images") or []:
        image["caption"] = local(image.get("caption", ""), out)
    if state["status"] != "ok":
        # The name the records had before "reason".
        state["error"] = state["reason"]
    return state


STYLE = """
body { font-family: sans-serif; margin: 1.5em; background: #fafafa; color: #222; }
h1 { font-size: 1.4em; margin-bottom: 0.2em; }
p.made { color: #555; margin-top: 0; }
a { color: #04c; }
main { display: flex; flex-wrap: wrap; gap: 1.5em 2.5em; align-items: flex-start; }
/* A column no narrower than a caption needs, however small the thumbnails. */
section.entry { --cell: max(THUMBpx, 7em); width: max(12em, calc(COLUMNS * (var(--cell) + 0.8em))); }
section.entry h2 { font-size: 1.1em; margin: 0 0 0.2em; overflow-wrap: anywhere; }
p.title { margin: 0 0 0.2em; font-size: 0.9em; }
p.facts { margin: 0 0 0.5em; color: #555; font-size: 0.9em; overflow-wrap: anywhere; }
div.images { display: grid; grid-template-columns: repeat(COLUMNS, var(--cell)); gap: 0.8em; }
figure { margin: 0; }
figure img { width: THUMBpx; height: auto; border: 1px solid #ccc; background: #fff; }
figcaption { font-size: 0.75em; overflow-wrap: anywhere; }
section.failed h2, section.missing h2 { color: #b00; }
pre.error { background: #fee; border: 1px solid #e99; padding: 0.5em; white-space: pre-wrap; overflow-wrap: anywhere; }
p.warning { color: #850; font-size: 0.8em; margin: 0.2em 0; }
nav.pages { margin: 0.8em 0; }
nav.pages a, nav.pages strong { margin-right: 0.5em; }
#search { font-size: 1em; padding: 0.3em; width: min(30em, 90%); }
#results { padding-left: 1.5em; }
#results li { margin: 0.15em 0; }
#results .failed, #results .missing, ul.not-made .what { color: #b00; }
#results .info, ul.not-made .info { color: #555; font-size: 0.85em; }
body.entry-page figure img { width: auto; max-width: 100%; height: auto; }
body.entry-page div.images { grid-template-columns: repeat(auto-fill, minmax(min(BIGpx, 100%), 1fr)); }
"""

# The search over every entry: the entries are in the page as JSON, [id,
# title, status, entry page, facts]; each word typed must be in the id or
# the title. Matches are listed, the first MAX_SHOWN at once; "List every
# entry" lists them all, matching what is typed.
SEARCH = """
document.addEventListener("DOMContentLoaded", function () {
  var MAX_SHOWN = 500;
  var entries = JSON.parse(document.getElementById("entries").textContent);
  var keys = entries.map(function (e) { return (e[0] + "\\n" + e[1]).toLowerCase(); });
  var box = document.getElementById("search"), list = document.getElementById("results");
  var count = document.getElementById("found"), more = document.getElementById("more");
  var found = [];
  function row(e) {
    var li = document.createElement("li"), a = document.createElement("a");
    a.href = e[3];
    a.textContent = e[0];
    li.appendChild(a);
    if (e[1]) li.appendChild(document.createTextNode(" " + e[1]));
    var info = document.createElement("span");
    info.className = e[2] === "ok" ? "info" : e[2];
    info.textContent = " (" + e[4] + ")";
    li.appendChild(info);
    return li;
  }
  function show(upto) {
    var rows = document.createDocumentFragment();
    for (var i = list.children.length; i < Math.min(upto, found.length); ++i) rows.appendChild(row(entries[found[i]]));
    list.appendChild(rows);
    more.hidden = list.children.length >= found.length;
    more.textContent = "show all " + found.length;
  }
  function search(every) {
    var words = box.value.toLowerCase().split(/\\s+/).filter(Boolean);
    found = [];
    list.textContent = "";
    if (words.length || every) {
      for (var i = 0; i < keys.length; ++i) {
        var key = keys[i], all = true;
        for (var w = 0; w < words.length && all; ++w) all = key.indexOf(words[w]) >= 0;
        if (all) found.push(i);
      }
      count.textContent = found.length + " of " + entries.length + " entries";
    } else {
      count.textContent = "";
    }
    show(MAX_SHOWN);
  }
  box.addEventListener("input", function () { search(false); });
  more.addEventListener("click", function () { show(found.length); });
  document.getElementById("list").addEventListener("click", function () { search(true); });
  if (box.value) search(false);
});
"""


def href(path):
    """A relative path as a URL: a space, # or ? in an entry's name must
    not end it."""
    return html.escape(quote(path))


def plural(n, word, words=None):
    return f"{n:,} {word if n == 1 else words or word + 's'}"


def facts(e):
    parts = []
    if e.get("atoms") is not None:
        parts.append(plural(e["atoms"], "atom"))
    if e.get("chains") is not None:
        parts.append(plural(e["chains"], "chain"))
    if e.get("models") is not None:
        parts.append(plural(e["models"], "model"))
    style = e.get("style")
    if style:
        parts.append(style if isinstance(style, str) else ", ".join(style))
    parts.append(e["source"])
    return ", ".join(parts)


def what_happened(e):
    return {"failed": "failed", "missing": "not made"}.get(e["status"], e["status"])


def log_link(e, up, out):
    """The failure's log as a link (`up` leads from the page to `out`), or
    what there is to say without one."""
    log = e.get("log")
    if log and (Path(out) / log).exists():
        return f'<a class="log" href="{href(up + log)}">{html.escape(log)}</a>'
    if e["status"] == "missing":
        return "no log yet: its jobs have not run"
    return "no log"


def figures(e, up, thumb=None):
    """The entry's pictures, as thumbnails `thumb` pixels long, or at their
    size when it is None."""
    q = html.escape
    shown = []
    for i in e.get("images") or []:
        src = i["thumbnail"] if thumb else i["file"]
        size = ""
        if thumb and i.get("width") and i.get("height"):
            # The thumbnail's shape, so that the page is laid out before it
            # loads and only the thumbnails in view are fetched.
            longest = max(i["width"], i["height"])
            size = f' width="{round(thumb * i["width"] / longest)}" height="{round(thumb * i["height"] / longest)}"'
        shown.append(
            f'<figure><a href="{href(up + i["file"])}"><img src="{href(up + src)}" loading="lazy"{size}'
            f' alt="{q(i["caption"])}"></a><figcaption>{q(i["caption"])}</figcaption></figure>\n'
        )
    return "".join(shown)


def failure_html(e, up, out):
    q = html.escape
    text = f'<pre class="error">{q(e.get("reason") or "")}</pre>\n<p class="log">log: {log_link(e, up, out)}</p>\n'
    pictures = e.get("failed_pictures") or []
    if len(pictures) > 1:
        text += '<ul class="failed-pictures">\n' + "".join(
            f"<li>{q(p['view'])}, {q(p['colouring'])}: {q(p.get('reason') or '')} ({log_link(p | {'status': 'failed'}, up, out)})</li>\n"
            for p in pictures
        ) + "</ul>\n"
    return text


def entry_section(e, out, thumb):
    """The entry on a page of thumbnails (in `out`)."""
    q = html.escape
    page = href(entry_page_path(e["entry"]))
    title = f'<p class="title">{q(e["title"])}</p>\n' if e.get("title") else ""
    heading = f'<a href="{page}">{q(e["entry"])}</a>'
    if e["status"] != "ok":
        heading += f": {what_happened(e)}"
    body = f'<h2>{heading}</h2>\n{title}<p class="facts">{q(facts(e))}</p>\n'
    if e["status"] != "ok":
        body += failure_html(e, "", out)
    body += "".join(f'<p class="warning">{q(w)}</p>\n' for w in e["warnings"])
    shown = figures(e, "", thumb)
    if shown:
        body += f'<div class="images">\n{shown}</div>\n'
    kind = "ok" if e["status"] == "ok" else e["status"]
    return f'<section class="entry {kind}" id="{q(e["entry"])}" data-status="{q(e["status"])}">\n{body}</section>\n'


def page(title, style, body, head="", body_class=""):
    cls = f' class="{body_class}"' if body_class else ""
    return (
        '<!DOCTYPE html>\n<html lang="en">\n<head>\n<meta charset="utf-8">\n'
        '<meta name="viewport" content="width=device-width, initial-scale=1">\n'
        f"<title>{html.escape(title)}</title>\n<style>{style}</style>\n{head}</head>\n<body{cls}>\n{body}</body>\n</html>\n"
    )


def entry_page(e, style, out, home):
    """ENTRY/ENTRY.html: the entry's pictures at their size, with captions;
    `home` is the page of thumbnails the entry is on."""
    q = html.escape
    body = f'<p><a href="{href("../" + home)}#{href(e["entry"])}">pdbscene gallery</a></p>\n<h1>{q(e["entry"])}'
    body += f": {what_happened(e)}</h1>\n" if e["status"] != "ok" else "</h1>\n"
    if e.get("title"):
        body += f'<p class="title">{q(e["title"])}</p>\n'
    body += f'<p class="facts">{q(facts(e))}</p>\n'
    if e["status"] != "ok":
        body += failure_html(e, "../", out)
    body += "".join(f'<p class="warning">{q(w)}</p>\n' for w in e["warnings"])
    shown = figures(e, "../")
    if shown:
        body += f'<div class="images">\n{shown}</div>\n'
    if (Path(out) / e["entry"] / f"{e['entry']}.json").exists():
        body += f'<p class="facts">The record: <a href="{href(e["entry"] + ".json")}">{q(e["entry"])}.json</a></p>\n'
    return page(f"{e['entry']} - pdbscene gallery", style, body, body_class="entry-page")


def entry_page_path(entry):
    """An entry's page, beside its record, relative to the output folder."""
    return f"{entry}/{entry}.html"


def page_name(number):
    return "index.html" if number == 1 else f"index-{number}.html"


def pager(number, count):
    if count <= 1:
        return ""
    links = "".join(
        f"<strong>{n}</strong>" if n == number else f'<a href="{page_name(n)}">{n}</a>' for n in range(1, count + 1)
    )
    return f'<nav class="pages">Pages: {links}</nav>\n'


def search_data(states):
    """The entries for the search, as JSON that cannot end its script
    element."""
    rows = [
        [s["entry"], s.get("title") or "", s["status"], quote(entry_page_path(s["entry"])),
         facts(s) if s["status"] == "ok" else f"{what_happened(s)}: {s.get('reason') or ''}"]
        for s in states
    ]
    return json.dumps(rows, ensure_ascii=False, separators=(",", ":")).replace("<", "\\u003c")


def not_made_list(states, out):
    q = html.escape
    bad = [s for s in states if s["status"] != "ok"]
    if not bad:
        return ""
    rows = "".join(
        f'<li><a href="{href(entry_page_path(s["entry"]))}">{q(s["entry"])}</a> <span class="what">{what_happened(s)}</span>:'
        f' {q(s.get("reason") or "")} <span class="info">(log: {log_link(s, "", out)})</span></li>\n'
        for s in bad
    )
    return (
        f'<details open id="not-made"><summary>{plural(len(bad), "entry", "entries")} not made</summary>\n'
        f'<ul class="not-made">\n{rows}</ul>\n</details>\n'
    )


def write_if_changed(path, text):
    """Writes `text` to `path` unless it holds it already, so that a page of
    an entry that did not change keeps its date."""
    data = text.encode()
    try:
        if Path(path).read_bytes() == data:
            return
    except OSError:
        pass
    replace_with(str(path), lambda f: f.write(data))


def build(out, entries, images, thumb=200, made=None):
    """The site of the entries {name: source} and the pictures [(view,
    colouring)] each should have, dated `made` (seconds since the epoch;
    now when not given), which index.html's time is set to as well."""
    thumb = int(thumb)
    out = os.path.abspath(out)
    # Whole seconds, as the page shows them: the page and its file agree.
    made = int(time.time() if made is None else made)
    states = [entry_state(out, name, source, images) for name, source in entries.items()]
    done = sum(1 for s in states if s["status"] == "ok")
    write_json(
        os.path.join(out, "images.json"),
        {"made": made, "entries": states, "views": sorted({v for v, _ in images}),
         "colourings": sorted({c for _, c in images})},
    )
    pictures = sum(len(s.get("images") or []) for s in states)
    summary = f"{done:,} of {plural(len(states), 'entry', 'entries')}, {plural(pictures, 'picture')}"
    if done < len(states):
        summary += f"; {len(states) - done:,} not made"
    # An entry's pictures in rows of its views, a column a colouring.
    columns = len({c for _, c in images})
    style = STYLE.replace("THUMB", str(thumb)).replace("COLUMNS", str(columns)).replace("BIG", str(3 * thumb))
    for n, s in enumerate(states):
        home = page_name(n // PAGE_SIZE + 1)
        write_if_changed(Path(out) / entry_page_path(s["entry"]), entry_page(s, style, out, home))
    count = max(1, -(-len(states) // PAGE_SIZE))
    date = time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime(made))
    for number in range(count, 0, -1):
        sections = "".join(entry_section(s, out, thumb) for s in states[(number - 1) * PAGE_SIZE : number * PAGE_SIZE])
        nav = pager(number, count)
        if number > 1:
            body = f'<h1><a href="index.html">pdbscene gallery</a>: page {number} of {count}</h1>\n{nav}<main>\n{sections}</main>\n{nav}'
            write_if_changed(Path(out) / page_name(number), page(f"pdbscene gallery, page {number}", style, body))
            continue
        search = (
            '<p><input type="search" id="search" placeholder="Search by id or title" aria-label="Search by id or title">'
            ' <button id="list">List every entry</button> <span id="found"></span></p>\n'
            '<ol id="results"></ol>\n<p><button id="more" hidden></button></p>\n'
        )
        body = (
            f'<h1>pdbscene gallery</h1>\n<p class="made">Made <time datetime="{time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(made))}">'
            f'{date}</time></p>\n<p id="summary">{html.escape(summary)}</p>\n'
            f"{not_made_list(states, out)}{search}{nav}<main>\n{sections}</main>\n{nav}"
        )
        head = (
            f'<script type="application/json" id="entries">{search_data(states)}</script>\n'
            f"<script>{SEARCH}</script>\n"
        )
        index = os.path.join(out, "index.html")
        write_if_changed(index, page("pdbscene gallery", style, body, head))
        os.utime(index, (made, made))
    # Pages of a larger set before.
    for old in Path(out).glob("index-*.html"):
        number = old.stem.removeprefix("index-")
        if number.isdigit() and int(number) > count:
            old.unlink()
    return states
