"""The workflow through its Slurm profile, on a single-node Slurm started
for the test whose node has other CPUs than the machine: every picture is
made in a Slurm job, the entries go to the scheduler in groups, a broken
entry costs only its own pictures, no job asks for more than the node has,
each uses what Slurm gave it, and a job that can never start fails at once
with the reason."""
import os
import re
import shutil
import socket
import subprocess
import time
import unittest

from harness import TOP, ArchiveChecks, Workspace, archive_sample
from minislurm import MiniSlurm

PROFILE = TOP / "workflow" / "profiles" / "slurm"
# The node's CPUs: not the machine's (unless it has six), so that a job's
# Snakemake that took the machine's would show.
NODE_CPUS = 6
CLUSTER = None


def setUpModule():
    global CLUSTER
    # A second partition whose time limit no job of the workflow fits in.
    CLUSTER = MiniSlurm(cpus=NODE_CPUS, partitions="PartitionName=short Nodes=NODE MaxTime=1 State=UP")
    CLUSTER.__enter__()


def tearDownModule():
    CLUSTER.stop()


def submitted(outcome):
    """The Slurm job ids Snakemake says it submitted."""
    return set(re.findall(r"with external jobid '(\d+)'", outcome.stdout + outcome.stderr))


def job_state(job):
    shown = subprocess.run(["scontrol", "show", "job", job], env=CLUSTER.env, capture_output=True, text=True)
    return re.search(r"JobState=(\S+)", shown.stdout).group(1)


class ThroughSlurm(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.ws = Workspace()
        cls.entries = sorted(cls.ws.add_small_set() + ["three"])
        shutil.copy(TOP / "tests/fixtures/three_elements.pdb", cls.ws.structures / "three.pdb")
        # Two entries to a job: four entries are two scheduler jobs, each
        # within two of the node's cores and 4000 MB.
        cls.outcome = cls.ws.snakemake(
            "--group-components", "entry=2", "--cores", "2", "--resources", "mem_mb=3000",
            "--latency-wait", "5", profile=PROFILE, env=CLUSTER.env, check=False,
        )

    @classmethod
    def tearDownClass(cls):
        cls.ws.remove()

    def test_the_run_succeeds(self):
        self.assertEqual(self.outcome.returncode, 0, self.outcome.stderr[-4000:] + CLUSTER.logs())

    def test_every_picture_was_made_in_a_completed_slurm_job(self):
        jobs = submitted(self.outcome)
        self.assertEqual(len(jobs), 2)
        made_in = set()
        for entry in self.entries:
            for image in self.ws.json(f"{entry}/{entry}.json")["images"]:
                with self.subTest(image=image["file"]):
                    self.assertIn(image["slurm_job_id"], jobs)
                    self.assertEqual(image["host"], socket.gethostname())
                    made_in.add(image["slurm_job_id"])
        self.assertEqual(made_in, jobs)
        for job in jobs:
            with self.subTest(job=job):
                self.assertEqual(job_state(job), "COMPLETED")
                self.assertTrue((self.ws.out / "logs" / "slurm" / f"{job}.out").exists())

    def test_the_gallery_is_complete(self):
        whole = self.ws.json("images.json")
        self.assertEqual([(e["entry"], e["status"]) for e in whole["entries"]], [(e, "ok") for e in self.entries])
        page = (self.ws.out / "index.html").read_text()
        for e in whole["entries"]:
            for image in e["images"]:
                self.assertTrue((self.ws.out / image["file"]).exists())
                self.assertIn(f'src="{image["thumbnail"]}"', page)


class ArchiveThroughSlurm(ArchiveChecks, unittest.TestCase):
    """The archive sample through the shipped profile as it is: twenty
    entries a job, asking for up to 64 CPUs, on a node of six."""

    pictures = [("front", "chain"), ("front", "entity")]

    @classmethod
    def setUpClass(cls):
        cls.ws = Workspace(pictures={"views": ["front"], "colourings": ["chain", "entity"], "style": "auto"},
                           size="48x48", thumbnail=24)
        cls.made, cls.broken = archive_sample(cls.ws.structures)
        cls.outcome = cls.ws.snakemake("--latency-wait", "5", profile=PROFILE, env=CLUSTER.env, check=False)

    @classmethod
    def tearDownClass(cls):
        cls.ws.remove()

    def test_no_job_pended_or_failed_and_each_used_the_nodes_cpus(self):
        jobs = submitted(self.outcome)
        entries = len(self.made) + len(self.broken)
        self.assertEqual(len(jobs), -(-entries // 20), self.outcome.stderr[-3000:])
        for job in jobs:
            with self.subTest(job=job):
                self.assertEqual(job_state(job), "COMPLETED")
                log = (self.ws.out / "logs" / "slurm" / f"{job}.out").read_text()
                # The job's own Snakemake ran on the CPUs Slurm gave it.
                self.assertIn(f"Provided cores: {NODE_CPUS}\n", log)
        queue = subprocess.run(["squeue", "--noheader"], env=CLUSTER.env, capture_output=True, text=True)
        self.assertEqual(queue.stdout.strip(), "")
        self.assertIn(f"the smallest node has {NODE_CPUS} CPUs", self.outcome.stderr)


class CannotStart(unittest.TestCase):
    def test_a_job_no_node_can_take_fails_within_a_minute_naming_the_reason(self):
        ws = Workspace()
        self.addCleanup(ws.remove)
        shutil.copy(TOP / "examples/1a1p.pdb", ws.structures / "1a1p.pdb")
        start = time.monotonic()
        # Every job asks for five minutes or more; the partition allows one.
        run = ws.snakemake("--latency-wait", "5", profile=PROFILE, env=dict(CLUSTER.env, SBATCH_PARTITION="short"),
                           check=False)
        self.assertLess(time.monotonic() - start, 60)
        self.assertNotEqual(run.returncode, 0)
        self.assertIn("Reason=PartitionTimeLimit", run.stdout + run.stderr)
        for job in submitted(run):
            with self.subTest(job=job):
                self.assertEqual(job_state(job), "CANCELLED")
                self.assertIn("Reason=PartitionTimeLimit", (ws.out / "logs" / "slurm" / f"{job}.out").read_text())


if __name__ == "__main__":
    unittest.main()
