#!/usr/bin/env python3
"""--phylip: the square distance matrix, exact for a small file in every variant,
consistent with the distance mode on the bundled example, and read by PHYLIP's
neighbor, whose tree must name every genome.

Run as: test_phylip.py BINARY PROJECT_ROOT
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

from e2e_support import check, failures, finish, runner, skip

BINARY, ROOT = sys.argv[1], sys.argv[2]
MITO = os.path.join(ROOT, "examples", "mito.txt")
run = runner(BINARY, text=True, timeout=300)


# Every pair of distinct orders below differs by one transposition, so every
# scenario has length 1 (a single rearrangement always gets a scenario of
# length one); D repeats the first order, so its pairs with it have length 0.
SMALL = """>Reference_genome
a b c d e
>B
b a c d e
>C
a c b d e
>D
a b c d e
"""
SMALL_MATRIX = ["4",
                "Reference_ {0} 1 1 {0}",
                "B          1 {0} 1 1",
                "C          1 1 {0} 1",
                "D          {0} 1 1 {0}"]


def small_expected(zero, one):
    return "\n".join(line.replace("{0}", zero).replace(" 1", " " + one)
                     for line in SMALL_MATRIX) + "\n"


with tempfile.TemporaryDirectory() as tmp:
    small = os.path.join(tmp, "small.txt")
    with open(small, "w") as f:
        f.write(SMALL)
    variants = {"--phylip": ("0", "1"), "--phylip=min": ("0", "1"),
                "--phylip=max": ("0", "1"), "--phylip=mean": ("0.0", "1.0")}
    for option, (zero, one) in variants.items():
        for extra in ([], ["-d"]):
            r = run("-f", small, option, *extra)
            check(r.returncode == 0, f"{option} {extra}: status {r.returncode}")
            check(r.stdout == small_expected(zero, one),
                  f"{option} {extra}: matrix\n{r.stdout}")
            check(r.stderr == "", f"{option} {extra}: stderr {r.stderr!r}")

# The bundled example: the directional matrix is the distance mode's lengths,
# the symmetric ones fold both directions.
d = run("-d", "-f", MITO)
check(d.returncode == 0, "mito -d")
lengths = {}
names = []
for line in d.stdout.splitlines():
    a, b, n = line.split("\t")
    lengths[a, b] = int(n)
    if a not in names:
        names.append(a)
fields = [(n[:10]).ljust(10) for n in names]
folds = {"--phylip": lambda x, y: str(x),
         "--phylip=min": lambda x, y: str(min(x, y)),
         "--phylip=max": lambda x, y: str(max(x, y)),
         "--phylip=mean": lambda x, y: f"{(x + y) / 2:.1f}"}
asymmetric = any(lengths[a, b] != lengths[b, a] for (a, b) in lengths)
check(asymmetric, "the example should hold a pair whose two directions differ")
for option, fold in folds.items():
    want = [str(len(names))]
    for i, a in enumerate(names):
        row = [fold(0, 0) if a == b else fold(lengths[a, b], lengths[b, a]) for b in names]
        want.append(fields[i] + "".join(" " + v for v in row))
    r = run("-f", MITO, option)
    check(r.stdout == "\n".join(want) + "\n", f"mito {option}:\n{r.stdout}")

# Wrong uses: an unknown variant, and a slice of the pairs.
r = run("-f", MITO, "--phylip=median")
check(r.returncode == 1 and r.stdout == "" and
      r.stderr == "morvel: --phylip expects min, max or mean, got 'median'\n",
      f"--phylip=median: {r.returncode} {r.stdout!r} {r.stderr!r}")
r = run("-f", MITO, "--phylip=min", "--shard", "1/2")
check(r.returncode == 1 and r.stdout == "" and
      r.stderr == "morvel: --phylip needs every pair and cannot be combined with --shard\n",
      f"--phylip with --shard: {r.returncode} {r.stdout!r} {r.stderr!r}")

# Genome names that collide once cut to the 10-byte field, padded, cleaned of
# control characters, or shown as the tree shows them (an inner blank as '_'),
# names of bytes that begin no UTF-8 character, and a numbered end that equals
# a later name. Every genome must still get its own leaf in neighbor's tree.
COLLIDING_NAMES = [b"ab", b"ab        x", b"abcdefghijk", b"abcdefghijX", b"a b", b"a_b",
                   b"\x80" * 12, b"\x80" * 13, b"\x01\x02", b"\x03\x04", b"a", b"a", b"a_2"]


def colliding_file(path):
    """One genome per name, each order a different small rearrangement."""
    genes = [b"g%d" % k for k in range(8)]
    with open(path, "wb") as f:
        for k, name in enumerate(COLLIDING_NAMES):
            order = list(genes)
            i, j = k % 7, k % 7 + 1 + k // 7
            order[i:j + 1] = [b"-" + g for g in reversed(order[i:j + 1])]
            f.write(b">" + name + b"\n" + b" ".join(order) + b"\n")


def tree_label(field):
    """A name field as PHYLIP's trees show it: no padding, inner blanks '_'."""
    return field.rstrip(b" ").replace(b" ", b"_")


def leaves(tree):
    """The leaf labels of a Newick tree that holds no quoted label; neighbor
    breaks long trees into lines, and no label holds a line end."""
    return re.findall(rb"[(,]([^(),:;]*):", tree.replace(b"\n", b""))


def neighbor_tree(command, matrix):
    """neighbor's tree of a matrix (it reads ./infile, writes ./outtree), or None."""
    with tempfile.TemporaryDirectory() as tmp:
        with open(os.path.join(tmp, "infile"), "wb") as f:
            f.write(matrix)
        # Accept the default settings with "Y".
        nb = subprocess.run(command, input=b"Y\n", capture_output=True, cwd=tmp, timeout=120)
        tree_path = os.path.join(tmp, "outtree")
        check(nb.returncode == 0 and os.path.exists(tree_path),
              f"neighbor: status {nb.returncode}\n{nb.stdout[-2000:]}")
        if not os.path.exists(tree_path):
            return None
        with open(tree_path, "rb") as f:
            tree = f.read()
        check(tree.rstrip().endswith(b";"), f"tree not closed: {tree!r}")
        return tree


# PHYLIP's neighbor reads the symmetric matrix; its tree must name every genome
# once, by the label of its field.
phylip = shutil.which("phylip")
neighbor = shutil.which("neighbor") or "/usr/lib/phylip/bin/neighbor"
if phylip is None and not os.access(neighbor, os.X_OK):
    if failures:
        sys.exit(finish("test_phylip"))
    skip("phylip", "the matrix is checked, but not read by neighbor")
command = [phylip, "neighbor"] if phylip else [neighbor]

with tempfile.TemporaryDirectory() as tmp:
    colliding = os.path.join(tmp, "colliding.txt")
    colliding_file(colliding)
    inputs = [(MITO, len(names)), (colliding, len(COLLIDING_NAMES))]
    for path, count in inputs:
        for option in ("--phylip=min", "--phylip=max", "--phylip=mean"):
            what = f"{os.path.basename(path)} {option}"
            r = run("-f", path, option, text=False)
            check(r.returncode == 0 and r.stderr == b"", f"{what}: status {r.returncode} {r.stderr!r}")
            rows = r.stdout.split(b"\n")[1:-1]
            check(len(rows) == count, f"{what}: {len(rows)} rows, want {count}")
            labels = sorted(tree_label(row[:10]) for row in rows)
            check(all(labels) and len(set(labels)) == len(labels),
                  f"{what}: blank or repeated fields {labels!r}")
            tree = neighbor_tree(command, r.stdout)
            if tree is not None:
                check(sorted(leaves(tree)) == labels,
                      f"{what}: tree leaves {sorted(leaves(tree))!r}, fields {labels!r}")

sys.exit(finish("test_phylip"))
