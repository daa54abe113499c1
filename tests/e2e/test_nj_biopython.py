#!/usr/bin/env python3
"""The neighbour-joining tree read by Biopython's Bio.Phylo: genomes with
awkward names (blanks, underscores, the characters of the tree format, UTF-8,
an empty name) come back exactly once each, with their names unchanged, and
for a matrix that a tree fits exactly, the path length between every two
genomes in the tree Bio.Phylo read is their distance.

A name holding a single quote is left out: Newick doubles it inside the
quotes ('it''s'), which Bio.Phylo (1.80) does not undo; it reads "s".

Run as: test_nj_biopython.py BINARY PROJECT_ROOT NJ_NEWICK
"""
import json
import os
import random
import subprocess
import sys
import tempfile

from e2e_support import check, finish, skip
from nj_support import phylip_matrix, tree_matrix

NJ_NEWICK = sys.argv[3]
# Debian's Python, which holds Debian's Biopython (CTest may run another one).
SYSTEM_PYTHON = "/usr/bin/python3"

# Every name fits the 10-byte name field of the matrix; none ends in a blank,
# which the field cannot keep.
NAMES = ["plain", "two words", " lead", "under_sc", "_", "par(en)", "br[ack]", "co:lon",
         "semi;colon", "com,ma", 'dq"x', "tab\tx", "ünïcød", "nbsp\u00a0x", "em\u2003x",
         "", "a\\b", "-1.5e3", "名前"]

# Reads a tree on stdin; prints its genome names, and the path length between
# every two of them, as JSON.
READER = """
import json, sys
from Bio import Phylo
tree = Phylo.read(sys.stdin, "newick")
leaves = tree.get_terminals()
print(json.dumps({"names": [leaf.name for leaf in leaves],
                  "paths": [[tree.distance(a, b) for b in leaves] for a in leaves]}))
"""


def main():
    probe = subprocess.run([SYSTEM_PYTHON, "-c", "import Bio.Phylo"], capture_output=True)
    if probe.returncode != 0:
        skip("python3-biopython", "Bio.Phylo reads the trees")
    rng = random.Random(5)
    for case in range(6):
        names = NAMES[:]
        rng.shuffle(names)
        n = len(names) - case * 3  # down to a few genomes
        names = names[:n]
        d = tree_matrix(n, rng)
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "infile")
            with open(path, "wb") as f:
                f.write(phylip_matrix(names, d))
            tree = subprocess.run([NJ_NEWICK, path], capture_output=True, timeout=60)
        check(tree.returncode == 0 and tree.stderr == b"",
              f"case {case}: nj_newick {tree.returncode} {tree.stderr!r}")
        read = subprocess.run([SYSTEM_PYTHON, "-c", READER], input=tree.stdout,
                              capture_output=True, timeout=60)
        check(read.returncode == 0, f"case {case}: Bio.Phylo failed: {read.stderr[-2000:]!r}")
        if read.returncode != 0:
            continue
        got = json.loads(read.stdout)
        check(sorted(got["names"]) == sorted(names),
              f"case {case}: names {got['names']!r} in {tree.stdout!r}")
        if sorted(got["names"]) != sorted(names):
            continue
        at = {name: k for k, name in enumerate(got["names"])}
        worst = max(abs(got["paths"][at[a]][at[b]] - d[i][j])
                    for i, a in enumerate(names) for j, b in enumerate(names))
        check(worst < 1e-9, f"case {case}: a path length is off by {worst}: {tree.stdout!r}")
    return finish("test_nj_biopython")


sys.exit(main())
