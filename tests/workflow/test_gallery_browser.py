"""The gallery opened from disk in headless Chromium (Debian's chromium and
chromium-driver, through python3-selenium): every thumbnail loads, every
caption is there, the failed entry shows as failed with its error and a link
to its log, the search finds an entry by its id, an id with spaces and a #
links to its own page, the site holds no machine path and is dated by its
run, and the page drawn is not blank. Then a gallery of 10,000 entries, made
from records written here: its search, and the figures of its size."""
import calendar
import gzip
import hashlib
import json
import os
import re
import shutil
import struct
import sys
import tempfile
import time
import unittest
import zlib
from pathlib import Path
from urllib.parse import unquote, urlparse

from PIL import Image, ImageStat
from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

from harness import TOP, Workspace

sys.path.insert(0, str(TOP / "workflow" / "scripts"))
import gallery  # noqa: E402

CHROMEDRIVER = "/usr/bin/chromedriver"
# A structure's name that HTML and a URL must both escape.
ODD = "odd 'ü' \"%20\"?&<b>.pdb"
# What no file of a site may hold: the machine's paths.
MACHINE_PATHS = ("/tmp", "/root", "/work", "/home")


def chromium(scratch):
    """Chromium with its temporary files (a socket's folder) under `scratch`,
    which the test removes: Chromium leaves them behind on quitting."""
    scratch.mkdir(exist_ok=True)
    options = webdriver.ChromeOptions()
    for flag in ("--headless=new", "--no-sandbox", "--disable-gpu", "--window-size=1200,900", "--disable-dev-shm-usage"):
        options.add_argument(flag)
    options.binary_location = "/usr/bin/chromium"
    service = Service(CHROMEDRIVER, env={**os.environ, "TMPDIR": str(scratch)})
    return webdriver.Chrome(service=service, options=options)


def site_files(out):
    """The files of the site the gallery shows: its pages, images.json and
    the entries' records (the jobs' logs and work files aside)."""
    return [p for p in Path(out).rglob("*") if p.is_file() and p.suffix in (".html", ".json")
            and not {"logs", ".pdbscene"} & set(p.relative_to(out).parts)]


def by_id(browser, id):
    """The element of an id that a CSS selector could not hold."""
    return browser.execute_script("return document.getElementById(arguments[0])", id)


def search(browser, words):
    box = browser.find_element(By.ID, "search")
    box.clear()
    box.send_keys(words)
    return [(a.text, a.get_attribute("href")) for a in browser.find_elements(By.CSS_SELECTOR, "#results li a")]


class GalleryInChromium(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.ws = ws = Workspace()
        ws.add_small_set()
        # A name that a URL must escape, to be found from the page all the same.
        # with a title to be found by.
        (ws.structures / "three #2.pdb").write_text(
            "TITLE     THREE ELEMENTS: CARBON, CALCIUM\nTITLE    2 AND IRON\n" + (TOP / "tests/fixtures/three_elements.pdb").read_text())
        # And one that HTML and a URL must both escape, in every way.
        shutil.copy(TOP / "tests/fixtures/three_elements.pdb", ws.structures / ODD)
        data = gzip.compress((TOP / "examples/3mht.pdb").read_bytes())
        (ws.structures / "cut.pdb.gz").write_bytes(data[: len(data) // 3])
        cls.started = time.time()
        ws.snakemake("--keep-going", check=False)
        cls.ended = time.time()
        cls.expected = {e["entry"]: e for e in ws.json("images.json")["entries"]}
        # The workflow names each entry: by its file's name, less what it
        # must encode.
        by_source = {e["source"]: e["entry"] for e in cls.expected.values()}
        cls.odd = by_source[ODD]
        cls.entries = [e for e in cls.expected if e != "cut"]
        cls.browser = chromium(ws.root / "chromium-tmp")
        cls.index = (ws.out / "index.html").as_uri()
        cls.browser.get(cls.index)
        cls.screenshot = ws.root / "gallery.png"
        cls.browser.save_screenshot(str(cls.screenshot))

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()
        cls.ws.remove()

    def setUp(self):
        if self.browser.current_url != self.index:
            self.browser.get(self.index)

    def test_every_thumbnail_loaded(self):
        images = self.browser.find_elements(By.CSS_SELECTOR, "main img")
        expected = sum(len(e.get("images", [])) for e in self.expected.values())
        self.assertEqual(len(images), expected)
        for img in images:
            with self.subTest(src=img.get_attribute("src")):
                # Fetched as it comes into view.
                self.assertEqual(img.get_attribute("loading"), "lazy")
                self.browser.execute_script("arguments[0].scrollIntoView()", img)
                WebDriverWait(self.browser, 10).until(lambda b: b.execute_script("return arguments[0].complete", img))
                self.assertEqual(self.browser.execute_script("return arguments[0].naturalWidth", img), 64)

    def test_every_caption_is_shown_under_its_picture(self):
        for entry in self.entries:
            section = by_id(self.browser, entry)
            shown = [f.text for f in section.find_elements(By.TAG_NAME, "figcaption")]
            self.assertEqual(shown, [i["caption"] for i in self.expected[entry]["images"]])
            links = [a.get_attribute("href") for a in section.find_elements(By.CSS_SELECTOR, "figure a")]
            self.assertEqual(links, [(self.ws.out / i["file"]).as_uri() for i in self.expected[entry]["images"]])

    def test_the_broken_entry_shows_failed_with_the_converters_message_and_its_log(self):
        section = self.browser.find_element(By.ID, "cut")
        self.assertEqual(section.get_attribute("data-status"), "failed")
        self.assertIn("failed", section.find_element(By.TAG_NAME, "h2").text)
        reason = section.find_element(By.CSS_SELECTOR, "pre.error").text
        self.assertIn("compressed data is truncated", reason)
        self.assertEqual(section.find_elements(By.TAG_NAME, "img"), [])
        # The link leads to the log, which holds the line shown.
        log = Path(unquote(urlparse(section.find_element(By.CSS_SELECTOR, "a.log").get_attribute("href")).path))
        self.assertEqual(log.relative_to(self.ws.out).parts[:2], ("logs", "cut"))
        self.assertIn(reason.strip(), log.read_text())
        # And the list of entries not made at the top of the page says so too.
        listed = self.browser.find_element(By.ID, "not-made").text
        self.assertIn("cut", listed)
        self.assertIn("compressed data is truncated", listed)

    def test_the_search_finds_an_entry_by_its_id_and_leads_to_its_page(self):
        cases = [
            ("1a1p", ["1a1p"]),  # a whole id
            ("3#2", []),  # no id holds it
            ("E #", ["three #2"]),  # part of one, in any case
            ("cut", ["cut"]),  # a failed entry is found too
            ("calcium and iron", ["three #2"]),  # by words of its title, over the title's two lines
            ("three carbon", ["three #2"]),  # of its id and its title
            ("%20", [self.odd]),  # as it is, not as a URL's escape
            ("Ü' &<B>", [self.odd]),
        ]
        for words, found in cases:
            with self.subTest(words=words):
                self.assertEqual([text for text, _ in search(self.browser, words)], found)
        # The title is shown with the result.
        search(self.browser, "calcium")
        self.assertIn("THREE ELEMENTS: CARBON, CALCIUM AND IRON", self.browser.find_element(By.ID, "results").text)
        self.assertEqual(self.expected["three #2"]["title"], "THREE ELEMENTS: CARBON, CALCIUM AND IRON")
        # The result of an odd id leads to its page, with its pictures.
        for entry in ("three #2", self.odd):
            with self.subTest(entry=entry):
                self.browser.get(self.index)
                _, link = search(self.browser, entry)[0]
                self.browser.get(link)
                self.assertEqual(self.browser.find_element(By.TAG_NAME, "h1").text, entry)
                shown = [f.text for f in self.browser.find_elements(By.TAG_NAME, "figcaption")]
                self.assertEqual(shown, [i["caption"] for i in self.expected[entry]["images"]])
                for img in self.browser.find_elements(By.TAG_NAME, "img"):
                    self.browser.execute_script("arguments[0].scrollIntoView()", img)
                    WebDriverWait(self.browser, 10).until(lambda b: b.execute_script("return arguments[0].complete", img))
                    self.assertEqual(self.browser.execute_script("return arguments[0].naturalWidth", img), 200)

    def test_every_entry_heading_links_to_its_own_page(self):
        for entry in [*self.entries, "cut"]:
            with self.subTest(entry=entry):
                self.browser.get(self.index)
                by_id(self.browser, entry).find_element(By.CSS_SELECTOR, "h2 a").click()
                self.assertTrue(self.browser.find_element(By.TAG_NAME, "h1").text.startswith(entry))
                self.assertEqual(Path(unquote(urlparse(self.browser.current_url).path)), self.ws.out / entry / f"{entry}.html")
                # And back to the gallery, where the entry is.
                self.browser.find_element(By.LINK_TEXT, "pdbscene gallery").click()
                self.assertEqual(unquote(urlparse(self.browser.current_url).fragment), entry)

    def test_no_file_of_the_site_holds_a_machine_path(self):
        files = site_files(self.ws.out)
        pages = {f"{e}/{e}.{kind}" for e in [*self.entries, "cut"] for kind in ("html", "json")}
        self.assertEqual({str(p.relative_to(self.ws.out)) for p in files}, {"index.html", "images.json", *pages})
        for path in files:
            text = path.read_text()
            for machine in (str(self.ws.out), str(self.ws.root), *MACHINE_PATHS):
                with self.subTest(file=str(path.relative_to(self.ws.out)), path=machine):
                    self.assertNotIn(machine, text)
            # Every link of a page is relative, and leads to a file there.
            for link in re.findall(r'(?:href|src)="([^"]*)"', text):
                with self.subTest(file=str(path.relative_to(self.ws.out)), link=link):
                    self.assertFalse(urlparse(link).scheme or link.startswith("/"))
                    self.assertTrue((path.parent / unquote(link.split("#")[0])).exists())

    def test_the_site_is_dated_by_its_run(self):
        index = self.ws.out / "index.html"
        self.assertTrue(int(self.started) <= index.stat().st_mtime <= self.ended)
        shown = self.browser.find_element(By.CSS_SELECTOR, "p.made time").get_attribute("datetime")
        when = calendar.timegm(time.strptime(shown, "%Y-%m-%dT%H:%M:%SZ"))
        # Both within the run: Snakemake may stamp its output again after the
        # gallery wrote it, so the two need not agree to the second.
        self.assertTrue(int(self.started) <= when <= self.ended, shown)

    def test_the_screenshot_is_not_blank(self):
        with Image.open(self.screenshot) as shot:
            rgb = shot.convert("RGB")
            # A page of text on one background and the pictures' colours.
            self.assertGreater(max(ImageStat.Stat(rgb).stddev), 10)
            self.assertGreater(len(rgb.getcolors(1 << 20) or []), 50)


class Messages(unittest.TestCase):
    """What the gallery shows of the jobs' messages: no machine path, and of
    a failed job's log the line that says why."""

    def test_paths_are_shown_relative_to_the_output_folder_or_by_their_names(self):
        out = "/data/run 1/out"
        cases = [
            ("/data/run 1/out/logs/x/probe.log: empty", "logs/x/probe.log: empty"),  # in the output folder
            ("no atom records in /tmp/pdbscene-x/structures/notes.pdb", "no atom records in notes.pdb"),
            ("'/root/a b/c.cif': cannot open", "'a b/c.cif': cannot open"),  # a space ends a path: its last part stays
            ("see https://example.org/a/b", "see https://example.org/a/b"),  # a URL is no path
            ("front, chain: 2/3 of the atoms", "front, chain: 2/3 of the atoms"),  # nor a ratio
            ("x.pdb: truncated", "x.pdb: truncated"),
        ]
        for text, shown in cases:
            with self.subTest(text=text):
                self.assertEqual(gallery.local(text, out), shown)

    def test_the_reason_is_the_line_that_names_the_error(self):
        cases = [
            (["pdbscene: style auto chose cartoon", "cut.pdb.gz: compressed data is truncated", "probe: failed"],
             "cut.pdb.gz: compressed data is truncated"),  # not the last line
            (["warning: no atom records in notes.pdb", "notes.pdb: the converter read no atoms"],
             "no atom records in notes.pdb"),  # the first that names it, a warning's words too
            (["Picture written to x.png", "killed"], "killed"),  # else the last that is not a report
            (["pdbscene: style auto chose cartoon"], None),  # nothing said: no reason
            ([], None),
        ]
        for lines, reason in cases:
            with self.subTest(lines=lines):
                self.assertEqual(gallery.reason_of(lines), reason)


def tiny_png(width, height):
    rows = b"".join(b"\0" + b"\x80\x80\xff" * width for _ in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")


ARCHIVE = 10_000


class ArchiveGallery(unittest.TestCase):
    """10,000 entries, one picture each and every 100th failed, written as
    the workflow's records are: the gallery is made from them, the search
    finds one id among them and every entry of a title's word, and the
    figures of its size are printed (the time to build it, the index page's
    bytes and load time, a search's time)."""

    @classmethod
    def setUpClass(cls):
        cls.root = Path(tempfile.mkdtemp(prefix="pdbscene-archive-gallery-"))
        out = cls.root / "out"
        # One picture and thumbnail that every record names: a file less to
        # write and remove for each entry.
        (out / "shared").mkdir(parents=True)
        (out / "shared" / "picture.png").write_bytes(tiny_png(40, 30))
        (out / "shared" / "thumb.png").write_bytes(tiny_png(8, 6))
        cls.ids = [f"e{n:05d}" for n in range(ARCHIVE)]
        for n, entry in enumerate(cls.ids):
            folder = out / entry
            folder.mkdir()
            record = {"entry": entry, "source": f"{entry}.cif.gz", "sha256": hashlib.sha256(entry.encode()).hexdigest(),
                      "atoms": 100 + n, "chains": 1, "models": 1, "style": "cartoon", "warnings": [],
                      "title": f"protein {n} of kind {'lysozyme' if n % 1000 == 7 else 'kinase'}"}
            if n % 100 == 99:
                log = out / "logs" / entry / "probe.log"
                log.parent.mkdir(parents=True)
                log.write_text(f"{entry}.cif.gz: compressed data is truncated\n")
                record.update(status="failed", reason=f"{entry}.cif.gz: compressed data is truncated",
                              log=f"logs/{entry}/probe.log", images=[])
            else:
                record.update(status="ok", images=[{"file": "shared/picture.png", "thumbnail": "shared/thumb.png",
                                                    "view": "front", "colouring": "chain", "width": 40, "height": 30,
                                                    "caption": f"{entry}, front view, coloured by chain"}])
            (folder / f"{entry}.json").write_text(json.dumps(record))
        start = time.perf_counter()
        gallery.build(out, {e: f"{e}.cif.gz" for e in cls.ids}, [("front", "chain")], thumb=8)
        cls.build_seconds = time.perf_counter() - start
        cls.out = out
        cls.browser = chromium(cls.root / "chromium-tmp")
        start = time.perf_counter()
        cls.browser.get((out / "index.html").as_uri())
        cls.load_seconds = time.perf_counter() - start

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()
        shutil.rmtree(cls.root, ignore_errors=True)

    def timed_search(self, words):
        """The search's own time in the page, from the words typed to the
        list drawn, and what it found."""
        ms = self.browser.execute_script(
            "var box = document.getElementById('search'); box.value = arguments[0];"
            "var t = performance.now(); box.dispatchEvent(new Event('input'));"
            "document.getElementById('results').getBoundingClientRect(); return performance.now() - t;",
            words,
        )
        return ms, self.browser.execute_script(
            "return Array.from(document.querySelectorAll('#results li a'), function (a) { return a.textContent; })")

    def test_the_search_finds_one_id_among_ten_thousand_and_a_titles_word(self):
        ms_one, found = self.timed_search("e04321")
        self.assertEqual(found, ["e04321"])
        ms_many, found = self.timed_search("lysozyme")
        self.assertEqual(found, [e for n, e in enumerate(self.ids) if n % 1000 == 7])
        ms_all, found = self.timed_search("kinase")
        self.assertEqual(len(found), 500)  # the first 500, and a button for the rest
        self.browser.find_element(By.ID, "more").click()
        self.assertEqual(self.browser.execute_script("return document.querySelectorAll('#results li').length"),
                         ARCHIVE - ARCHIVE // 1000)
        # With nothing typed, the list of every entry.
        self.assertEqual(self.timed_search("")[1], [])
        self.browser.find_element(By.ID, "list").click()
        self.browser.find_element(By.ID, "more").click()
        listed = self.browser.execute_script(
            "return Array.from(document.querySelectorAll('#results li a'), function (a) { return a.textContent; })")
        self.assertEqual(listed, self.ids)
        index = self.out / "index.html"
        pages = len(list(self.out.glob("index*.html")))
        print(f"\n{ARCHIVE:,} entries: built in {self.build_seconds:.1f} s; index.html {index.stat().st_size / 1e6:.2f} MB"
              f" of {pages} pages, loaded in {self.load_seconds:.2f} s; search for one id {ms_one:.1f} ms,"
              f" for 10 {ms_many:.1f} ms, for 9,990 (500 listed) {ms_all:.1f} ms", file=sys.stderr)

    def test_the_thumbnails_come_in_pages_and_every_entry_has_its_page(self):
        pages = sorted(self.out.glob("index*.html"))
        self.assertEqual(len(pages), ARCHIVE // gallery.PAGE_SIZE)
        shown = self.browser.find_elements(By.CSS_SELECTOR, "main section.entry")
        self.assertEqual(len(shown), gallery.PAGE_SIZE)
        self.assertEqual(len(list(self.out.glob("*/*.html"))), ARCHIVE)
        # The failed ones listed at the top, each with its log.
        listed = self.browser.find_elements(By.CSS_SELECTOR, "#not-made li")
        self.assertEqual(len(listed), ARCHIVE // 100)
        self.assertEqual(listed[0].find_element(By.CSS_SELECTOR, "a.log").get_attribute("href"),
                         (self.out / "logs/e00099/probe.log").as_uri())


if __name__ == "__main__":
    unittest.main()
