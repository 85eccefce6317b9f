"""Posters through the workflow: an entry's picture in bands of rows, a job
a band, here and through a single-node Slurm started for the test, joined
into the picture scripts/render makes in one piece, pixel for pixel."""
import os
import re
import subprocess
import unittest

from PIL import Image

from harness import PDBSCENE, PICTURES, TOP, Workspace
from minislurm import MiniSlurm

PROFILE = TOP / "workflow" / "profiles" / "slurm"
RENDER = TOP / "scripts" / "render"
# 160 rows are five blocks of 32: four bands of one, one, one and two.
POSTER = ["poster_size=160x160", "poster_strips=4"]


def one_piece(ws):
    """1a1p as scripts/render draws it in one piece, in the tests' style."""
    subprocess.run([str(RENDER), "--size", "160x160", "--style", PICTURES["style"], "-o", str(ws.root / "one.pov"),
                    "--", str(ws.structures / "1a1p.pdb")], check=True, capture_output=True,
                   env={**os.environ, "PDBSCENE": PDBSCENE})
    return Image.open(ws.root / "one.png").convert("RGB")


class PosterTests:
    def test_each_band_is_a_job_and_the_poster_one_more(self):
        self.assertEqual(self.planned, {"poster_band": 4, "poster": 1, "posters": 1})

    def test_the_poster_is_the_one_piece_picture(self):
        poster = Image.open(self.ws.out / "1a1p" / "1a1p_poster.png").convert("RGB")
        picture = one_piece(self.ws)
        self.assertEqual(poster.size, (160, 160))
        self.assertEqual(list(poster.getdata()), list(picture.getdata()))


class Locally(PosterTests, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.ws = Workspace()
        (cls.ws.structures / "1a1p.pdb").write_bytes((TOP / "examples" / "1a1p.pdb").read_bytes())
        cls.planned = cls.ws.planned_jobs_of("posters", config=POSTER)
        cls.ws.snakemake("posters", config=POSTER)

    @classmethod
    def tearDownClass(cls):
        cls.ws.remove()


class ThroughSlurm(PosterTests, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.cluster = MiniSlurm(cpus=2)
        cls.cluster.__enter__()
        try:
            cls.ws = Workspace()
            (cls.ws.structures / "1a1p.pdb").write_bytes((TOP / "examples" / "1a1p.pdb").read_bytes())
            cls.planned = cls.ws.planned_jobs_of("posters", config=POSTER)
            cls.outcome = cls.ws.snakemake("posters", "--cores", "2", "--latency-wait", "5", config=POSTER,
                                           profile=PROFILE, env=cls.cluster.env)
        except BaseException:
            cls.cluster.stop()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.cluster.stop()
        cls.ws.remove()

    def test_the_bands_ran_as_slurm_jobs(self):
        jobs = set(re.findall(r"with external jobid '(\d+)'", self.outcome.stdout + self.outcome.stderr))
        self.assertEqual(len(jobs), 5)  # four bands and the join


if __name__ == "__main__":
    unittest.main()
