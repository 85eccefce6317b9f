#!/usr/bin/env python3
"""Snakemake's --cluster-status for Slurm without an accounting database:
the state of job ID as `scontrol show job ID` has it.

    status.py ID     prints running, success or failed

The controller keeps a finished job for MinJobAge (300 s by default), much
longer than Snakemake waits between two looks. A job it no longer knows
has been gone for that long; Snakemake itself then checks its outputs, so it
is reported a success. A controller that does not answer leaves the job
running, to be asked about again.

A job pending for a reason that no wait ends (it asks for more CPUs, memory
or time than the partition's nodes have, an account or QOS it may not use)
is cancelled and reported failed at once, the reason on standard error
(which Snakemake shows) and in the job's output file (where the gallery
points), instead of pending for ever.
"""
import re
import subprocess
import sys

# Slurm's pending reasons that no wait ends.
NEVER = re.compile(
    r"^(PartitionConfig|PartitionNodeLimit|PartitionTimeLimit|BadConstraints|InvalidAccount|InvalidQOS"
    r"|AccountNotAllowed|QOSNotAllowed|DependencyNeverSatisfied|(QOS|Assoc)Max\w*PerJob\w*)$"
)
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
    reason = re.search(r"\bReason=(\S+)", run.stdout)
    if m.group(1) == "PENDING" and reason and NEVER.match(reason.group(1)):
        return cancelled(job_id, reason.group(1), run.stdout)
    if m.group(1) == "COMPLETED":
        return "success"
    return "running" if m.group(1) in RUNNING else "failed"


def cancelled(job_id, reason, shown):
    said = (f"Slurm job {job_id} can never start (Reason={reason}): it asks for more than the partition's nodes "
            f"allow; cancelled. The node sizes: sinfo -o '%P %c %m %l'")
    print(f"status.py: {said}", file=sys.stderr)
    subprocess.run(["scancel", job_id], capture_output=True, timeout=60)
    out = re.search(r"\bStdOut=(\S.*)$", shown, re.M)
    if out:
        try:
            with open(out.group(1).strip(), "a") as f:
                f.write(said + "\n")
        except OSError:
            pass
    return "failed"


if __name__ == "__main__":
    # sbatch --parsable prints ID or ID;CLUSTER
    print(state(sys.argv[1].split(";")[0]))
