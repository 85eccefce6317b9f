"""The workflow on a few small entries, on this machine: what a run makes,
what a second one does, what a changed input redoes, and how a broken input
or a broken picture fails alone."""
import gzip
import os
import re
import shutil
import stat
import subprocess
import sys
import unittest
from pathlib import Path

from PIL import Image

from harness import PDBSCENE, PICTURES, TOP, ArchiveChecks, Workspace, archive_sample, pdb_atoms_and_chains

LOCAL = TOP / "workflow" / "profiles" / "local"
# The archive sample's pictures: few and tiny, so that some 200 entries
# stay quick.
SAMPLE = {"views": ["front"], "colourings": ["chain", "entity"], "style": "auto"}
TINY = {"size": "48x48", "thumbnail": 24}

PICTURES_PER_ENTRY = len(PICTURES["views"]) * len(PICTURES["colourings"])


def mtimes(folder):
    return {p: p.stat().st_mtime_ns for p in Path(folder).rglob("*") if p.is_file() and "logs" not in p.parts}


class ACompleteRun(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.ws = Workspace()
        cls.entries = cls.ws.add_small_set()
        cls.planned = cls.ws.planned_jobs()
        cls.ws.snakemake()

    @classmethod
    def tearDownClass(cls):
        cls.ws.remove()

    def test_dry_run_lists_each_entrys_jobs_and_one_gallery(self):
        n = len(self.entries)
        self.assertEqual(
            self.planned,
            {"all": 1, "gallery": 1, "probe": n, "entry": n, "render": n * PICTURES_PER_ENTRY, "ligands": n},
        )

    def test_every_entry_has_its_pictures_thumbnails_and_record(self):
        expected = {
            "1a1p": pdb_atoms_and_chains(TOP / "examples/1a1p.pdb"),
            "small491": pdb_atoms_and_chains(self.ws.structures / "small491.pdb.gz"),
            # Two _atom_site rows of one chain A.
            "1abc": (2, 1),
        }
        for entry, (atoms, chains) in expected.items():
            with self.subTest(entry=entry):
                record = self.ws.json(f"{entry}/{entry}.json")
                self.assertEqual((record["status"], record["atoms"], record["chains"], record["models"]), ("ok", atoms, chains, 1))
                self.assertEqual(record["style"], "spacefill")
                pictures = {(i["view"], i["colouring"]) for i in record["images"]}
                self.assertEqual(pictures, {(v, c) for v in PICTURES["views"] for c in PICTURES["colourings"]})
                for image in record["images"]:
                    with Image.open(self.ws.out / image["file"]) as im:
                        self.assertEqual(im.size, (200, 200))
                        self.assertEqual((image["width"], image["height"]), im.size)
                        # Not one flat colour: the molecule is in it.
                        self.assertGreater(len(im.convert("RGB").getcolors(1 << 16) or range(1 << 16)), 8)
                    with Image.open(self.ws.out / image["thumbnail"]) as th:
                        self.assertEqual(th.size, (64, 64))
                    self.assertEqual(image["bytes"], (self.ws.out / image["file"]).stat().st_size)
                    self.assertIn(entry, image["caption"])
                    self.assertIn("by " + {"bfactor": "B-factor"}.get(image["colouring"], image["colouring"]), image["caption"])
                    self.assertGreater(image["povray_seconds"], 0)
                    self.assertGreater(image["pdbscene_seconds"], 0)

    def test_images_json_and_the_page_name_every_picture(self):
        whole = self.ws.json("images.json")
        self.assertEqual(sorted(e["entry"] for e in whole["entries"]), sorted(self.entries))
        page = (self.ws.out / "index.html").read_text()
        for e in whole["entries"]:
            self.assertEqual(e["status"], "ok")
            for image in e["images"]:
                self.assertIn(f'href="{image["file"]}"', page)
                self.assertIn(f'src="{image["thumbnail"]}"', page)
                self.assertIn(f"<figcaption>{image['caption']}</figcaption>", page)

    def test_a_second_run_does_nothing(self):
        before = mtimes(self.ws.out)
        self.assertEqual(self.ws.planned_jobs(), {})
        self.ws.snakemake()
        self.assertEqual(mtimes(self.ws.out), before)


class ChangedInputs(unittest.TestCase):
    """A structure whose content changes, and one added, redo their own
    entries and the gallery; the others' files stay as they were."""

    def test_only_the_changed_and_the_added_entry_are_redone(self):
        ws = Workspace()
        self.addCleanup(ws.remove)
        ws.add_small_set()
        ws.snakemake()
        before = mtimes(ws.out)

        lines = (TOP / "examples/1a1p.pdb").read_text().splitlines(keepends=True)
        last_atom = max(i for i, line in enumerate(lines) if line.startswith("ATOM  "))
        (ws.structures / "1a1p.pdb").write_text("".join(lines[:last_atom] + lines[last_atom + 1 :]))
        shutil.copy(TOP / "tests/fixtures/three_elements.pdb", ws.structures / "three.pdb")
        self.assertEqual(ws.planned_entries(), {"1a1p", "three"})
        ws.snakemake()

        after = mtimes(ws.out)
        for p, t in before.items():
            redone = p.name in ("index.html", "images.json") or "1a1p" in p.parts
            with self.subTest(file=str(p.relative_to(ws.out))):
                self.assertEqual(after[p] != t, redone)
        self.assertEqual(ws.json("1a1p/1a1p.json")["atoms"], pdb_atoms_and_chains(TOP / "examples/1a1p.pdb")[0] - 1)
        self.assertEqual(ws.json("three/three.json")["status"], "ok")
        self.assertEqual(len(ws.json("images.json")["entries"]), 4)


def fake_povray(folder, body):
    """A POV-Ray that writes part of a real picture where +O says and then
    does what `body` says."""
    real = TOP / "docs" / "1a1p-pov37.png"
    path = Path(folder) / "povray"
    path.write_text(
        "#!/bin/sh\n"
        'for a; do case $a in +O*) out=${a#+O} ;; esac; done\n'
        f'head -c 2000 "{real}" > "$out"\n' + body + "\n"
    )
    path.chmod(path.stat().st_mode | stat.S_IXUSR)
    return path


class Failures(unittest.TestCase):
    """Broken inputs and broken pictures: each fails its own entry, with the
    converter's (or the check's) message in the gallery, while the others
    finish; a failed entry leaves no picture that looks done."""

    @classmethod
    def setUpClass(cls):
        cls.ws = ws = Workspace()
        shutil.copy(TOP / "examples/1a1p.pdb", ws.structures / "1a1p.pdb")
        with open(TOP / "examples/3mht.pdb", "rb") as f:
            whole = gzip.compress(f.read())
        (ws.structures / "cut.pdb.gz").write_bytes(whole[: len(whole) // 2])
        (ws.structures / "notes.pdb").write_text("These are not atoms.\nNor is this.\n")
        # The structures named by a list file, which may name them anywhere.
        (ws.root / "list.txt").write_text("# the set\nstructures/1a1p.pdb\nstructures/cut.pdb.gz\n\nstructures/notes.pdb\n")
        ws.structures = ws.root / "list.txt"
        cls.outcome = ws.snakemake("--keep-going", check=False)

    @classmethod
    def tearDownClass(cls):
        cls.ws.remove()

    def test_the_run_fails_but_the_good_entry_is_complete(self):
        self.assertNotEqual(self.outcome.returncode, 0)
        record = self.ws.json("1a1p/1a1p.json")
        self.assertEqual(record["status"], "ok")
        self.assertEqual(len(record["images"]), PICTURES_PER_ENTRY)

    def test_each_broken_entry_shows_the_converters_message(self):
        states = {e["entry"]: e for e in self.ws.json("images.json")["entries"]}
        page = (self.ws.out / "index.html").read_text()
        for entry, message in [("cut", "cut.pdb.gz: compressed data is truncated"), ("notes", "is not a structure file")]:
            with self.subTest(entry=entry):
                record = self.ws.json(f"{entry}/{entry}.json")
                self.assertEqual((record["status"], record["log"]), ("failed", f"logs/{entry}/probe.log"))
                self.assertIn(message, record["reason"])
                self.assertEqual(states[entry]["status"], "failed")
                self.assertIn(message, page)
                self.assertFalse(list((self.ws.out / entry).glob("**/*.png")))

    def test_the_next_run_retries_only_the_broken_entries(self):
        self.assertEqual(self.ws.planned_entries(), {"cut", "notes"})

    def test_the_run_says_how_many_failed_and_where_the_gallery_is(self):
        said = self.outcome.stdout + self.outcome.stderr
        self.assertIn("1 of 3 entries made, 2 failed; the gallery: out/index.html", said)

    def test_a_removed_entry_and_a_fixed_one_leave_the_gallery_whole(self):
        ws = Workspace()
        self.addCleanup(ws.remove)
        shutil.copy(TOP / "examples/1a1p.pdb", ws.structures / "good.pdb")
        (ws.structures / "a.pdb.gz").write_bytes(gzip.compress(b"garbage")[:10])
        (ws.structures / "b.pdb").write_text("not atoms\n")
        ws.snakemake("--keep-going", check=False)

        def states():
            return [(e["entry"], e["status"]) for e in ws.json("images.json")["entries"]]

        self.assertEqual(states(), [("a", "failed"), ("b", "failed"), ("good", "ok")])
        # With the last broken one gone there is no job left to run, and
        # still the gallery is made again.
        (ws.structures / "a.pdb.gz").unlink()
        (ws.structures / "b.pdb").unlink()
        ws.snakemake()
        self.assertEqual(states(), [("good", "ok")])
        (ws.structures / "a.pdb.gz").write_bytes(gzip.compress((TOP / "examples/1a1p.pdb").read_bytes()))
        ws.snakemake()
        self.assertEqual(states(), [("a", "ok"), ("good", "ok")])
        self.assertNotIn("failed", (ws.out / "index.html").read_text().split("<body>")[1])


class BrokenPictures(unittest.TestCase):
    def test_a_picture_povray_did_not_finish_is_not_taken(self):
        cases = [
            ("exits 0 after a cut picture", "exit 0", "does not read back"),
            ("killed part way", "kill -9 $$", "POV-Ray could not render"),
        ]
        for name, body, message in cases:
            with self.subTest(povray=name):
                ws = Workspace()
                self.addCleanup(ws.remove)
                shutil.copy(TOP / "examples/1a1p.pdb", ws.structures / "1a1p.pdb")
                run = ws.snakemake("--keep-going", config=[f"povray={fake_povray(ws.root, body)}"], check=False)
                self.assertNotEqual(run.returncode, 0)
                self.assertEqual(list(ws.out.glob("1a1p/**/*.png")), [])
                record = ws.json("1a1p/1a1p.json")
                self.assertEqual(record["status"], "failed")
                self.assertEqual(len(record["failed_pictures"]), PICTURES_PER_ENTRY)
                self.assertIn(message, record["reason"])
                self.assertIn(record["log"], [f"logs/1a1p/{v}_{c}.log" for v in PICTURES["views"] for c in PICTURES["colourings"]])


@unittest.skipUnless(os.environ.get("INSTALL_PREFIX"), "needs INSTALL_PREFIX, an installed tree")
class Installed(unittest.TestCase):
    def test_the_installed_workflow_runs_the_installed_commands(self):
        prefix = Path(os.environ["INSTALL_PREFIX"]).resolve()
        ws = Workspace()
        self.addCleanup(ws.remove)
        shutil.copy(TOP / "examples/1a1p.pdb", ws.structures / "1a1p.pdb")
        run = ws.snakemake("--printshellcmds", snakefile=prefix / "share/pdbscene/workflow/Snakefile")
        printed = run.stdout + run.stderr
        self.assertIn(f"--render={prefix}/bin/pdbscene-render --pdbscene={prefix}/bin/pdbscene", printed)
        self.assertEqual(ws.json("1a1p/1a1p.json")["status"], "ok")


class ShippedConfig(unittest.TestCase):
    def test_nine_pictures_an_entry_each_with_its_view_and_colouring(self):
        ws = Workspace(pictures={})
        self.addCleanup(ws.remove)
        shutil.copy(TOP / "examples/1a1p.pdb", ws.structures / "1a1p.pdb")
        run = ws.snakemake("--dry-run", "--printshellcmds")
        printed = run.stdout + run.stderr
        for view in ("front", "side", "top"):
            for colouring in ("chain", "entity", "bfactor"):
                with self.subTest(view=view, colouring=colouring):
                    self.assertEqual(printed.count(f"--png={ws.out}/1a1p/1a1p_{view}_{colouring}.png "), 1)
                    self.assertIn(f"--view={view} --colouring={colouring} ", printed)
                    self.assertIn(f" -- --view {view} --color {colouring} --style auto 2>", printed)
        self.assertEqual(ws.planned_jobs()["render"], 9)


class Style(unittest.TestCase):
    def test_the_style_the_converter_chose_else_the_one_asked_for(self):
        # The converter names the style auto chose (a cartoon, for 1A1P's one
        # chain); a style asked for by name it does not repeat.
        cases = [("auto", "cartoon"), ("sticks", "sticks")]
        for asked, recorded in cases:
            with self.subTest(asked=asked):
                ws = Workspace(style=asked)
                self.addCleanup(ws.remove)
                shutil.copy(TOP / "examples/1a1p.pdb", ws.structures / "1a1p.pdb")
                ws.snakemake()
                record = ws.json("1a1p/1a1p.json")
                self.assertEqual(record["style"], recorded)
                self.assertEqual(record["warnings"], [])
                for image in record["images"]:
                    self.assertEqual(image["style"], recorded)
                    self.assertIn(f", {recorded}, ", image["caption"])


class Resources(unittest.TestCase):
    def test_each_picture_asks_for_the_memory_its_atoms_need_and_its_threads(self):
        """What a job asks for must cover the atoms the entry really has,
        guessed from its file's size before any job ran, compressed or not.
        A megabyte an atom and no base, so that the request is the guess."""
        ws = Workspace(threads_per_render=3, mem_base_mb=0, mem_kb_per_atom=1024)
        self.addCleanup(ws.remove)
        entries = ws.add_small_set()
        (ws.structures / "z1a1p.pdb.gz").write_bytes(gzip.compress((TOP / "examples/1a1p.pdb").read_bytes(), 9))
        shutil.copy(TOP / "examples/3mht.pdb", ws.structures / "3mht.pdb")
        (ws.structures / "z3mht.pdb.gz").write_bytes(gzip.compress((TOP / "examples/3mht.pdb").read_bytes(), 9))
        atoms = {"1a1p": 205, "z1a1p": 205, "small491": 259, "1abc": 2, "3mht": 3115, "z3mht": 3115}
        run = ws.snakemake("--dry-run", "--cores", "4")
        asked = {}
        for job in (run.stdout + run.stderr).split("rule render:")[1:]:
            entry = re.search(r"entry=([^,\s]+)", job).group(1)
            asked[entry] = (int(re.search(r"threads: (\d+)", job).group(1)), int(re.search(r"mem_mb=(\d+)", job).group(1)))
        self.assertEqual(sorted(asked), sorted(entries + ["z1a1p", "3mht", "z3mht"]))
        for entry, (threads, mem_mb) in asked.items():
            with self.subTest(entry=entry):
                self.assertEqual(threads, 3)
                self.assertGreaterEqual(mem_mb, atoms[entry])


class ArchiveSample(ArchiveChecks, unittest.TestCase):
    """Some 200 copies of real structures under odd names and the broken
    kinds of file, through the local profile. More jobs than cores: each
    picture's job waits most of its time in POV-Ray's start-up, idle."""

    pictures = [("front", "chain"), ("front", "entity")]

    @classmethod
    def setUpClass(cls):
        cls.ws = Workspace(pictures=SAMPLE, **TINY)
        cls.made, cls.broken = archive_sample(cls.ws.structures)
        cls.outcome = cls.ws.snakemake("--cores", "6", profile=LOCAL, check=False)

    @classmethod
    def tearDownClass(cls):
        cls.ws.remove()

    def test_two_files_of_one_id_are_both_made_with_a_warning(self):
        said = self.outcome.stdout + self.outcome.stderr
        self.assertIn("dup.pdb and dup.cif would both be entry dup: dup.cif is entry dup.cif", said)
        records = self.records()
        for dup in ("dup.pdb", "dup.cif"):
            with self.subTest(dup=dup):
                # As many atoms as the other copies of the same file.
                copies = {records[n]["atoms"] for n, source in self.made.items() if source == self.made[dup]}
                self.assertEqual(copies, {records[dup]["atoms"]})


class OneChain(unittest.TestCase):
    def test_the_entity_picture_of_one_chain_is_its_chain_picture(self):
        """The workflow makes one picture for both colourings of a one-chain
        entry: they must be the same, pixel for pixel."""
        ws = Workspace()
        self.addCleanup(ws.remove)
        pictures = {}
        for colouring in ("chain", "entity"):
            scene = ws.root / f"{colouring}.pov"
            subprocess.run([TOP / "scripts/render", "--povray", "3.7", "--color", colouring, "--size", "48x48",
                            "-o", scene, "--", TOP / "examples/1a1p.pdb"], check=True, capture_output=True,
                           env=dict(os.environ, PDBSCENE=PDBSCENE))
            with Image.open(scene.with_suffix(".png")) as im:
                pictures[colouring] = im.convert("RGB").tobytes()
        self.assertEqual(pictures["chain"], pictures["entity"])


class LigandPictures(unittest.TestCase):
    """One close-up an entry's distinct ligand, named and captioned by it,
    beside the config's pictures; none where there is no ligand, and none
    at all with ligand_pictures false."""

    PICTURES = {"views": ["front"], "colourings": ["chain"], "style": "auto"}

    def run_on(self, config=()):
        ws = Workspace(pictures=self.PICTURES, **TINY)
        self.addCleanup(ws.remove)
        shutil.copy(TOP / "examples/3mht.pdb", ws.structures / "3mht.pdb")
        # Its one HETATM residue, HEM C 3, is a lone iron: too small to be a
        # ligand of its own.
        shutil.copy(TOP / "tests/fixtures/three_elements.pdb", ws.structures / "three.pdb")
        # SAH written as ATOM records, as some programs write every residue:
        # the converter frames HETATM residues alone, so no close-up is asked.
        lines = (TOP / "examples/3mht.pdb").read_text().splitlines(keepends=True)
        (ws.structures / "atoms.pdb").write_text(
            "".join("ATOM  " + l[6:] if l.startswith("HETATM") and l[17:20] == "SAH" else l for l in lines))
        planned = ws.planned_jobs_of(config=config)
        ws.snakemake(config=config)
        return ws, planned

    def test_the_entry_with_a_ligand_gets_its_close_up_and_the_other_none(self):
        ws, planned = self.run_on()
        self.assertEqual(planned["ligands"], 3)
        # 3MHT's HETATM records are SAH (26 atoms) and waters.
        record = ws.json("3mht/3mht.json")
        self.assertEqual(record["status"], "ok")
        close_ups = [i for i in record["images"] if i.get("ligand")]
        self.assertEqual([(i["ligand"], i["file"], i["view"], i["colouring"]) for i in close_ups],
                         [("SAH", "3mht/3mht-ligand-SAH.png", "ligand", "SAH")])
        close_up = close_ups[0]
        self.assertEqual(close_up["caption"], "3mht, ligand SAH and the residues within 6 Å")
        # The fold's style stays the entry's; the close-up does not count.
        self.assertEqual(record["style"], "cartoon")
        front = next(i for i in record["images"] if not i.get("ligand"))
        with Image.open(ws.out / close_up["file"]) as im, Image.open(ws.out / front["file"]) as whole:
            self.assertEqual(im.size, (48, 48))
            self.assertGreater(len(im.convert("RGB").getcolors(1 << 16) or range(1 << 16)), 8)
            # A picture of its own, not the front view again.
            self.assertNotEqual(im.convert("RGB").tobytes(), whole.convert("RGB").tobytes())
        self.assertTrue((ws.out / close_up["thumbnail"]).is_file())
        page = (ws.out / "index.html").read_text()
        self.assertIn(f'href="{close_up["file"]}"', page)
        self.assertIn("<figcaption>3mht, ligand SAH and the residues within 6 ", page)
        three = ws.json("three/three.json")
        self.assertEqual(three["status"], "ok")
        self.assertEqual([i for i in three["images"] if i.get("ligand")], [])
        atoms = ws.json("atoms/atoms.json")
        self.assertEqual(atoms["status"], "ok", atoms.get("reason"))
        self.assertEqual([i for i in atoms["images"] if i.get("ligand")], [])
        self.assertEqual(sorted(p.name for p in ws.out.rglob("*-ligand-*.png")),
                         ["3mht-ligand-SAH.png", "3mht-ligand-SAH.png"])
        # A second run has nothing to do.
        self.assertEqual(ws.planned_jobs(), {})

    def test_ligand_pictures_false_makes_none(self):
        ws, planned = self.run_on(config=["ligand_pictures=false"])
        self.assertNotIn("ligands", planned)
        self.assertEqual([i for i in ws.json("3mht/3mht.json")["images"] if i.get("ligand")], [])
        self.assertEqual(list(ws.out.rglob("*ligand*")), [])


class Names(unittest.TestCase):
    def test_any_name_makes_its_pictures_where_they_should_be_and_nothing_else(self):
        # file name, entry
        cases = [
            ("a b.pdb", "a b"),
            ("it's.pdb", "it's"),
            ('say "hi".pdb', 'say "hi"'),
            ("$HOME.pdb", "$HOME"),
            ("it's $HOME.pdb", "it's $HOME"),
            ("""it's "x" `touch PWNED`.pdb""", """it's "x" `touch PWNED`"""),
            ("a;touch PWNED.pdb", "a;touch PWNED"),
            ("`touch PWNED`.pdb", "`touch PWNED`"),
            ("x=1.pdb", "x=1"),
            ("a{b}.pdb", "a%7Bb%7D"),
            ("a{}.pdb", "a{}"),
            ("a,b\\c 100%.pdb", "a%2Cb\\c 100%"),
            ("-x.pdb", "-x"),
            ("--help.pdb", "--help"),
            ("+x.pdb", "+x"),
            ("a +Oevil.pdb", "a +Oevil"),
            ("ü Grüße.pdb", "ü Grüße"),
            ("1a1p.pdb.gz", "1a1p"),
        ]
        ws = Workspace(pictures={"views": ["front"], "colourings": ["chain"], "style": "auto"}, size="48x48")
        self.addCleanup(ws.remove)
        for name, _ in cases:
            shutil.copy(TOP / "examples/1a1p.pdb", ws.structures / name)
        ws.snakemake(profile=LOCAL)
        expected = {"index.html", "images.json"}
        for name, entry in cases:
            with self.subTest(name=name):
                record = ws.json(f"{entry}/{entry}.json")
                self.assertEqual((record["status"], record["source"]), ("ok", name))
                expected |= {f"{entry}/{entry}.json", f"{entry}/{entry}.html", f"{entry}/{entry}_front_chain.png",
                             f"{entry}/thumbs/{entry}_front_chain.png"}
        made = {str(p.relative_to(ws.out)) for p in ws.out.rglob("*") if p.is_file() and p.relative_to(ws.out).parts[0] not in ("logs", ".pdbscene")}
        self.assertEqual(made, expected)
        self.assertEqual(sorted(p.name for p in ws.root.iterdir()), [".snakemake", "config.yaml", "out", "structures"])
        self.assertEqual(sorted(p.name for p in ws.structures.iterdir()), sorted(name for name, _ in cases))


class FolderContents(unittest.TestCase):
    def test_nothing_a_folder_holds_stops_the_run(self):
        """What entries a folder gives, in process: two files of one id both
        made, the short id to the PDB text; what cannot be an entry left out
        with a warning."""
        sys.path.insert(0, str(TOP / "workflow" / "scripts"))
        import entries

        ws = Workspace()
        self.addCleanup(ws.remove)
        for name in ["1abc.cif", "1abc.pdb", "1abc.pdb.gz", "2xyz.cif.gz", "2xyz.mmcif", ".hidden.pdb", "tab\there.pdb",
                     "notes.txt"]:
            (ws.structures / name).write_text("")
        (ws.structures / "folder.pdb").mkdir()
        (ws.structures / "gone.pdb").symlink_to(ws.root / "nowhere.pdb")
        found, warnings = entries.list_structures(ws.structures)
        self.assertEqual({e: os.path.basename(p) for e, p in found.items()}, {
            "1abc": "1abc.pdb", "1abc.cif": "1abc.cif", "1abc.pdb.gz": "1abc.pdb.gz",
            "2xyz": "2xyz.cif.gz", "2xyz.mmcif": "2xyz.mmcif", "tab%09here": "tab\there.pdb",
        })
        said = "\n".join(warnings)
        for words in ["1abc.pdb and 1abc.cif would both be entry 1abc: 1abc.cif is entry 1abc.cif",
                      "2xyz.cif.gz and 2xyz.mmcif would both be entry 2xyz", "'.hidden.pdb'", "folder.pdb: not a file",
                      "gone.pdb: not a file"]:
            self.assertIn(words, said)


class Config(unittest.TestCase):
    def test_one_word_is_a_list_and_an_unknown_name_is_refused_before_any_job(self):
        # --config words, the render jobs planned or the words the refusal names
        cases = [
            (["views=front"], 2),
            (["views=front,side", "colourings=entity"], 2),
            (["views=-x", "colourings=ss"], 1),
            (["views=diagonal"], ["'diagonal' is not one of", "'front', 'side', 'top'"]),
            (["colourings=rainbow"], ["'rainbow' is not one of", "'chain', 'entity', 'bfactor'"]),
            (["style=wireframe"], ["'wireframe' is not one of", "'spacefill', 'ball-and-stick', 'sticks', 'cartoon'"]),
            (["thumbnail=40; touch PWNED"], ["'40; touch PWNED' is not of type 'integer'"]),
            (["size=48x48; touch PWNED"], ["does not match"]),
            (["view=front"], ["Additional properties are not allowed ('view' was unexpected)"]),
        ]
        ws = Workspace()
        self.addCleanup(ws.remove)
        shutil.copy(TOP / "examples/1a1p.pdb", ws.structures / "1a1p.pdb")
        for config, expected in cases:
            with self.subTest(config=config):
                if isinstance(expected, int):
                    run = ws.snakemake("--dry-run", "--quiet", "rules", config=config)
                    self.assertRegex(run.stdout + run.stderr, rf"\brender\s+{expected}\b")
                else:
                    run = ws.snakemake("--dry-run", config=config, check=False)
                    self.assertNotEqual(run.returncode, 0)
                    for words in expected:
                        self.assertIn(words, run.stdout + run.stderr)
        self.assertFalse(list(ws.root.rglob("PWNED")))
        self.assertFalse((ws.out / ".pdbscene").exists())


class Lint(unittest.TestCase):
    def test_snakemake_lint_is_clean(self):
        ws = Workspace()
        self.addCleanup(ws.remove)
        ws.add_small_set()
        run = ws.snakemake("--lint")
        self.assertIn("Congratulations, your workflow is in a good condition!", run.stdout + run.stderr)


if __name__ == "__main__":
    unittest.main()
