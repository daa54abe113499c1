#!/usr/bin/env python3
"""Two inputs at the scale where a cost that grows too fast shows.

  only   --only against 100,000 genomes of 2 genes: CPU seconds of
         `-d --only N5` beside `--shard` over a like number of pairs (the
         query must cost in the pairs it chooses, not in the square of the
         genome count);
  huge   (with --huge) two genomes of 5,000,000 genes, the second the first
         reversed without sign changes, `-d --json`: one JSON line of more
         than 2 GiB. Needs about 10 GB of memory and a few minutes; checks
         that the file is written whole (its line parses and names the pair)
         and that no temporary file is left.

usage: hostile_scale.py --morvel build/morvel [--huge] [--workdir DIR]
"""
import argparse
import json
import os
import resource
import subprocess
import sys
import tempfile
import time


def timed(cmd, out_path):
    """Wall-clock and CPU seconds (user + system) of one run, its status."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    with open(out_path, "wb") as out:
        status = subprocess.run(cmd, stdout=out).returncode
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu, status, after.ru_maxrss


def only_query(morvel, work):
    path = os.path.join(work, "two_genes.txt")
    with open(path, "w") as f:
        for k in range(100000):
            f.write(f">N{k}\n" + ("x y\n" if k % 2 else "y x\n"))
    for label, args in (("--only N5", ["--only", "N5"]),
                        ("--shard 1/50000 (as many pairs)", ["--shard", "1/50000"])):
        wall, cpu, status, _ = timed([morvel, "-d", "-f", path] + args,
                                     os.path.join(work, "only.out"))
        print(f"100,000 genomes, -d {label}: {wall:.2f} s wall, {cpu:.2f} s CPU, status {status}")


def huge_line(morvel, work):
    genes = 5_000_000
    path = os.path.join(work, "huge.txt")
    with open(path, "w") as f:
        names = [f"g{k}" for k in range(1, genes + 1)]
        f.write(">forward\n" + " ".join(names) + "\n>reversed\n" + " ".join(reversed(names)) + "\n")
    out = os.path.join(work, "huge.json")
    wall, cpu, status, peak_kb = timed([morvel, "-d", "-f", path, "--json", out],
                                       os.path.join(work, "huge.out"))
    left = [f for f in os.listdir(work) if ".morvel-" in f]
    print(f"two genomes of 5,000,000 genes, -d --json: status {status}, {wall:.0f} s wall, "
          f"{cpu:.0f} s CPU, peak {peak_kb / 1e6:.1f} GB, temporary files left: {left or 'none'}")
    if status != 0:
        return 1
    longest, pairs = 0, []
    with open(out, "rb") as f:
        for line in f:
            longest = max(longest, len(line))
            pair = json.loads(line)
            pairs.append((pair["first"], pair["second"], pair["length"], len(pair["steps"])))
    print(f"  {os.path.getsize(out) / 2**30:.2f} GiB, longest line {longest / 2**30:.2f} GiB; "
          f"pairs (first, second, length, steps): {pairs}")
    ok = [p[:2] for p in pairs] == [("forward", "reversed"), ("reversed", "forward")] and \
        all(p[2] == p[3] for p in pairs) and not left
    return 0 if ok else 1


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--morvel", required=True)
    ap.add_argument("--huge", action="store_true", help="also the JSON line over 2 GiB (~10 GB)")
    ap.add_argument("--workdir")
    a = ap.parse_args()
    morvel = os.path.abspath(a.morvel)
    with tempfile.TemporaryDirectory() as tmp:
        work = a.workdir or tmp
        os.makedirs(work, exist_ok=True)
        only_query(morvel, work)
        return huge_line(morvel, work) if a.huge else 0


if __name__ == "__main__":
    sys.exit(main())
