"""What the tests of the Python module share: where the command-line tool and
the data are, and the end-to-end scripts' support module (its runner of the
tool, whose output is the reference the module must match, and its reader and
writer of gene-order files)."""
import os
import sys

import pytest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from e2e_support import (gff3_in_many_members, random_genomes, read_genomes, run,  # noqa: E402,F401
                         write_genomes)

ROOT = os.environ.get("MORVEL_ROOT") or os.path.abspath(
    os.path.join(os.path.dirname(__file__), "..", ".."))
BINARY = os.environ.get("MORVEL_BINARY") or os.path.join(ROOT, "build", "morvel")
MITO = os.path.join(ROOT, "examples", "mito.txt")
MITOZOA = os.path.join(ROOT, "tests", "data", "mitozoa", "mitozoa_37genes_unique.txt")
MITOZOA_ROTATED = os.path.join(ROOT, "tests", "data", "mitozoa",
                               "mitozoa_37genes_unique_rotated.txt")
FOUNDATION = os.path.join(ROOT, "tests", "cli", "foundation")


def run_cli(*args, env=None):
    """The command-line tool's (status, stdout, stderr), as bytes."""
    return run([BINARY, *args], env=env)


def cli_output(*args):
    """The tool's standard output of a run that must succeed, as text."""
    status, out, err = run_cli(*args)
    assert status == 0, f"morvel {' '.join(args)}: status {status}, {err!r}"
    assert err == b""
    return out.decode("utf-8")


@pytest.fixture(scope="session")
def cli():
    if not os.path.exists(BINARY):
        pytest.fail(f"the command-line tool is not built: {BINARY}")
    return run_cli
