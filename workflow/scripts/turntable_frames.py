"""Renders a share of a turntable's frames, or encodes all of them.

    turntable_frames.py render --povray POVRAY --scene SCENE --size WxH --frames F
                               --first A --last B --threads T --out DIR
    turntable_frames.py encode --out MOVIE.mp4 DIR...

render: frames A to B of F (the scene turns by POV-Ray's clock, 0 to
(F - 1) / F of a turn), one POV-Ray animation run, which starts POV-Ray
once, in DIR, from DIR/scene.pov to DIR/frameNNN.png: POV-Ray sees no name
of the caller's. encode: every DIR's frames in the order of their numbers,
an H.264 MP4 in yuv420p (an odd size padded to an even one), written beside
its place and renamed.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path


def render(a):
    out = Path(a.out)
    out.mkdir(parents=True, exist_ok=True)
    shutil.copyfile(a.scene, out / "scene.pov")
    width, height = a.size.split("x")
    last_clock = (a.frames - 1) / a.frames
    command = [a.povray, "-D", "+A0.3", f"+W{width}", f"+H{height}", "+FN", "+Iscene.pov", f"+WT{a.threads}",
               "+KFI1", f"+KFF{a.frames}", "+KI0", f"+KF{last_clock:.9f}", f"+SF{a.first}", f"+EF{a.last}",
               "+Oframe.png"]
    run = subprocess.run(command, cwd=out, capture_output=True, text=True)
    (out / "scene.pov").unlink()
    if run.returncode != 0:
        sys.exit(f"turntable_frames: POV-Ray failed\n{run.stdout[-2000:]}\n{run.stderr[-2000:]}")


def encode(a):
    frames = []
    for d in a.dirs:
        for f in Path(d).iterdir():
            m = re.fullmatch(r"frame(\d+)\.png", f.name)
            if m:
                frames.append((int(m.group(1)), f))
    frames.sort()
    with tempfile.TemporaryDirectory(dir=Path(a.out).parent) as work:
        for k, (_, f) in enumerate(frames):
            os.symlink(f.resolve(), Path(work) / f"{k:06d}.png")
        part = Path(work) / "movie.mp4"
        run = subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-framerate", "24",
                              "-i", str(Path(work) / "%06d.png"), "-vf", "pad=ceil(iw/2)*2:ceil(ih/2)*2",
                              "-c:v", "libx264", "-pix_fmt", "yuv420p", "-f", "mp4", str(part)],
                             capture_output=True, text=True)
        if run.returncode != 0:
            sys.exit(f"turntable_frames: ffmpeg failed\n{run.stderr[-2000:]}")
        os.replace(part, a.out)


def main(argv):
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    sub = p.add_subparsers(dest="what", required=True)
    r = sub.add_parser("render")
    for name in ("--povray", "--scene", "--size", "--out"):
        r.add_argument(name, required=True)
    for name in ("--frames", "--first", "--last", "--threads"):
        r.add_argument(name, type=int, required=True)
    e = sub.add_parser("encode")
    e.add_argument("--out", required=True)
    e.add_argument("dirs", nargs="+")
    a = p.parse_args(argv[1:])
    (render if a.what == "render" else encode)(a)


if __name__ == "__main__":
    main(sys.argv)
