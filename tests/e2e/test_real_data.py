#!/usr/bin/env python3
"""Real data: 168 animal mitochondrial gene orders of 37 genes, all 28,056 ordered pairs.

usage: test_real_data.py BINARY PROJECT_ROOT   (exit 0 = pass)

Oracle: a matrix of signed inversion distances from an independent program. An
inversion-only scenario is also a scenario of morvel's model, and morvel's
scenarios are at most two steps longer than a shortest one, so for every pair
  length <= inversion distance + 2,  length == 1 where the distance is 1,
  length == 0 exactly where the distance is 0.
The default mode must end with status 0 (every scenario passed its own replay
check); on top of that this script replays every printed block itself: each
printed event must turn the order above it into the order below it, the block
must start at the first genome and end at the second, and its number of events
must equal the length printed in distance mode.
"""
import os
import sys

import e2e_support

DATA = os.path.join("tests", "data", "mitozoa")
GENOMES = "mitozoa_37genes_unique.txt"
MATRIX = "mitozoa_37genes_unique.reversal_distances.phy"


class Failures:
    def __init__(self):
        self.count = 0

    def add(self, message):
        self.count += 1
        if self.count <= 20:
            print("FAIL:", message)


def read_matrix(path):
    with open(path, encoding="utf-8") as f:
        rows = f.read().split("\n")
    n = int(rows[0])
    names, dist = [], []
    for row in rows[1:n + 1]:
        fields = row.split()
        names.append(fields[0])
        dist.append([int(x) for x in fields[1:n + 1]])
    return names, dist


# ---------------------------------------------------------------- replay

def gene(tok):
    return tok[1:] if tok.startswith("-") else tok


def inverted(block):
    return [gene(t) if t.startswith("-") else "-" + t for t in reversed(block)]


def parse_event(line):
    """'\\tkind(sets)' -> (kind, [set, ...]); the sets of two-set events end with ','."""
    body = line[1:]
    kind, _, rest = body.partition("(")
    if not rest.endswith(")"):
        return None, None
    inner = rest[:-1]
    if kind == "inversion":
        return kind, [set(inner.split())]
    parts = inner.split(",")
    if len(parts) != 3 or parts[2] != "":
        return None, None
    return kind, [set(parts[0].split()), set(parts[1].split())]


def stretch(order, genes):
    """Inclusive position range of `genes` in `order` if they are one unbroken stretch."""
    pos = [i for i, t in enumerate(order) if gene(t) in genes]
    if len(pos) != len(genes) or not pos or pos[-1] - pos[0] + 1 != len(pos):
        return None
    return pos[0], pos[-1]


def leading_run(block, genes):
    """Length of the longest prefix of `block` whose genes are all in `genes`."""
    k = 0
    while k < len(block) and gene(block[k]) in genes:
        k += 1
    return k


def successors(before, kind, sets):
    """Every order that the event may produce from `before` (empty if none)."""
    union = set().union(*sets)
    span = stretch(before, union)
    if span is None:
        return []
    i, j = span
    head, block, tail = before[:i], before[i:j + 1], before[j + 1:]
    if kind == "inversion":
        return [head + inverted(block) + tail]
    if kind == "tdrl":
        # The printed sets do not say which copy comes first in this direction.
        a = [t for t in block if gene(t) in sets[0]]
        b = [t for t in block if gene(t) in sets[1]]
        return [head + a + b + tail, head + b + a + tail]
    # Two adjacent stretches: which one comes first in `before`?
    first = 0 if gene(block[0]) in sets[0] else 1
    k = leading_run(block, sets[first])
    if k != len(sets[first]):
        return []
    left, right = block[:k], block[k:]
    if kind == "transposition":
        return [head + right + left + tail]
    if kind == "inverse transposition":
        # sets[0] is the stretch that is inverted.
        if first == 0:
            return [head + right + inverted(left) + tail]
        return [head + inverted(right) + left + tail]
    return []


def check_blocks(text, names, orders, lengths, failures):
    lines = text.split("\n")
    if lines[-1] != "":
        failures.add("default output does not end with a line end")
    at = 0
    n = len(names)
    events = 0
    for i in range(n):
        for j in range(n):
            if i == j:
                continue
            pair = f"{names[i]} -> {names[j]}"
            if orders[i] == orders[j]:
                if lines[at:at + 2] != [f"{names[i]} = {names[j]}", ""]:
                    failures.add(f"{pair}: no equality line at output line {at + 1}")
                    return
                at += 2
                continue
            if lines[at] != f"{names[i]} --> {names[j]}:":
                failures.add(f"{pair}: heading expected at output line {at + 1}, got {lines[at]!r}")
                return
            order = lines[at + 1].split(" ")
            if order != orders[i]:
                failures.add(f"{pair}: block does not start at the first genome")
            at += 2
            steps = 0
            while lines[at].startswith("\t"):
                kind, sets = parse_event(lines[at])
                after = lines[at + 1].split(" ")
                if kind is None:
                    failures.add(f"{pair}: cannot read event {lines[at]!r}")
                elif after not in successors(order, kind, sets):
                    failures.add(f"{pair}: {lines[at].strip()} does not turn "
                                 f"{' '.join(order)} into {' '.join(after)}")
                order = after
                steps += 1
                at += 2
            events += steps
            if lines[at] != "":
                failures.add(f"{pair}: block not closed by an empty line")
            at += 1
            if order != orders[j]:
                failures.add(f"{pair}: block does not end at the second genome")
            if steps != lengths.get((i, j)):
                failures.add(f"{pair}: {steps} events printed, distance mode says "
                             f"{lengths.get((i, j))}")
    if at != len(lines) - 1:
        failures.add(f"{len(lines) - 1 - at} lines after the last block")
    print(f"default mode: {events} events replayed")


# ------------------------------------------------------------------ main

def main():
    binary, root = os.path.abspath(sys.argv[1]), sys.argv[2]
    genomes_path = os.path.join(root, DATA, GENOMES)
    genomes = e2e_support.read_genomes(genomes_path, plus=False)
    names, orders = [name for name, _ in genomes], [tokens for _, tokens in genomes]
    matrix_names, dist = read_matrix(os.path.join(root, DATA, MATRIX))
    failures = Failures()
    if matrix_names != names:
        print("FAIL: the matrix does not list the genomes of the file in file order")
        return 1

    d_run = e2e_support.run([binary, "-d", "-f", genomes_path], timeout=1800)
    if d_run.returncode != 0 or d_run.stderr:
        print(f"FAIL: distance mode exit status {d_run.returncode}, stderr "
              f"{d_run.stderr[:300]!r}")
        return 1
    lines = d_run.stdout.decode("utf-8").split("\n")
    expected_pairs = [(i, j) for i in range(len(names)) for j in range(len(names)) if i != j]
    if len(lines) != len(expected_pairs) + 1 or lines[-1] != "":
        failures.add(f"distance mode printed {len(lines) - 1} lines for "
                     f"{len(expected_pairs)} pairs")
    lengths = {}
    tally = {}
    for (i, j), line in zip(expected_pairs, lines):
        fields = line.split("\t")
        if len(fields) != 3 or fields[:2] != [names[i], names[j]] or not fields[2].isdigit():
            failures.add(f"distance line {line!r} for the pair {names[i]}, {names[j]}")
            continue
        length, d = int(fields[2]), dist[i][j]
        lengths[(i, j)] = length
        tally[(d, length)] = tally.get((d, length), 0) + 1
        where = f"{names[i]} -> {names[j]}: length {length}, inversion distance {d}"
        if length > d + 2:
            failures.add(where + " (more than 2 above it)")
        if d == 1 and length != 1:
            failures.add(where + " (a single inversion needs one step)")
        if (d == 0) != (length == 0):
            failures.add(where + " (0 exactly for equal orders)")
    over = sum(c for (d, length), c in tally.items() if length > d)
    print(f"distance mode: {len(lengths)} pairs; {over} longer than the inversion distance, "
          f"{sum(c for (d, length), c in tally.items() if length < d)} shorter")

    full = e2e_support.run([binary, "-f", genomes_path], timeout=1800)
    if full.returncode != 0 or full.stderr:
        tail = full.stdout[-600:].decode("utf-8", "replace")
        print(f"FAIL: default mode exit status {full.returncode}, stderr "
              f"{full.stderr[:300]!r}, end of stdout:\n{tail}")
        return 1
    try:
        check_blocks(full.stdout.decode("utf-8"), names, orders, lengths, failures)
    except IndexError:
        failures.add("default output ends in the middle of the pairs")

    print(f"{failures.count} failures")
    return 1 if failures.count else 0


if __name__ == "__main__":
    sys.exit(main())
