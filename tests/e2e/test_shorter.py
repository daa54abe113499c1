#!/usr/bin/env python3
"""--improve, end to end: never a longer scenario, the same lengths on every road,
scenarios that do what they say, and pairs two steps apart get two.

On the bundled example, 60 distinct mitochondrial orders and random five-gene
genomes: every `-d --improve` length is at most the `-d` one; the default
mode's blocks with --improve have as many steps as `-d --improve` says (the
counting road agrees with the recorded one), and so have the matrix of
`--phylip --improve` and the HTML report; every block, replayed here from its
text (a reader of the printed events, independent of the tool), goes from the
first genome through every printed order to the second; --threads changes
nothing. On the five-gene genomes an exact breadth-first search gives every
shortest length: no scenario is shorter, and every pair two steps apart gets
two.

usage: test_shorter.py BINARY PROJECT_ROOT
"""
import os
import random
import sys
import tempfile
from collections import deque

from e2e_support import check, finish, output, read_genomes, write_genomes


def distances(text):
    """The (first, second) -> length table of a distance-mode output."""
    table = {}
    for line in text.splitlines():
        a, b, length = line.split("\t")
        table[(a, b)] = int(length)
    return table


def parse_order(line):
    return [(-1, t[1:]) if t.startswith("-") else (1, t) for t in line.split()]


def parse_event(line):
    """('kind', [set, ...]) of a printed event such as 'tdrl(a b ,c d ,)'."""
    kind, _, rest = line.strip().partition("(")
    body = rest[:-1]
    if "," not in body:
        return kind, [body.split()]
    return kind, [part.split() for part in body.split(",")[:-1]]


def stretch(order, genes):
    """The position range of `genes` in `order`, or None unless they fill it."""
    where = sorted(k for k, (_, g) in enumerate(order) if g in set(genes))
    if len(where) != len(genes) or where[-1] - where[0] + 1 != len(where):
        return None
    return where[0], where[-1] + 1


def apply_event(order, kind, sets):
    """The order after the event, by the rules the README states; None when the
    event's genes do not stand where it needs them."""
    def inverted(block):
        return [(-s, g) for s, g in reversed(block)]

    if kind == "inversion":
        span = stretch(order, sets[0])
        if span is None:
            return None
        a, b = span
        return order[:a] + inverted(order[a:b]) + order[b:]
    first, second = sets
    if kind == "tdrl":
        span = stretch(order, first + second)
        if span is None:
            return None
        a, b = span
        part = order[a:b]
        return (order[:a] + [x for x in part if x[1] in first]
                + [x for x in part if x[1] in second] + order[b:])
    one, two = stretch(order, first), stretch(order, second)
    if one is None or two is None or (one[1] != two[0] and two[1] != one[0]):
        return None
    left, right = sorted([one, two])
    block_one = order[one[0]:one[1]]
    if kind == "inverse transposition":
        block_one = inverted(block_one)
    block_two = order[two[0]:two[1]]
    moved = block_two + block_one if left == one else block_one + block_two
    return order[:left[0]] + moved + order[right[1]:]


def check_blocks(text, genomes, expected_lengths, label):
    """Replays every block of a default-mode output from its text."""
    orders = {name: parse_order(" ".join(genes)) for name, genes in genomes}
    blocks = [b for b in text.split("\n\n") if b]
    checked = 0
    for block in blocks:
        lines = block.split("\n")
        if " = " in lines[0]:
            continue
        first, second = lines[0][:-1].split(" --> ")
        order = parse_order(lines[1])
        ok = order == orders[first]
        steps = lines[2::2]
        for event, after in zip(steps, lines[3::2]):
            kind, sets = parse_event(event)
            ok = ok and apply_event(order, kind, sets) == parse_order(after)
            order = parse_order(after)
        ok = ok and order == orders[second]
        check(ok, f"{label}: the block {first} --> {second} does not replay")
        check(len(steps) == expected_lengths[(first, second)],
              f"{label}: {first} --> {second} has {len(steps)} steps, "
              f"-d --improve says {expected_lengths[(first, second)]}")
        checked += 1
    return checked


def signed_permutation_moves(n):
    """Every rearrangement of n positions as (source, sign) lists, written
    out as in the unit tests' exact search."""
    moves = []
    ident = list(range(n))
    for i in range(n):
        for j in range(i, n):
            src = ident[:i] + list(range(j, i - 1, -1)) + ident[j + 1:]
            moves.append((src, [1] * i + [-1] * (j - i + 1) + [1] * (n - j - 1)))
    for i in range(n):
        for k in range(i + 1, n):
            for l in range(k + 1, n + 1):
                for inv in range(3):
                    right = list(range(l - 1, k - 1, -1)) if inv == 2 else list(range(k, l))
                    left = list(range(k - 1, i - 1, -1)) if inv == 1 else list(range(i, k))
                    sign = ([-1 if inv == 2 else 1] * (l - k) + [-1 if inv == 1 else 1] * (k - i))
                    moves.append((ident[:i] + right + left + ident[l:],
                                  [1] * i + sign + [1] * (n - l)))
    for i in range(n):
        for j in range(i, n):
            length = j - i + 1
            for keep in range(1 << length):
                kept = [i + d for d in range(length) if keep >> d & 1]
                other = [i + d for d in range(length) if not keep >> d & 1]
                moves.append((ident[:i] + kept + other + ident[j + 1:], [1] * n))
    return moves


def exact_distances(n):
    """Breadth-first search from the identity over signed permutations of n."""
    moves = signed_permutation_moves(n)
    start = tuple(range(1, n + 1))
    dist = {start: 0}
    queue = deque([start])
    while queue:
        order = queue.popleft()
        for src, sign in moves:
            nxt = tuple(s * order[p] for p, s in zip(src, sign))
            if nxt not in dist:
                dist[nxt] = dist[order] + 1
                queue.append(nxt)
    return dist


def relabelled(first, second):
    """`second` in the labels of `first` (signed gene lists)."""
    position = {abs(g): (k + 1) * (1 if g > 0 else -1) for k, g in enumerate(first)}
    return tuple(position[abs(g)] * (1 if g > 0 else -1) for g in second)


def five_gene_file(path, count, seed):
    rng = random.Random(seed)
    genomes = []
    with open(path, "w") as f:
        for k in range(count):
            order = list(range(1, 6))
            rng.shuffle(order)
            order = [g if rng.random() < 0.5 else -g for g in order]
            genomes.append(order)
            f.write(f">g{k}\n" + " ".join(("-" if g < 0 else "") + f"x{abs(g)}"
                                          for g in order) + "\n")
    return genomes


def main():
    binary = os.path.abspath(sys.argv[1])
    root = sys.argv[2]
    with tempfile.TemporaryDirectory() as tmp:
        five = os.path.join(tmp, "five.txt")
        five_orders = five_gene_file(five, 40, 11)
        # The first 60 distinct mitochondrial orders: enough scenarios of
        # three or more steps, and fast enough to replay here.
        mito = os.path.join(tmp, "mitozoa60.txt")
        write_genomes(mito, read_genomes(os.path.join(
            root, "tests", "data", "mitozoa", "mitozoa_37genes_unique.txt"))[:60])
        inputs = [os.path.join(root, "examples", "mito.txt"), mito, five]
        for path in inputs:
            label = os.path.basename(path)
            genomes = read_genomes(path)
            plain = distances(output([binary, "-d", "-f", path]))
            shorter = distances(output([binary, "-d", "--improve", "-f", path]))
            check(plain.keys() == shorter.keys(), f"{label}: other pairs with --improve")
            longer = [p for p in plain if shorter.get(p, 0) > plain[p]]
            check(not longer, f"{label}: longer with --improve: {longer[:3]}")
            check(sum(shorter.values()) < sum(plain.values()), f"{label}: nothing shorter")
            blocks = output([binary, "--improve", "-f", path])
            checked = check_blocks(blocks, genomes, shorter, label + " --improve")
            check(checked == sum(1 for v in shorter.values() if v > 0),
                  f"{label}: {checked} blocks")
            check_blocks(output([binary, "-f", path]), genomes, plain, label)
            for threads in ("2", "0"):
                check(output([binary, "--improve", "--threads", threads, "-f", path]) == blocks,
                      f"{label}: --threads {threads} changes the --improve blocks")
            matrix = output([binary, "--phylip", "--improve", "-f", path]).splitlines()[1:]
            names = [name for name, _ in genomes]
            for row, line in zip(names, matrix):
                for col, value in zip(names, line[10:].split()):
                    if row != col and (row, col) in shorter:
                        check(int(value) == shorter[(row, col)],
                              f"{label}: --phylip --improve {row} {col}: {value}")
            report = os.path.join(tmp, "report.html")
            with_report = output([binary, "-d", "--improve", "--report", report, "-f", path])
            check(distances(with_report) == shorter,
                  f"{label}: -d --improve --report (recorded) differs from -d --improve")

        exact = exact_distances(5)
        names = [f"g{k}" for k in range(len(five_orders))]
        shorter = distances(output([binary, "-d", "--improve", "-f", five]))
        for a, first in zip(names, five_orders):
            for b, second in zip(names, five_orders):
                if a == b:
                    continue
                d = exact[relabelled(first, second)]
                got = shorter[(a, b)]
                check(got >= d, f"{a} -> {b}: {got} steps, shorter than the shortest {d}")
                check(d > 2 or got == d, f"{a} -> {b}: {got} steps where {d} suffice")
    return finish("test_shorter")


if __name__ == "__main__":
    sys.exit(main())
