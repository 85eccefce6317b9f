#!/usr/bin/env python3
"""One picture of an entry and its record, through scripts/render.

    render_image.py --render SCRIPT --pdbscene PATH --povray PATH --threads N
        --size WxH --structure FILE --png OUT --record OUT --view VIEW
        --colouring COLOURING -- [CONVERTER OPTIONS]

The scene and the picture are made in a temporary folder, and the picture
put in place only once POV-Ray has finished it and it reads back whole at
its size, so a job stopped part way leaves no PNG.
"""
import argparse
import os
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import zlib

from records import chosen_style, kept_messages, replace_with, write_json

HERE = os.path.dirname(os.path.abspath(__file__))
def seconds_by_tool(log):
    """The time each tool took, summed over its runs (render calls the
    converter twice: once for the scene's name, once to write it)."""
    total = {"pdbscene": 0.0, "povray": 0.0}
    if os.path.exists(log):
        with open(log) as f:
            for line in f:
                name, start, end = line.split()
                total[name] += float(end) - float(start)
    return total


def png_size(path):
    """The width and height of a PNG file that is whole: every chunk there
    with its checksum, up to the closing IEND. Read with the standard
    library alone, as this runs once a picture and Python's imaging module
    costs more to load than the check takes."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG file")
    at, size = 8, None
    while at + 12 <= len(data):
        length, kind = struct.unpack(">I4s", data[at : at + 8])
        body = data[at + 8 : at + 8 + length]
        if len(body) < length or at + 12 + length > len(data):
            break
        (crc,) = struct.unpack(">I", data[at + 8 + length : at + 12 + length])
        if zlib.crc32(kind + body) != crc:
            raise ValueError(f"chunk {kind.decode(errors='replace')} is damaged")
        if kind == b"IHDR":
            size = struct.unpack(">II", body[:8])
        if kind == b"IEND":
            if size is None:
                raise ValueError("no IHDR chunk")
            return size
        at += 12 + length
    raise ValueError("cut short")


def main():
    ap = argparse.ArgumentParser()
    for name in ("render", "pdbscene", "povray", "size", "structure", "png", "record", "view", "colouring"):
        ap.add_argument("--" + name, required=True)
    ap.add_argument("--threads", type=int, required=True)
    ap.add_argument("options", nargs="*")
    args = ap.parse_args()
    width, height = (int(n) for n in args.size.split("x"))

    # The scene and picture are made under the temporary folder (a node's own
    # disk, on a cluster), as POV-Ray takes no file name with a space in it,
    # which an entry's may have; the picture is then copied in beside its
    # name and renamed.
    tmp = tempfile.mkdtemp(prefix="pdbscene-render-")
    try:
        log = os.path.join(tmp, "times")
        env = dict(
            os.environ,
            PDBSCENE=os.path.join(HERE, "timed-pdbscene"),
            POVRAY=os.path.join(HERE, "timed-povray"),
            TIMED_PDBSCENE=args.pdbscene,
            TIMED_POVRAY=args.povray,
            TIMED_THREADS=str(args.threads),
            TIMED_LOG=log,
        )
        scene = os.path.join(tmp, "scene.pov")
        # No "--" before the structure: render adds its own -o after the words
        # it is given. The structure path is absolute, so never taken for an option.
        command = [args.render, *args.options, "--size", args.size, "-o", scene, args.structure]
        run = subprocess.run(command, env=env, capture_output=True, text=True, errors="replace")
        sys.stderr.write(run.stderr)
        if run.returncode != 0:
            print(f"render_image: {' '.join(command)} ended with status {run.returncode}", file=sys.stderr)
            return run.returncode
        picture = os.path.join(tmp, "scene.png")
        try:
            size = png_size(picture)
        except (OSError, ValueError) as e:
            print(f"render_image: POV-Ray's picture does not read back: {e}", file=sys.stderr)
            return 1
        if tuple(size) != (width, height):
            print(f"render_image: the picture is {size[0]}x{size[1]}, not {args.size}", file=sys.stderr)
            return 1
        times = seconds_by_tool(log)
        with open(picture, "rb") as made:
            replace_with(args.png, lambda f: shutil.copyfileobj(made, f))
        messages = [line for line in run.stderr.splitlines() if not line.startswith("povray: cannot open the user configuration")]
        write_json(
            args.record,
            {
                "view": args.view,
                "colouring": args.colouring,
                "options": args.options,
                "style": chosen_style(run.stderr),
                "width": width,
                "height": height,
                "bytes": os.path.getsize(args.png),
                "pdbscene_seconds": round(times["pdbscene"], 3),
                "povray_seconds": round(times["povray"], 3),
                "threads": args.threads,
                "warnings": kept_messages(messages),
                "host": socket.gethostname(),
                "slurm_job_id": os.environ.get("SLURM_JOB_ID"),
            },
        )
        return 0
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
