#!/usr/bin/env python3
"""The GenBank reader against Biopython's reading of whole real downloads
(tests/data/genbank/*.gb and chordates_200.gb.gz): every feature Biopython
sees as a tRNA, rRNA or CDS is a gene of its own, unless it is a pseudogene
or the product of a gene feature that holds it; a gene feature that holds no
product is a gene of its own too. Per record, the kinds (tRNA, rRNA, other)
and strands of the genes in order of position must be those the reader
printed (tests/tools/annotated_orders.cpp), its names read as kinds: trn...,
rrn..., the rest.

Run as: readers_biopython.py BINARY PROJECT_ROOT ANNOTATED_ORDERS
"""
import glob
import gzip
import os
import subprocess
import sys

from e2e_support import check, finish, skip

ROOT = sys.argv[2]
ANNOTATED_ORDERS = sys.argv[3]
DATA = os.path.join(ROOT, "tests", "data", "genbank")
# Debian's Python, which holds Debian's Biopython (CTest may run another one).
SYSTEM_PYTHON = "/usr/bin/python3"

# Prints, per record, its id and the kind and strand of each gene Biopython's
# features give, in the order of their first base, as JSON.
ORACLE = r"""
import gzip, json, sys
from Bio import SeqIO

KIND = {"tRNA": "t", "rRNA": "r", "CDS": "c"}


def pseudo(f):
    return "pseudo" in f.qualifiers or "pseudogene" in f.qualifiers


def one(f, key):
    return f.qualifiers.get(key, [""])[0].strip()


def first_part(f):
    # The first part as the file writes it: Biopython lists the parts of
    # complement(join(a,b)) from b.
    parts = f.location.parts
    return parts[-1] if f.location.strand == -1 and len(parts) > 1 else parts[0]


# Where a gene is placed: the first base and the strand of its first part
# (a trans-spliced gene, on both strands, by the part written first).
def place(f):
    part = first_part(f)
    return int(part.start) + 1, part.strand


def bases(f):
    return {(int(p.start), int(p.end)) for p in f.location.parts}


def within(product, gene):
    # Every part of the product inside some part of the gene.
    return all(any(gs <= ps and pe <= ge for gs, ge in bases(gene)) for ps, pe in bases(product))


def overlaps(product, gene):
    return any(gs < pe and ps < ge for gs, ge in bases(gene) for ps, pe in bases(product))


# How surely `gene` is the product's gene feature: 3 by locus tag, 2 by
# name where they overlap, 1 by holding it on its strand; 0 not at all.
def how_close(gene, product):
    if one(gene, "locus_tag") and one(gene, "locus_tag") == one(product, "locus_tag"):
        return 3
    if gene.location.strand != product.location.strand:
        return 0
    same_name = one(gene, "gene") and one(gene, "gene").lower() == one(product, "gene").lower()
    if same_name and overlaps(product, gene):
        return 2
    return 1 if within(product, gene) else 0


def kind_of_name(name):
    low = name.lower()
    if low.startswith(("trn", "trna")):
        return "t"
    if low.startswith(("rrn", "rrna", "12s", "16s", "s-rrna", "l-rrna")):
        return "r"
    return "c"


path = sys.argv[1]
opener = gzip.open if path.endswith(".gz") else open
out = []
with opener(path, "rt") as handle:
    for rec in SeqIO.parse(handle, "genbank"):
        genes = [f for f in rec.features if f.type == "gene"]
        products = [f for f in rec.features if f.type in KIND]
        placed = []
        used = set()
        for k, p in enumerate(products):
            closeness = [(how_close(g, p), -k, g) for k, g in enumerate(genes)]
            best = max(closeness, key=lambda c: c[:2], default=(0, 0, None))
            owner = best[2] if best[0] > 0 else None
            if owner is not None:
                used.add(id(owner))
            if pseudo(p) or (owner is not None and pseudo(owner)):
                continue
            named = any(one(f, q) for f in [p] + ([owner] if owner else []) for q in ("gene", "product"))
            if named:
                placed.append((place(p)[0], KIND[p.type], place(p)[1]))
        for g in genes:
            if id(g) not in used and not pseudo(g) and one(g, "gene"):
                placed.append((place(g)[0], kind_of_name(one(g, "gene")), place(g)[1]))
        placed.sort(key=lambda x: x[0])
        out.append([rec.id, [("-" if s == -1 else "") + k for _, k, s in placed]])
print(json.dumps(out))
"""


def kind_of(token):
    name = token.lstrip("-")
    kind = "t" if name.startswith("trn") else "r" if name.startswith("rrn") else "c"
    return ("-" if token.startswith("-") else "") + kind


def reader_records(path):
    run = subprocess.run([ANNOTATED_ORDERS, path], capture_output=True, text=True, timeout=300)
    check(run.returncode == 0, f"{path}: annotated_orders failed: {run.stderr}")
    lines = run.stdout.splitlines()
    return [[lines[k][1:], [kind_of(t) for t in lines[k + 1].split()]]
            for k in range(0, len(lines) - 1, 2)]


def main():
    import json
    probe = subprocess.run([SYSTEM_PYTHON, "-c", "import Bio.SeqIO"], capture_output=True)
    if probe.returncode != 0:
        skip("python3-biopython", "Bio.SeqIO reads the records")
    paths = sorted(glob.glob(os.path.join(DATA, "*.gb")) + glob.glob(os.path.join(DATA, "*.gb.gz")))
    check(any(p.endswith("chordates_200.gb.gz") for p in paths), "the chordate records are there")
    for path in paths:
        oracle = subprocess.run([SYSTEM_PYTHON, "-c", ORACLE, path], capture_output=True,
                                text=True, timeout=600)
        check(oracle.returncode == 0, f"{path}: Biopython failed: {oracle.stderr[-2000:]}")
        if oracle.returncode != 0:
            continue
        expected = json.loads(oracle.stdout)
        got = reader_records(path)
        check(len(got) == len(expected), f"{path}: {len(got)} records read, Biopython {len(expected)}")
        for (name, kinds), (bio_name, bio_kinds) in zip(got, expected):
            check(name == bio_name, f"{path}: record {name}, Biopython {bio_name}")
            check(kinds == bio_kinds,
                  f"{path}: {name}: genes by kind and strand\n  reader:    {' '.join(kinds)}\n"
                  f"  Biopython: {' '.join(bio_kinds)}")
    return finish("readers_biopython")


if __name__ == "__main__":
    sys.exit(main())
