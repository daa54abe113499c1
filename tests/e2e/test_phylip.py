#!/usr/bin/env python3
"""--phylip: the square distance matrix, exact for a small file in every variant,
consistent with the distance mode on the bundled example, and read by PHYLIP's
neighbor, whose tree must name every genome.

Run as: test_phylip.py BINARY PROJECT_ROOT
"""
import os
import shutil
import subprocess
import sys
import tempfile

from e2e_support import check, finish

BINARY, ROOT = sys.argv[1], sys.argv[2]
MITO = os.path.join(ROOT, "examples", "mito.txt")
def run(*args, cwd=None):
    return subprocess.run([BINARY, *args], capture_output=True, text=True, cwd=cwd, timeout=300)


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

# PHYLIP's neighbor reads the symmetric matrix from ./infile and writes ./outtree.
phylip = shutil.which("phylip")
neighbor = shutil.which("neighbor") or "/usr/lib/phylip/bin/neighbor"
if phylip is None and not os.access(neighbor, os.X_OK):
    check(False, "PHYLIP's neighbor is not installed (Debian package phylip; .ci/install-deps)")
else:
    command = [phylip, "neighbor"] if phylip else [neighbor]
    for option in ("--phylip=min", "--phylip=max", "--phylip=mean"):
        with tempfile.TemporaryDirectory() as tmp:
            r = run("-f", MITO, option)
            with open(os.path.join(tmp, "infile"), "w") as f:
                f.write(r.stdout)
            # Accept the default settings with "Y".
            nb = subprocess.run(command, input="Y\n", capture_output=True, text=True, cwd=tmp,
                                timeout=120)
            tree_path = os.path.join(tmp, "outtree")
            check(nb.returncode == 0 and os.path.exists(tree_path),
                  f"neighbor on {option}: status {nb.returncode}\n{nb.stdout[-2000:]}")
            if os.path.exists(tree_path):
                tree = open(tree_path).read()
                check(tree.rstrip().endswith(";"), f"{option}: tree not closed: {tree!r}")
                for field in fields:
                    label = field.rstrip().replace(" ", "_")
                    check(tree.count(label) == 1, f"{option}: tree lacks {label!r}: {tree!r}")

sys.exit(finish("test_phylip"))
