#!/usr/bin/env python3
"""Runs one row of the golden table and compares status, stdout and stderr exactly.

A table is a file tests/cli/cases*.tsv with tab-separated rows:
    name  args  status  stdout-file  stderr-file
`args` is split like a shell would split it (no shell is run) and the command runs
in tests/cli, so input paths are relative to it. An expected-output file of "-"
means "empty". On a mismatch the actual output is kept beside the build's copy
(in the current directory) and a unified diff is printed.
"""
import argparse
import difflib
import glob
import os
import shlex
import subprocess
import sys


def find_row(directory, name):
    for table in sorted(glob.glob(os.path.join(directory, "cases*.tsv"))):
        with open(table, encoding="utf-8") as f:
            for line in f:
                line = line.rstrip("\n")
                if not line or line.startswith("#"):
                    continue
                fields = line.split("\t")
                if fields[0] == name:
                    if len(fields) != 5:
                        sys.exit(f"{table}: row {name!r} needs 5 tab-separated fields")
                    return fields
    sys.exit(f"no row named {name!r} in {directory}/cases*.tsv")


def expected(directory, path):
    if path == "-":
        return b""
    with open(os.path.join(directory, path), "rb") as f:
        return f.read()


def compare(label, want, got, name):
    if want == got:
        return True
    keep = f"{name}.actual.{label}"
    with open(keep, "wb") as f:
        f.write(got)
    diff = difflib.unified_diff(
        want.decode("utf-8", "replace").splitlines(True),
        got.decode("utf-8", "replace").splitlines(True),
        f"expected {label}", f"actual {label} (kept in {os.path.abspath(keep)})")
    sys.stdout.writelines(diff)
    print()
    return False


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--binary", required=True)
    ap.add_argument("--dir", required=True)
    ap.add_argument("--case", required=True)
    a = ap.parse_args()
    name, args, status, out_file, err_file = find_row(a.dir, a.case)
    # argv[0] is "morvel" wherever the binary was built, so that the goldens can
    # hold getopt_long's own diagnostics, which begin with the program's name.
    run = subprocess.run(["morvel"] + shlex.split(args), executable=a.binary, cwd=a.dir,
                         stdin=subprocess.DEVNULL, capture_output=True, timeout=600)
    ok = True
    if run.returncode != int(status):
        print(f"exit status: expected {status}, got {run.returncode}")
        ok = False
    ok &= compare("stdout", expected(a.dir, out_file), run.stdout, name)
    ok &= compare("stderr", expected(a.dir, err_file), run.stderr, name)
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
