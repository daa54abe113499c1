#!/usr/bin/env python3
"""Times --merge against computing the same pairs with -d on one core.

For a gene-order file (by default the 1592 mitozoa genomes, about 2.5 million
ordered pairs) it writes the -d outputs of --shard K/M for K = 1..M, then
times, best of --repeat runs each:
  distance     morvel -d -f FILE > file                 (computing every pair)
  merge-matrix morvel -f FILE --merge ... --phylip      (shards into the matrix)
  merge-lines  morvel -f FILE --merge ... > file        (and the distance lines)
and prints wall-clock and CPU seconds (user + system) and each merge's ratio
to the distance run. It also checks that the merged lines equal the plain run.

usage: merge_speed.py --morvel build/morvel [--file FILE] [--shards 8] [--repeat 5]
"""
import argparse
import os
import resource
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def timed(cmd, out_path):
    """Wall-clock and CPU seconds of one run writing its output to out_path."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    with open(out_path, "wb") as out:
        subprocess.run(cmd, stdout=out, check=True)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu


def best(cmd, out_path, repeat):
    runs = [timed(cmd, out_path) for _ in range(repeat)]
    return min(w for w, _ in runs), min(c for _, c in runs)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--morvel", required=True)
    ap.add_argument("--file", default=os.path.join(
        ROOT, "tests", "data", "mitozoa", "mitozoa_37genes_all.txt"))
    ap.add_argument("--shards", type=int, default=8)
    ap.add_argument("--repeat", type=int, default=5)
    a = ap.parse_args()
    morvel = os.path.abspath(a.morvel)
    with tempfile.TemporaryDirectory() as tmp:
        merge_args = []
        for k in range(1, a.shards + 1):
            part = os.path.join(tmp, f"part-{k:03d}.txt")
            with open(part, "wb") as out:
                subprocess.run([morvel, "-d", "--shard", f"{k}/{a.shards}", "-f", a.file],
                               stdout=out, check=True)
            merge_args += ["--merge", part]
        plain, merged = os.path.join(tmp, "plain.txt"), os.path.join(tmp, "merged.txt")
        runs = {
            "distance": best([morvel, "-d", "-f", a.file], plain, a.repeat),
            "merge-matrix": best([morvel, "-f", a.file, "--phylip"] + merge_args,
                                 os.path.join(tmp, "matrix.phy"), a.repeat),
            "merge-lines": best([morvel, "-f", a.file] + merge_args, merged, a.repeat),
        }
        with open(plain, "rb") as p, open(merged, "rb") as m:
            if p.read() != m.read():
                sys.exit("merge_speed: the merged lines differ from the plain run")
        lines = sum(1 for _ in open(plain, "rb"))
    print(f"file: {a.file} ({lines} pairs, {a.shards} shards, best of {a.repeat})")
    wall0, cpu0 = runs["distance"]
    for name, (wall, cpu) in runs.items():
        ratio = "" if name == "distance" else \
            f"  ratio to distance: wall {wall / wall0:.2f}, cpu {cpu / cpu0:.2f}"
        print(f"{name}: wall {wall:.3f} s, cpu {cpu:.3f} s{ratio}")


if __name__ == "__main__":
    main()
