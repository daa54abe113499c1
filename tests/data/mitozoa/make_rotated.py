#!/usr/bin/env python3
"""Writes mitozoa_37genes_unique_rotated.txt: every genome of
mitozoa_37genes_unique.txt as a circular genome read from a random start gene
and, for about half of them, from the other strand (order reversed, every sign
flipped). No genome keeps its original linear order, so only a comparison that
treats the genomes as circular finds them equal to the originals.

Usage: make_rotated.py [INPUT [OUTPUT]]  (defaults: the files beside this script)
"""
import os
import random
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "e2e"))
from e2e_support import flip, read_genomes, write_genomes  # noqa: E402

SEED = 9


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "mitozoa_37genes_unique.txt")
    dst = sys.argv[2] if len(sys.argv) > 2 else os.path.join(here, "mitozoa_37genes_unique_rotated.txt")
    rng = random.Random(SEED)
    header = ("# Random rotations and strand flips of mitozoa_37genes_unique.txt, written by\n"
              "# make_rotated.py (seed %d); genome names and order as there.\n" % SEED)
    out = []
    for name, genes in read_genomes(src):
        while True:
            mirrored = rng.random() < 0.5
            start = rng.randrange(len(genes))
            order = [flip(g) for g in reversed(genes)] if mirrored else list(genes)
            order = order[start:] + order[:start]
            if order != genes:
                break
        out.append((name, order))
    write_genomes(dst, out, header)


if __name__ == "__main__":
    main()
