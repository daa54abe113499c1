"""The module built the second way the README gives: `pip install .` with
setuptools and pybind11 compiling the library's sources, here offline, in a
venv that sees the system's packages, with --no-build-isolation. The module
it installs gives the command line's results and raises its exceptions."""
import importlib.util
import os
import re
import shutil
import subprocess
import sys
import textwrap

import pytest

from conftest import MITO, ROOT, cli_output

# What pip needs besides the venv; the Debian package that brings each.
BUILD_MODULES = [("pip", "python3-pip"), ("setuptools", "python3-setuptools"),
                 ("pybind11", "python3-pybind11")]

# Everything of the repository but what builds, tests or version control
# leave in it.
NOT_SOURCES = shutil.ignore_patterns("build*", ".git", "node_modules", "__pycache__")

# The installed module, from the venv's Python, as a notebook would use it.
CHECK = textwrap.dedent("""
    import sys
    import morvel
    genomes = morvel.read(sys.argv[1])
    print(morvel.__file__)
    print(morvel.__version__)
    sys.stdout.write("".join(morvel.block(a, b) for i, a in enumerate(genomes)
                             for j, b in enumerate(genomes) if i != j))
    matrix = morvel.matrix(genomes, threads=2)
    sys.stdout.write("".join(f"{a.name}\\t{b.name}\\t{matrix[i][j]}\\n"
                             for i, a in enumerate(genomes)
                             for j, b in enumerate(genomes) if i != j))
    try:
        morvel.parse(">a\\nx y\\n>b\\nx\\n")
    except ValueError as e:
        print(type(e).__name__, e.faults)
""")


def clean_environment():
    """This process's environment without what points Python at the CMake
    build's module or preloads a sanitizer runtime into the compilers."""
    env = {k: v for k, v in os.environ.items()
           if k not in ("PYTHONPATH", "LD_PRELOAD", "ASAN_OPTIONS")}
    # Offline: pip must need no package index at all.
    env.update(PIP_NO_INDEX="1", PIP_DISABLE_PIP_VERSION_CHECK="1")
    return env


def project_version():
    with open(os.path.join(ROOT, "VERSION"), encoding="utf-8") as f:
        return f.readline().strip()


@pytest.fixture(scope="module")
def venv_python(tmp_path_factory):
    """The Python of a venv into which the README's offline command has
    installed the module from a copy of the sources."""
    for module, package in BUILD_MODULES:
        if importlib.util.find_spec(module) is None:
            pytest.skip(f"needs the Debian package {package}")
    work = tmp_path_factory.mktemp("pip")
    sources = work / "morvel"
    shutil.copytree(ROOT, sources, ignore=NOT_SOURCES)
    env = clean_environment()
    made = subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", "venv"],
                          cwd=work, env=env, capture_output=True, text=True)
    if made.returncode != 0:
        pytest.skip(f"needs the Debian package python3-venv ({made.stderr.strip()})")
    installed = subprocess.run([str(work / "venv" / "bin" / "pip"), "install",
                                "--no-build-isolation", "."],
                               cwd=sources, env=env, capture_output=True, text=True,
                               timeout=1800)
    assert installed.returncode == 0, installed.stdout[-4000:] + installed.stderr[-4000:]
    return work / "venv" / "bin" / "python"


def test_offline_pip_install_gives_the_command_line_results(venv_python, tmp_path):
    script = tmp_path / "check.py"
    script.write_text(CHECK)
    # Run from elsewhere, so that nothing but the installed module is found.
    ran = subprocess.run([str(venv_python), str(script), MITO], cwd=tmp_path,
                         env=clean_environment(), capture_output=True, text=True, timeout=600)
    assert (ran.returncode, ran.stderr) == (0, "")
    where, version, rest = ran.stdout.split("\n", 2)
    assert where.startswith(str(venv_python.parent.parent)), where
    assert version == project_version()
    expected = cli_output("-f", MITO) + cli_output("-d", "-f", MITO)
    assert rest == expected + "FormatError ['b: missing gene y']\n"
