#!/usr/bin/env python3
"""A run that fails or is stopped writes exactly the lines before the failure,
never part of a line, and leaves no half-written output file.

- A pair made to fail (MORVEL_TEST_FAIL_PAIR) on one thread and on two: the
  output is the plain run's lines of every earlier pair, then (for a failed
  replay) the pair's block with the failure message; status 1.
- SIGINT, SIGTERM and SIGHUP in the middle of a run: a prefix of the plain
  output that ends with a whole block, status of the signal, an existing
  report file untouched and no temporary file left; the same after the last
  pair, while the output files are being made.
- Standard output that fails part-way (MORVEL_TEST_FAIL_WRITE): exactly the
  bytes written before, then the message, status 1.
- A closed standard output or standard error: no file the tool opens takes
  their place; a closed standard output is a write error.
- An output file that cannot be written whole (a file-size limit, whether
  SIGXFSZ is ignored or not): a clear message, status 1, the old file
  untouched, no temporary file; standard output over the limit likewise.
- Threads that cannot be created under a memory limit: the same output from
  fewer threads, or a clear failure after an exact prefix.
- A matrix too large for the machine is refused before any pair, with its
  size.

usage: test_failures.py BINARY PROJECT_ROOT
"""
import os
import random
import re
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from e2e_support import (cannot_run, check, fail, finish, has_asan, plain_build_only,
                         random_genomes, run, write_genomes, write_related_genomes)

BINARY = sys.argv[1]
ROOT = sys.argv[2]
MITO = os.path.join(ROOT, "examples", "mito.txt")
UNIQUE = os.path.join(ROOT, "tests", "data", "mitozoa", "mitozoa_37genes_unique.txt")


def blocks(text):
    """The blocks of a default-mode output, each with its closing empty line."""
    parts = text.split(b"\n\n")
    return [p + b"\n\n" for p in parts[:-1]]


def leftovers(folder):
    return [f for f in os.listdir(folder) if ".morvel-" in f]


def check_failing_pairs():
    plain = run([BINARY, "-f", MITO]).stdout
    plain_blocks = blocks(plain)
    plain_d = run([BINARY, "-d", "-f", MITO]).stdout.splitlines(True)
    for threads in ("1", "2"):
        for k in (1, 2, 13, 30):
            what = f"pair {k} failing internally, {threads} thread(s)"
            p = run([BINARY, "-f", MITO, "--threads", threads],
                    env={"MORVEL_TEST_FAIL_PAIR": f"{k}:internal"})
            check(p.returncode == 1, f"{what}: status {p.returncode}")
            check(p.stdout == b"".join(plain_blocks[:k - 1]), f"{what}: not the plain lines before it")
            check(p.stderr == f"internal error: failure of pair {k} injected for a test\n".encode(),
                  f"{what}: stderr {p.stderr!r}")
            p = run([BINARY, "-d", "-f", MITO, "--threads", threads],
                    env={"MORVEL_TEST_FAIL_PAIR": f"{k}:internal"})
            check(p.returncode == 1 and p.stdout == b"".join(plain_d[:k - 1]),
                  f"{what}, distance mode: status {p.returncode}, {len(p.stdout)} bytes")
            what = f"pair {k} failing its replay, {threads} thread(s)"
            p = run([BINARY, "-f", MITO, "--threads", threads],
                    env={"MORVEL_TEST_FAIL_PAIR": f"{k}:replay"})
            check(p.returncode == 1, f"{what}: status {p.returncode}")
            before = b"".join(plain_blocks[:k - 1])
            check(p.stdout.startswith(before), f"{what}: not the plain lines before it")
            rest = p.stdout[len(before):]
            heading = plain_blocks[k - 1].split(b"\n", 1)[0]
            check(rest.startswith(heading + b"\n") and b"\nERROR: Scenario does not transform " in rest
                  and rest.endswith(b"] complete=0\n\n"), f"{what}: the failed block {rest[-300:]!r}")
            check(p.stderr == b"", f"{what}: stderr {p.stderr!r}")


def check_write_failures():
    """Standard output that fails after some bytes (the test hook's full
    disk): exactly those bytes of the plain output, then the message."""
    for mode in (["-d"], []):
        plain = run([BINARY] + mode + ["-f", UNIQUE]).stdout
        for threads in ("1", "2"):
            for limit in (0, 1000, 300000):
                what = f"write failing after {limit} bytes, {' '.join(mode) or 'default mode'}, " \
                       f"{threads} thread(s)"
                p = run([BINARY] + mode + ["-f", UNIQUE, "--threads", threads],
                        env={"MORVEL_TEST_FAIL_WRITE": str(limit)})
                check(p.returncode == 1, f"{what}: status {p.returncode}")
                check(p.stdout == plain[:limit], f"{what}: {len(p.stdout)} bytes written")
                check(p.stderr == b"morvel: error writing standard output: No space left on device\n",
                      f"{what}: stderr {p.stderr!r}")


def wait_for_output(path, process, limit=60.0):
    """Waits until the run has written something, so that the signal comes
    mid-run also on a loaded machine."""
    deadline = time.monotonic() + limit
    while os.path.getsize(path) == 0 and process.poll() is None and time.monotonic() < deadline:
        time.sleep(0.05)
    time.sleep(0.2)


def stops_after(p, sig, what, timeout):
    """Sends `sig` to the process `p` and waits for it to end; False, with a
    failure recorded, when it has not ended within `timeout` seconds."""
    p.send_signal(sig)
    try:
        p.wait(timeout=timeout)
        return True
    except subprocess.TimeoutExpired:
        p.kill()
        fail(f"{what}: did not stop")
        return False


def check_signals(tmp):
    big = os.path.join(tmp, "big.txt")
    with open(big, "wb") as f:
        f.write(open(UNIQUE, "rb").read() * 3)  # about 250,000 pairs: several seconds
    full = run([BINARY, "-f", big]).stdout
    for sig, threads in ((signal.SIGINT, "1"), (signal.SIGTERM, "2"), (signal.SIGHUP, "1")):
        what = f"{sig.name} with {threads} thread(s)"
        report = os.path.join(tmp, "kept.html")
        with open(report, "w") as f:
            f.write("the page of an earlier run\n")
        out_path = os.path.join(tmp, "stopped.out")
        with open(out_path, "wb") as out:
            p = subprocess.Popen([BINARY, "-f", big, "--threads", threads, "--report", report],
                                 stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.PIPE)
            wait_for_output(out_path, p)
            if not stops_after(p, sig, what, 30):
                continue
        check(p.returncode == -sig, f"{what}: status {p.returncode}")
        got = open(out_path, "rb").read()
        check(len(got) > 0 and got.endswith(b"\n\n"), f"{what}: output does not end with a whole block")
        check(full.startswith(got) and len(got) < len(full),
              f"{what}: not a prefix of the plain output")
        check(open(report).read() == "the page of an earlier run\n", f"{what}: report file changed")
        check(leftovers(tmp) == [], f"{what}: temporary files left: {leftovers(tmp)}")


def write_distant_genomes(path, genomes, genes, seed):
    """Random gene orders: every pair differs, so the report records a long
    scenario for each one after the loop, which only counts them."""
    write_genomes(path, random_genomes(random.Random(seed), genomes, genes, name="genome_{}"))


def check_signals_after_the_pairs(tmp):
    """A signal after the last pair line, while the tree and the page are
    being made: the lines stay whole, no output file goes into place (the
    earlier ones stay), and the run ends by the signal."""
    genomes = os.path.join(tmp, "distant.txt")
    write_distant_genomes(genomes, 150, 300, 14)
    lines = run([BINARY, "-d", "-f", genomes]).stdout
    for sig in (signal.SIGINT, signal.SIGTERM):
        what = f"{sig.name} while the output files are made"
        kept = {os.path.join(tmp, "kept." + ext): f"the {ext} of an earlier run\n"
                for ext in ("html", "nwk")}
        for path, text in kept.items():
            with open(path, "w") as f:
                f.write(text)
        out_path = os.path.join(tmp, "lines.out")
        with open(out_path, "wb") as out:
            p = subprocess.Popen([BINARY, "-d", "-f", genomes, "--newick", os.path.join(tmp, "kept.nwk"),
                                  "--report", os.path.join(tmp, "kept.html")],
                                 stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.PIPE)
            deadline = time.monotonic() + 60
            while (os.path.getsize(out_path) < len(lines) and p.poll() is None
                   and time.monotonic() < deadline):
                time.sleep(0.01)
            if not stops_after(p, sig, what, 60):
                continue
        check(p.returncode == -sig, f"{what}: status {p.returncode}")
        check(open(out_path, "rb").read() == lines, f"{what}: not the plain lines")
        for path, text in kept.items():
            check(open(path).read() == text, f"{what}: {os.path.basename(path)} changed")
        check(leftovers(tmp) == [], f"{what}: temporary files left: {leftovers(tmp)}")


def check_second_signal(tmp):
    """Two SIGINTs 50 ms apart while standard output waits for a slow reader:
    the second changes nothing. The lines stay whole, the JSON file's
    temporary file is removed, and the run ends by the first signal."""
    big = os.path.join(tmp, "big.txt")
    with open(big, "wb") as f:
        f.write(open(UNIQUE, "rb").read() * 3)
    full = run([BINARY, "-d", "-f", big]).stdout
    folder = os.path.join(tmp, "second")
    os.mkdir(folder)
    json_path = os.path.join(folder, "out.json")
    what = "a second SIGINT while standard output waits"
    p = subprocess.Popen([BINARY, "-d", "-f", big, "--json", json_path], stdin=subprocess.DEVNULL,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    # The pipe fills while nothing is read: the run then waits in a write.
    got = p.stdout.read(4096)
    time.sleep(1.0)
    p.send_signal(signal.SIGINT)
    time.sleep(0.05)
    p.send_signal(signal.SIGINT)
    time.sleep(0.2)
    while True:  # a slow reader
        piece = p.stdout.read1(65536)
        if not piece:
            break
        got += piece
        time.sleep(0.01)
    p.wait(timeout=60)
    p.stderr.close()
    p.stdout.close()
    check(p.returncode == -signal.SIGINT, f"{what}: status {p.returncode}")
    check(got.endswith(b"\n") and full.startswith(got) and len(got) < len(full),
          f"{what}: {len(got)} bytes, not whole lines of the plain output")
    check(not os.path.exists(json_path), f"{what}: the JSON file was written")
    check(leftovers(folder) == [], f"{what}: temporary files left: {leftovers(folder)}")


def check_signal_during_merge(tmp):
    """One SIGINT while --merge reads its parts: it stops between lines, as a
    run stops between pairs, instead of writing every line first."""
    genomes = os.path.join(tmp, "thousand.txt")
    write_related_genomes(genomes, 1000, 37, seed=5)
    full = run([BINARY, "-d", "-f", genomes]).stdout
    folder = os.path.join(tmp, "merged")
    os.mkdir(folder)
    merge = []
    for k in (1, 2):
        part = os.path.join(folder, f"part-{k}.tsv")
        with open(part, "wb") as f:
            f.write(run([BINARY, "-d", "-f", genomes, "--shard", f"{k}/2"]).stdout)
        merge += ["--merge", part]
    what = "SIGINT while --merge reads its parts"
    out_path = os.path.join(tmp, "merged.out")
    with open(out_path, "wb") as out:
        p = subprocess.Popen([BINARY, "-f", genomes, "--newick", os.path.join(folder, "t.nwk"),
                              "--report", os.path.join(folder, "page.html")] + merge,
                             stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.PIPE)
        # The outputs' temporary files exist once the gene-order file is read
        # and the parts are being read.
        deadline = time.monotonic() + 60
        while not leftovers(folder) and p.poll() is None and time.monotonic() < deadline:
            time.sleep(0.01)
        if not stops_after(p, signal.SIGINT, what, 60):
            return
    p.stderr.close()
    got = open(out_path, "rb").read()
    check(p.returncode == -signal.SIGINT, f"{what}: status {p.returncode}")
    check(full.startswith(got) and len(got) < len(full) and (got == b"" or got.endswith(b"\n")),
          f"{what}: {len(got)} of {len(full)} bytes: not stopped between lines")
    check(sorted(os.listdir(folder)) == ["part-1.tsv", "part-2.tsv"],
          f"{what}: files left: {sorted(os.listdir(folder))}")


def check_closed_streams(tmp):
    report = os.path.join(tmp, "closed.html")
    evil = os.path.join(tmp, "evil.txt")
    with open(evil, "w") as f:
        f.write('>G"\'><img src=x onerror="alert(1)">\ncox1 cox2 cox3\n>B\ncox1 -cox2 cox3\n')
    p = subprocess.run(f'exec >&-; exec "{BINARY}" -d -f "{evil}" --report "{report}"',
                       shell=True, capture_output=False, stderr=subprocess.PIPE)
    check(p.returncode == 1, f"closed stdout: status {p.returncode}")
    check(p.stderr == b"morvel: error writing standard output: Bad file descriptor\n",
          f"closed stdout: stderr {p.stderr!r}")
    check(not os.path.exists(report), "closed stdout: a report was written")
    p = subprocess.run(f'exec 2>&-; exec "{BINARY}" -d -f "{evil}" --report "{report}" --progress',
                       shell=True, stdout=subprocess.PIPE)
    check(p.returncode == 0, f"closed stderr: status {p.returncode}")
    page = open(report, "rb").read() if os.path.exists(report) else b""
    check(page.startswith(b"<!DOCTYPE html>"), "closed stderr: the report does not begin with its page")
    check(b"pairs" not in page.split(b"<!DOCTYPE html>")[0], "closed stderr: progress text in the report")
    check(b"<img src=x" not in page, "closed stderr: a genome name is markup in the report")
    os.remove(report)


def limit_file_size(ignore_signal):
    """A child setup: files of at most 2000 bytes, and SIGXFSZ ignored or at
    its default (where a shell's ulimit -f leaves it: the signal ends the
    program unless the program itself ignores it)."""
    def setup():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN if ignore_signal else signal.SIG_DFL)
        resource.setrlimit(resource.RLIMIT_FSIZE, (2000, 2000))
    return setup


def check_output_file_failures(tmp):
    for ignore_signal in (True, False):
        for option, what in (("--report", "report"), ("--newick", "tree")):
            how = f"{option} over the size limit, SIGXFSZ {'ignored' if ignore_signal else 'default'}"
            target = os.path.join(tmp, "out." + what)
            with open(target, "w") as f:
                f.write("an earlier result\n")
            p = run([BINARY, "-d", "-f", UNIQUE, option, target],
                    preexec_fn=limit_file_size(ignore_signal))
            check(p.returncode == 1, f"{how}: status {p.returncode}")
            check(p.stderr.decode() == f"morvel: cannot write the {what} to {target}: File too large\n",
                  f"{how}: stderr {p.stderr!r}")
            check(open(target).read() == "an earlier result\n", f"{how}: the earlier file changed")
            check(leftovers(tmp) == [], f"{how}: temporary files left: {leftovers(tmp)}")
    # Standard output into a file over the limit: what fits, then the message.
    plain = run([BINARY, "-d", "-f", UNIQUE]).stdout
    out_path = os.path.join(tmp, "over.out")
    with open(out_path, "wb") as out:
        p = run([BINARY, "-d", "-f", UNIQUE], stdout=out, preexec_fn=limit_file_size(False))
    check(p.returncode == 1, f"standard output over the size limit: status {p.returncode}")
    check(p.stderr == b"morvel: error writing standard output: File too large\n",
          f"standard output over the size limit: stderr {p.stderr!r}")
    check(open(out_path, "rb").read() == plain[:2000],
          "standard output over the size limit: not the first 2000 bytes")


def check_thread_limits():
    plain = run([BINARY, "-d", "-f", UNIQUE]).stdout
    for limit_kb in (20000, 40000, 80000):
        p = subprocess.run(f'ulimit -v {limit_kb}; exec "{BINARY}" -d --threads 8 -f "{UNIQUE}"',
                           shell=True, capture_output=True)
        what = f"8 threads under a limit of {limit_kb} kB"
        # Under memory pressure the output thread may not start either (its
        # stack is the first mapping refused): its lines are then written at
        # once, and the program says so.
        threads_lost = (rb"(morvel: cannot start the output thread \([^)]*\); writing every line "
                        rb"at once\n)?(morvel: could start only \d of 8 threads \([^)]*\); going on "
                        rb"with \d\n)?")
        if p.returncode == 0:
            check(p.stdout == plain, f"{what}: output differs from one thread's")
            check(re.fullmatch(threads_lost, p.stderr), f"{what}: stderr {p.stderr!r}")
        else:
            check(p.returncode == 1, f"{what}: status {p.returncode} (a crash?)")
            check(plain.startswith(p.stdout), f"{what}: output is not a prefix")
            check(re.fullmatch(threads_lost + rb"morvel: out of memory while [^\n]+\n",
                               p.stderr), f"{what}: stderr {p.stderr!r}")


def check_process_limit():
    """A limit of one process for the user: neither the output thread nor a
    second computing thread can start, and the output is still whole. Needs
    root, to run as another user whose processes the limit counts."""
    as_nobody = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                 "prlimit", "--nproc=1"]
    if os.getuid() != 0:
        cannot_run("a limit of one process", "needs root, to run as user nobody")
        return
    if run(as_nobody + [BINARY, "--version"]).returncode != 0:
        cannot_run("a limit of one process", "user nobody cannot run the binary from here")
        return
    plain = run([BINARY, "-d", "-f", MITO]).stdout
    p = run(as_nobody + [BINARY, "-d", "--threads", "2", "-f", MITO])
    check(p.returncode == 0 and p.stdout == plain,
          f"one process allowed: status {p.returncode}, {len(p.stdout)} bytes")
    check(p.stderr == b"morvel: cannot start the output thread (Resource temporarily unavailable); "
          b"writing every line at once\nmorvel: could start only 1 of 2 threads (Resource "
          b"temporarily unavailable); going on with 1\n", f"one process allowed: stderr {p.stderr!r}")


def check_matrix_size(tmp):
    many = os.path.join(tmp, "many.txt")
    with open(many, "w") as f:
        for k in range(100000):
            f.write(f">g{k}\nx y\n")
    p = run([BINARY, "-f", many, "--phylip"])
    check(p.returncode == 1 and p.stdout == b"", f"100,000 genomes --phylip: status {p.returncode}")
    check(re.fullmatch(rb"morvel: --phylip needs a matrix of 100000 x 100000 lengths \(40\.0 GB\), "
                       rb"more than the memory of this machine \(\d+\.\d GB\)\n", p.stderr) is not None
          or os.sysconf("SC_PAGE_SIZE") * os.sysconf("SC_PHYS_PAGES") > 40e9,
          f"100,000 genomes --phylip: stderr {p.stderr!r}")


def main():
    check_failing_pairs()
    check_write_failures()
    with tempfile.TemporaryDirectory() as tmp:
        check_signals(tmp)
        check_signals_after_the_pairs(tmp)
        check_second_signal(tmp)
        check_signal_during_merge(tmp)
        check_closed_streams(tmp)
        check_output_file_failures(tmp)
        check_matrix_size(tmp)
    if has_asan(BINARY):
        plain_build_only("memory and process limits")
    else:
        check_thread_limits()
        check_process_limit()
    return finish("test_failures")


if __name__ == "__main__":
    sys.exit(main())
