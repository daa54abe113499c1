#!/usr/bin/env python3
"""--improve=4, end to end, as test_improve_three.py checks --improve=3: never
longer than --improve=3, the same lengths on every road and thread count,
scenarios that replay, --merge of its parts, and shortest wherever four steps
suffice.

On the bundled example, the first 18 distinct mitochondrial orders (among
them pairs of five steps at --improve=3 that four steps sort) and random
five-gene genomes, whose every pair an exact breadth-first search puts at
most four apart: each gets exactly its distance.

usage: test_improve_four.py BINARY PROJECT_ROOT
"""
import os
import sys
import tempfile

from e2e_support import check, finish, read_genomes, write_genomes
from test_improve_three import check_merged, check_outputs
from test_shorter import exact_distances, five_gene_file, relabelled


def main():
    binary = os.path.abspath(sys.argv[1])
    root = sys.argv[2]
    mito_all = os.path.join(root, "tests", "data", "mitozoa", "mitozoa_37genes_unique.txt")
    with tempfile.TemporaryDirectory() as tmp:
        mito = os.path.join(tmp, "mitozoa18.txt")
        write_genomes(mito, read_genomes(mito_all)[:18])
        for path in [os.path.join(root, "examples", "mito.txt"), mito]:
            check_outputs(binary, path, tmp, os.path.basename(path), level=4)
        five = os.path.join(tmp, "five.txt")
        five_orders = five_gene_file(five, 30, 31)
        four = check_outputs(binary, five, tmp, "five genes", level=4)
        exact = exact_distances(5)
        names = [f"g{k}" for k in range(len(five_orders))]
        for a, first in zip(names, five_orders):
            for b, second in zip(names, five_orders):
                if a != b:
                    d, got = exact[relabelled(first, second)], four[(a, b)]
                    check(d <= 4 and got == d, f"{a} -> {b}: {got} steps, the shortest has {d}")
        check_merged(binary, mito_all, tmp, level=4,
                     kept=("Siphonaria_pectinata_AY345049", "Pyramidella_dolabrata_AY345054"))
    return finish("test_improve_four")


if __name__ == "__main__":
    sys.exit(main())
