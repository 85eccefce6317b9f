#!/usr/bin/env python3
"""ENTRY.json: an entry's probe and its pictures' records in one file, with
each picture's caption; and the pictures' thumbnails.

    summarize.py --entry NAME --style REQUESTED --thumbnail PX --probe JSON
        --output OUT/ENTRY/ENTRY.json RECORD...

The picture a RECORD describes is OUT/ENTRY/ENTRY_VIEW_COLOURING.png, its
thumbnail OUT/ENTRY/thumbs/ENTRY_VIEW_COLOURING.png. The thumbnails are made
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


def main():
    ap = argparse.ArgumentParser()
    for name in ("entry", "style", "probe", "output"):
        ap.add_argument("--" + name, required=True)
    ap.add_argument("--thumbnail", type=int, required=True)
    ap.add_argument("records", nargs="+")
    args = ap.parse_args()
    out = os.path.dirname(os.path.dirname(os.path.abspath(args.output)))

    probe = read_json(args.probe)
    images = []
    warnings = list(probe["warnings"])
    for path in args.records:
        record = read_json(path)
        view, colouring = record["view"], record["colouring"]
        name = f"{args.entry}_{view}_{colouring}.png"
        thumbnail(os.path.join(out, args.entry, name), os.path.join(out, args.entry, "thumbs", name), args.thumbnail)
        # The style the converter said it chose, else the one asked for
        # (a converter without --style draws every entry as spacefill).
        style = record["style"] or args.style or "spacefill"
        images.append(
            {
                "file": f"{args.entry}/{name}",
                "thumbnail": f"{args.entry}/thumbs/{name}",
                "view": view,
                "colouring": colouring,
                "width": record["width"],
                "height": record["height"],
                "bytes": record["bytes"],
                "style": style,
                "caption": caption(args.entry, view, colouring, style, probe["atoms"]),
                "pdbscene_seconds": record["pdbscene_seconds"],
                "povray_seconds": record["povray_seconds"],
                "slurm_job_id": record["slurm_job_id"],
                "host": record["host"],
            }
        )
        # Every picture converts the same structure: its warnings are the
        # probe's, and only new ones are worth a line.
        warnings += [w for w in record["warnings"] if w not in warnings]
    styles = sorted({image["style"] for image in images})
    write_json(
        args.output,
        {
            "entry": args.entry,
            "status": "ok",
            "source": probe["source"],
            "sha256": probe["sha256"],
            "atoms": probe["atoms"],
            "chains": probe["chains"],
            "models": probe["models"],
            "style": styles[0] if len(styles) == 1 else styles,
            "images": images,
            "pdbscene_seconds": round(sum(i["pdbscene_seconds"] for i in images), 3),
            "povray_seconds": round(sum(i["povray_seconds"] for i in images), 3),
            "warnings": warnings,
        },
    )
    return 0


if __name__ == "__main__":
    sys.exit(main())
