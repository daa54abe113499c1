"""What the end-to-end scripts share: the record of failed checks and how a
script reports it at its end, a reader and a generator of gene-order files,
the strand flip of a gene token, and the Python modules a script needs."""
import importlib
import os
import random
import sys

failures = []

SKIPPED = 77  # CTest reports a script that exits with this status as skipped


def fail(what):
    failures.append(what)
    print("FAIL:", what)


def check(cond, what):
    if not cond:
        fail(what)


missing_packages = []


def missing(package, what):
    """Notes that the checks of `what` could not run: `package` is not
    installed. The script goes on with its other checks and then ends as
    skipped (unless one of them failed), naming the package."""
    print(f"not checked ({what}): needs the Debian package {package}")
    missing_packages.append(package)


not_run = []


def cannot_run(what, why):
    """Notes that the checks of `what` cannot run here for a reason other
    than a package (a sanitizer build, a user other than root). The script
    goes on and then ends as skipped, as after missing()."""
    print(f"not checked ({what}): {why}")
    not_run.append(f"{what}: {why}")


def plain_build_only(what):
    """Leaves out the checks of `what` on a sanitizer build, which they do
    not describe: they bound the program's memory, and AddressSanitizer
    reserves terabytes of address space and keeps freed memory in
    quarantine. They run on the plain build (the first stage of CI), so this
    is no skip: the sanitizer stage runs every check that applies to it."""
    print(f"left out on this sanitizer build ({what}): checked on the plain build")


def finish(name):
    """Reports the checks of script `name`; returns its exit status: 1 when
    a check failed, else 77 (skipped) when a check could not run, else 0."""
    if failures:
        print(f"{name}: {len(failures)} check(s) failed")
        return 1
    if missing_packages:
        print(f"SKIP: needs the Debian package(s) {' '.join(sorted(set(missing_packages)))}; "
              f"every other check of {name} passed")
        return SKIPPED
    if not_run:
        print(f"SKIP: {'; '.join(not_run)}; every other check of {name} passed")
        return SKIPPED
    print(f"{name}: all checks passed")
    return 0


def read_genomes(path):
    """The genomes of a gene-order file as (name, tokens) pairs: the one
    reader of the format for the test scripts (tokens as written, signs
    included)."""
    genomes = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if not line or line[0] in "#(]":
                continue
            if line[0] == ">":
                genomes.append((line[1:].strip(), []))
            else:
                genomes[-1][1].extend(line.split())
    return genomes


def write_related_genomes(path, genomes, genes, seed, name=lambda g: f"genome {g}"):
    """Writes genomes that descend from one another by a few inversions each,
    with some exact copies, so that both equal and different pairs occur.
    Genome g (from 0) is called name(g)."""
    rng = random.Random(seed)
    start = [f"g{k}" for k in range(1, genes + 1)]
    pool = [[(1, x) for x in start]]
    with open(path, "w") as f:
        for g in range(genomes):
            order = list(rng.choice(pool))
            for _ in range(rng.randrange(0, 4)):
                i, j = sorted(rng.sample(range(genes), 2))
                order[i:j + 1] = [(-s, x) for s, x in reversed(order[i:j + 1])]
            pool.append(order)
            f.write(f">{name(g)}\n")
            f.write(" ".join(("-" if s < 0 else "") + x for s, x in order) + "\n")


def flip(token):
    """The gene token as read from the other strand."""
    return token[1:] if token.startswith("-") else "-" + token.lstrip("+")


def skip(package, why=""):
    """Ends the script as skipped: the tool it needs is missing here."""
    print(f"SKIP: needs the Debian package {package}" + (f" ({why})" if why else ""))
    raise SystemExit(SKIPPED)


def has_asan(binary):
    """Whether the binary was built with AddressSanitizer (which needs far
    more address space than a memory limit leaves)."""
    with open(binary, "rb") as f:
        return b"__asan_init" in f.read()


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
