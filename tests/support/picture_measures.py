#!/usr/bin/python3
"""Measures of a rendered picture, worked out from its pixels alone, for the
picture tests and the figures of the look:

  picture_measures.py PICTURE.png [...]   a line of figures per picture

background = the commonest colour of the border ring; molecule = the pixels
that differ from it by more than 12 in a channel; luminance = 0.2126 R +
0.7152 G + 0.0722 B.
  silhouette  of the molecule's pixels next to the background, the share with
              a pixel of luminance below 60 within 2 pixels
  weber       |molecule's mean luminance - background's| / background's
  dark        the share of the molecule's pixels below luminance 30
"""
import sys

import numpy as np
from PIL import Image


def load(path):
    return np.asarray(Image.open(path).convert("RGB")).astype(np.int32)


def background(rgb):
    ring = np.concatenate([rgb[0], rgb[-1], rgb[:, 0], rgb[:, -1]])
    colours, counts = np.unique(ring, axis=0, return_counts=True)
    return colours[np.argmax(counts)]


def luminance(rgb):
    return 0.2126 * rgb[..., 0] + 0.7152 * rgb[..., 1] + 0.0722 * rgb[..., 2]


def molecule_mask(rgb, bg):
    return (np.abs(rgb - bg) > 12).any(axis=2)


def shifted(a, dy, dx, fill):
    """a moved by (dy, dx), the uncovered edge filled with `fill`."""
    out = np.full_like(a, fill)
    h, w = a.shape
    ys, yd = (slice(0, h - dy), slice(dy, h)) if dy >= 0 else (slice(-dy, h), slice(0, h + dy))
    xs, xd = (slice(0, w - dx), slice(dx, w)) if dx >= 0 else (slice(-dx, w), slice(0, w + dx))
    out[yd, xd] = a[ys, xs]
    return out


def measures(rgb):
    bg = background(rgb)
    mol = molecule_mask(rgb, bg)
    lum = luminance(rgb)
    bg_lum = float(luminance(bg.astype(np.float64)))
    # Next to the background: a 4-neighbour outside the molecule.
    near_bg = np.zeros_like(mol)
    for dy, dx in ((1, 0), (-1, 0), (0, 1), (0, -1)):
        near_bg |= ~shifted(mol, dy, dx, True)
    silhouette = mol & near_bg
    dark = lum < 60
    dark_near = np.zeros_like(dark)
    for dy in range(-2, 3):
        for dx in range(-2, 3):
            dark_near |= shifted(dark, dy, dx, False)
    count = int(mol.sum())
    return {
        "molecule": count,
        "silhouette": float((silhouette & dark_near).sum() / max(1, silhouette.sum())),
        "weber": abs(float(lum[mol].mean()) - bg_lum) / bg_lum if count and bg_lum > 0 else 0.0,
        "dark": float((lum[mol] < 30).sum() / max(1, count)),
    }


def main(paths):
    for path in paths:
        m = measures(load(path))
        print(f"{path} molecule {m['molecule']} silhouette {m['silhouette']:.3f} weber {m['weber']:.3f} dark {m['dark']:.3f}")


if __name__ == "__main__":
    main(sys.argv[1:])
