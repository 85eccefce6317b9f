"""scripts/render with the names a file system allows, in files and folders:
each makes its scene and picture where they belong, writes nothing else
(the folders listed before and after; every file the command and its
children create, traced with strace, inside the case's folder), and no name
reaches POV-Ray's option parser, awk's assignments or a shell. Then its
progress: shown on a terminal, quiet elsewhere.

    python3 tests/scene/render_names.py        (PDBSCENE names the converter)
"""
import os
import pathlib
import pty
import re
import shutil
import struct
import subprocess
import tempfile
import unittest

TOP = pathlib.Path(__file__).resolve().parents[2]
RENDER = TOP / "scripts/render"
STRUCTURE = (TOP / "tests/fixtures/three_elements.pdb").read_bytes()
TABLE = TOP / "data/element.tab"

# (folder, structure file, words before the structure): what each one tries.
NAMES = [
    ("plain", "x.pdb", []),
    ("with space", "a b.pdb", []),
    ("quotes", "it's \"q\".pdb", []),
    ("dollar", "$HOME $(id).pdb", []),
    ("semicolon", "a;touch PWNED;.pdb", []),
    ("backquote", "`touch PWNED`.pdb", []),
    ("awk assignment", "x=1.pdb", []),  # the scene x=1.pov, no awk variable
    ("braces", "a{b,c}{}.pdb", []),
    ("glob", "*?[a].pdb", []),
    ("printf", "%s%n\\n.pdb", []),  # a format and a backslash, not read as such
    ("non-ASCII", "ü Ørsted 分子.pdb", []),
    ("leading plus", "+Oevil.pdb", []),  # no option of POV-Ray's
    ("option in the name", "a +Oevil.pdb", []),
    ("leading minus", "-x.pdb", ["--"]),  # after "--", a name
    ("newline", "two\nlines.pdb", []),
    ("$d;`x` 'q' ü", "+W9 x=1.pdb", []),  # the folder's name odd too
    ("-d +O", "-x y.pdb", ["--"]),
    ("+Ofolder", "s.pdb", []),
]


def png_size(path):
    data = path.read_bytes()[:24]
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    return struct.unpack(">II", data[16:24])


def listing(root):
    return sorted(str(p.relative_to(root)) for p in root.rglob("*"))


def written_outside(trace, root):
    """The paths that the traced processes created, wrote, renamed or
    removed outside `root` (absolute ones outside it, relative ones that
    climb out with ..); the terminal and /dev/null aside."""
    outside = []
    call = re.compile(r'^\d+ +(\w+)\((.*)\) += (-?\d+)')
    for line in trace.splitlines():
        m = call.match(line)
        if not m or m.group(3).startswith("-"):
            continue
        name, args = m.group(1), m.group(2)
        paths = [bytes(p, "latin-1").decode("unicode_escape").encode("latin-1").decode("utf-8", "replace")
                 for p in re.findall(r'"((?:[^"\\]|\\.)*)"', args)]
        if name in ("open", "openat") and not re.search(r"O_CREAT|O_WRONLY|O_RDWR|O_TRUNC", args):
            continue
        for p in paths:
            if p.startswith("/dev/"):
                continue
            if p.startswith("/") and not p.startswith(str(root) + "/"):
                outside.append(f"{name}: {p}")
            elif not p.startswith("/") and ".." in pathlib.PurePath(p).parts:
                outside.append(f"{name}: {p}")
    return outside


STRACE = shutil.which("strace")
TRACED = ("open,openat,creat,mkdir,mkdirat,rename,renameat,renameat2,link,linkat,symlink,symlinkat,"
          "unlink,unlinkat,rmdir,truncate")


class Names(unittest.TestCase):
    def setUp(self):
        self.top = pathlib.Path(tempfile.mkdtemp(prefix="pdbscene-render-names-"))
        self.addCleanup(shutil.rmtree, self.top)
        self.tmp = self.top / "tmp"
        self.tmp.mkdir()
        self.env = dict(os.environ, TMPDIR=str(self.tmp), LC_ALL="C.UTF-8")
        self.env.setdefault("PDBSCENE", str(TOP / "build/pdbscene"))

    def render(self, root, words, trace=None):
        command = [str(RENDER), "--size", "64x48", *words]
        env = self.env
        if trace is not None and STRACE:
            command = [STRACE, "-f", "-qq", "-e", "trace=" + TRACED, "-o", str(trace), *command]
            # A sanitizer build's converter: LeakSanitizer cannot run traced.
            env = dict(env, ASAN_OPTIONS=":".join(filter(None, [env.get("ASAN_OPTIONS"), "detect_leaks=0"])))
        return subprocess.run(command, cwd=root, env=env, capture_output=True, stdin=subprocess.DEVNULL)

    def test_each_name_makes_its_picture_and_nothing_else(self):
        for i, (folder, name, before) in enumerate(NAMES):
            with self.subTest(folder=folder, name=name):
                root = self.top / f"case{i}"
                (root / folder).mkdir(parents=True)
                structure = root / folder / name
                structure.write_bytes(STRUCTURE)
                # A planted scene and ini that a name split at a space or a
                # + would render or read instead.
                (root / folder / "a.pov").write_text("#version 3.7;\nsphere { <0,0,0>, 1 }\n")
                for ini in (root / "povray.ini", root / folder / "povray.ini"):
                    ini.write_text("+Oplanted.png\n")
                given = listing(root)
                trace = self.top / f"trace{i}"
                run = self.render(root, [*before, f"{folder}/{name}", str(TABLE)], trace)
                self.assertEqual(run.returncode, 0, run.stderr.decode())
                stem = name[: -len(".pdb")]
                scene, picture = root / folder / (stem + ".pov"), root / folder / (stem + ".png")
                self.assertTrue(run.stdout.decode().endswith(f"Picture written to {folder}/{stem}.png\n"), run.stdout)
                self.assertEqual(png_size(picture), (64, 48))
                self.assertTrue(scene.read_text().startswith("#version 3.7;"))
                made = sorted(set(listing(root)) - set(given))
                self.assertEqual(made, sorted([f"{folder}/{stem}.pov", f"{folder}/{stem}.png"]))
                self.assertEqual(listing(self.tmp), [])
                if STRACE:
                    self.assertEqual(written_outside(trace.read_text(errors="replace"), root), [])

    def test_the_scene_named_with_o_any_name_too(self):
        root = self.top / "named"
        (root / "in").mkdir(parents=True)
        (root / "out;$x").mkdir()
        (root / "in" / "s.pdb").write_bytes(STRUCTURE)
        for scene in ("out;$x/-o x=1.pov", "out;$x/+Oy", "out;$x/ü `z`.pov"):
            with self.subTest(scene=scene):
                run = self.render(root, ["-o", scene, "in/s.pdb", str(TABLE)])
                self.assertEqual(run.returncode, 0, run.stderr.decode())
                picture = (scene[: -len(".pov")] if scene.endswith(".pov") else scene) + ".png"
                self.assertEqual(png_size(root / picture), (64, 48))
        self.assertEqual(sorted(os.listdir(root / "out;$x")),
                         sorted(["-o x=1.pov", "-o x=1.png", "+Oy", "+Oy.png", "ü `z`.pov", "ü `z`.png"]))
        self.assertEqual(listing(self.tmp), [])

    def test_a_failed_render_leaves_no_picture_and_no_folder(self):
        root = self.top / "failed"
        root.mkdir()
        (root / "a b.pdb").write_bytes(STRUCTURE)
        fake = root / "fake povray"
        fake.write_text("#!/bin/sh\necho 'Parse Error: no' >&2\nexit 1\n")
        fake.chmod(0o755)
        self.env["POVRAY"] = "./fake povray"
        run = self.render(root, ["a b.pdb", str(TABLE)])
        self.assertEqual(run.returncode, 1)
        self.assertIn("Parse Error: no\nrender: POV-Ray could not render a b.pov\n", run.stderr.decode())
        self.assertEqual(sorted(os.listdir(root)), ["a b.pdb", "a b.pov", "fake povray"])


# A renderer that says where it is as POV-Ray does, on standard error with
# carriage returns, takes a while, then writes the picture +O names.
SLOW_RENDERER = r"""#!/bin/sh
for a; do case $a in +O*) out=${a#+O} ;; esac; done
printf '==== [Parsing...] ====\n' >&2
sleep 1.2
printf '==== [Rendering...] ====\nRendered 10 of 40 pixels (25%%)\rRendered 20 of 40 pixels (50%%)\r' >&2
sleep 1.2
printf 'PNG' > "$out"
"""


class Progress(unittest.TestCase):
    def setUp(self):
        self.root = pathlib.Path(tempfile.mkdtemp(prefix="pdbscene-render-progress-"))
        self.addCleanup(shutil.rmtree, self.root)
        (self.root / "x.pdb").write_bytes(STRUCTURE)
        fake = self.root / "slow"
        fake.write_text(SLOW_RENDERER)
        fake.chmod(0o755)
        self.env = dict(os.environ, POVRAY=str(fake))
        self.env.setdefault("PDBSCENE", str(TOP / "build/pdbscene"))
        # The fake renderer's picture has no depth pass to outline it from.
        self.command = [str(RENDER), "--outline", "off", "x.pdb", str(TABLE)]

    def test_a_terminal_is_told_how_far_the_render_is(self):
        main, side = pty.openpty()
        run = subprocess.Popen(self.command, cwd=self.root, env=self.env, stdout=subprocess.PIPE, stderr=side,
                               stdin=subprocess.DEVNULL)
        os.close(side)
        shown = b""
        while True:
            try:
                chunk = os.read(main, 4096)
            except OSError:  # the terminal's other side closed
                break
            if not chunk:
                break
            shown += chunk
        os.close(main)
        self.assertEqual(run.wait(), 0)
        run.stdout.close()
        text = shown.decode()
        self.assertIn("render: Parsing...", text)
        self.assertIn("render: Rendered 20 of 40 pixels (50%)", text)
        self.assertTrue(text.endswith("\r\x1b[K"), repr(text))  # the line cleared at the end

    def test_elsewhere_nothing_is_said_of_it(self):
        run = subprocess.run(self.command, cwd=self.root, env=self.env, capture_output=True,
                             stdin=subprocess.DEVNULL)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertNotIn(b"Rendered", run.stderr)
        self.assertNotIn(b"\r", run.stderr)
        self.assertTrue(run.stdout.endswith(b"\nPicture written to x.png\n"), run.stdout)


if __name__ == "__main__":
    unittest.main()
