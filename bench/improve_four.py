#!/usr/bin/env python3
"""What --improve=4 gains and costs on the 168 distinct mitochondrial orders.

Prints, each as `name: value (target)`:
- improve4_proven_percent: the pairs whose --improve=4 scenario is proven
  shortest (its length equals its lower bound);
- improve4_five_to_four_percent: of the pairs of five steps at --improve=3,
  those --improve=4 sorts in four;
- improve4_sum: the sum of the --improve=4 lengths (and improve3_sum);
- improve4_searched: the pairs the four-step test runs on (five or more at
  --improve=3 with a lower bound of at most four), and of those the ones it
  leaves undecided (no four-step scenario found, five not proven);
- improve4_ms_per_searched_pair: the CPU time --improve=4 adds to
  --improve=3, per searched pair (one core, median of --runs runs);
- improve4_threads2_speedup: wall seconds of --threads 1 over --threads 2
  (both cores must be free for a fair figure).

usage: improve_four.py [--morvel build/morvel] [--mitozoa FILE] [--runs K]
"""
import argparse
import os
import statistics
import subprocess
import tempfile

from improve_three import figure, median_cpu, run

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def table(morvel, level, genes, work):
    """(first, second) -> (length, lower bound) at --improve=LEVEL."""
    path = os.path.join(work, f"improve{level}.tsv")
    subprocess.run([morvel, "-d", f"--improve={level}", "--lengths", path, "-f", genes],
                   stdout=subprocess.DEVNULL, check=True)
    with open(path) as f:
        f.readline()
        rows = [line.rstrip("\n").split("\t") for line in f]
    return {(r[0], r[1]): (int(r[2]), int(r[-1])) for r in rows}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--morvel", default=os.path.join(ROOT, "build", "morvel"))
    parser.add_argument("--mitozoa", default=os.path.join(
        ROOT, "tests", "data", "mitozoa", "mitozoa_37genes_unique.txt"))
    parser.add_argument("--runs", type=int, default=1)
    args = parser.parse_args()
    core = max(os.sched_getaffinity(0))
    genes = args.mitozoa
    with tempfile.TemporaryDirectory() as work:
        three = table(args.morvel, 3, genes, work)
        four = table(args.morvel, 4, genes, work)
    pairs = len(four)
    proven = sum(1 for length, bound in four.values() if length == bound)
    fives = [p for p, (length, _) in three.items() if length == 5]
    searched = [p for p, (length, bound) in three.items() if length >= 5 and bound <= 4]
    undecided = [p for p in searched if four[p][0] >= 5 and four[p][1] == 4]
    figure("improve4_proven_percent", f"{100 * proven / pairs:.1f}", ">= 14")
    figure("improve4_five_to_four_percent",
           f"{100 * sum(four[p][0] == 4 for p in fives) / max(len(fives), 1):.1f}"
           f" of {len(fives)}", ">= 40")
    figure("improve3_sum", sum(length for length, _ in three.values()))
    figure("improve4_sum", sum(length for length, _ in four.values()), "<= 165200")
    figure("improve4_searched", len(searched))
    figure("improve4_undecided", len(undecided))
    cpu4 = median_cpu([args.morvel, "-d", "--improve=4", "-f", genes], args.runs, core)
    cpu3 = median_cpu([args.morvel, "-d", "--improve=3", "-f", genes], args.runs, core)
    figure("improve4_cpu_seconds", f"{cpu4:.1f}")
    figure("improve4_ms_per_searched_pair",
           f"{1000 * (cpu4 - cpu3) / max(len(searched), 1):.1f}", "<= 100")
    command = [args.morvel, "-d", "--improve=4", "-f", genes]
    one = statistics.median(run(command + ["--threads", "1"])[1] for _ in range(args.runs))
    both = statistics.median(run(command + ["--threads", "2"])[1] for _ in range(args.runs))
    figure("improve4_threads2_speedup", f"{one / both:.2f}", ">= 1.8")


if __name__ == "__main__":
    main()
