#!/usr/bin/env python3
"""Standard output that cannot be written is a failure, never a success.

A full device (/dev/full) or a closed descriptor must give exactly
"morvel: error writing standard output: <reason>" on standard error and exit
status 1, for small and large outputs and in both modes; a reader that goes
away (morvel ... | head -1) ends the program quietly through SIGPIPE, with no
output file made and no temporary one left. Lines on
standard output that were written before a message on standard error stay
before it when both go to one pipe.

usage: test_output_errors.py BINARY PROJECT_ROOT
"""
import os
import random
import signal
import subprocess
import sys
import tempfile

from e2e_support import fail, finish, random_genomes, run, write_genomes

FULL = "morvel: error writing standard output: No space left on device\n"
CLOSED = "morvel: error writing standard output: Bad file descriptor\n"


def genome_file(path, genomes, genes, seed):
    write_genomes(path, random_genomes(random.Random(seed), genomes, genes, name="genome_{}",
                                       minus=0.3, first=1))


def main():
    binary = os.path.abspath(sys.argv[1])
    def check(name, got, want):
        if got != want:
            fail(f"{name}: expected {want!r}, got {got!r}")

    with tempfile.TemporaryDirectory() as tmp:
        small = os.path.join(tmp, "small.txt")  # one short pair: only the last flush fails
        genome_file(small, 2, 5, 1)
        large = os.path.join(tmp, "large.txt")  # megabytes: the buffer fills and is written early
        genome_file(large, 40, 37, 2)
        empty = os.path.join(tmp, "empty.txt")
        with open(empty, "w") as f:
            f.write("# nothing but a comment\n")

        cases = [
            # name, arguments, redirection, expected stderr
            ("full, default mode, small", ["-f", small], ">/dev/full", FULL),
            ("full, distance mode, small", ["-d", "-f", small], ">/dev/full", FULL),
            ("full, default mode, large", ["-f", large], ">/dev/full", FULL),
            ("full, distance mode, large, two threads", ["-d", "--threads", "2", "-f", large],
             ">/dev/full", FULL),
            ("closed, default mode", ["-f", large], ">&-", CLOSED),
            ("closed, distance mode", ["-d", "-f", small], ">&-", CLOSED),
            ("full, --version", ["--version"], ">/dev/full", FULL),
            ("closed, --version", ["--version"], ">&-", CLOSED),
        ]
        for name, args, redirect, want in cases:
            quoted = " ".join(f"'{a}'" for a in [binary] + args)
            result = run(["sh", "-c", f"{quoted} {redirect}"], text=True)
            check(name + ": status", result.returncode, 1)
            check(name + ": stderr", result.stderr, want)

        # A failure that is the program's own still reports its message; the
        # lost "No genomes in the file!" line adds the write error, and the
        # status stays 1.
        result = run(["sh", "-c", f"'{binary}' -f '{empty}' >/dev/full"], text=True)
        check("no genomes to /dev/full: status", result.returncode, 1)
        check("no genomes to /dev/full: first stderr line",
              result.stderr.splitlines()[:1], [FULL.rstrip("\n")])

        # Output on standard output comes before a later message on standard
        # error in one pipe, although standard output is buffered.
        result = run([binary, "-f", empty], stderr=subprocess.STDOUT, text=True)
        check("merged streams: status", result.returncode, 1)
        check("merged streams: first line", result.stdout.splitlines()[:1],
              ["No genomes in the file!"])

        # The reader goes away after one line: the writer dies of SIGPIPE,
        # quietly, whatever the thread count.
        for threads in ("1", "2"):
            proc = subprocess.Popen([binary, "--threads", threads, "-f", large],
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            first = proc.stdout.readline()
            proc.stdout.close()
            err = proc.stderr.read()
            proc.wait()
            name = f"reader gone, --threads {threads}"
            check(name + ": first line", first, b"genome_0 --> genome_1:\n")
            check(name + ": status", proc.returncode, -signal.SIGPIPE)
            check(name + ": stderr", err, b"")

        # So it does with output files: none is left half-made, none as a
        # temporary file, and the file that stood there before stays.
        outputs = os.path.join(tmp, "outputs")
        os.mkdir(outputs)
        page = os.path.join(outputs, "r.html")
        with open(page, "w") as f:
            f.write("the page of an earlier run\n")
        for threads in ("1", "2"):
            proc = subprocess.Popen([binary, "--threads", threads, "-f", large, "--report", page,
                                     "--lengths", os.path.join(outputs, "t.tsv")],
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            proc.stdout.readline()
            proc.stdout.close()
            err = proc.stderr.read()
            proc.wait()
            name = f"reader gone with output files, --threads {threads}"
            check(name + ": status", proc.returncode, -signal.SIGPIPE)
            check(name + ": stderr", err, b"")
            check(name + ": files", sorted(os.listdir(outputs)), ["r.html"])
            with open(page) as f:
                check(name + ": earlier page", f.read(), "the page of an earlier run\n")

        # Writing to a terminal-less pipe that stays open still delivers
        # everything: the buffered output of a normal run is complete.
        plain = run([binary, "-d", "-f", large], text=True)
        check("normal run: status", plain.returncode, 0)
        check("normal run: lines", len(plain.stdout.splitlines()), 40 * 39)

    return finish("test_output_errors")


if __name__ == "__main__":
    sys.exit(main())
