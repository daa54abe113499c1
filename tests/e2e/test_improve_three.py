#!/usr/bin/env python3
"""--improve=3, end to end: never longer than --improve, the same lengths on
every road and thread count, scenarios that replay, and shortest wherever
three steps suffice.

On the bundled example, 60 distinct mitochondrial orders and random five-gene
genomes: every `-d --improve=3` length is at most the `-d --improve` one; the
blocks, the --phylip matrix, the --lengths table and the --json lines agree
with it; every block replays from its text (the reader of test_shorter.py);
--threads 2 and 0 change no byte. On the five-gene genomes an exact
breadth-first search gives every shortest length: every pair three or fewer
steps apart gets exactly that, and no pair is two longer. On all 168
distinct mitochondrial orders the lengths add up to at most 165,850. An
unknown level is refused.

usage: test_improve_three.py BINARY PROJECT_ROOT
"""
import json
import os
import sys
import tempfile

from e2e_support import check, finish, output, read_genomes, run, write_genomes
from test_shorter import check_blocks, distances, exact_distances, five_gene_file, relabelled


def table_lengths(path):
    """(first, second) -> (length, lower bound) of a --lengths table."""
    with open(path) as f:
        header = f.readline().rstrip("\n").split("\t")
        check(header[-1] == "lower_bound", f"{path}: header {header}")
        rows = [line.rstrip("\n").split("\t") for line in f]
    return {(r[0], r[1]): (int(r[2]), int(r[-1])) for r in rows}


def check_outputs(binary, path, tmp, label, level=3):
    """--improve=LEVEL on every road against the level below (--improve for
    3): never longer, the same lengths in the blocks (which replay), at every
    thread count, in --phylip, --lengths, --json and with --report; proven
    wherever the length is at most LEVEL or equals the bound."""
    option = f"--improve={level}"
    below = "--improve" if level == 3 else f"--improve={level - 1}"
    genomes = read_genomes(path)
    lower = distances(output([binary, "-d", below, "-f", path]))
    got = distances(output([binary, "-d", option, "-f", path]))
    check(lower.keys() == got.keys(), f"{label}: other pairs")
    longer = [p for p in lower if got[p] > lower[p]]
    check(not longer, f"{label}: longer with {option}: {longer[:3]}")
    blocks = output([binary, option, "-f", path])
    check_blocks(blocks, genomes, got, f"{label} {option}")
    for threads in ("2", "0"):
        check(output([binary, option, "--threads", threads, "-f", path]) == blocks,
              f"{label}: --threads {threads} changes the blocks")
        check(distances(output([binary, "-d", option, "--threads", threads, "-f", path]))
              == got, f"{label}: --threads {threads} changes the lengths")
    names = [name for name, _ in genomes]
    matrix = output([binary, "--phylip", option, "-f", path]).splitlines()[1:]
    for row, line in zip(names, matrix):
        for col, value in zip(names, line[10:].split()):
            if row != col and (row, col) in got:
                check(int(value) == got[(row, col)], f"{label}: --phylip {row} {col}: {value}")
    table, lines = os.path.join(tmp, "t.tsv"), os.path.join(tmp, "j.jsonl")
    output([binary, "-d", option, "--lengths", table, "--json", lines, "-f", path])
    rows = table_lengths(table)
    check({p: v[0] for p, v in rows.items()} == got, f"{label}: --lengths lengths")
    with open(lines) as f:
        for line in f:
            obj = json.loads(line)
            key = (obj["first"], obj["second"])
            check(obj["length"] == got[key] and obj["lower_bound"] == rows[key][1],
                  f"{label}: --json {key}: {obj['length']}, {obj['lower_bound']}")
            check(obj["proven"] == (obj["length"] <= level or
                                    obj["length"] == obj["lower_bound"]),
                  f"{label}: --json {key}: proven {obj['proven']}")
    report = os.path.join(tmp, "report.html")
    check(distances(output([binary, "-d", option, "--report", report, "-f", path])) == got,
          f"{label}: -d {option} --report differs")
    return got


def check_merged(binary, mito_all, tmp, level=3,
                 kept=("Tetrabrachium_ocellatum_AB282831", "Cryptopsaras_couesii_AB282850")):
    """--merge of --improve=LEVEL parts: the sample it computes again is
    computed at that level too. Two genomes whose pair the level shortens
    (from LEVEL + 1 steps at the level below to LEVEL), so that every sampled
    pair shows it."""
    option = f"--improve={level}"
    below = "--improve" if level == 3 else f"--improve={level - 1}"
    pair = os.path.join(tmp, "shortened_pair.txt")
    write_genomes(pair, [g for g in read_genomes(mito_all) if g[0] in kept])
    got = output([binary, "-d", option, "-f", pair])
    check(list(distances(got).values()) == [level, level] and
          list(distances(output([binary, "-d", below, "-f", pair])).values()) ==
          [level + 1, level + 1], f"the shortened pair: {got!r}")
    parts = []
    for k in (1, 2):
        part = os.path.join(tmp, f"level{level}_part{k}.txt")
        with open(part, "w") as f:
            f.write(output([binary, "-d", option, "--shard", f"{k}/2", "-f", pair]))
        parts += ["--merge", part]
    merged = run([binary, "-d", option, "-f", pair] + parts, text=True)
    check((merged.returncode, merged.stdout, merged.stderr) == (0, got, ""),
          f"--merge of {option} parts: {merged.stderr!r}")


def main():
    binary = os.path.abspath(sys.argv[1])
    root = sys.argv[2]
    mito_all = os.path.join(root, "tests", "data", "mitozoa", "mitozoa_37genes_unique.txt")
    with tempfile.TemporaryDirectory() as tmp:
        five = os.path.join(tmp, "five.txt")
        five_orders = five_gene_file(five, 30, 29)
        mito = os.path.join(tmp, "mitozoa60.txt")
        write_genomes(mito, read_genomes(mito_all)[:60])
        for path in [os.path.join(root, "examples", "mito.txt"), mito]:
            check_outputs(binary, path, tmp, os.path.basename(path))
        three = check_outputs(binary, five, tmp, "five genes")
        exact = exact_distances(5)
        names = [f"g{k}" for k in range(len(five_orders))]
        for a, first in zip(names, five_orders):
            for b, second in zip(names, five_orders):
                if a != b:
                    d, got = exact[relabelled(first, second)], three[(a, b)]
                    check(got == d if d <= 3 else d <= got <= d + 1,
                          f"{a} -> {b}: {got} steps, the shortest has {d}")
        check_merged(binary, mito_all, tmp)
    total = sum(distances(output([binary, "-d", "--improve=3", "-f", mito_all])).values())
    check(total <= 165850, f"168 mitochondrial orders: {total} steps in all")
    for level in ("5", "", "three"):
        result = run([binary, f"--improve={level}", "-d", "-f", mito_all], text=True)
        check(result.returncode == 1 and result.stdout == "" and result.stderr ==
              f"morvel: --improve expects 2, 3 or 4, got '{level}'\n", f"--improve={level}")
    return finish("test_improve_three")


if __name__ == "__main__":
    sys.exit(main())
