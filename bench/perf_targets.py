#!/usr/bin/env python3
"""Every performance figure of morvel beside its target, as `name: value (target)`.

Ratios are morvel's time over the floor program's time on the same file, taken
in one run of this script: the two programs run in turn (A B A B ...) and the
median of the per-pair ratios counts, so that a machine whose speed drifts
still gives a fair ratio. Times are CPU seconds (user + system) of the whole
process unless the name says "wall"; every program writes to a file. Peak
memory is the largest resident set size of the process.

usage:
  perf_targets.py --morvel BUILD/morvel --floor FLOOR_BINARY --gen gen_orders.py
                  --mitozoa mitozoa_37genes_all.txt [--workdir DIR] [--runs K] [--quick]

--quick leaves out the slowest figures (the default mode on 300 genomes and the
1,000,000-gene pair), for a first look.
"""
import argparse
import os
import random
import resource
import statistics
import subprocess
import sys
import tempfile
import time


def run(cmd, out_path):
    """Runs cmd with stdout to out_path; returns (cpu seconds, wall seconds, peak MB)."""
    with open(out_path, "wb") as out:
        start = time.perf_counter()
        proc = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=out)
        _, status, usage = os.wait4(proc.pid, 0)
        wall = time.perf_counter() - start
    if status != 0:
        sys.exit(f"failed ({status}): {' '.join(cmd)}")
    return usage.ru_utime + usage.ru_stime, wall, usage.ru_maxrss / 1024.0


def paired_ratio(a, b, out_dir, runs, use_wall=False):
    """Median of A/B over `runs` alternating runs; also A's median figures."""
    ratios, a_runs = [], []
    for _ in range(runs):
        ra = run(a, os.path.join(out_dir, "a.out"))
        rb = run(b, os.path.join(out_dir, "b.out"))
        k = 1 if use_wall else 0
        ratios.append(ra[k] / max(rb[k], 1e-6))
        a_runs.append(ra)
    median = lambda k: statistics.median(r[k] for r in a_runs)
    return statistics.median(ratios), median(0), median(1), median(2)


def generate(gen, path, *args):
    with open(path, "wb") as out:
        subprocess.run([sys.executable, gen, *map(str, args)], stdout=out, check=True)


def figure(name, value, target):
    print(f"{name}: {value} ({target})", flush=True)


def token_file(path, genomes, genes):
    """`genomes` copies of one random order of `genes` genes: reading is all
    the work, since equal genomes need no sorting."""
    rng = random.Random(7)
    order = [f"gene{k}" for k in range(1, genes + 1)]
    rng.shuffle(order)
    line = " ".join(("-" if rng.random() < 0.5 else "") + g for g in order) + "\n"
    with open(path, "w") as f:
        for g in range(genomes):
            f.write(f">genome_{g}\n")
            f.write(line)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--morvel", required=True)
    ap.add_argument("--floor", required=True)
    ap.add_argument("--gen", required=True)
    ap.add_argument("--mitozoa", required=True)
    ap.add_argument("--workdir")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--quick", action="store_true")
    args = ap.parse_args()
    work = args.workdir or tempfile.mkdtemp(prefix="morvel-perf-")
    os.makedirs(work, exist_ok=True)
    morvel, floor, runs = os.path.abspath(args.morvel), os.path.abspath(args.floor), args.runs

    f2000 = os.path.join(work, "mito2000x37.txt")
    f300 = os.path.join(work, "mito300x37.txt")
    generate(args.gen, f2000, 2000, 37, "--names", "mito", "--seed", 7)
    generate(args.gen, f300, 300, 37, "--names", "mito", "--seed", 7)

    r = paired_ratio([morvel, "-d", "-f", args.mitozoa], [floor, args.mitozoa], work, runs)
    figure("mitozoa_distance_ratio", f"{r[0]:.2f}", "<= 3")

    r = paired_ratio([morvel, "-d", "-f", f2000], [floor, f2000], work, runs)
    figure("mito2000x37_distance_ratio", f"{r[0]:.2f}", "<= 4")
    figure("mito2000x37_distance_peak_mb", f"{r[3]:.1f}", "< 64")
    one_thread_wall = r[2]

    r = paired_ratio([morvel, "-d", "--threads", "2", "-f", f2000],
                     [morvel, "-d", "-f", f2000], work, runs, use_wall=True)
    figure("mito2000x37_threads2_speedup", f"{1 / r[0]:.2f}", ">= 1.8")
    figure("mito2000x37_threads2_peak_mb", f"{r[3]:.1f}", "< 64")
    del one_thread_wall

    if not args.quick:
        r = paired_ratio([morvel, "-f", f300], [floor, f300], work, runs)
        figure("mito300x37_default_ratio", f"{r[0]:.1f}", "<= 25")

    long_cpu = {}
    sizes = [100000] if args.quick else [100000, 1000000]
    for genes in sizes:
        path = os.path.join(work, f"long2x{genes}.txt")
        generate(args.gen, path, 2, genes, "--events", 200, "--seed", 7)
        r = paired_ratio([morvel, "-d", "-f", path], [floor, path], work, runs)
        long_cpu[genes] = r[1]
        figure(f"long2x{genes}_distance_ratio", f"{r[0]:.2f}", "<= 30")
        figure(f"long2x{genes}_distance_cpu_s", f"{r[1]:.3f}", "-")
    if len(long_cpu) == 2:
        figure("long_growth_100k_to_1M", f"{long_cpu[1000000] / long_cpu[100000]:.1f}", "<= 12")

    tokens = os.path.join(work, "tokens10M.txt")
    token_file(tokens, 10, 1000000)
    size_mb = os.path.getsize(tokens) / 1e6
    walls, peaks = [], []
    for _ in range(runs):
        _, wall, peak = run([morvel, "-d", "-f", tokens], os.path.join(work, "a.out"))
        walls.append(wall)
        peaks.append(peak)
    figure("read_10M_tokens_mb_per_s", f"{size_mb / statistics.median(walls):.0f}", ">= 100")
    figure("read_10M_tokens_peak_over_file_size",
           f"{statistics.median(peaks) / (size_mb * 1e6 / 2**20):.2f}", "<= 2")


if __name__ == "__main__":
    main()
