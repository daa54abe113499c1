#!/usr/bin/env python3
"""The cost of --improve=3 on the 168 distinct mitochondrial gene orders.

Prints, each as `name: value (target)`:
- improve3_cpu_seconds: CPU seconds of `morvel -d --improve=3` on one
  processor core (median of --runs runs);
- improve3_ms_per_pair: the CPU time --improve=3 adds to `-d --improve`,
  per pair, and per pair the three-step test searches;
- how the lower bound filters: of the pairs `--improve` sorts in four or more
  steps, how many the bound proves four or more apart (never searched), and
  how many are searched;
- improve3_threads2_speedup: wall seconds of --threads 1 over --threads 2
  (where the system puts them: both cores must be free for a fair figure);
- with --reference OTHER_BINARY (a build without --improve=3): the CPU time
  of `-d` and `-d --improve` of this binary over OTHER's, each on one core,
  run in turn (A B A B ...), the median ratio.

usage: improve_three.py [--morvel build/morvel] [--mitozoa FILE] [--runs K]
                        [--reference OTHER_BINARY]
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def run(cmd, core=None):
    """(cpu seconds, wall seconds) of cmd, its output discarded."""
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL,
                            preexec_fn=(lambda: os.sched_setaffinity(0, {core}))
                            if core is not None else None)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    if status != 0:
        sys.exit(f"failed: {' '.join(cmd)}")
    return usage.ru_utime + usage.ru_stime, wall


def median_cpu(cmd, runs, core):
    return statistics.median(run(cmd, core)[0] for _ in range(runs))


def figure(name, value, target=""):
    print(f"{name}: {value}" + (f" ({target})" if target else ""))


def bound_filter(morvel, genes, work):
    """(pairs, pairs of four or more steps under --improve, those the bound
    proves four or more apart)."""
    table = os.path.join(work, "improve.tsv")
    subprocess.run([morvel, "-d", "--improve", "--lengths", table, "-f", genes],
                   stdout=subprocess.DEVNULL, check=True)
    pairs = long = filtered = 0
    with open(table) as f:
        f.readline()
        for line in f:
            fields = line.rstrip("\n").split("\t")
            length, bound = int(fields[2]), int(fields[-1])
            pairs += 1
            long += length >= 4
            filtered += length >= 4 and bound >= 4
    return pairs, long, filtered


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--morvel", default=os.path.join(ROOT, "build", "morvel"))
    parser.add_argument("--mitozoa", default=os.path.join(
        ROOT, "tests", "data", "mitozoa", "mitozoa_37genes_unique.txt"))
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--reference")
    args = parser.parse_args()
    core = max(os.sched_getaffinity(0))
    genes = args.mitozoa
    three = [args.morvel, "-d", "--improve=3", "-f", genes]
    two = [args.morvel, "-d", "--improve", "-f", genes]
    with tempfile.TemporaryDirectory() as work:
        pairs, long, filtered = bound_filter(args.morvel, genes, work)
    cpu3 = median_cpu(three, args.runs, core)
    cpu2 = median_cpu(two, args.runs, core)
    searched = long - filtered
    figure("improve3_cpu_seconds", f"{cpu3:.2f}", "<= 40")
    figure("improve3_ms_per_pair", f"{1000 * (cpu3 - cpu2) / pairs:.3f}", "<= 2")
    figure("improve3_ms_per_searched_pair", f"{1000 * (cpu3 - cpu2) / max(searched, 1):.3f}")
    figure("improve3_pairs", pairs)
    figure("improve3_pairs_four_or_more_under_improve", long)
    figure("improve3_pairs_the_bound_proves_four_or_more", filtered)
    figure("improve3_pairs_searched", searched)
    one = statistics.median(run(three + ["--threads", "1"])[1] for _ in range(args.runs))
    both = statistics.median(run(three + ["--threads", "2"])[1] for _ in range(args.runs))
    figure("improve3_threads2_speedup", f"{one / both:.2f}", ">= 1.8")
    if args.reference:
        for label, options in (("distance", ["-d"]), ("improve", ["-d", "--improve"])):
            ratios = []
            for _ in range(args.runs):
                a = run([args.morvel, *options, "-f", genes], core)[0]
                b = run([args.reference, *options, "-f", genes], core)[0]
                ratios.append(a / b if b > 0 else 1.0)
            figure(f"{label}_over_reference", f"{statistics.median(ratios):.2f}", "about 1")


if __name__ == "__main__":
    main()
