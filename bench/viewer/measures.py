"""Measures of how a molecule's picture reads, shared by the side-by-side comparison and the picture tests.

Every measure takes a picture as an H x W x 3 uint8 RGB array (load_rgb reads a PNG into one). The background is the
commonest colour of the picture's border ring, the molecule the pixels that differ from it by more than 12 in some
channel, and luminance 0.2126 R + 0.7152 G + 0.0722 B on the 0-255 values as stored.
"""
import numpy as np

MOLECULE_THRESHOLD = 12  # a channel differing from the background by more than this marks a molecule pixel


def load_rgb(path):
    """The picture at path as an RGB uint8 array, transparent parts put over white."""
    from PIL import Image
    with Image.open(path) as im:
        im = im.convert('RGBA')
        white = Image.new('RGBA', im.size, (255, 255, 255, 255))
        return np.asarray(Image.alpha_composite(white, im).convert('RGB'))


def luminance(rgb):
    """Per-pixel luminance 0.2126 R + 0.7152 G + 0.0722 B, as floats on 0-255."""
    return rgb[..., :3].astype(np.float64) @ np.array([0.2126, 0.7152, 0.0722])


def background_colour(rgb):
    """The commonest colour of the border ring (the outermost row and column of pixels all round)."""
    ring = np.concatenate([rgb[0], rgb[-1], rgb[1:-1, 0], rgb[1:-1, -1]]).astype(np.uint32)
    keys = (ring[:, 0] << 16) | (ring[:, 1] << 8) | ring[:, 2]
    values, counts = np.unique(keys, return_counts=True)
    key = int(values[np.argmax(counts)])
    return np.array([key >> 16, (key >> 8) & 255, key & 255], dtype=np.uint8)


def molecule_mask(rgb, bg=None):
    """True where a pixel differs from the background by more than 12 in some channel."""
    bg = background_colour(rgb) if bg is None else bg
    return (np.abs(rgb.astype(np.int16) - bg.astype(np.int16)) > MOLECULE_THRESHOLD).any(axis=-1)


def weber_contrast(rgb):
    """|molecule's mean luminance - background's| / background's luminance."""
    bg = background_colour(rgb)
    mol = molecule_mask(rgb, bg)
    lb = float(luminance(bg))
    if not mol.any() or lb == 0.0:
        return float('nan')
    return abs(float(luminance(rgb)[mol].mean()) - lb) / lb


def dark_share(rgb, below=30.0):
    """Share of the molecule's pixels with luminance below 30 (near-black)."""
    mol = molecule_mask(rgb)
    return float((luminance(rgb)[mol] < below).mean()) if mol.any() else float('nan')


def silhouette_mask(rgb, bg=None):
    """Molecule pixels with a background pixel among their four direct neighbours."""
    mol = molecule_mask(rgb, bg)
    back = np.pad(~mol, 1, constant_values=False)
    touches = back[:-2, 1:-1] | back[2:, 1:-1] | back[1:-1, :-2] | back[1:-1, 2:]
    return mol & touches


def outline_share(rgb, dark=60.0, reach=2):
    """Share of silhouette pixels with a pixel of luminance below 60 within 2 px (the 5x5 square around it)."""
    sil = silhouette_mask(rgb)
    if not sil.any():
        return float('nan')
    low = np.pad(luminance(rgb) < dark, reach, constant_values=False)
    h, w = sil.shape
    near = np.zeros_like(sil)
    for dy in range(2 * reach + 1):
        for dx in range(2 * reach + 1):
            near |= low[dy:dy + h, dx:dx + w]
    return float((sil & near).sum() / sil.sum())


def width_share(rgb):
    """The molecule's extent across the picture, as a share of the picture's width."""
    cols = np.flatnonzero(molecule_mask(rgb).any(axis=0))
    return float((cols[-1] - cols[0] + 1) / rgb.shape[1]) if cols.size else 0.0


def measures(rgb):
    """All of the measures above for one picture, by name."""
    return {'weber': weber_contrast(rgb), 'dark30': dark_share(rgb), 'outline60': outline_share(rgb),
            'width': width_share(rgb)}
