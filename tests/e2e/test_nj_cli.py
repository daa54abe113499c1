#!/usr/bin/env python3
"""--newick end to end: the tree the tool writes is the neighbour-joining tree
of its own symmetric matrix (the --phylip matrix fed to the tree tool gives
the same bytes, for min, max and mean); Biopython's Bio.Phylo reads the tree
of the real mitochondrial collections with every genome a leaf exactly once;
genomes of equal gene orders are zero-length siblings; the file is the same
whichever mode and thread count computed the lengths.

Run as: test_nj_cli.py BINARY PROJECT_ROOT NJ_NEWICK
"""
import json
import os
import re
import subprocess
import sys
import tempfile

from e2e_support import check, finish, missing, read_genomes, runner

BINARY, ROOT, NJ_NEWICK = sys.argv[1], sys.argv[2], sys.argv[3]
run = runner(BINARY)
SYSTEM_PYTHON = "/usr/bin/python3"  # Debian's, which holds Debian's Biopython
MITO = os.path.join(ROOT, "examples", "mito.txt")
DATA = os.path.join(ROOT, "tests", "data", "mitozoa")

# Reads a tree file; prints its leaf names and, for the pairs asked on stdin,
# the path length between them.
READER = """
import json, sys
from Bio import Phylo
sys.setrecursionlimit(100000)  # many equal orders nest deeply
tree = Phylo.read(sys.argv[1], "newick")
leaves = {}
for leaf in tree.get_terminals():
    leaves.setdefault(leaf.name, []).append(leaf)
pairs = json.load(sys.stdin)
print(json.dumps({"names": [leaf.name for leaf in tree.get_terminals()],
                  "paths": [tree.distance(leaves[a][0], leaves[b][0]) for a, b in pairs]}))
"""


# The names of examples/mito.txt as the matrix cuts them, and whole.
FULL = {name[:10].encode(): name.encode() for name in
        ("Reference", "Inverted", "Transposed", "InvTransposed", "Duplicated", "Mixed")}


def check_matrix_and_tree(tmp):
    for kind in ("min", "max", "mean"):
        tree = os.path.join(tmp, f"mito_{kind}.nwk")
        p = run("-f", MITO, "--phylip=" + kind, f"--newick-matrix={kind}", "--newick", tree)
        check(p.returncode == 0, f"mito --newick-matrix={kind}: status {p.returncode} {p.stderr!r}")
        infile = os.path.join(tmp, "infile")
        with open(infile, "wb") as f:
            f.write(p.stdout)
        want = subprocess.run([NJ_NEWICK, infile], capture_output=True)
        # The matrix holds names cut to 10 characters; the tree the whole ones.
        full = re.sub(rb"([(,])([^:(),]+):", lambda m: m.group(1) + FULL.get(m.group(2), m.group(2)) + b":",
                      want.stdout)
        check(want.returncode == 0 and open(tree, "rb").read() == full,
              f"mito --newick-matrix={kind}: not the tree of the matrix:\n{full!r}")
    default = os.path.join(tmp, "default.nwk")
    run("-d", "-f", MITO, "--newick", default)
    check(open(default, "rb").read() == open(os.path.join(tmp, "mito_mean.nwk"), "rb").read(),
          "the default tree is not the mean tree")


def check_real_data(tmp):
    probe = subprocess.run([SYSTEM_PYTHON, "-c", "import Bio.Phylo"], capture_output=True)
    if probe.returncode != 0:
        missing("python3-biopython", "Bio.Phylo reading the trees")
        return
    for file in ("mitozoa_37genes_unique.txt", "mitozoa_37genes_all.txt"):
        path = os.path.join(DATA, file)
        # (name, gene order as one line) per genome
        genomes = [(name, " ".join(tokens)) for name, tokens in read_genomes(path)]
        trees = []
        for extra in (["-d"], ["-d", "--threads", "2"], ["--phylip"]):
            tree = os.path.join(tmp, f"{file}.{len(trees)}.nwk")
            p = run(*extra, "-f", path, "--newick", tree)
            check(p.returncode == 0, f"{file} {extra}: status {p.returncode} {p.stderr!r}")
            trees.append(open(tree, "rb").read())
        check(trees[1] == trees[0] and trees[2] == trees[0],
              f"{file}: the tree depends on how the lengths were computed")
        # Every pair of genomes of one gene order, and a few of different ones.
        first_of = {}
        same, other = [], []
        for name, order in genomes:
            if order in first_of:
                same.append((first_of[order], name))
            else:
                first_of[order] = name
        distinct = list(first_of.values())
        other = [(distinct[k], distinct[k + 1]) for k in range(0, min(len(distinct) - 1, 40), 2)]
        r = subprocess.run([SYSTEM_PYTHON, "-c", READER, os.path.join(tmp, f"{file}.0.nwk")],
                           input=json.dumps(same + other).encode(), capture_output=True)
        check(r.returncode == 0, f"{file}: Bio.Phylo could not read the tree: {r.stderr[-500:]!r}")
        if r.returncode != 0:
            continue
        got = json.loads(r.stdout)
        check(sorted(got["names"]) == sorted(name for name, _ in genomes),
              f"{file}: the leaves are not the genomes, each once")
        paths = got["paths"]
        check(all(d == 0 for d in paths[:len(same)]),
              f"{file}: genomes of equal orders are not zero-length siblings")
        check(all(d > 0 for d in paths[len(same):]), f"{file}: distinct orders at distance 0")
        print(f"{file}: {len(genomes)} leaves, {len(same)} pairs of equal orders at distance 0")


def main():
    with tempfile.TemporaryDirectory() as tmp:
        check_matrix_and_tree(tmp)
        check_real_data(tmp)
    return finish("test_nj_cli")


if __name__ == "__main__":
    sys.exit(main())
