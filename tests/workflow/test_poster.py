"""Posters and turntables through the workflow, here and through a
single-node Slurm started for the test: an entry's picture in bands of
rows, a job a band, joined into the picture scripts/render makes in one
piece, pixel for pixel; a turntable's frames in shares, a job a share,
encoded into the movie scripts/render --turntable makes."""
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
# 8 frames in shares of 2, 3 and 3.
TURNTABLE = ["turntable_frames=8", "turntable_size=80x60", "turntable_shares=3"]


def one_piece(ws):
    """1a1p as scripts/render draws it in one piece, in the tests' style,
    without outlines, which the bands of a poster made a job each lack."""
    subprocess.run([str(RENDER), "--size", "160x160", "--outline", "off", "--style", PICTURES["style"],
                    "-o", str(ws.root / "one.pov"),
                    "--", str(ws.structures / "1a1p.pdb")], check=True, capture_output=True,
                   env={**os.environ, "PDBSCENE": PDBSCENE})
    return Image.open(ws.root / "one.png").convert("RGB")


def decoded(movie):
    """A movie's frames as RGB bytes, and their count."""
    run = subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-i", str(movie), "-f", "rawvideo",
                          "-pix_fmt", "rgb24", "-"], check=True, capture_output=True)
    return run.stdout, len(run.stdout) // (80 * 60 * 3)


def render_turntable(ws):
    """1a1p's turntable as scripts/render makes it, in the tests' style."""
    subprocess.run([str(RENDER), "--size", "80x60", "--turntable", "8", "--style", PICTURES["style"],
                    "-o", str(ws.root / "turn.pov"), "--", str(ws.structures / "1a1p.pdb")], check=True,
                   capture_output=True, env={**os.environ, "PDBSCENE": PDBSCENE})
    return ws.root / "turn.mp4"


class PosterTests:
    def test_each_band_is_a_job_and_the_poster_one_more(self):
        self.assertEqual(self.planned["posters"], {"poster_band": 4, "poster": 1, "posters": 1})

    def test_each_share_of_frames_is_a_job_after_the_scene_and_before_the_movie(self):
        self.assertEqual(self.planned["turntables"],
                         {"turntable_scene": 1, "turntable_share": 3, "turntable": 1, "turntables": 1})

    def test_the_turntable_is_the_one_scripts_render_makes(self):
        movie, frames = decoded(self.ws.out / "1a1p" / "1a1p_turntable.mp4")
        alone, alone_frames = decoded(render_turntable(self.ws))
        self.assertEqual((frames, alone_frames), (8, 8))
        differences = sum(abs(a - b) for a, b in zip(movie, alone)) / len(movie)
        self.assertLess(differences, 1.0)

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
        cls.planned = {t: cls.ws.planned_jobs_of(t, config=POSTER + TURNTABLE) for t in ("posters", "turntables")}
        cls.ws.snakemake("posters", "turntables", config=POSTER + TURNTABLE)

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
            cls.planned = {t: cls.ws.planned_jobs_of(t, config=POSTER + TURNTABLE) for t in ("posters", "turntables")}
            cls.outcome = cls.ws.snakemake("posters", "turntables", "--cores", "2", "--latency-wait", "5",
                                           config=POSTER + TURNTABLE, profile=PROFILE, env=cls.cluster.env)
        except BaseException:
            cls.cluster.stop()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.cluster.stop()
        cls.ws.remove()

    def test_the_bands_and_the_shares_ran_as_slurm_jobs(self):
        jobs = set(re.findall(r"with external jobid '(\d+)'", self.outcome.stdout + self.outcome.stderr))
        # Four bands and the join; the scene, three shares of frames and the movie.
        self.assertEqual(len(jobs), 10)


if __name__ == "__main__":
    unittest.main()
