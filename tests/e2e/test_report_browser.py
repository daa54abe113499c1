#!/usr/bin/env python3
"""--report: the HTML page of the bundled example loaded in headless Chromium
(figures and gene boxes in the DOM after load, a screenshot of the expected
size that is not blank), standard output unchanged beside it, --shard applied,
and the limits for large runs.

Run as: test_report_browser.py BINARY PROJECT_ROOT
"""
import os
import base64
import random
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

from e2e_support import check, finish, missing

BINARY, ROOT = sys.argv[1], sys.argv[2]
MITO = os.path.join(ROOT, "examples", "mito.txt")
def run(*args):
    return subprocess.run([BINARY, *args], capture_output=True, text=True, timeout=600)


def read_png(path, data=None):
    """(width, height, rows of pixels as byte strings, bytes per pixel) of an
    8-bit RGB, RGBA or palette PNG, with the scanline filters undone; for a
    palette picture the palette is in read_png.palette."""
    data = data or open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"PLTE":
            read_png.palette = [body[k:k + 3] for k in range(0, len(body), 3)]
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    assert depth == 8 and colour in (2, 3, 6) and interlace == 0, header
    bpp = {2: 3, 3: 1, 6: 4}[colour]
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, prev = [], bytearray(stride)
    for y in range(height):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            a = line[x - bpp] if x >= bpp else 0
            b = prev[x]
            c = prev[x - bpp] if x >= bpp else 0
            if f == 1:
                line[x] = (line[x] + a) & 255
            elif f == 2:
                line[x] = (line[x] + b) & 255
            elif f == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line
    return width, height, rows, bpp


def chromium_binary():
    for name in ("chromium", "chromium-browser", "google-chrome"):
        path = shutil.which(name)
        if path:
            return path
    return None


def browser(html, profile, *extra):
    """Runs headless Chromium on the file `html` with a profile of its own."""
    return subprocess.run(
        [BROWSER, "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
         "--no-first-run", "--disable-background-networking", "--disable-component-update",
         "--disable-sync", "--user-data-dir=" + profile, *extra, "file://" + html],
        capture_output=True, text=True, timeout=180)


with tempfile.TemporaryDirectory() as tmp:
    # Standard output is the same with and without the report, in both modes.
    page = os.path.join(tmp, "mito.html")
    for mode in ([], ["-d"]):
        plain = run("-f", MITO, *mode)
        with_report = run("-f", MITO, *mode, "--report", page)
        check(with_report.returncode == 0, f"{mode}: status {with_report.returncode}")
        check(with_report.stdout == plain.stdout, f"{mode}: stdout changed by --report")
        check(with_report.stderr == "", f"{mode}: stderr {with_report.stderr!r}")
    html = open(page, encoding="utf-8").read()

    # The lengths, from the distance mode, fix how many boxes the figures hold:
    # one row per step plus the start, 16 genes a row.
    lengths = [int(line.split("\t")[2]) for line in run("-d", "-f", MITO).stdout.splitlines()]
    boxes = 16 * sum(n + 1 for n in lengths)
    check(len(lengths) == 30, "mito has 30 pairs")
    check(html.count('<figure class="pair"') == 30, "30 figures in the file")
    check("<script" not in html and "http://" not in html.replace(
        'xmlns="http://www.w3.org/2000/svg"', ""), "the page loads nothing and runs nothing")

    BROWSER = chromium_binary()
    if BROWSER is None:
        missing("chromium", "the page in a browser")
    else:
        profile = os.path.join(tmp, "profile")
        # (--dump-dom serialises the page with a script of its own, so scripts
        # stay on here; the page itself holds none, checked above.)
        dom = browser(page, profile, "--dump-dom")
        check(dom.returncode == 0, f"dump-dom: status {dom.returncode}: {dom.stderr[-1000:]}")
        d = dom.stdout
        figures = d.count('<figure class="pair"')
        check(figures == 30, f"figures in the DOM: {figures}")
        gene_boxes = len(re.findall(r'<g class="gene (?:fwd|rev)', d))
        check(gene_boxes == boxes, f"gene boxes in the DOM: {gene_boxes} != {boxes}")
        check(len(re.findall(r'<a href="#pair-\d+-\d+">', d)) == 30, "heat map links")
        check(d.count('class="diag"') == 6, "heat map diagonal")
        ids = re.findall(r'<figure class="pair" id="pair-(\d+)-(\d+)"', d)
        check(ids == [(str(i), str(j)) for i in range(6) for j in range(6) if i != j],
              "figures in pair order")

        shot = os.path.join(tmp, "shot.png")
        r = browser(page, profile, "--screenshot=" + shot, "--window-size=1400,2000",
                    "--hide-scrollbars")
        check(r.returncode == 0 and os.path.exists(shot), f"screenshot: {r.stderr[-1000:]}")
        if os.path.exists(shot):
            width, height, rows, bpp = read_png(shot)
            check((width, height) == (1400, 2000), f"screenshot size {width}x{height}")
            counts = {}
            for row in rows[::4]:
                for x in range(0, len(row), 4 * bpp):
                    px = row[x:x + 3]
                    counts[px] = counts.get(px, 0) + 1
            total = sum(counts.values())
            background = max(counts.values())
            check(len(counts) > 100, f"only {len(counts)} colours: blank page?")
            check(total - background > total // 10,
                  f"{total - background} of {total} pixels differ from the background")
            keep = os.environ.get("MORVEL_KEEP_SCREENSHOT")
            if keep:
                shutil.copy(shot, keep)

    # --shard: the report holds the pairs of the slice only.
    part = os.path.join(tmp, "part.html")
    r = run("-d", "-f", MITO, "--shard", "2/3", "--report", part)
    check(r.returncode == 0, f"shard: status {r.returncode} {r.stderr!r}")
    if os.path.exists(part):
        p = open(part, encoding="utf-8").read()
        first = sorted({int(i) for i, _ in re.findall(r'id="pair-(\d+)-(\d+)"', p)})
        slice_firsts = sorted({line.split("\t")[0] for line in r.stdout.splitlines()})
        names = [line[1:].strip() for line in open(MITO) if line.startswith(">")]
        check([names[i] for i in first] == sorted(slice_firsts, key=names.index),
              f"shard figures start at {first}, output at {slice_firsts}")
        check(p.count('<figure class="pair"') == len(r.stdout.splitlines()), "shard figures")
        check(p.count('<rect class="none"') == 30 - len(r.stdout.splitlines()),
              "cells of pairs outside the slice")
        check("not in this run" in p, "legend for cells outside the slice")

    # Large runs: past 500 pairs only the first 500 figures; past 1,000
    # genomes no heat map; both said on the page.
    rng = random.Random(5)
    genes = [f"g{k}" for k in range(8)]

    def random_file(path, count):
        with open(path, "w") as f:
            for k in range(count):
                order = genes[:]
                rng.shuffle(order)
                f.write(f">G{k}\n" + " ".join(rng.choice(["", "-"]) + g for g in order) + "\n")

    thirty = os.path.join(tmp, "thirty.txt")
    random_file(thirty, 30)
    out = os.path.join(tmp, "thirty.html")
    r = run("-d", "-f", thirty, "--report", out)
    p = open(out, encoding="utf-8").read()
    check(r.returncode == 0 and p.count('<figure class="pair"') == 500, "870 pairs: 500 figures")
    check("Figures are drawn for the first 500 of the 870 pairs." in p, "870 pairs: note")
    check(len(re.findall(r'<a href="#pair-', p)) == 500, "870 pairs: links to drawn figures")
    check('id="heatmap"' in p, "30 genomes: heat map")

    # Past 150 genomes the heat map is a picture, one pixel per cell: every
    # pixel must show its pair's length, one colour per length, darker for
    # longer scenarios, and the diagonal a colour of its own.
    rng = random.Random(8)
    big = os.path.join(tmp, "big.txt")
    random_file(big, 160)
    out = os.path.join(tmp, "big.html")
    r = run("-d", "-f", big, "--report", out)
    p = open(out, encoding="utf-8").read()
    uri = re.search(r'href="data:image/png;base64,([A-Za-z0-9+/=]+)"', p)
    check(r.returncode == 0 and uri is not None, "160 genomes: heat map picture")
    if uri:
        width, height, rows, _ = read_png(None, base64.b64decode(uri.group(1)))
        check((width, height) == (160, 160), f"picture size {width}x{height}")
        colour_of = {}
        for line in r.stdout.splitlines():
            a, b, n = line.split("\t")
            i, j = int(a[1:]), int(b[1:])
            colour_of.setdefault(int(n), set()).add(bytes(read_png.palette[rows[i][j]]))
        diag = {bytes(read_png.palette[rows[k][k]]) for k in range(160)}
        check(all(len(c) == 1 for c in colour_of.values()), f"one colour per length: {colour_of}")
        by_length = [next(iter(colour_of[n])) for n in sorted(colour_of)]
        check(len(set(by_length)) == len(by_length) and len(diag) == 1 and
              not diag & set(by_length), "distinct colours for lengths and the diagonal")
        light = [0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2] for c in by_length]
        check(light == sorted(light, reverse=True), f"longer is darker: {light}")
        check(len(re.findall(r'<a href="#pair-\d+-\d+"><rect class="hit"', p)) ==
              p.count('<figure class="pair"') > 0, "links over the picture")

    many = os.path.join(tmp, "many.txt")
    random_file(many, 1001)
    out = os.path.join(tmp, "many.html")
    r = run("-d", "-f", many, "--shard", "1/1001", "--report", out)
    p = open(out, encoding="utf-8").read()
    check(r.returncode == 0 and len(r.stdout.splitlines()) == 1000, "1001 genomes: one slice")
    check('id="heatmap"' not in p, "1001 genomes: no heat map")
    check("No heat map: the file holds 1,001 genomes, more than the 1,000" in p,
          "1001 genomes: note")
    check(p.count('<figure class="pair"') == 500, "1001 genomes: 500 figures")

    # A report that cannot be written is a failure, before any pair.
    r = run("-f", MITO, "--report", os.path.join(tmp, "no", "such", "dir.html"))
    check(r.returncode == 1 and r.stdout == "" and
          r.stderr.startswith("morvel: cannot write the report to "), f"unwritable: {r.stderr!r}")

sys.exit(finish("test_report_browser"))
