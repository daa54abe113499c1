#!/usr/bin/env python3
"""Every performance figure of morvel beside its target, as `name: value (target)`.

Ratios are one program's time over another's on the same file, taken in one
run of this script: the two programs run in turn (A B A B ...) and the median
of the per-pair ratios counts, so that a machine whose speed drifts still
gives a fair ratio. Both run on the same processor core (the last one the
script may use, unless --any-core): on a virtual machine the cores' speeds
differ from moment to moment, and the same run took up to a third longer on
one than on the other, which no number of runs evened out. The one figure of
two threads (the speed-up) runs where the system puts it. Times are CPU
seconds (user + system) of the whole process unless the name says "wall";
every program writes to a file. Peak memory is the largest resident set size
of the process.

usage:
  perf_targets.py [--morvel build/morvel] [--floor FLOOR_BINARY] [--gen GENERATOR]
                  [--mitozoa GENE_ORDER_FILE] [--python PYTHON] [--python-module DIR]
                  [--workdir DIR] [--runs K] [--quick] [--any-core]

Everything defaults to the repository's own files: build/morvel, the floor
program compiled from bench/floor.cpp into the work directory (or --floor
build-bench/bench/floor), bench/gen_orders.py and
tests/data/mitozoa/mitozoa_37genes_all.txt. The work directory is a temporary
one, removed at the end, unless --workdir names one.

Figures of options that the binary does not have (--lengths, --json, --improve,
--merge) are printed as skipped, and so are those of the Python module when
the Python (Debian's /usr/bin/python3 by default) cannot import it from its
build folder (python/ beside the binary) together with NumPy. --quick leaves
out the slowest figures (the default mode on 300 genomes and the
1,000,000-gene pair), for a first look.
"""
import argparse
import os
import random
import statistics
import subprocess
import sys
import tempfile
import time

import bench_support as support

SYSTEM_PYTHON = "/usr/bin/python3"  # Debian's, with NumPy and the module's pybind11


# Options whose next argument is a file the run writes.
FILE_OPTIONS = ("--lengths", "--json", "--newick", "--report")


def remove_outputs(cmd, out_path):
    """Removes what an earlier run of cmd wrote, so that every run writes new
    files: the system's work of dropping an old file's pages would otherwise
    count for a file that morvel replaces (its output files), but not for
    standard output, which this script truncates itself."""
    paths = [out_path] + [cmd[k + 1] for k in range(len(cmd) - 1) if cmd[k] in FILE_OPTIONS]
    for path in paths:
        if os.path.exists(path):
            os.remove(path)


def run(cmd, out_path, core=None):
    """Runs cmd with stdout to out_path, into new files (remove_outputs), on
    the one processor core `core` when given; returns (cpu seconds, wall
    seconds, peak MB)."""
    remove_outputs(cmd, out_path)
    with open(out_path, "wb") as out:
        start = time.perf_counter()
        proc = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=out,
                                preexec_fn=pinned_to(core))
        _, status, usage = os.wait4(proc.pid, 0)
        wall = time.perf_counter() - start
    if status != 0:
        sys.exit(f"failed ({os.waitstatus_to_exitcode(status)}): {' '.join(cmd)}")
    return usage.ru_utime + usage.ru_stime, wall, usage.ru_maxrss / 1024.0


def paired_ratio(a, b, out_dir, runs, use_wall=False, core=None):
    """Median of A/B over `runs` alternating runs, both on the processor core
    `core` when given; also A's median cpu seconds, wall seconds and peak MB."""
    ratios, a_runs = [], []
    for _ in range(runs):
        ra = run(a, os.path.join(out_dir, "a.out"), core)
        rb = run(b, os.path.join(out_dir, "b.out"), core)
        k = 1 if use_wall else 0
        ratios.append(ra[k] / max(rb[k], 1e-6))
        a_runs.append(ra)
    median = lambda k: statistics.median(r[k] for r in a_runs)
    return statistics.median(ratios), median(0), median(1), median(2)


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


class newer_options:
    """The options that later versions of morvel add, each tried once on a
    small file: a figure that needs one the binary lacks is skipped."""

    def __init__(self, morvel, work):
        self.morvel, self.work = morvel, work
        self.small = support.small_gene_file(os.path.join(work, "probe.txt"))
        self.known = {}

    def probe_args(self, option):
        if option == "--merge":
            # --merge reads the output of a -d run; its figure also writes the
            # matrix and the tree.
            lines = os.path.join(self.work, "probe-distances.txt")
            run([self.morvel, "-d", "-f", self.small], lines)
            return ["--merge", lines, "--phylip", "--newick",
                    os.path.join(self.work, "probe.nwk")]
        if option in ("--lengths", "--json"):
            return [option, os.path.join(self.work, "probe" + option[2:] + ".out")]
        return ["-d", option]

    def problem(self, option):
        """None when the binary runs with `option`, else why not."""
        if option not in self.known:
            self.known[option] = support.option_probe(
                self.morvel, self.probe_args(option), self.small)
        return self.known[option]


class figures:
    """Prints the figures; remembers whether any could not be taken. The two
    programs of a ratio run on one thread, and on the processor core `core`
    (None: wherever the system puts them)."""

    def __init__(self, options, work, runs, core):
        self.options, self.work, self.runs, self.core = options, work, runs, core
        self.failed = False

    def ratio(self, name, target, option, a, b, decimals=2, use_wall=False):
        """The paired ratio of command a to command b (CPU seconds, or wall
        seconds with use_wall), or why it is skipped when a needs an option
        the binary may lack. Returns the ratio's figures, or None."""
        problem = self.options.problem(option) if option else None
        if problem == "missing":
            figure(name, "skipped", f"{target}; morvel has no {option}")
            return None
        if problem:
            figure(name, "failed", f"{target}; morvel {option} on a small file: {problem}")
            self.failed = True
            return None
        r = paired_ratio(a, b, self.work, self.runs, use_wall, self.core)
        figure(name, f"{r[0]:.{decimals}f}", target)
        return r


def out_file(work, name):
    return os.path.join(work, name)


def table_figures(fig, label, morvel, path, distance, work):
    """-d --lengths over -d, in CPU time and in wall time (what a user waits
    for)."""
    table = [morvel, "-d", "--lengths", out_file(work, "table.tsv"), "-f", path]
    fig.ratio(f"{label}_table_over_distance", "<= 1.5", "--lengths", table, distance)
    fig.ratio(f"{label}_table_over_distance_wall", "<= 1.5", "--lengths", table, distance,
              use_wall=True)


def mitozoa_figures(fig, morvel, floor, mitozoa, work):
    fig.ratio("mitozoa_distance_ratio", "<= 3", None,
              [morvel, "-d", "-f", mitozoa], [floor, mitozoa])
    distance = [morvel, "-d", "-f", mitozoa]
    table_figures(fig, "mitozoa", morvel, mitozoa, distance, work)
    fig.ratio("mitozoa_shorter_over_distance", "<= 4", "--improve",
              [morvel, "-d", "--improve", "-f", mitozoa], distance)
    merge_figures(fig, morvel, mitozoa, distance, work)


def genome_count(path):
    with open(path, "rb") as f:
        return sum(1 for line in f if line.startswith(b">"))


def merge_figures(fig, morvel, path, distance, work):
    """The -d output of `path` assembled into the PHYLIP matrix and the tree,
    over computing it with -d; and that run's peak memory in n x n matrices
    of doubles. The lines are streamed, so the peak is a few such matrices
    (the lengths, the symmetric matrix, the tree's working copy) whatever
    their number; holding their text would add about as much again."""
    if fig.options.problem("--merge") is None:
        lines = out_file(work, "merge-distances.txt")
        run(distance, lines)
        merge = [morvel, "-f", path, "--merge", lines, "--phylip",
                 "--newick", out_file(work, "merged.nwk")]
    else:
        merge = None
    r = fig.ratio("mitozoa_merge_over_distance", "<= 3", "--merge", merge, distance)
    if r:
        n = genome_count(path)
        matrix_mb = 8 * n * n / 2**20
        figure("mitozoa_merge_peak_over_matrix", f"{r[3] / matrix_mb:.2f}", "<= 4")


# The matrix of a gene-order file from Python, as a notebook computes it:
# argv[1] is the module's folder, argv[2] the file; NumPy holds the matrix.
# Reads the file and computes the matrix in Python, and prints the CPU
# seconds (of every thread of the process) and wall seconds that took.
PYTHON_MATRIX = (
    "import sys, time; sys.path.insert(0, sys.argv[1]); import numpy, morvel; "
    "cpu, wall = time.process_time(), time.perf_counter(); "
    "m = morvel.matrix(morvel.read(sys.argv[2])); "
    "print(time.process_time() - cpu, time.perf_counter() - wall)")


def pinned_to(core):
    """What a child runs before the program to stay on `core` (or None)."""
    return None if core is None else (lambda: os.sched_setaffinity(0, {core}))


def python_call(cmd, core):
    """(cpu seconds, wall seconds) of the call, as the script prints them."""
    done = subprocess.run(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, check=True,
                          preexec_fn=pinned_to(core))
    cpu, wall = done.stdout.split()
    return float(cpu), float(wall)


def python_problem(python, module_dir):
    """None when `python` imports NumPy and the module from `module_dir`,
    else why not."""
    if not os.access(python, os.X_OK):
        return f"no {python} (Debian: python3)"
    probes = [("import numpy", "no NumPy (Debian: python3-numpy)"),
              (f"import sys; sys.path.insert(0, {module_dir!r}); import morvel",
               f"no Python module in {module_dir} (built with pybind11-dev python3-dev)")]
    for code, why in probes:
        done = subprocess.run([python, "-c", code], stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if done.returncode != 0:
            return why
    return None


def python_figures(fig, python, module_dir, mitozoa, distance, work):
    """morvel.read() and morvel.matrix() from Python over `distance` (`morvel
    -d`, the whole process), both on one thread, in CPU and in wall time,
    alternating as paired_ratio does. What is timed is the calls, as in a
    notebook that runs already: the interpreter's start and the import of
    NumPy (about 0.2 s, as long as all of -d on this file) are printed
    apart."""
    names = ["mitozoa_python_matrix_over_distance", "mitozoa_python_matrix_over_distance_wall"]
    problem = python_problem(python, module_dir)
    if problem:
        for name in names:
            figure(name, "skipped", f"<= 1.3; {problem}")
        return
    matrix = [python, "-c", PYTHON_MATRIX, module_dir, mitozoa]
    cpu_ratios, wall_ratios = [], []
    for _ in range(fig.runs):
        call = python_call(matrix, fig.core)
        whole = run(distance, out_file(work, "b.out"), fig.core)
        cpu_ratios.append(call[0] / whole[0])
        wall_ratios.append(call[1] / whole[1])
    figure(names[0], f"{statistics.median(cpu_ratios):.2f}", "<= 1.3")
    figure(names[1], f"{statistics.median(wall_ratios):.2f}", "<= 1.3")
    start = run([python, "-c", "import numpy"], out_file(work, "a.out"))
    figure("python_start_and_numpy_import_cpu_s", f"{start[0]:.3f}", "-")


def many_genomes_figures(fig, morvel, floor, gen, work, quick):
    f2000 = out_file(work, "mito2000x37.txt")
    support.generate(gen, f2000, 2000, 37, "--names", "mito", "--seed", 7)
    distance = [morvel, "-d", "-f", f2000]
    r = fig.ratio("mito2000x37_distance_ratio", "<= 4", None, distance, [floor, f2000])
    figure("mito2000x37_distance_peak_mb", f"{r[3]:.1f}", "< 64")
    table_figures(fig, "mito2000x37", morvel, f2000, distance, work)
    fig.ratio("mito2000x37_shorter_over_distance", "<= 4", "--improve",
              [morvel, "-d", "--improve", "-f", f2000], distance)

    r = paired_ratio([morvel, "-d", "--threads", "2", "-f", f2000], distance, work,
                     fig.runs, use_wall=True)
    figure("mito2000x37_threads2_speedup", f"{1 / r[0]:.2f}", ">= 1.8")
    figure("mito2000x37_threads2_peak_mb", f"{r[3]:.1f}", "< 64")
    os.remove(f2000)

    if quick:
        return
    f300 = out_file(work, "mito300x37.txt")
    support.generate(gen, f300, 300, 37, "--names", "mito", "--seed", 7)
    default = [morvel, "-f", f300]
    fig.ratio("mito300x37_default_ratio", "<= 25", None, default, [floor, f300], decimals=1)
    fig.ratio("mito300x37_json_over_default", "<= 2", "--json",
              [morvel, "--json", out_file(work, "pairs.jsonl"), "-f", f300], default)


def long_genome_figures(fig, morvel, floor, gen, work, quick):
    long_cpu = {}
    for genes in [100000] if quick else [100000, 1000000]:
        path = out_file(work, f"long2x{genes}.txt")
        support.generate(gen, path, 2, genes, "--events", 200, "--seed", 7)
        r = fig.ratio(f"long2x{genes}_distance_ratio", "<= 30", None,
                      [morvel, "-d", "-f", path], [floor, path])
        long_cpu[genes] = r[1]
        figure(f"long2x{genes}_distance_cpu_s", f"{r[1]:.3f}", "-")
        os.remove(path)
    if len(long_cpu) == 2:
        figure("long_growth_100k_to_1M", f"{long_cpu[1000000] / long_cpu[100000]:.1f}", "<= 12")


def reading_figures(morvel, work, runs):
    tokens = out_file(work, "tokens10M.txt")
    token_file(tokens, 10, 1000000)
    size_mb = os.path.getsize(tokens) / 1e6
    walls, peaks = [], []
    for _ in range(runs):
        _, wall, peak = run([morvel, "-d", "-f", tokens], out_file(work, "a.out"))
        walls.append(wall)
        peaks.append(peak)
    figure("read_10M_tokens_mb_per_s", f"{size_mb / statistics.median(walls):.0f}", ">= 100")
    figure("read_10M_tokens_peak_over_file_size",
           f"{statistics.median(peaks) / (size_mb * 1e6 / 2**20):.2f}", "<= 2")
    os.remove(tokens)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--morvel", default=support.DEFAULT_MORVEL,
                    help="the morvel binary (default: build/morvel)")
    ap.add_argument("--floor", help="the floor program (default: compile bench/floor.cpp)")
    ap.add_argument("--gen", default=support.DEFAULT_GEN,
                    help="the generator script (default: bench/gen_orders.py)")
    ap.add_argument("--mitozoa", default=support.DEFAULT_MITOZOA,
                    help="the real gene-order file (default: the 1592 mitozoa genomes)")
    ap.add_argument("--python", default=SYSTEM_PYTHON,
                    help="the Python of the module's figures (default: Debian's, %(default)s)")
    ap.add_argument("--python-module",
                    help="the folder of the built module (default: python/ beside --morvel)")
    ap.add_argument("--workdir", help="keep inputs and outputs here (default: a temporary one)")
    ap.add_argument("--runs", type=int, default=3, help="alternating runs per ratio")
    ap.add_argument("--quick", action="store_true", help="leave out the slowest figures")
    ap.add_argument("--any-core", action="store_true",
                    help="let the system place the programs of a ratio (default: both on "
                         "the last core this script may use)")
    args = ap.parse_args()
    if args.runs < 1:
        ap.error("--runs must be at least 1")
    morvel = support.morvel_binary(args.morvel)
    gen = support.readable(args.gen, "the generator")
    mitozoa = support.readable(args.mitozoa, "the gene-order file")
    with tempfile.TemporaryDirectory(prefix="morvel-perf-") as scratch:
        work = os.path.abspath(args.workdir or scratch)
        os.makedirs(work, exist_ok=True)
        floor = support.floor_binary(args.floor, work)
        core = None if args.any_core else max(os.sched_getaffinity(0))
        fig = figures(newer_options(morvel, work), work, args.runs, core)
        mitozoa_figures(fig, morvel, floor, mitozoa, work)
        module_dir = os.path.abspath(args.python_module or
                                     os.path.join(os.path.dirname(morvel), "python"))
        python_figures(fig, args.python, module_dir, mitozoa, [morvel, "-d", "-f", mitozoa],
                       work)
        many_genomes_figures(fig, morvel, floor, gen, work, args.quick)
        long_genome_figures(fig, morvel, floor, gen, work, args.quick)
        reading_figures(morvel, work, args.runs)
    if fig.failed:
        sys.exit("some figures could not be taken (see 'failed' above)")


if __name__ == "__main__":
    main()
