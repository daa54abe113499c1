#!/usr/bin/env python3
"""The progress line: never on standard error unless it is a terminal (or
--progress asks for it), never with --quiet, and nothing else on standard error
and nothing at all on standard output changes with these options.

Run as: test_progress.py BINARY PROJECT_ROOT
"""
import os
import pty
import random
import re
import subprocess
import sys
import tempfile
import threading
import time

from e2e_support import Result, check, finish, runner

BINARY, ROOT = sys.argv[1], sys.argv[2]
MITO = os.path.join(ROOT, "examples", "mito.txt")
morvel = runner(BINARY)


def run(*args):
    """A run with its output as text, decoded here: text mode would turn the
    carriage returns into line ends."""
    p = morvel(*args)
    return Result(p.returncode, p.stdout.decode(), p.stderr.decode())


UPDATE = r"morvel: \d+/\d+ pairs \(\d+\.\d%\)(, \d+\.\d pairs/s, \d+:\d\d(:\d\d)? left)?"
CLOSING = r"morvel: \d+ pairs(, \d+\.\d pairs/s)?, done in \d+:\d\d(:\d\d)?"


def only_progress(text, pairs):
    """True when `text` is progress updates closed by the summary of `pairs` pairs."""
    parts = text.split("\r")
    if parts[0] != "" or not text.endswith("\n"):
        return False
    *updates, closing = parts[1:]
    if not all(re.fullmatch(UPDATE + " *", u) for u in updates):
        return False
    m = re.fullmatch("(" + CLOSING + r") *\n", closing)
    return m is not None and m.group(1).startswith(f"morvel: {pairs} pairs")


with tempfile.TemporaryDirectory() as tmp:
    report = os.path.join(tmp, "r.html")
    modes = {"default": [], "distance": ["-d"], "report": ["--report", report],
             "phylip": ["--phylip=mean"]}
    for name, extra in modes.items():
        plain = run("-f", MITO, *extra)
        check(plain.returncode == 0, f"{name}: status {plain.returncode}")
        # standard error is a pipe here: no progress line
        check(plain.stderr == "", f"{name}: stderr not empty: {plain.stderr!r}")
        forced = run("-f", MITO, *extra, "--progress")
        check(forced.stdout == plain.stdout, f"{name} --progress: stdout changed")
        check(only_progress(forced.stderr, 30), f"{name} --progress: {forced.stderr!r}")
        for quiet in (["--quiet"], ["--progress", "--quiet"]):
            r = run("-f", MITO, *extra, *quiet)
            check(r.stdout == plain.stdout and r.stderr == "", f"{name} {quiet}: {r.stderr!r}")
        # the last of --progress and --quiet counts
        r = run("-f", MITO, *extra, "--quiet", "--progress")
        check(only_progress(r.stderr, 30), f"{name} --quiet --progress: {r.stderr!r}")

# A fatal message stays exactly what it is without the options.
missing = os.path.join(ROOT, "no-such-file.txt")
plain = run("-f", missing)
forced = run("-f", missing, "--progress")
check(plain.returncode == forced.returncode == 1, "missing file: status")
check(forced.stderr == plain.stderr and forced.stdout == plain.stdout,
      f"missing file --progress: {forced.stderr!r} vs {plain.stderr!r}")


def on_terminal(args, stdout_too):
    """Runs with standard error (and standard output, if asked) on a pseudo
    terminal; returns (what the terminal got, standard output, seconds taken)."""
    master, slave = pty.openpty()
    chunks = []

    def reader():
        while True:
            try:
                data = os.read(master, 65536)
            except OSError:  # the other end was closed
                return
            if not data:
                return
            chunks.append(data)

    t = threading.Thread(target=reader)
    t.start()
    start = time.monotonic()
    p = morvel(*args, stdout=slave if stdout_too else subprocess.PIPE, stderr=slave)
    elapsed = time.monotonic() - start
    os.close(slave)
    t.join()
    os.close(master)
    terminal = b"".join(chunks).decode().replace("\r\n", "\n")  # the terminal's own line ends
    return p.returncode, terminal, p.stdout, elapsed


# A run long enough for the line to show: 450 random orders of 60 genes,
# about 200,000 pairs.
rng = random.Random(3)
genes = [f"g{k}" for k in range(60)]
with tempfile.TemporaryDirectory() as tmp:
    BIG = os.path.join(tmp, "big.txt")
    with open(BIG, "w") as f:
        for k in range(450):
            rng.shuffle(genes)
            f.write(f">R{k}\n" + " ".join(rng.choice(["", "-"]) + g for g in genes) + "\n")
    pairs = 450 * 449
    status, terminal, out, elapsed = on_terminal(["-d", "-f", BIG], False)
    check(status == 0, "terminal run: status")
    check(len(out.splitlines()) == pairs, "terminal run: every pair on standard output")
    # The line waits a second before it shows, so a quick run may show none;
    # whatever shows must be progress and nothing else.
    check(terminal == "" or only_progress(terminal, pairs), f"terminal: {terminal[-500:]!r}")
    print(f"terminal run: {elapsed:.1f} s, progress {'shown' if terminal else 'not shown'}")
    if elapsed > 2:
        check(terminal != "", f"a {elapsed:.1f} s run on a terminal showed no progress")
    # With the results on the same terminal the line would be torn apart: off.
    status, terminal, _, _ = on_terminal(["-d", "-f", BIG], True)
    check(status == 0 and "pairs/s" not in terminal and "morvel:" not in terminal,
          "results on the terminal: a progress line appeared")
    check(len(terminal.splitlines()) == pairs, "results on the terminal: line count")
    status, terminal, _, _ = on_terminal(["-d", "-f", BIG, "--quiet"], False)
    check(status == 0 and terminal == "", f"--quiet on a terminal: {terminal[-200:]!r}")

sys.exit(finish("test_progress"))
