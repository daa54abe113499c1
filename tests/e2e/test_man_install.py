#!/usr/bin/env python3
"""The manual page covers every long option of the program and the input
format and renders without warnings; the manual page and the README's option
table show each registered output's and file's option with its row's
placeholder, and the README gives its row's help line; `cmake --install` puts the binary, the
Slurm job script and the page (compressed, as Debian has it) in place;
--version prints the project's version.

Run as: test_man_install.py BINARY PROJECT_ROOT OPTION_TABLE (BINARY in its build
tree; OPTION_TABLE the tool that prints the program's option table)
"""
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile

from e2e_support import check, finish, missing, run

BINARY, ROOT, TABLE = sys.argv[1], sys.argv[2], sys.argv[3]
MAN = os.path.join(ROOT, "man", "morvel.1")
page = open(MAN, encoding="utf-8").read()
# Every entry of the option table that getopt_long is given, as the program's
# option table tool prints it.
r = run([TABLE], text=True)
check(r.returncode == 0, f"{TABLE}: status {r.returncode}: {r.stderr}")
options = [line.split("\t")[0] for line in r.stdout.splitlines()]
check(len(options) >= 3, f"options found: {options}")
for name in options:
    check("\\-\\-" + name.replace("-", "\\-") in page, f"man page lacks --{name}")


def readme_rows():
    """The README's option table: its first cell -> its description, without
    backquotes and without a closing link "(see [...](#...))"."""
    readme = open(os.path.join(ROOT, "README.md"), encoding="utf-8").read()
    section = re.search(r"^## Command line\n(.*?)^## ", readme, re.S | re.M)
    check(section is not None, "README: no 'Command line' section")
    rows = {}
    for first, text in re.findall(r"^\|\s*(`-[^|]*?)\s*\|\s*(.*?)\s*\|$",
                                  section.group(1) if section else "", re.M):
        text = re.sub(r"\s*\(see \[[^]]*\]\(#[^)]*\)\)$", "", text)
        rows[first] = text.replace("`", "")
    return rows


def man_escaped(text):
    return text.replace("-", "\\-")


def check_rows(rows):
    """Each option of a registered output or file, as its row gives it: in
    the manual page's tag with its placeholder (or its fixed values), and in
    the README's table with its placeholder and its help line."""
    readme = readme_rows()
    registered = [row for row in rows if len(row) == 5 and row[3]]
    check(len(registered) >= 5, f"options with a placeholder in the table: {registered}")
    for name, kind, _, placeholder, help_line in registered:
        option = "--" + name
        if kind == "file":
            forms = [f"{man_escaped(option)} \" \" \\fI{placeholder}\\fR"]
            first = f"`{option} {placeholder}`"
        else:
            values = placeholder.split("|")
            forms = [man_escaped(f"{option}={value}") for value in values]
            first = ", ".join([f"`{option}`"] + [f"`{option}={value}`" for value in values])
        for form in forms:
            check(form in page, f"man page: {option} lacks {form!r}")
        check(first in readme, f"README: no row {first!r} for {option}")
        check(readme.get(first) == help_line,
              f"README: {first} says {readme.get(first)!r}, its row {help_line!r}")


check_rows([line.split("\t") for line in r.stdout.splitlines()])
for short in ("f", "d", "h"):
    check(f".B \\-{short}" in page or f".BR \\-{short} " in page, f"man page lacks -{short}")
for section in ("SYNOPSIS", "DESCRIPTION", "OPTIONS", "INPUT FORMAT", "OUTPUT", "EXIT STATUS"):
    check(f".SH {section}" in page or f'.SH "{section}"' in page, f"man page lacks {section}")

if shutil.which("groff"):
    r = subprocess.run(["groff", "-man", "-ww", "-z", MAN], capture_output=True, text=True)
    check(r.returncode == 0 and r.stderr == "", f"groff warnings: {r.stderr}")
else:
    missing("groff-base", "the manual page read by groff without a warning")

# --version: the version of the file VERSION, which the build reads.
version = open(os.path.join(ROOT, "VERSION"), encoding="utf-8").readline().strip()
r = run([BINARY, "--version"], text=True)
check((r.returncode, r.stdout, r.stderr) == (0, f"morvel {version}\n", ""),
      f"--version: {r.returncode} {r.stdout!r} {r.stderr!r}")
r = run([BINARY, "--version", "-f", "no-such-file"], text=True)
check(r.returncode == 0 and r.stdout == f"morvel {version}\n", "--version before -f")
check(os.path.exists(os.path.join(ROOT, "man", "morvel.1")), "man page missing")

# cmake --install from the binary's build tree into a fresh prefix.
build = os.path.dirname(os.path.abspath(BINARY))
if os.path.exists(os.path.join(build, "cmake_install.cmake")) and shutil.which("cmake"):
    with tempfile.TemporaryDirectory() as prefix:
        r = subprocess.run(["cmake", "--install", build, "--prefix", prefix],
                           capture_output=True, text=True)
        check(r.returncode == 0, f"cmake --install: {r.stdout}{r.stderr}")
        installed = os.path.join(prefix, "bin", "morvel")
        manpage = os.path.join(prefix, "share", "man", "man1", "morvel.1.gz")
        check(os.access(installed, os.X_OK), "no bin/morvel after install")
        check(os.path.exists(manpage) and gzip.open(manpage, "rt").read() == page,
              "no share/man/man1/morvel.1.gz after install")
        if os.access(installed, os.X_OK):
            r = run([installed, "--version"], text=True)
            check(r.stdout == f"morvel {version}\n", "installed binary --version")
        job_script = os.path.join(prefix, "bin", "morvel-slurm")
        check(os.access(job_script, os.X_OK), "no bin/morvel-slurm after install")
        if os.access(job_script, os.X_OK):
            r = run([job_script, "--help"], text=True)
            check(r.returncode == 0 and r.stdout.startswith("usage: morvel-slurm "),
                  f"installed morvel-slurm --help: {r.returncode} {r.stderr}")
else:
    check(False, f"{build} is not a CMake build tree")

sys.exit(finish("test_man_install"))
