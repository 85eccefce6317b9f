#!/usr/bin/env python3
"""One picture of an entry and its record, through scripts/render.

    render_image.py --render=SCRIPT --pdbscene=PATH --povray=PATH --threads=N
        --size=WxH --probe=JSON --structure=FILE --source=NAME --png=OUT
        --record=OUT --view=VIEW --colouring=COLOURING --log-name=REL --attempt=WORD
        [--same-as-for-one-chain=COLOURING] -- [CONVERTER OPTIONS]

A picture that cannot be made is recorded as failed with the line that says
why (records.py names the fields), and the job ends well; an entry whose
probe failed gets a record "skipped" and no picture.

The scene and the picture are made in a temporary folder, and the picture
put in place only once POV-Ray has finished it and it reads back whole at
its size, so a job stopped part way leaves no PNG.
"""
import argparse
import os
import resource
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time
import zlib

from records import chosen_style, failure_reason, kept_messages, read_json, replace_with, without_path, write_json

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


def children_cpu():
    """The CPU seconds of the commands this has run and waited for."""
    use = resource.getrusage(resource.RUSAGE_CHILDREN)
    return use.ru_utime + use.ru_stime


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


def made(args, probe, tmp):
    """The picture rendered and put in place: its record, ok or failed."""
    width, height = (int(n) for n in args.size.split("x"))
    record = {"view": args.view, "colouring": args.colouring, "options": args.options}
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
    command = [args.render, *args.options, "--size", args.size, "-o", scene, "--", args.structure]
    before = children_cpu()
    run = subprocess.run(command, env=env, capture_output=True, text=True, errors="replace")
    cpu = children_cpu() - before
    stderr = without_path(run.stderr, args.structure, args.source).replace(tmp + "/", "")
    sys.stderr.write(stderr)
    failed = dict(record, status="failed", log=args.log_name)
    if run.returncode != 0:
        reason = failure_reason(stderr.splitlines(), f"render ended with status {run.returncode}")
        print(f"render_image: render ended with status {run.returncode}", file=sys.stderr)
        return dict(failed, reason=reason)
    picture = os.path.join(tmp, "scene.png")
    try:
        size = png_size(picture)
    except (OSError, ValueError) as e:
        return dict(failed, reason=f"POV-Ray's picture does not read back: {e}")
    if tuple(size) != (width, height):
        return dict(failed, reason=f"the picture is {size[0]}x{size[1]}, not {args.size}")
    times = seconds_by_tool(log)
    with open(picture, "rb") as f:
        replace_with(args.png, lambda out: shutil.copyfileobj(f, out))
    messages = [line for line in stderr.splitlines() if not line.startswith("povray: cannot open the user configuration")]
    return dict(
        record,
        status="ok",
        style=chosen_style(stderr),
        width=width,
        height=height,
        bytes=os.path.getsize(args.png),
        pdbscene_seconds=round(times["pdbscene"], 3),
        povray_seconds=round(times["povray"], 3),
        cpu_seconds=round(cpu, 3),
        threads=args.threads,
        warnings=kept_messages(messages),
        host=socket.gethostname(),
        slurm_job_id=os.environ.get("SLURM_JOB_ID"),
    )


def main():
    ap = argparse.ArgumentParser()
    for name in ("render", "pdbscene", "povray", "size", "probe", "structure", "source", "png", "record", "view",
                 "colouring", "log-name", "attempt"):
        ap.add_argument("--" + name, required=True)
    ap.add_argument("--same-as-for-one-chain", default="")
    ap.add_argument("--threads", type=int, required=True)
    ap.add_argument("options", nargs="*")
    args = ap.parse_args()

    # A picture of an earlier run is not this one's, whatever happens next.
    if os.path.exists(args.png):
        os.unlink(args.png)
    probe = read_json(args.probe)
    record = {"view": args.view, "colouring": args.colouring}
    if probe["status"] != "ok":
        # The probe said why; no picture is tried.
        write_json(args.record, dict(record, status="skipped", attempt=args.attempt, made=time.time()))
        return 0
    if args.same_as_for_one_chain and probe.get("chains") == 1:
        # One chain is one entity: the other colouring's picture is this
        # one, made once.
        write_json(args.record, dict(record, status="ok", same_as=args.same_as_for_one_chain, attempt=args.attempt,
                                     made=time.time()))
        return 0
    # The scene and picture are made under the temporary folder (a node's own
    # disk, on a cluster); the picture is then checked, copied in beside its
    # name and renamed.
    tmp = tempfile.mkdtemp(prefix="pdbscene-render-")
    try:
        record = made(args, probe, tmp)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    if record["status"] != "ok":
        print(f"render_image: {record['reason']}", file=sys.stderr)
    write_json(args.record, dict(record, attempt=args.attempt, made=time.time()))
    return 0


if __name__ == "__main__":
    sys.exit(main())
