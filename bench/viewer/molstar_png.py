#!/usr/bin/python3
"""Renders a structure file with the Mol* web viewer's default representation to a PNG, in headless Chromium.

    bench/viewer/molstar_png.py [--size WIDTHxHEIGHT] [-o OUT.png] [--] STRUCTURE

STRUCTURE is PDB text or PDBx/mmCIF, optionally gzipped. The page and the viewer come from a private folder served on
127.0.0.1 only; the browser gets no other network. Prints the time to picture: from the page's navigation start to
the viewer's last drawn frame (the browser's own start-up is printed apart).
"""
import argparse
import gzip
import http.server
import json
import os
import shutil
import sys
import tempfile
import threading
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By

HERE = os.path.dirname(os.path.abspath(__file__))
VIEWER_BUILD = os.path.join(HERE, 'node_modules', 'molstar', 'build', 'viewer')
CHROMIUM = '/usr/bin/chromium'
CHROMEDRIVER = '/usr/bin/chromedriver'


def structure_format(path, head):
    """The viewer's format name for a structure file, by its name and else by its first bytes."""
    name = path.lower()
    if name.endswith('.gz'):
        name = name[:-3]
    if name.endswith(('.cif', '.mmcif')):
        return 'mmcif'
    if name.endswith(('.pdb', '.ent')):
        return 'pdb'
    return 'mmcif' if head.lstrip().startswith(b'data_') else 'pdb'


def stage_structure(path, folder):
    """Copies the structure (unpacked) into the served folder under a fixed name; returns (name, format)."""
    opener = gzip.open if path.lower().endswith('.gz') else open
    with opener(path, 'rb') as src:
        data = src.read()
    fmt = structure_format(path, data[:4096])
    name = 'structure.' + ('cif' if fmt == 'mmcif' else 'pdb')
    with open(os.path.join(folder, name), 'wb') as dst:
        dst.write(data)
    return name, fmt


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def serve(folder):
    """A loopback HTTP server for folder on a free port, in a daemon thread."""
    handler = lambda *a, **k: QuietHandler(*a, directory=folder, **k)  # noqa: E731
    server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def chromium_options(profile, width, height):
    opts = webdriver.ChromeOptions()
    opts.binary_location = CHROMIUM
    for flag in ('--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
                 '--disable-background-networking', '--disable-component-update', '--disable-sync',
                 '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--force-device-scale-factor=1',
                 '--hide-scrollbars', f'--window-size={width},{height}', f'--user-data-dir={profile}'):
        opts.add_argument(flag)
    if os.geteuid() == 0:
        opts.add_argument('--no-sandbox')
    return opts


def render(structure, out, width=600, height=600, timeout_s=300.0, quiet_ms=700):
    """Renders structure to the PNG out; returns the times in seconds (page, browser start, wall)."""
    if not os.path.isdir(VIEWER_BUILD):
        raise SystemExit(f'molstar_png: no {VIEWER_BUILD}; run `npm install` in {HERE}')
    with tempfile.TemporaryDirectory(prefix='molstar-png.') as work:
        site = os.path.join(work, 'site')
        os.mkdir(site)
        for name in ('molstar.js', 'molstar.css'):
            os.symlink(os.path.join(VIEWER_BUILD, name), os.path.join(site, name))
        shutil.copy(os.path.join(HERE, 'page.html'), os.path.join(site, 'page.html'))
        file_name, fmt = stage_structure(structure, site)
        server = serve(site)
        t0 = time.monotonic()
        # the browser's own scratch folders go in the work folder too, so that nothing is left behind
        service = Service(executable_path=CHROMEDRIVER, env=dict(os.environ, TMPDIR=work))
        driver = webdriver.Chrome(service=service,
                                  options=chromium_options(os.path.join(work, 'profile'), width, height))
        try:
            t_browser = time.monotonic() - t0
            # the page's viewport exactly the picture's size, whatever the window's frame takes
            driver.execute_cdp_cmd('Emulation.setDeviceMetricsOverride',
                                   {'width': width, 'height': height, 'deviceScaleFactor': 1, 'mobile': False})
            port = server.server_address[1]
            driver.get(f'http://127.0.0.1:{port}/page.html?w={width}&h={height}'
                       f'&file={file_name}&format={fmt}&quiet={quiet_ms}')
            deadline = time.monotonic() + timeout_s
            while True:
                state = driver.execute_script(
                    'return [window.pictureDone === true, window.pictureError || null, window.pictureTimes || {}];')
                if state[1]:
                    raise RuntimeError('viewer failed: ' + state[1])
                if state[0]:
                    break
                if time.monotonic() > deadline:
                    raise TimeoutError(f'no picture within {timeout_s} s')
                time.sleep(0.05)
            png = driver.find_element(By.ID, 'app').screenshot_as_png
            t_wall = time.monotonic() - t0
        finally:
            driver.quit()
            server.shutdown()
            server.server_close()
    with open(out, 'wb') as f:
        f.write(png)
    page = state[2]
    return {'time_to_picture_s': page['lastDraw'] / 1000.0, 'viewer_ready_s': page['viewerReady'] / 1000.0,
            'loaded_s': page['loaded'] / 1000.0,
            'browser_start_s': t_browser, 'wall_s': t_wall}


def parse_size(text):
    w, _, h = text.lower().partition('x')
    if not (w.isdigit() and h.isdigit() and int(w) > 0 and int(h) > 0):
        raise argparse.ArgumentTypeError(f'size {text!r} is not WIDTHxHEIGHT')
    return int(w), int(h)


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument('--size', type=parse_size, default=(600, 600), help='WIDTHxHEIGHT (600x600)')
    ap.add_argument('-o', '--output', help='PNG to write (STRUCTURE\'s stem + .molstar.png in the current folder)')
    ap.add_argument('--timeout', type=float, default=300.0, help='seconds to wait for the picture (300)')
    ap.add_argument('--json', action='store_true', help='print the times as one JSON object')
    ap.add_argument('structure')
    args = ap.parse_args(argv)
    out = args.output
    if out is None:
        stem = os.path.basename(args.structure)
        for ext in ('.gz', '.cif', '.mmcif', '.pdb', '.ent'):
            if stem.lower().endswith(ext):
                stem = stem[:-len(ext)]
        out = (stem or 'structure') + '.molstar.png'
    times = render(args.structure, out, *args.size, timeout_s=args.timeout)
    if args.json:
        print(json.dumps(dict(times, output=out)))
    else:
        print(f'{out}: time to picture {times["time_to_picture_s"]:.2f} s '
              f'(viewer ready at {times["viewer_ready_s"]:.2f} s, structure loaded at {times["loaded_s"]:.2f} s; '
              f'browser start {times["browser_start_s"]:.2f} s, wall {times["wall_s"]:.2f} s)')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
