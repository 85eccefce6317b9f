"""Joins the bands of a poster, top to bottom, into one PNG.

    join_bands.py OUT.png BAND.png...

Every band is as wide as the poster; the names are handed as they are, to
no shell or option parser.
"""
import os
import sys

from PIL import Image


def main(argv):
    Image.MAX_IMAGE_PIXELS = None  # a poster is large by design
    out, bands = argv[1], argv[2:]
    pictures = [Image.open(b).convert("RGB") for b in bands]
    width = pictures[0].width
    if any(p.width != width for p in pictures):
        sys.exit("join_bands: the bands are not all of one width")
    joined = Image.new("RGB", (width, sum(p.height for p in pictures)))
    top = 0
    for p in pictures:
        joined.paste(p, (0, top))
        top += p.height
    # Whole or not at all: written beside its place, then renamed.
    part = f"{out}.part"
    joined.save(part, format="PNG")
    os.replace(part, out)


if __name__ == "__main__":
    main(sys.argv)
