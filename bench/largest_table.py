#!/usr/bin/env python3
"""The largest comparable data set: what --genes=common and --genes=most
keep of real files, and how long the choice takes.

For each file: the genes and genomes each choice keeps, the cells of the
kept table (genes x genomes), and the CPU seconds of the whole reading and
choice (`--only` a genome name that no genome has, so that no pair is
computed: the run ends right after the choice, which the figure includes).

Usage: largest_table.py [--morvel build/morvel]
"""
import argparse
import os
import re
import resource
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
FILES = [
    ("tests/data/genbank/chordates_200.gb.gz", ["--circular=cox1"]),
    ("tests/data/genbank/marine_turtles_31.gb", ["--circular=cox1"]),
    ("tests/data/genbank/chloroplasts_6.gb", []),
    ("tests/data/mitozoa/mitozoa_other_genes.txt", ["--gene-vocabulary=animal-mitochondrial"]),
    ("tests/data/mitozoa/mitozoa_37genes_all.txt", ["--gene-vocabulary=animal-mitochondrial"]),
]
KEEPS = re.compile(rb"--genes=(common|most) keeps (\d+) of (\d+) genes? in (\d+)(?: of (\d+))? genomes?")


def measure(morvel, path, extra, rule):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    done = subprocess.run([morvel, "-d", "-f", path, "--genes=" + rule, "--only", "\x01none"] + extra,
                          capture_output=True)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    m = KEEPS.search(done.stderr)
    if not m:
        sys.exit(f"no summary line for {path} {rule}: {done.stderr[-300:]!r}")
    genes, genomes = int(m.group(2)), int(m.group(4))
    all_genes = int(m.group(3))
    all_genomes = int(m.group(5) or genomes)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return genes, all_genes, genomes, all_genomes, cpu


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--morvel", default=os.path.join(ROOT, "build", "morvel"))
    args = parser.parse_args()
    print("file\trule\tgenes\tgenomes\tcells\tcpu_s")
    for name, extra in FILES:
        for rule in ("common", "most"):
            genes, all_genes, genomes, all_genomes, cpu = measure(
                args.morvel, os.path.join(ROOT, name), extra, rule)
            print(f"{os.path.basename(name)}\t{rule}\t{genes}/{all_genes}\t"
                  f"{genomes}/{all_genomes}\t{genes * genomes}\t{cpu:.3f}")


if __name__ == "__main__":
    main()
