#!/usr/bin/env python3
"""Leak-free runs and memory that does not grow with the number of pairs.

A file of 200 random genomes goes through both modes. In a build with
AddressSanitizer, LeakSanitizer must report nothing (its own exit status is
set apart from the tool's failure status, so a leak cannot pass for an
expected exit). In every build the results are checked: each block of the
default mode starts at genome i and ends at genome j, and has as many steps as
the distance mode gives for the pair.

In a build without AddressSanitizer the peak resident memory of 50 and of 200
genomes is compared: 16 times the pairs must not cost more memory, which
catches a scenario kept or lost per pair. (Under AddressSanitizer the
quarantine of freed memory makes the peak grow with the work done, so there
LeakSanitizer does this job.)

Usage: test_leaks.py BINARY PROJECT_ROOT   (exit status 0 = pass)
"""
import os
import random
import subprocess
import sys
import tempfile

from e2e_support import (check, finish, has_asan, missing, plain_build_only, random_genomes, run,
                         write_genomes)

GENES = 16
# Far below what one lost scenario per pair adds up to over the 37,350 extra
# pairs of 200 genomes, far above the noise of the allocator.
RSS_SLACK_KB = 1024
LEAK_EXIT = 86
TIME = "/usr/bin/time"  # GNU time, from .ci/install-deps


def some_genomes(count, seed):
    return random_genomes(random.Random(seed), count, GENES, name="S{}", minus=0.3)


def sanitizer_env():
    """The variables set over the environment for LeakSanitizer."""
    extra = "detect_leaks=1:exitcode=%d" % LEAK_EXIT
    old = os.environ.get("ASAN_OPTIONS")
    return {"ASAN_OPTIONS": old + ":" + extra if old else extra}


def check_run(status, err, what):
    check(status == 0, "%s: exit status %d" % (what, status))
    check("LeakSanitizer" not in err and "AddressSanitizer" not in err,
          "%s: sanitizer report:\n%s" % (what, err[:3000]))
    check(err == "", "%s: unexpected standard error %r" % (what, err[:500]))


def pairs(genomes):
    return [(i, j) for i in range(len(genomes)) for j in range(len(genomes)) if i != j]


def check_distance_output(out, genomes):
    """Returns the distance of each pair."""
    lines = out.split("\n")
    check(lines[-1] == "", "distance mode: output does not end with a line end")
    lines = lines[:-1]
    want = pairs(genomes)
    check(len(lines) == len(want), "distance mode: %d lines for %d pairs" % (len(lines), len(want)))
    dist = {}
    for (i, j), line in zip(want, lines):
        fields = line.split("\t")
        ok = (len(fields) == 3 and fields[0] == genomes[i][0] and fields[1] == genomes[j][0]
              and fields[2].isdigit() and int(fields[2]) > 0)
        check(ok, "distance mode: line %r for the pair (%d, %d)" % (line, i, j))
        if not ok:
            break
        dist[(i, j)] = int(fields[2])
    return dist


def check_default_output(out, genomes, dist):
    lines = out.split("\n")
    pos = 0
    for i, j in pairs(genomes):
        start = " ".join(genomes[i][1])
        heading = "%s --> %s:" % (genomes[i][0], genomes[j][0])
        steps = dist.get((i, j), -1)
        block = lines[pos:pos + 3 + 2 * steps]
        ok = (len(block) == 3 + 2 * steps and block[0] == heading and block[1] == start
              and all(block[2 + 2 * k].startswith("\t") for k in range(steps))
              and block[-2] == " ".join(genomes[j][1]) and block[-1] == "")
        check(ok, "default mode: block of the pair (%d, %d) with %d steps: %r" % (i, j, steps, block[:8]))
        if not ok:
            return
        pos += len(block)
    check(lines[pos:] == [""], "default mode: %d lines after the last block" % (len(lines) - pos - 1))


def peak_rss_kb(binary, args, tmp):
    # GNU time reports the peak of its own child. Taking ru_maxrss of a child
    # of this script would not do: the peak of a forked process starts at that
    # of its parent, and this script holds the whole default-mode output.
    report = os.path.join(tmp, "peak")
    p = run([TIME, "-f", "%M", "-o", report, binary] + args, stdout=subprocess.DEVNULL)
    check(p.returncode == 0, "%s: exit status %d" % (" ".join(args), p.returncode))
    with open(report) as f:
        return int(f.read().split()[-1])  # kilobytes


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: test_leaks.py BINARY PROJECT_ROOT")
    binary = os.path.abspath(sys.argv[1])
    asan = has_asan(binary)
    env = sanitizer_env() if asan else None
    print("AddressSanitizer build: %s" % ("yes, LeakSanitizer on" if asan else "no"))
    with tempfile.TemporaryDirectory() as tmp:
        big = some_genomes(200, 200)
        big_path = os.path.join(tmp, "genomes200.txt")
        write_genomes(big_path, big)

        status, out, err = run([binary, "-d", "-f", big_path], env=env, encoding="utf-8")
        check_run(status, err, "200 genomes, distance mode")
        dist = check_distance_output(out, big)
        status, out, err = run([binary, "-f", big_path], env=env, encoding="utf-8")
        check_run(status, err, "200 genomes, default mode")
        check_default_output(out, big, dist)

        if asan:
            plain_build_only("peak memory; LeakSanitizer checks for leaks instead")
        elif not os.access(TIME, os.X_OK):
            missing("time", "peak memory")
        else:
            small_path = os.path.join(tmp, "genomes50.txt")
            write_genomes(small_path, some_genomes(50, 50))
            for mode in (["-d"], []):
                small = peak_rss_kb(binary, mode + ["-f", small_path], tmp)
                large = peak_rss_kb(binary, mode + ["-f", big_path], tmp)
                print("peak memory %s: %d KB for 50 genomes, %d KB for 200" % (mode or ["default"], small, large))
                check(large <= small + RSS_SLACK_KB,
                      "peak memory %s grows with the pairs: %d KB for 50 genomes, %d KB for 200"
                      % (mode, small, large))
    return finish("test_leaks")


if __name__ == "__main__":
    sys.exit(main())
