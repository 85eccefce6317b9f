#!/usr/bin/env python3
"""Snakemake's --cluster-status for Slurm without an accounting database:
the state of job ID as `scontrol show job ID` has it.

    status.py ID     prints running, success or failed

The controller keeps a finished job for MinJobAge (300 s by default), much
longer than Snakemake waits between two looks. A job it no longer knows
has been gone for that long; Snakemake itself then checks its outputs, so it
is reported a success. A controller that does not answer leaves the job
running, to be asked about again.
"""
import re
import subprocess
import sys

RUNNING = {"PENDING", "CONFIGURING", "RUNNING", "COMPLETING", "SUSPENDED", "REQUEUED", "RESIZING", "STAGE_OUT", "SIGNALING"}


def state(job_id):
    try:
        run = subprocess.run(["scontrol", "show", "job", job_id], capture_output=True, text=True, timeout=60)
    except subprocess.TimeoutExpired:
        return "running"
    if run.returncode != 0:
        return "success" if "Invalid job id" in run.stderr else "running"
    m = re.search(r"\bJobState=(\S+)", run.stdout)
    if not m:
        return "running"
    if m.group(1) == "COMPLETED":
        return "success"
    return "running" if m.group(1) in RUNNING else "failed"


if __name__ == "__main__":
    # sbatch --parsable prints ID or ID;CLUSTER
    print(state(sys.argv[1].split(";")[0]))
