"""A single-node Slurm on this machine, for the tests: munged, slurmctld and
slurmd with their keys, configuration, state and logs in a temporary folder,
on ports of their own, run as root; stopped by their process ids.

    with MiniSlurm(cpus=2) as cluster:
        subprocess.run(["sbatch", ...], env=cluster.env)
"""
import os
import signal
import socket
import subprocess
import tempfile
import time
from pathlib import Path


def free_port():
    with socket.socket() as s:
        s.bind(("", 0))
        return s.getsockname()[1]


def alive(pid):
    """Running, and not a zombie waiting for a parent to collect it."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


class MiniSlurm:
    def __init__(self, cpus=2, memory_mb=4000, partitions=""):
        """A node of `cpus` CPUs and `memory_mb` MB (whatever the machine
        has) in the default partition "test", and the lines of any other
        partitions of it (PartitionName=... Nodes=NODE ...; NODE is the
        node's name)."""
        self.cpus = cpus
        self.memory_mb = memory_mb
        self.partitions = partitions
        self.dir = Path(tempfile.mkdtemp(prefix="pdbscene-slurm-"))
        self.pidfiles = []

    def __enter__(self):
        try:
            self._start()
        except BaseException:
            self.stop()
            raise
        return self

    def __exit__(self, *exc):
        self.stop()

    def _start(self):
        d = self.dir
        for sub in ("munge", "state", "spool", "log"):
            (d / sub).mkdir(mode=0o700)
        key = d / "munge" / "munge.key"
        subprocess.run(["mungekey", "-c", "-k", str(key)], check=True, capture_output=True)
        self.socket = d / "munge" / "munge.socket"
        munge_pid = d / "munge" / "munged.pid"
        subprocess.run(
            ["munged", "--force", f"--socket={self.socket}", f"--key-file={key}", f"--pid-file={munge_pid}",
             f"--log-file={d / 'log/munged.log'}", f"--seed-file={d / 'munge/munged.seed'}"],
            check=True, capture_output=True,
        )
        self.pidfiles.append(munge_pid)

        host = socket.gethostname().split(".")[0]
        self.conf = d / "slurm.conf"
        self.conf.write_text(
            f"""ClusterName=pdbscenetest
SlurmctldHost={host}
SlurmUser=root
SlurmdUser=root
SlurmctldPort={free_port()}
SlurmdPort={free_port()}
AuthType=auth/munge
AuthInfo=socket={self.socket}
CredType=cred/munge
StateSaveLocation={d}/state
SlurmdSpoolDir={d}/spool
SlurmctldPidFile={d}/slurmctld.pid
SlurmdPidFile={d}/slurmd.pid
SlurmctldLogFile={d}/log/slurmctld.log
SlurmdLogFile={d}/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core_Memory
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
MpiDefault=none
ReturnToService=2
SlurmdParameters=config_overrides
MinJobAge=3600
SchedulerType=sched/builtin
NodeName={host} CPUs={self.cpus} RealMemory={self.memory_mb} State=UNKNOWN
PartitionName=test Nodes={host} Default=YES MaxTime=INFINITE State=UP
{self.partitions.replace("NODE", host)}
"""
        )
        self.env = dict(os.environ, SLURM_CONF=str(self.conf))
        subprocess.run(["slurmctld", "-f", str(self.conf)], check=True, env=self.env, capture_output=True)
        self.pidfiles.append(d / "slurmctld.pid")
        subprocess.run(["slurmd", "-f", str(self.conf)], check=True, env=self.env, capture_output=True)
        self.pidfiles.append(d / "slurmd.pid")
        self._wait_for_node()

    def _wait_for_node(self, seconds=60):
        deadline = time.time() + seconds
        while time.time() < deadline:
            run = subprocess.run(["sinfo", "-h", "-o", "%T"], env=self.env, capture_output=True, text=True)
            if run.returncode == 0 and run.stdout.strip() in ("idle", "mixed", "allocated"):
                return
            time.sleep(0.5)
        raise RuntimeError(f"the Slurm node did not come up:\n{self.logs()}")

    def logs(self):
        return "\n".join(f"== {p.name}\n{p.read_text(errors='replace')[-3000:]}" for p in sorted((self.dir / "log").glob("*.log")))

    def stop(self):
        """Each daemon this started, by the id its pid file holds, last
        started first; then the folder."""
        for pidfile in reversed(self.pidfiles):
            try:
                pid = int(pidfile.read_text().split()[0])
            except (OSError, ValueError, IndexError):
                continue
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                continue
            for _ in range(100):
                if not alive(pid):
                    break
                time.sleep(0.1)
            else:
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
        self.pidfiles = []
        subprocess.run(["rm", "-rf", str(self.dir)])
