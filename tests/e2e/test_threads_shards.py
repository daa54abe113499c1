#!/usr/bin/env python3
"""--threads and --shard change how the pairs are computed, never what is written.

For each input (random related genomes, the bundled examples, a file with equal
genomes) and both modes: --threads 1, 2 and 0 give the plain run byte for byte;
the shards K/M for K = 1..M, concatenated in order of K, give the plain run for
several M (also more shards than genomes); three shards run through GNU
parallel give it too. Bad K/M and thread counts are refused with a message
and status 1 before anything is read.

usage: test_threads_shards.py BINARY PROJECT_ROOT
"""
import os
import shutil
import sys
import tempfile

from e2e_support import fail, finish, missing, run, write_related_genomes


def main():
    binary = os.path.abspath(sys.argv[1])
    root = sys.argv[2]

    with tempfile.TemporaryDirectory() as tmp:
        related = os.path.join(tmp, "related.txt")
        write_related_genomes(related, 23, 15, 5)
        inputs = [related, os.path.join(root, "examples", "mito.txt"),
                  os.path.join(root, "examples", "equal.txt")]

        for path in inputs:
            for mode in ([], ["-d"]):
                label = f"{os.path.basename(path)} {' '.join(mode) or 'default'}"
                plain = run([binary] + mode + ["-f", path])
                if plain.returncode != 0 or not plain.stdout:
                    fail(f"{label}: plain run failed: {plain.stderr!r}")
                    continue
                for threads in ("1", "2", "0"):
                    got = run([binary] + mode + ["--threads", threads, "-f", path])
                    if (got.returncode, got.stdout, got.stderr) != (0, plain.stdout, b""):
                        fail(f"{label}: --threads {threads} differs")
                for m in (1, 2, 3, 7, 40):
                    parts = [run([binary] + mode + ["--shard", f"{k}/{m}", "-f", path])
                             for k in range(1, m + 1)]
                    if any(p.returncode != 0 for p in parts) or \
                            b"".join(p.stdout for p in parts) != plain.stdout:
                        fail(f"{label}: shards of {m} differ from the plain run")
                # Shards and threads together.
                parts = [run([binary] + mode + ["--threads", "2", "--shard", f"{k}/2", "-f", path])
                         for k in (1, 2)]
                if b"".join(p.stdout for p in parts) != plain.stdout:
                    fail(f"{label}: two shards on two threads differ")

        # Three shards through GNU parallel, kept in order of K (-k).
        plain = run([binary, "-d", "-f", related])
        if shutil.which("parallel") is None:
            missing("parallel", "shards through GNU parallel")
        else:
            merged = run(["parallel", "-k", "--will-cite", binary, "-d", "--shard", "{}/3", "-f",
                          related, ":::", "1", "2", "3"])
            if merged.returncode != 0 or merged.stdout != plain.stdout:
                fail(f"GNU parallel shards differ: {merged.stderr!r}")

        bad = [
            (["--shard", "0/3"], "morvel: --shard expects K/M with 1 <= K <= M, got '0/3'"),
            (["--shard", "4/3"], "morvel: --shard expects K/M with 1 <= K <= M, got '4/3'"),
            (["--shard", "3"], "morvel: --shard expects K/M with 1 <= K <= M, got '3'"),
            (["--shard", "1/0"], "morvel: --shard expects K/M with 1 <= K <= M, got '1/0'"),
            (["--shard", "a/b"], "morvel: --shard expects K/M with 1 <= K <= M, got 'a/b'"),
            (["--shard", "-1/3"], "morvel: --shard expects K/M with 1 <= K <= M, got '-1/3'"),
            (["--shard", "1/3x"], "morvel: --shard expects K/M with 1 <= K <= M, got '1/3x'"),
            (["--shard", "1/2/3"], "morvel: --shard expects K/M with 1 <= K <= M, got '1/2/3'"),
            (["--shard="], "morvel: --shard expects K/M with 1 <= K <= M, got ''"),
            (["--threads", "-1"],
             "morvel: --threads expects a whole number from 0 (all cores) to 1024, got '-1'"),
            (["--threads", "two"],
             "morvel: --threads expects a whole number from 0 (all cores) to 1024, got 'two'"),
            (["--threads", "2x"],
             "morvel: --threads expects a whole number from 0 (all cores) to 1024, got '2x'"),
            (["--threads", "1025"],
             "morvel: --threads expects a whole number from 0 (all cores) to 1024, got '1025'"),
            (["--threads="],
             "morvel: --threads expects a whole number from 0 (all cores) to 1024, got ''"),
        ]
        for args, message in bad:
            # The option is refused before the file is read: a missing file
            # would give another message.
            got = run([binary] + args + ["-f", os.path.join(tmp, "no such file")])
            if (got.returncode, got.stdout, got.stderr.decode()) != (1, b"", message + "\n"):
                fail(f"{args}: status {got.returncode}, stdout {got.stdout!r}, "
                     f"stderr {got.stderr!r}")

    return finish("test_threads_shards")


if __name__ == "__main__":
    sys.exit(main())
