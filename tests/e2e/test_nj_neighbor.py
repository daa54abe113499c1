#!/usr/bin/env python3
"""The neighbour-joining tree against PHYLIP's neighbor: for random matrices
(a random tree's path lengths with noise, so no tree fits exactly and no two
Q values tie), both programs must give the same unrooted tree, and the same
branch lengths at the five decimals neighbor writes.

neighbor keeps negative branch lengths, where we set one to zero and give its
amount to its sister (the two still add up to the distance of the pair). So
where neighbor writes a negative length, ours must be 0, and the edges that
touch that edge may differ; every other edge must agree. The noise levels
below give both matrices without negative lengths and matrices with them, and
the script checks that it met both.

Run as: test_nj_neighbor.py BINARY PROJECT_ROOT NJ_NEWICK
"""
import os
import random
import shutil
import subprocess
import sys
import tempfile

from e2e_support import check, finish, skip
from nj_support import phylip_matrix, tree_matrix

NJ_NEWICK = sys.argv[3]
NEIGHBOR_DECIMALS = 5


def neighbor_command():
    phylip = shutil.which("phylip")
    if phylip:
        return [phylip, "neighbor"]
    neighbor = shutil.which("neighbor") or "/usr/lib/phylip/bin/neighbor"
    if os.access(neighbor, os.X_OK):
        return [neighbor]
    skip("phylip", "PHYLIP's neighbor is the reference")


def parse_newick(text):
    """The tree as (parent, length, name) lists, node 0 the base; the labels
    here are plain (t1, t2, ...), so no quoting is needed."""
    text = "".join(text.split())  # neighbor breaks long trees over lines
    parent, length, name = [None], [0.0], [None]
    open_nodes = [0]
    assert text.startswith("(") and text.endswith(");"), text
    i = 1
    while i < len(text) - 1:
        c = text[i]
        if c == ",":
            i += 1
            continue
        if c == ")":
            node = open_nodes.pop()
            i += 1
        else:
            node = len(parent)
            parent.append(open_nodes[-1])
            length.append(0.0)
            name.append(None)
            if c == "(":
                open_nodes.append(node)
                i += 1
                continue
            j = i
            while text[j] not in ":,)":
                j += 1
            name[node], i = text[i:j], j
        if text[i] == ":":
            j = i + 1
            while text[j] not in ",)":
                j += 1
            length[node], i = float(text[i + 1:j]), j
    assert not open_nodes, text
    return parent, length, name


def edges_of(text, n):
    """{split: (length, endpoints)}: a split is the set of genome numbers on the
    side without genome 1; endpoints are the edge's two nodes."""
    parent, length, name = parse_newick(text)
    below = [set() for _ in parent]
    for v in range(len(parent) - 1, 0, -1):
        if name[v] is not None:
            below[v].add(int(name[v][1:]))
        below[parent[v]] |= below[v]
    edges = {}
    for v in range(1, len(parent)):
        side = below[v] if 1 not in below[v] else set(range(1, n + 1)) - below[v]
        key = frozenset(side)
        if key in edges:  # a base of two branches: one edge of the unrooted tree
            edges[key] = (edges[key][0] + length[v], edges[key][1] | {v})
        else:
            edges[key] = (length[v], {v, parent[v]})
    return edges


def compare(label, ours, theirs):
    """Returns whether neighbor's tree held a negative length."""
    check(set(ours) == set(theirs),
          f"{label}: topologies differ: {len(set(ours) ^ set(theirs))} splits")
    if set(ours) != set(theirs):
        return False
    negative = [s for s, (length, _) in theirs.items() if length < 0]
    touched = set()
    for s in negative:
        check(ours[s][0] == 0, f"{label}: neighbor's {theirs[s][0]} should be 0, is {ours[s][0]}")
        touched |= {t for t, (_, ends) in theirs.items() if ends & theirs[s][1]}
    tolerance = 0.5 * 10 ** -NEIGHBOR_DECIMALS + 1e-9
    for s, (length, _) in ours.items():
        check(length >= 0, f"{label}: negative length {length}")
        if s not in touched:
            check(abs(length - theirs[s][0]) <= tolerance,
                  f"{label}: edge {sorted(s)}: ours {length}, neighbor {theirs[s][0]}")
    return bool(negative)


def main():
    command = neighbor_command()
    rng = random.Random(1987)
    with_negative = without_negative = 0
    for case in range(60):
        n = 4 + case % 37
        noise = (0.0, 0.05, 0.3)[case % 3] or 1e-4
        d = tree_matrix(n, rng, noise)
        label = f"case {case} ({n} genomes, noise {noise})"
        with tempfile.TemporaryDirectory() as tmp:
            with open(os.path.join(tmp, "infile"), "wb") as f:
                f.write(phylip_matrix([f"t{i + 1}" for i in range(n)], d))
            nb = subprocess.run(command, input="Y\n", capture_output=True, text=True, cwd=tmp,
                                timeout=120)
            tree_path = os.path.join(tmp, "outtree")
            if nb.returncode != 0 or not os.path.exists(tree_path):
                check(False, f"{label}: neighbor failed: {nb.stdout[-2000:]}")
                continue
            with open(tree_path) as f:
                theirs = f.read()
            mine = subprocess.run([NJ_NEWICK, os.path.join(tmp, "infile")], capture_output=True,
                                  text=True, timeout=120)
        if mine.returncode != 0 or mine.stderr:
            check(False, f"{label}: nj_newick: {mine.returncode} {mine.stderr}")
            continue
        if compare(label, edges_of(mine.stdout, n), edges_of(theirs, n)):
            with_negative += 1
        else:
            without_negative += 1
    check(without_negative >= 20, f"only {without_negative} trees without negative lengths")
    check(with_negative >= 3, f"only {with_negative} trees with negative lengths")
    print(f"{without_negative} trees compared in full, {with_negative} with negative lengths")
    return finish("test_nj_neighbor")


sys.exit(main())
