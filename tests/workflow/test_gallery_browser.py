"""The gallery opened from disk in headless Chromium (Debian's chromium and
chromium-driver, through python3-selenium): every thumbnail loads, every
caption is there, the failed entry shows as failed with its error, and the
page drawn is not blank."""
import gzip
import os
import shutil
import unittest

from PIL import Image, ImageStat
from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By

from harness import TOP, Workspace

CHROMEDRIVER = "/usr/bin/chromedriver"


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


class GalleryInChromium(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.ws = ws = Workspace()
        cls.entries = ws.add_small_set()
        # A name that a URL must escape, to be found from the page all the same.
        shutil.copy(TOP / "tests/fixtures/three_elements.pdb", ws.structures / "three #2.pdb")
        cls.entries.append("three #2")
        data = gzip.compress((TOP / "examples/3mht.pdb").read_bytes())
        (ws.structures / "cut.pdb.gz").write_bytes(data[: len(data) // 3])
        ws.snakemake("--keep-going", check=False)
        cls.expected = {e["entry"]: e for e in ws.json("images.json")["entries"]}
        cls.browser = chromium(ws.root / "chromium-tmp")
        cls.browser.get((ws.out / "index.html").as_uri())
        cls.screenshot = ws.root / "gallery.png"
        cls.browser.save_screenshot(str(cls.screenshot))

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()
        cls.ws.remove()

    def test_every_thumbnail_loaded(self):
        images = self.browser.find_elements(By.TAG_NAME, "img")
        expected = sum(len(e.get("images", [])) for e in self.expected.values())
        self.assertEqual(len(images), expected)
        for img in images:
            with self.subTest(src=img.get_attribute("src")):
                self.assertTrue(self.browser.execute_script("return arguments[0].complete", img))
                self.assertEqual(self.browser.execute_script("return arguments[0].naturalWidth", img), 64)

    def test_every_caption_is_shown_under_its_picture(self):
        for entry in self.entries:
            section = self.browser.find_element(By.ID, entry)
            shown = [f.text for f in section.find_elements(By.TAG_NAME, "figcaption")]
            self.assertEqual(shown, [i["caption"] for i in self.expected[entry]["images"]])
            links = [a.get_attribute("href") for a in section.find_elements(By.CSS_SELECTOR, "figure a")]
            self.assertEqual(links, [(self.ws.out / i["file"]).as_uri() for i in self.expected[entry]["images"]])

    def test_the_broken_entry_shows_failed_with_the_converters_message(self):
        section = self.browser.find_element(By.ID, "cut")
        self.assertEqual(section.get_attribute("data-status"), "failed")
        self.assertIn("failed", section.find_element(By.TAG_NAME, "h2").text)
        self.assertIn("compressed data is truncated", section.find_element(By.CSS_SELECTOR, "pre.error").text)
        self.assertEqual(section.find_elements(By.TAG_NAME, "img"), [])

    def test_the_screenshot_is_not_blank(self):
        with Image.open(self.screenshot) as shot:
            rgb = shot.convert("RGB")
            # A page of text on one background and the pictures' colours.
            self.assertGreater(max(ImageStat.Stat(rgb).stddev), 10)
            self.assertGreater(len(rgb.getcolors(1 << 20) or []), 50)


if __name__ == "__main__":
    unittest.main()
