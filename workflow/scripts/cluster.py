"""The size of the cluster's nodes and of the job this runs in, as Slurm
tells them, so that no job asks for more than a node has and each uses what
it was given."""
import os
import subprocess


def node_size(env=None):
    """(CPUs, memory in MB) of the smallest node sinfo shows, so that a job
    sized to it fits any node; None where sinfo does not answer."""
    try:
        run = subprocess.run(
            ["sinfo", "--noheader", "--format=%c %m"], capture_output=True, text=True, timeout=30, env=env
        )
    except (OSError, subprocess.TimeoutExpired):
        return None
    sizes = []
    for line in run.stdout.splitlines()[:100_000]:
        words = line.split()
        if len(words) == 2:
            try:
                # A partition of nodes of several sizes shows "2+".
                sizes.append((int(words[0].rstrip("+")), int(words[1].rstrip("+"))))
            except ValueError:
                continue
    if run.returncode != 0 or not sizes:
        return None
    return min(c for c, _ in sizes), min(m for _, m in sizes)


def granted_cpus(environ=os.environ):
    """The CPUs Slurm gave the job this runs in, or None outside one."""
    for key in ("SLURM_CPUS_PER_TASK", "SLURM_CPUS_ON_NODE"):
        value = environ.get(key, "")
        if value.isdigit() and int(value) > 0:
            return int(value)
    return None
