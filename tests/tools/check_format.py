#!/usr/bin/env python3
"""Fails unless every C++ file of the project is laid out as clang-format
writes it (the project's .clang-format).

usage: check_format.py ROOT

Lists each file that differs; exits 77 (a skip, named) when clang-format is
not installed.
"""
import os
import shutil
import subprocess
import sys

FOLDERS = ("src", "python", "tests", "bench")
SUFFIXES = (".cpp", ".h")  # a .h.in is a template whose @NAMES@ it would split


def sources(root):
    """The C++ files below the project's folders, outside node_modules."""
    found = []
    for folder in FOLDERS:
        for where, dirs, files in os.walk(os.path.join(root, folder)):
            dirs[:] = sorted(d for d in dirs if d != "node_modules")
            found += [os.path.join(where, f) for f in sorted(files) if f.endswith(SUFFIXES)]
    return found


def main():
    root = sys.argv[1]
    tool = shutil.which("clang-format")
    if tool is None:
        print("SKIP: needs clang-format (Debian package clang-format)")
        return 77
    files = sources(root)
    run = subprocess.run([tool, "--dry-run", "--Werror", "--style=file"] + files,
                         capture_output=True, text=True, cwd=root)
    differing = sorted({line.split(":", 1)[0] for line in run.stderr.splitlines()
                        if "code should be clang-formatted" in line})
    for path in differing:
        print(f"{os.path.relpath(path, root)}: not as clang-format lays it out "
              f"(clang-format -i {os.path.relpath(path, root)})")
    if run.returncode != 0 and not differing:
        print(run.stderr)
    print(f"{len(files)} files checked, {len(differing)} not formatted")
    return 1 if run.returncode != 0 else 0


if __name__ == "__main__":
    sys.exit(main())
