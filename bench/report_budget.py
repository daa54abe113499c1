#!/usr/bin/env python3
"""The report page's budgets, measured in headless Chromium, as `name: value (target)`.

For each input it runs `morvel -d -f FILE --report PAGE` (timed against a
plain `morvel -d -f FILE`), then opens PAGE in Debian's Chromium at 1366x900
through report_page_timing.mjs (node + playwright-core) and reads the time to
the load event, the time until the heat map is painted and the page ready
(data inflated, heat map, names and tree drawn), the time from a click on a
random heat-map cell (the map zoomed so that the cell can be picked) until the
figure is painted (two animation frames later), over --clicks random cells,
and the time of each frame of zooming (wheel steps) and panning (a drag);
each browser figure is the best of --runs page openings.

Targets: the 1592-genome page at most 15 MB, its load event and its painted
heat map within 3 s; a click to the painted scenario within 250 ms, also on
the 2000 x 37 page, whose scenarios are mostly computed in the page; a zoom
or pan frame within 50 ms at 2000 genomes.

usage:
  report_budget.py [--morvel BUILD/morvel] [--driver BUILD/tests/browser]
                   [--all mitozoa_37genes_all.txt] [--unique mitozoa_37genes_unique.txt]
                   [--gen gen_orders.py|none] [--clicks K] [--runs R] [--workdir DIR]

Every path defaults to the repository's own (build/, tests/data/mitozoa/,
bench/gen_orders.py).

--driver is a folder holding node_modules/playwright-core: the browser test
installs it into BUILD/tests/browser when it first runs (npm ci). --gen gives
a generated 2000 x 37 file (`gen_orders.py 2000 37 --names mito --seed 7`),
whose 1,977 distinct orders are more than a page holds.
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def timed(cmd):
    """CPU seconds (user + system) and wall seconds of cmd, stdout discarded."""
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    if status != 0:
        sys.exit(f"failed ({status}): {' '.join(cmd)}")
    return usage.ru_utime + usage.ru_stime, time.perf_counter() - start


def figure(name, value, target="-"):
    print(f"{name}: {value} ({target})", flush=True)


def measure(args, label, path, work, size_target=None, browser_targets=True,
            click_target=True, frame_target=False):
    page = os.path.join(work, label + ".html")
    plain_cpu, _ = timed([args.morvel, "-d", "-f", path])
    cpu, wall = timed([args.morvel, "-d", "-f", path, "--report", page])
    figure(f"{label} -d --report cpu s", f"{cpu:.2f}", f"plain -d: {plain_cpu:.2f}")
    figure(f"{label} -d --report wall s", f"{wall:.2f}")
    mb = os.path.getsize(page) / 1e6
    figure(f"{label} page MB", f"{mb:.2f}", f"<= {size_target}" if size_target else "-")
    runs = []
    for _ in range(args.runs):
        timing = subprocess.run(
            ["node", os.path.join(HERE, "report_page_timing.mjs"), page, args.driver,
             "--clicks", str(args.clicks)], capture_output=True, text=True, timeout=900)
        if timing.returncode != 0:
            sys.exit(f"timing failed: {timing.stderr}")
        runs.append(json.loads(timing.stdout.strip().splitlines()[-1]))
    # Each figure of the best run for it: a busy machine only ever slows a
    # page down, so the best of a few runs is the page's own figure.
    t = {key: min(r[key] for r in runs) for key in runs[0] if key != "first_clicks_ms"}
    t["first_clicks_ms"] = min(runs, key=lambda r: r["click_painted_max_ms"])["first_clicks_ms"]
    figure(f"{label} load event ms", t["load_ms"], "<= 3000" if browser_targets else "-")
    figure(f"{label} heat map painted (ready) ms", t["ready_ms"],
           "<= 3000" if browser_targets else "-")
    figure(f"{label} click to figure painted, max ms", t["click_painted_max_ms"],
           "<= 250" if click_target else "-")
    figure(f"{label} click to figure painted, median ms", t["click_painted_median_ms"])
    figure(f"{label} click handled, max ms", t["click_handled_max_ms"])
    figure(f"{label} first three clicks ms", " ".join(map(str, t["first_clicks_ms"])))
    figure(f"{label} zoom/pan frame, max ms", t["frame_max_ms"], "<= 50" if frame_target else "-")
    figure(f"{label} zoom/pan frame, median ms", t["frame_median_ms"])
    # A click on the diagonal shows nothing; every other click shows a pair.
    shown = min(r["clicks_showing_a_pair"] for r in runs)
    figure(f"{label} clicks that showed a pair", f"{shown} of {runs[0]['clicks']}",
           "all but those on the diagonal")


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    root = os.path.dirname(HERE)
    data = os.path.join(root, "tests", "data", "mitozoa")
    ap.add_argument("--morvel", default=os.path.join(root, "build", "morvel"))
    ap.add_argument("--driver", default=os.path.join(root, "build", "tests", "browser"))
    ap.add_argument("--all", default=os.path.join(data, "mitozoa_37genes_all.txt"))
    ap.add_argument("--unique", default=os.path.join(data, "mitozoa_37genes_unique.txt"))
    ap.add_argument("--gen", default=os.path.join(HERE, "gen_orders.py"),
                    help="the generator; 'none' leaves the generated file out")
    ap.add_argument("--clicks", type=int, default=50)
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--workdir")
    args = ap.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        work = args.workdir or tmp
        os.makedirs(work, exist_ok=True)
        print(f"load average: {os.getloadavg()[0]:.1f} on {os.cpu_count()} cores", flush=True)
        measure(args, "mitozoa1592", args.all, work, 15)
        measure(args, "mitozoa168", args.unique, work, 5, browser_targets=False,
                click_target=False)
        if args.gen and args.gen != "none":
            gen = os.path.join(work, "mito2000x37.txt")
            with open(gen, "wb") as out:
                subprocess.run([sys.executable, args.gen, "2000", "37", "--names", "mito",
                                "--seed", "7"], stdout=out, check=True)
            measure(args, "mito2000x37", gen, work, browser_targets=False, frame_target=True)


if __name__ == "__main__":
    main()
