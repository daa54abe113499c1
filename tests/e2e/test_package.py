#!/usr/bin/env python3
"""The Debian packages, built by CPack from the build tree of BINARY and
unpacked into a fresh root with `dpkg -x` (as any user, root or not), work
from their installed paths: the README's example prints what the build tree's
program prints, the manual page renders, the Slurm job script answers --help,
Debian's Python imports the module, bash-completion finds the completion.
Their control fields (version, computed dependencies, the Python version) are
right, apt would install them here, and lintian reports no error.

Run as: test_package.py BINARY PROJECT_ROOT (BINARY in its build tree)
"""
import functools
import glob
import gzip
import os
import re
import shutil
import sys
import tempfile

import e2e_support
from e2e_support import check, finish, missing, skip

BINARY, ROOT = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
BUILD = os.path.dirname(BINARY)
SYSTEM_PYTHON = "/usr/bin/python3"


run = functools.partial(e2e_support.run, text=True)


def build_packages(out):
    """Runs CPack on the build tree; returns {package name: .deb path}."""
    r = run(["cpack", "-G", "DEB", "--config", os.path.join(BUILD, "CPackConfig.cmake"),
             "-B", out], cwd=BUILD)
    check(r.returncode == 0, f"cpack: {r.returncode}\n{r.stdout}{r.stderr}")
    debs = {}
    for deb in glob.glob(os.path.join(out, "*.deb")):
        debs[run(["dpkg-deb", "-f", deb, "Package"]).stdout.strip()] = deb
    return debs


def control(deb):
    """The control fields of a .deb."""
    text = run(["dpkg-deb", "-f", deb]).stdout
    return dict(re.findall(r"^([A-Za-z-]+): (.*)$", text, re.M))


def check_control(debs, version, module):
    tool = control(debs["morvel"])
    check(tool.get("Version") == version, f"morvel Version {tool.get('Version')}, "
          f"--version says {version}")
    depends = tool.get("Depends", "")
    for library in ("libc6", "libstdc++6", "zlib1g"):
        check(re.search(rf"(^|, ){re.escape(library)} \(>= ", depends) is not None,
              f"morvel Depends lacks the computed {library}: {depends!r}")
    if module is None:
        return
    m = re.search(r"\.cpython-(\d)(\d+)-", os.path.basename(module))
    python = control(debs["python3-morvel"])
    check(python.get("Version") == version, f"python3-morvel Version {python.get('Version')}")
    major, minor = int(m.group(1)), int(m.group(2))
    want = f"python3 (>= {major}.{minor}~), python3 (<< {major}.{minor + 1})"
    check(want in python.get("Depends", ""), f"python3-morvel Depends {python.get('Depends')!r} "
          f"lacks {want!r} (the module is {os.path.basename(module)})")


def check_documents(root, packages, version):
    """Each package's copyright file holds LICENSE; its changelog's newest
    entry is the package's version."""
    licence = open(os.path.join(ROOT, "LICENSE"), encoding="utf-8").read()
    holder = re.search(r"Copyright \(c\) (.*)", licence).group(1)
    body = licence.split(holder, 1)[1].strip().split("\n")
    for package in packages:
        doc = os.path.join(root, "usr", "share", "doc", package)
        copyright_path = os.path.join(doc, "copyright")
        text = open(copyright_path, encoding="utf-8").read() if os.path.exists(copyright_path) else ""
        check(f"Copyright: {holder}\nLicense: Expat\n" in text, f"{package}: copyright file "
              f"lacks the holder {holder!r}")
        indented = "\n".join(" " + line if line else " ." for line in body)
        check(indented in text, f"{package}: copyright file does not hold LICENSE's text")
        changelog = os.path.join(doc, "changelog.gz")
        if check_exists(changelog):
            with tempfile.NamedTemporaryFile("w", suffix=".changelog") as plain:
                plain.write(gzip.open(changelog, "rt", encoding="utf-8").read())
                plain.flush()
                r = run(["dpkg-parsechangelog", "-l", plain.name, "-S", "Version"])
                check(r.stdout.strip() == version, f"{package}: changelog's newest version "
                      f"{r.stdout.strip()!r}, the package is {version}")


def check_exists(path):
    check(os.path.exists(path), f"not installed: {path}")
    return os.path.exists(path)


def check_program(root, env):
    """The README's example from the installed program and from the build
    tree's; the bundled copy of the example is the repository's."""
    installed = os.path.join(root, "usr", "bin", "morvel")
    check(shutil.which("morvel", path=env["PATH"]) == installed, "PATH does not find the "
          "installed morvel first")
    example = os.path.join(ROOT, "examples", "mito.txt")
    bundled = os.path.join(root, "usr", "share", "doc", "morvel", "examples", "mito.txt")
    if check_exists(bundled):
        check(open(bundled, "rb").read() == open(example, "rb").read(), "bundled example differs")
    for mode in ([], ["-d"]):
        want = run([BINARY, *mode, "-f", example])
        got = run(["morvel", *mode, "-f", bundled], env=env)
        check(want.returncode == 0 and want.stdout.count("\n") > 10, f"build tree: {want.stderr}")
        check((got.returncode, got.stderr) == (0, ""),
              f"installed morvel {mode} -f {bundled}: status {got.returncode}, {got.stderr!r}")
        check(got.stdout == want.stdout, f"installed morvel {mode} -f {bundled}: output differs "
              "from the build tree's")
    r = run(["morvel-slurm", "--help"], env=env)
    check(shutil.which("morvel-slurm", path=env["PATH"]) == installed + "-slurm",
          "morvel-slurm not installed beside morvel")
    check(r.returncode == 0 and r.stdout.startswith("usage: morvel-slurm "),
          f"installed morvel-slurm --help: {r.returncode} {r.stderr!r}")
    r = run(["morvel-simulate", "--leaves", "4", "--seed", "2"], env=env)
    want = run([os.path.join(os.path.dirname(BINARY), "morvel-simulate"), "--leaves", "4",
                "--seed", "2"])
    check(shutil.which("morvel-simulate", path=env["PATH"]) == installed + "-simulate",
          "morvel-simulate not installed beside morvel")
    check(r.returncode == 0 and r.stdout == want.stdout and r.stdout.count(">t") == 4,
          f"installed morvel-simulate: {r.returncode} {r.stderr!r}")


def check_manual(root, env):
    page = os.path.join(root, "usr", "share", "man", "man1", "morvel.1.gz")
    if shutil.which("man") is None:
        missing("man-db", "the installed manual page")
        return
    if not check_exists(page):
        return
    r = run(["man", "-w", "morvel"], env=env)
    check(r.stdout.strip() == page, f"man -w morvel with MANPATH: {r.stdout!r} {r.stderr!r}")
    r = run(["man", "-l", page], env=dict(env, MANWIDTH="80", MAN_DISABLE_SECCOMP="1"))
    check(r.returncode == 0 and r.stderr == "", f"man -l {page}: {r.returncode} {r.stderr!r}")
    for text in ("NAME", "SYNOPSIS", "OPTIONS", "--newick-matrix"):
        check(text in r.stdout.replace("\u2010", "-"), f"man -l {page}: no {text!r} in the page")
    simulator_page = os.path.join(root, "usr", "share", "man", "man1", "morvel-simulate.1.gz")
    if check_exists(simulator_page):
        r = run(["man", "-l", simulator_page], env=dict(env, MANWIDTH="80", MAN_DISABLE_SECCOMP="1"))
        check(r.returncode == 0 and "--per-branch" in r.stdout.replace("\u2010", "-"),
              f"man -l {simulator_page}: {r.returncode} {r.stderr!r}")


def check_module(root, env, module):
    target = os.path.join(root, "usr", "lib", "python3", "dist-packages", os.path.basename(module))
    if not check_exists(target):
        return
    example = os.path.join(root, "usr", "share", "doc", "morvel", "examples", "mito.txt")
    script = ("import morvel, sys; g = morvel.read(sys.argv[1]); "
              "print(morvel.__file__); print(morvel.distance(g['Duplicated'], g['Reference']))")
    r = run([SYSTEM_PYTHON, "-c", script, example], env=env)
    want = run([BINARY, "-d", "-f", example]).stdout
    length = re.search(r"^Duplicated\tReference\t(\d+)$", want, re.M).group(1)
    check(r.returncode == 0 and r.stdout == f"{target}\n{length}\n",
          f"python3 -c 'import morvel' from {target}: {r.returncode} {r.stdout!r} {r.stderr!r}")


def check_completion(root, env):
    """bash-completion's loader finds the installed file (in
    $XDG_DATA_DIRS/bash-completion/completions, /usr/share in a real install)
    and the completion works."""
    loader = "/usr/share/bash-completion/bash_completion"
    if not os.path.exists(loader):
        missing("bash-completion", "loading the installed completion")
        return
    check_exists(os.path.join(root, "usr", "share", "bash-completion", "completions", "morvel"))
    script = r"""
source "$1" >/dev/null 2>&1
__load_completion morvel || exit 3
spec=$(complete -p morvel) || exit 4
[[ $spec =~ -F\ ([^ ]+) ]] || exit 5
COMP_WORDS=(morvel --newick-matrix = "")
COMP_CWORD=3 COMP_LINE="morvel --newick-matrix=" COMP_POINT=23
"${BASH_REMATCH[1]}" morvel "" =
printf '%s\n' "${COMPREPLY[@]}"
"""
    r = run(["bash", "--norc", "--noprofile", "-c", script, "load", loader],
            env=dict(env, BASH_COMPLETION_USER_DIR=os.path.join(root, "nothing"),
                     XDG_DATA_DIRS=os.path.join(root, "usr", "share")))
    check(r.returncode == 0 and sorted(r.stdout.split()) == ["max", "mean", "min"],
          f"installed bash completion: {r.returncode} {r.stdout!r} {r.stderr!r}")


def check_apt(debs):
    """`apt install ./PACKAGE.deb`, as the README says, would install them
    here: their dependencies are packages that exist (a simulation, so any
    user may run it and nothing changes)."""
    if shutil.which("apt-get") is None:
        missing("apt", "apt install of the packages")
        return
    r = run(["apt-get", "install", "--simulate", "--no-install-recommends", *sorted(debs.values())])
    for package in debs:
        check(re.search(rf"^Conf {re.escape(package)} ", r.stdout, re.M) is not None,
              f"apt-get install --simulate: {package} not installed: {r.stdout}{r.stderr}")


def check_lintian(debs):
    if shutil.which("lintian") is None:
        missing("lintian", "lintian on the packages")
        return
    r = run(["lintian", "--no-cfg", "--fail-on", "error", *sorted(debs.values())])
    errors = [line for line in r.stdout.split("\n") if line.startswith("E:")]
    check(r.returncode == 0 and not errors, f"lintian: status {r.returncode}\n{r.stdout}{r.stderr}")
    print(r.stdout, end="")  # its warnings, for the log


def main():
    for tool, package in (("cpack", "cmake"), ("dpkg-deb", "dpkg"), ("dpkg-shlibdeps", "dpkg-dev"),
                          ("dpkg-parsechangelog", "dpkg-dev")):
        if shutil.which(tool) is None:
            skip(package, f"{tool} builds or reads the packages")
    if not os.path.exists(os.path.join(BUILD, "CPackConfig.cmake")):
        check(False, f"{BUILD} is not a CMake build tree")
        return finish("test_package")
    version = run([BINARY, "--version"]).stdout.strip().removeprefix("morvel ")
    modules = glob.glob(os.path.join(BUILD, "python", "morvel.*.so"))
    module = modules[0] if modules else None
    with tempfile.TemporaryDirectory() as work:
        debs = build_packages(os.path.join(work, "out"))
        want = ["morvel"] + (["python3-morvel"] if module else [])
        check(sorted(debs) == sorted(want), f"packages {sorted(debs)}, expected {want}")
        if module is None:
            missing("pybind11-dev python3-dev", "the package python3-morvel")
        if "morvel" not in debs:
            return finish("test_package")
        check_control(debs, version, module if "python3-morvel" in debs else None)
        root = os.path.join(work, "root")
        for deb in debs.values():
            r = run(["dpkg", "-x", deb, root])
            check(r.returncode == 0, f"dpkg -x {deb}: {r.stderr}")
        env = dict(os.environ,
                   PATH=os.path.join(root, "usr", "bin") + os.pathsep + os.environ.get("PATH", ""),
                   MANPATH=os.path.join(root, "usr", "share", "man"),
                   PYTHONPATH=os.path.join(root, "usr", "lib", "python3", "dist-packages"))
        check_documents(root, debs, version)
        check_program(root, env)
        check_manual(root, env)
        if "python3-morvel" in debs:
            check_module(root, env, module)
        check_completion(root, env)
        check_apt(debs)
        check_lintian(debs)
    return finish("test_package")


if __name__ == "__main__":
    sys.exit(main())
