#!/usr/bin/env python3
"""Writes mitozoa_other_genes.txt: every genome of MitoZoa.csv whose gene order
parses, with the gene names exactly as the table writes them (trnL(CUN),
trnS(AGY), cox1*, nad5_3, ...), not unified and not rotated. About a quarter of
these genomes hold other genes than the standard 37, each once: the input of
the tests of the gene vocabulary and of --genes=common.

Usage: make_other_genes.py MitoZoa.csv [OUTPUT]  (default: the file beside this script)
"""
import ast
import csv
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "e2e"))
from e2e_support import write_genomes  # noqa: E402


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    dst = sys.argv[2] if len(sys.argv) > 2 else os.path.join(here, "mitozoa_other_genes.txt")
    header = ("# Metazoan mitochondrial gene orders of MitoZoa.csv with the gene names as the\n"
              "# table writes them, written by make_other_genes.py; genomes named organism_RefSeq.\n")
    out = []
    seen = set()
    with open(sys.argv[1], newline="") as f:
        for row in csv.DictReader(f):
            try:
                genes = ast.literal_eval(row["Gene_order"])
            except (ValueError, SyntaxError):
                continue
            name = row["organism"].replace(" ", "_") + "_" + row["RefSeq"]
            if not genes or name in seen:
                continue
            seen.add(name)
            out.append((name, genes))
    write_genomes(dst, out, header)


if __name__ == "__main__":
    main()
