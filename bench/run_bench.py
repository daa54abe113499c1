#!/usr/bin/env python3
"""Whole-process benchmark of morvel against a floor program on the same inputs.

The floor is a lower bound for the all-pairs job: a program that, for every
ordered pair, only relabels the second genome into the coordinates of the
first, looks at every position once and writes one line. morvel's time divided
by the floor's time on the same file, in the same run, is the figure that
carries over between machines.

usage:
  run_bench.py [--morvel build/morvel] [--floor FLOOR_BINARY] [--gen GENERATOR]
               [--workdir DIR] [--repeat K] [--skip-large] [--long-genes N ...]
               [--morvel-args "--threads 2"]

Everything defaults to the repository's own files: build/morvel, the floor
program compiled from bench/floor.cpp with -O2 into the work directory (or
--floor build-bench/bench/floor) and bench/gen_orders.py.
Inputs are written by the generator script (same seeds every run):
  mito2000x37   gen_orders.py 2000 37 --names mito --seed 7     distance mode
  mito300x37    gen_orders.py 300 37 --names mito --seed 7      distance and default mode
  long2xN       gen_orders.py 2 N --names mito --seed 7 --events 200   distance mode
Every program writes to a file. Each figure is printed on its own line as
`name: value (target)`; "-" means no target. Seconds are wall-clock seconds of
the whole process (the best of --repeat runs; cpu_seconds, user + system time,
is the steadier figure on a busy machine), peak memory its maximum resident
set size (from GNU time where /usr/bin/time exists).
"""
import argparse
import os
import shlex
import subprocess
import sys
import tempfile
import time

import bench_support as support

# Ratios to the floor and memory limits that the project aims at.
TARGETS = {
    ("mito2000x37", "distance"): {"ratio": "<= 4", "memory": "< 64 MB"},
    ("mito300x37", "default"): {"ratio": "<= 25"},
    ("long", "distance"): {"ratio": "<= 30"},
}


def generate(gen, path, genomes, genes, extra):
    support.generate(gen, path, genomes, genes, "--names", "mito", "--seed", 7, *extra)


TIME = "/usr/bin/time"


def measure(cmd, out_path):
    """Runs cmd with stdout to out_path; returns (seconds, cpu seconds, peak resident MB)."""
    mem_path = out_path + ".rss"
    # GNU time forks the program from a small process of its own; a child forked
    # straight from this interpreter would report the interpreter's resident
    # size whenever that is the larger.
    wrapped = [TIME, "-f", "%M", "-o", mem_path] + cmd if os.access(TIME, os.X_OK) else cmd
    with open(out_path, "wb") as out:
        start = time.perf_counter()
        proc = subprocess.Popen(wrapped, stdin=subprocess.DEVNULL, stdout=out,
                                stderr=subprocess.PIPE)
        _, status, usage = os.wait4(proc.pid, 0)
        seconds = time.perf_counter() - start
        # Includes the program's own time when GNU time wraps it (it waits for it).
        cpu = usage.ru_utime + usage.ru_stime
        proc.returncode = os.waitstatus_to_exitcode(status)
        err = proc.stderr.read()
        proc.stderr.close()
    if proc.returncode != 0:
        sys.exit(f"{' '.join(cmd)}: exit status {proc.returncode}\n"
                 f"{err.decode('utf-8', 'replace')[:2000]}")
    if wrapped is cmd:
        return seconds, cpu, usage.ru_maxrss / 1024.0
    with open(mem_path, encoding="utf-8") as f:
        kilobytes = int(f.read().split()[-1])
    os.remove(mem_path)
    return seconds, cpu, kilobytes / 1024.0


def best_of(cmd, out_path, repeat):
    runs = [measure(cmd, out_path) for _ in range(repeat)]
    return min(r[0] for r in runs), min(r[1] for r in runs), max(r[2] for r in runs)


def rate(x):
    """Whole numbers where they are large, three significant digits where small."""
    return f"{x:.0f}" if x >= 100 else f"{x:.3g}"


def figure(name, value, target="-"):
    print(f"{name}: {value} ({target})", flush=True)


def bench_file(label, path, genomes, modes, args, target_key):
    pairs = genomes * (genomes - 1)
    out = os.path.join(args.workdir, label + ".out")
    floor_s, floor_cpu, floor_mb = best_of([args.floor, path], out, args.repeat)
    figure(f"{label}.floor.seconds", f"{floor_s:.3f}")
    figure(f"{label}.floor.cpu_seconds", f"{floor_cpu:.3f}")
    figure(f"{label}.floor.pairs_per_second", rate(pairs / floor_s))
    figure(f"{label}.floor.peak_memory_mb", f"{floor_mb:.1f}")
    extra = shlex.split(args.morvel_args)
    results = {}
    for mode in modes:
        cmd = [args.morvel, "-f", path] + (["-d"] if mode == "distance" else []) + extra
        seconds, cpu, mb = best_of(cmd, out, args.repeat)
        targets = TARGETS.get((target_key, mode), {})
        figure(f"{label}.{mode}.seconds", f"{seconds:.3f}")
        figure(f"{label}.{mode}.cpu_seconds", f"{cpu:.3f}")
        figure(f"{label}.{mode}.pairs_per_second", rate(pairs / seconds))
        figure(f"{label}.{mode}.peak_memory_mb", f"{mb:.1f}", targets.get("memory", "-"))
        figure(f"{label}.{mode}.floor_ratio", f"{seconds / floor_s:.2f}",
               targets.get("ratio", "-"))
        results[mode] = seconds
    os.remove(out)
    return results


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--morvel", default=support.DEFAULT_MORVEL,
                    help="the morvel binary (default: build/morvel)")
    ap.add_argument("--floor", help="the floor program (default: compile bench/floor.cpp)")
    ap.add_argument("--gen", default=support.DEFAULT_GEN,
                    help="the gene-order generator script (default: bench/gen_orders.py)")
    ap.add_argument("--workdir", help="where inputs and outputs go (default: a temporary one)")
    ap.add_argument("--repeat", type=int, default=1, help="runs per figure; the best counts")
    ap.add_argument("--skip-large", action="store_true", help="leave out the 2000 x 37 file")
    ap.add_argument("--long-genes", type=int, nargs="*", default=[100000],
                    help="gene counts of the two-genome files (none: leave them out)")
    ap.add_argument("--morvel-args", default="", help="extra options for every morvel run")
    args = ap.parse_args()
    if args.repeat < 1:
        ap.error("--repeat must be at least 1")
    args.morvel = support.morvel_binary(args.morvel)
    args.gen = support.readable(args.gen, "the generator")

    with tempfile.TemporaryDirectory() as scratch:
        args.workdir = os.path.abspath(args.workdir or scratch)
        os.makedirs(args.workdir, exist_ok=True)
        args.floor = support.floor_binary(args.floor, args.workdir)
        files = []
        if not args.skip_large:
            files.append(("mito2000x37", 2000, 37, [], ["distance"], "mito2000x37"))
        files.append(("mito300x37", 300, 37, [], ["distance", "default"], "mito300x37"))
        for genes in args.long_genes:
            files.append((f"long2x{genes}", 2, genes, ["--events", "200"], ["distance"], "long"))
        long_seconds = {}
        for label, genomes, genes, extra, modes, key in files:
            path = os.path.join(args.workdir, label + ".txt")
            generate(args.gen, path, genomes, genes, extra)
            seconds = bench_file(label, path, genomes, modes, args, key)
            if key == "long":
                long_seconds[genes] = seconds["distance"]
            os.remove(path)
        if len(long_seconds) >= 2:
            small, large = min(long_seconds), max(long_seconds)
            target = "<= 12" if (small, large) == (100000, 1000000) else "-"
            figure(f"long.distance.growth_{small}_to_{large}",
                   f"{long_seconds[large] / long_seconds[small]:.2f}", target)


if __name__ == "__main__":
    main()
