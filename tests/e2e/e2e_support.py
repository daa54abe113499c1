"""What the end-to-end scripts share: the record of failed checks and how a
script reports it at its end, a reader of gene-order files, the strand
flip of a gene token, and the Python modules a script needs."""
import importlib
import os
import sys

failures = []


def fail(what):
    failures.append(what)
    print("FAIL:", what)


def check(cond, what):
    if not cond:
        fail(what)


def finish(name):
    """Reports the checks of script `name`; returns its exit status."""
    if failures:
        print(f"{name}: {len(failures)} check(s) failed")
        return 1
    print(f"{name}: all checks passed")
    return 0


def read_genomes(path):
    """The genomes of a gene-order file as (name, tokens) pairs."""
    genomes = []
    with open(path) as f:
        for line in f:
            line = line.strip()
            if not line or line[0] in "#(]":
                continue
            if line[0] == ">":
                genomes.append((line[1:].strip(), []))
            else:
                genomes[-1][1].extend(line.split())
    return genomes


def flip(token):
    """The gene token as read from the other strand."""
    return token[1:] if token.startswith("-") else "-" + token.lstrip("+")


SKIPPED = 77  # CTest reports a script that exits with this status as skipped


def skip(package, why=""):
    """Ends the script as skipped: the tool it needs is missing here."""
    print(f"SKIP: needs the Debian package {package}" + (f" ({why})" if why else ""))
    raise SystemExit(SKIPPED)


SYSTEM_PYTHON = "/usr/bin/python3"  # Debian's, with the Debian packages of Python modules


def need_module(module, package):
    """Returns the imported module. When the Python running the script lacks
    it, the script starts again under the system's Python, which holds the
    Debian packages; when that lacks it too, the script ends as skipped."""
    try:
        return importlib.import_module(module)
    except ImportError:
        pass
    if os.path.exists(SYSTEM_PYTHON) and os.environ.get("MORVEL_E2E_RESTARTED") is None:
        os.environ["MORVEL_E2E_RESTARTED"] = "1"
        sys.stdout.flush()
        os.execv(SYSTEM_PYTHON, [SYSTEM_PYTHON] + sys.argv)
    skip(package)
