#!/usr/bin/env python3
"""ENTRY.json: an entry's probe and its pictures' records in one file, with
each picture's caption; and the pictures' thumbnails.

    summarize.py --entry=NAME --style=REQUESTED --thumbnail=PX --probe=JSON
        [--ligands=JSON] --output=OUT/ENTRY/ENTRY.json -- RECORD...

The record's fields are named in records.py. A failed probe or picture
makes the entry "failed", with the first failure's reason and log.

The picture a RECORD describes is OUT/ENTRY/ENTRY_VIEW_COLOURING.png, its
thumbnail OUT/ENTRY/thumbs/ENTRY_VIEW_COLOURING.png; the close-up of a
ligand NAME (the records of JSON, ligand_pictures.py's) is
OUT/ENTRY/ENTRY-ligand-NAME.png, its view "ligand" and colouring NAME. The thumbnails are made
here, once an entry, rather than in each picture's job: loading Python's
imaging module costs about as much as making a thumbnail.
"""
import argparse
import io
import os
import sys

from PIL import Image

from records import read_json, replace_with, write_json


def thumbnail(png, thumb, longest):
    with Image.open(png) as im:
        im.thumbnail((longest, longest), Image.LANCZOS)
        out = io.BytesIO()
        im.save(out, "PNG")
    replace_with(thumb, lambda f: f.write(out.getvalue()))

COLOURING_WORDS = {
    "element": "by element",
    "chain": "by chain",
    "entity": "by entity",
    "bfactor": "by B-factor",
}


def caption(entry, view, colouring, style, atoms):
    seen = "as the file has it" if view == "file" else f"{view} view"
    coloured = COLOURING_WORDS.get(colouring, f"by {colouring}")
    return f"{entry}, {seen}, coloured {coloured}, {style}, {atoms:,} atoms"


def ligand_caption(entry, name):
    return f"{entry}, ligand {name} and the residues within 6 Å"


def file_name(entry, record):
    if record.get("ligand"):
        return f"{entry}-ligand-{record['ligand']}.png"
    return f"{entry}_{record['view']}_{record['colouring']}.png"


def picture_entry(args, out, probe, record, made):
    """The image's entry of the record: its own picture, or for a
    one-chain entry's entity picture the chain picture it is."""
    view, colouring = record["view"], record["colouring"]
    own = made.get((view, record.get("same_as") or colouring))
    if own is None:
        return None
    shown = record if not record.get("same_as") else own["record"]
    if record.get("ligand"):
        # The close-up draws as the converter's ligand view does, whatever
        # the style of the entry's other pictures.
        style = "close-up"
        said = ligand_caption(args.entry, record["ligand"])
    else:
        style = shown["style"] or args.style or "spacefill"
        said = caption(args.entry, view, colouring, style, probe["atoms"])
    if record.get("same_as"):
        said += f" (one chain: the same picture as {COLOURING_WORDS.get(record['same_as'], record['same_as'])})"
    image = {
        "file": own["file"],
        "thumbnail": own["thumbnail"],
        "view": view,
        "colouring": colouring,
        "width": shown["width"],
        "height": shown["height"],
        "bytes": shown["bytes"],
        "style": style,
        "caption": said,
        "pdbscene_seconds": record.get("pdbscene_seconds", 0.0),
        "povray_seconds": record.get("povray_seconds", 0.0),
        "cpu_seconds": record.get("cpu_seconds", 0.0),
        "slurm_job_id": shown["slurm_job_id"],
        "host": shown["host"],
    }
    if record.get("same_as"):
        image["same_as"] = record["same_as"]
    if record.get("ligand"):
        image["ligand"] = record["ligand"]
    return image


def main():
    ap = argparse.ArgumentParser()
    for name in ("entry", "style", "probe", "output"):
        ap.add_argument("--" + name, required=True)
    ap.add_argument("--thumbnail", type=int, required=True)
    ap.add_argument("--ligands", default="")
    ap.add_argument("records", nargs="+")
    args = ap.parse_args()
    out = os.path.dirname(os.path.dirname(os.path.abspath(args.output)))

    probe = read_json(args.probe)
    entry = {"entry": args.entry, "status": "ok"}
    entry.update((k, probe.get(k)) for k in ("source", "sha256", "bytes", "atoms", "chains", "models", "title"))
    if probe["status"] != "ok":
        write_json(args.output, dict(entry, status="failed", reason=probe["reason"], log=probe["log"], images=[],
                                     warnings=[], style=None))
        return 0
    records = [read_json(path) for path in args.records]
    if args.ligands:
        records += read_json(args.ligands)["ligands"]
    made, failed = {}, []
    warnings = list(probe["warnings"])
    for record in records:
        if record["status"] != "ok" or record.get("same_as"):
            continue
        view, colouring = record["view"], record["colouring"]
        name = file_name(args.entry, record)
        png = os.path.join(out, args.entry, name)
        if not os.path.exists(png):
            # Removed since it was made: made again by the next run.
            failed.append({"view": view, "colouring": colouring, "reason": f"{name} is not there", "log": None})
            continue
        thumbnail(png, os.path.join(out, args.entry, "thumbs", name), args.thumbnail)
        made[(view, colouring)] = {"file": f"{args.entry}/{name}", "thumbnail": f"{args.entry}/thumbs/{name}", "record": record}
        # Every picture converts the same structure: its warnings are the
        # probe's, and only new ones are worth a line.
        warnings += [w for w in record["warnings"] if w not in warnings]
    images = []
    for record in records:
        if record["status"] == "failed":
            failed.append({k: record[k] for k in ("view", "colouring", "reason", "log")})
            continue
        image = picture_entry(args, out, probe, record, made)
        if image is not None:
            images.append(image)
    styles = sorted({image["style"] for image in images if not image.get("ligand")})
    entry.update(
        style=styles[0] if len(styles) == 1 else styles,
        images=images,
        pdbscene_seconds=round(sum(i["pdbscene_seconds"] for i in images), 3),
        povray_seconds=round(sum(i["povray_seconds"] for i in images), 3),
        # What the entry cost: its probe and its pictures (not the thumbnails).
        cpu_seconds=round(probe.get("cpu_seconds", 0.0) + sum(i["cpu_seconds"] for i in images), 3),
        warnings=warnings,
    )
    if failed:
        first = failed[0]
        entry.update(status="failed", reason=f"{first['view']}, {first['colouring']}: {first['reason']}",
                     log=first["log"], failed_pictures=failed)
    write_json(args.output, entry)
    return 0


if __name__ == "__main__":
    sys.exit(main())
