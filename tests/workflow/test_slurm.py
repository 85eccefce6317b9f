"""The workflow through its Slurm profile, on a single-node Slurm started
for the test: every picture is made in a Slurm job, the entries go to the
scheduler in groups, and the gallery is complete."""
import re
import shutil
import socket
import subprocess
import unittest

from harness import TOP, Workspace
from minislurm import MiniSlurm

PROFILE = TOP / "workflow" / "profiles" / "slurm"


class ThroughSlurm(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.cluster = MiniSlurm(cpus=2)
        cls.cluster.__enter__()
        try:
            cls.ws = Workspace()
            cls.entries = sorted(cls.ws.add_small_set() + ["three"])
            shutil.copy(TOP / "tests/fixtures/three_elements.pdb", cls.ws.structures / "three.pdb")
            # Two entries to a job: four entries are two scheduler jobs, each
            # within the node's two cores and 4000 MB.
            cls.outcome = cls.ws.snakemake(
                "--group-components", "entry=2", "--cores", "2", "--resources", "mem_mb=3000",
                "--latency-wait", "5", profile=PROFILE, env=cls.cluster.env, check=False,
            )
        except BaseException:
            cls.cluster.stop()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.cluster.stop()
        cls.ws.remove()

    def slurm_jobs(self):
        """The Slurm job ids Snakemake says it submitted."""
        return set(re.findall(r"with external jobid '(\d+)'", self.outcome.stdout + self.outcome.stderr))

    def test_the_run_succeeds(self):
        self.assertEqual(self.outcome.returncode, 0, self.outcome.stderr[-4000:] + self.cluster.logs())

    def test_every_picture_was_made_in_a_completed_slurm_job(self):
        jobs = self.slurm_jobs()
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
                shown = subprocess.run(["scontrol", "show", "job", job], env=self.cluster.env, capture_output=True, text=True)
                self.assertIn("JobState=COMPLETED", shown.stdout)
                self.assertTrue((self.ws.out / "logs" / "slurm" / f"{job}.out").exists())

    def test_the_gallery_is_complete(self):
        whole = self.ws.json("images.json")
        self.assertEqual([(e["entry"], e["status"]) for e in whole["entries"]], [(e, "ok") for e in self.entries])
        page = (self.ws.out / "index.html").read_text()
        for e in whole["entries"]:
            for image in e["images"]:
                self.assertTrue((self.ws.out / image["file"]).exists())
                self.assertIn(f'src="{image["thumbnail"]}"', page)


if __name__ == "__main__":
    unittest.main()
