#!/usr/bin/env python3
"""morvel-simulate end to end: the same seed gives the same files; a rate of
0 gives every leaf the root's order; a fixed count per branch gives that many
events on every branch; every faulty input gives one message, status 1, and
no output file.

Oracle: morvel itself, a separate program with its own sorting, reads the
true ancestral orders: with one event per branch, every parent and child are
exactly one event apart at --improve=3 (exact up to three steps), and the
leaves of the ancestral orders are the leaf orders written.

Usage: test_simulate.py BINARY PROJECT_ROOT   (exit status 0 = pass;
morvel-simulate lies beside BINARY)
"""
import os
import subprocess
import sys
import tempfile

from e2e_support import check, finish, missing, runner

binary, root = sys.argv[1], sys.argv[2]
simulator = os.path.join(os.path.dirname(binary), "morvel-simulate")
tmp = tempfile.mkdtemp(prefix="morvel_simulate_")
simulate = runner(simulator, text=True, errors="replace")
morvel = runner(binary, text=True, errors="replace")


def path(name):
    return os.path.join(tmp, name)


def write(name, content):
    with open(path(name), "w") as f:
        f.write(content)
    return path(name)


def read(name):
    with open(path(name)) as f:
        return f.read()


def genomes(text):
    """name -> gene tokens, from the text format."""
    out, name = {}, None
    for line in text.splitlines():
        if line.startswith("#") or not line.strip():
            continue
        if line.startswith(">"):
            name = line[1:]
            out[name] = []
        else:
            out[name] += line.split()
    return out


def outputs(prefix, *args):
    names = [f"{prefix}.{kind}" for kind in ("orders", "ancestors", "events", "nwk")]
    result = simulate(*args, "--orders", path(names[0]), "--ancestors", path(names[1]),
                      "--events", path(names[2]), "--newick", path(names[3]))
    check(result.returncode == 0, f"{prefix}: status {result.returncode}: {result.stderr}")
    return [read(name) for name in names]


# The same seed, the same files; another seed, other files.
first = outputs("a", "--leaves", "30", "--rate", "0.7", "--seed", "5")
again = outputs("b", "--leaves", "30", "--rate", "0.7", "--seed", "5")
other = outputs("c", "--leaves", "30", "--rate", "0.7", "--seed", "6")
check(first == again, "the same seed gives the same files")
check(first[0] != other[0], "another seed gives other leaves")
stdout_run = simulate("--leaves", "30", "--rate", "0.7", "--seed", "5")
check(stdout_run.stdout == first[0], "the leaf orders on standard output are those of --orders")

# The ancestral orders hold the leaves as written.
leaves, everything = genomes(first[0]), genomes(first[1])
check(len(leaves) == 30 and all(everything.get(name) == order for name, order in leaves.items()),
      "the ancestral orders hold every leaf's order")
check(len(everything) == 59, "the ancestral orders hold every node of a binary tree of 30 leaves")

# A rate of 0: every leaf has the root's order, names and all.
root_file = write("root.txt", ">root\ncox1 trnL2 -cox2 trnK atp8 atp6 cox3 nad3\n")
orders, ancestors, events, _ = outputs("zero", "--root", root_file, "--rate", "0",
                                       "--leaves", "12")
check(all(order == "cox1 trnL2 -cox2 trnK atp8 atp6 cox3 nad3".split()
          for order in genomes(orders).values()), "a rate of 0 keeps the root order at every leaf")
rows = events.splitlines()
check(rows[0] == "parent\tchild\tevents\tstep\tkind\tevent", "the events table's header")
check(len(rows) == 1 + 22 and all(row.split("\t")[2:] == ["0", "0", "", ""] for row in rows[1:]),
      "a rate of 0: every branch listed with 0 events")

# A fixed count per branch; each branch's parent and child one event apart.
tree = write("tree.nwk", "[&R]((a:1,b:1)ab:1,((c,d),e)cde);\n")
orders, ancestors, events, newick = outputs("fixed", "--tree", tree, "--per-branch", "1",
                                            "--genes", "15", "--seed", "3")
rows = [row.split("\t") for row in events.splitlines()[1:]]
check(len(rows) == 8 and all(row[2] == "1" and row[3] == "1" for row in rows),
      f"one event on each of the 8 branches: {rows}")
for count in ("0", "2", "5"):
    _, _, table, _ = outputs("fixed" + count, "--tree", tree, "--per-branch", count)
    per_branch = {}
    for row in table.splitlines()[1:]:
        fields = row.split("\t")
        per_branch.setdefault((fields[0], fields[1]), []).append(fields)
    check(len(per_branch) == 8 and all(
        len(steps) == max(1, int(count)) and all(step[2] == count for step in steps)
        for steps in per_branch.values()), f"{count} events on each branch")
check(newick == "((a:1,b:1)ab:1,((c,d)c..d,e)cde)a..e;\n",
      f"the tree with every node named: {newick!r}")
distances = morvel("-f", path("fixed.ancestors"), "-d", "--improve=3")
check(distances.returncode == 0, f"morvel reads the ancestral orders: {distances.stderr}")
pairs = {}
for line in distances.stdout.splitlines():
    a, b, d = line.split("\t")
    pairs[(a, b)] = pairs[(b, a)] = int(d)
for row in rows:
    check(pairs.get((row[0], row[1])) == 1, f"{row[0]} and {row[1]} are one event apart")

# An unrooted tree rooted by an outgroup: on the branch to the outgroup's
# clade, the branch's length split in two.
unrooted = write("to_root.nwk", "(a:1,b:2,(c:3,d:4):5);")
_, _, _, newick = outputs("outgroup", "--tree", unrooted, "--outgroup", "d,c", "--genes", "5")
check(newick == "((a:1,b:2)a..b:2.5,(c:3,d:4)c..d:2.5)a..d;\n",
      f"rooted by the outgroup c,d: {newick!r}")

# Faulty input: one message, status 1, no output file.
faults = [
    (["--tree", path("missing.nwk")],
     f"morvel-simulate: cannot read the tree {path('missing.nwk')}: No such file or directory\n"),
    (["--tree", write("open.nwk", "(a,\n(b,c)")],
     f"morvel-simulate: {path('open.nwk')}: line 2, column 6: "
     "a '(' is never closed, and the tree has no ';'\n"),
    (["--tree", write("unrooted.nwk", "(a,b,c);")],
     f"morvel-simulate: {path('unrooted.nwk')}: the tree is unrooted (its root has three "
     "branches); give --outgroup, or mark it rooted with [&R] before the tree\n"),
    (["--tree", path("unrooted.nwk"), "--outgroup", "z"],
     f"morvel-simulate: {path('unrooted.nwk')}: --outgroup names 'z', which is no leaf of the tree\n"),
    (["--tree", path("unrooted.nwk"), "--outgroup", "a,b,c"],
     "morvel-simulate: --outgroup names every leaf of the tree\n"),
    (["--outgroup", "a"], "morvel-simulate: --outgroup needs --tree\n"),
    (["--tree", path("unrooted.nwk"), "--outgroup", "a,,b"],
     "morvel-simulate: --outgroup takes leaf names separated by commas, not 'a,,b'\n"),
    (["--tree", write("twice.nwk", "((a,b),a);")],
     f"morvel-simulate: {path('twice.nwk')}: the leaf 'a' occurs more than once\n"),
    (["--rate", "-1"], "morvel-simulate: --rate takes a number of at least 0, not '-1'\n"),
    (["--genes", "1"], "morvel-simulate: --genes takes at least 2\n"),
    (["--leaves", "x"], "morvel-simulate: --leaves takes a whole number up to 10000000, not 'x'\n"),
    (["--rate", "1", "--per-branch", "2"], "morvel-simulate: --rate and --per-branch exclude each other\n"),
    (["--mix", "1,2"], "morvel-simulate: --mix takes four weights I,T,IT,TDRL, not all 0, not '1,2'\n"),
    (["--mix", "0,0,0,0"],
     "morvel-simulate: --mix takes four weights I,T,IT,TDRL, not all 0, not '0,0,0,0'\n"),
    (["extra"], "morvel-simulate: unexpected argument 'extra'\n"),
    (["--newick", path("fault.events")],
     f"morvel: --newick {path('fault.events')}: is also named by --events; "
     "each output needs a file of its own\n"),
    (["--root", root_file, "--orders", root_file],
     f"morvel: --orders {root_file}: is the root order's file; choose another name\n"),
]
for args, message in faults:
    out = path("fault.events")
    result = simulate(*args, "--events", out)
    check(result.returncode == 1 and result.stderr == message,
          f"{args}: status {result.returncode}, {result.stderr!r}")
    check(not os.path.exists(out), f"{args}: no events file left")

# Standard output that cannot be written: status 1, and no file goes into place.
with open("/dev/full", "w") as full:
    result = simulate("--leaves", "3", "--events", path("full.events"), stdout=full)
check(result.returncode == 1 and result.stderr ==
      "morvel-simulate: cannot write the leaf orders to standard output\n",
      f"standard output full: status {result.returncode}, {result.stderr!r}")
check(not os.path.exists(path("full.events")), "standard output full: no events file left")

# Bash completion: the options come from --help, through bash-completion.
library = "/usr/share/bash-completion/bash_completion"
if not os.path.exists(library):
    missing("bash-completion", "completion of morvel-simulate's options")
else:
    script = os.path.join(root, "scripts", "bash-completion", "morvel-simulate")
    for word, wanted in (("--per", "--per-branch"), ("--o", "--orders --outgroup"),
                         ("--an", "--ancestors")):
        line = f"morvel-simulate {word}"
        program = (f"source {library}; source {script}; PATH={os.path.dirname(simulator)}:$PATH; "
                   f"COMP_WORDS=(morvel-simulate {word}); COMP_CWORD=1; COMP_LINE='{line}'; "
                   f"COMP_POINT={len(line)}; "
                   f"$(complete -p morvel-simulate | sed 's/.*-F \\([^ ]*\\).*/\\1/') "
                   f"morvel-simulate {word} morvel-simulate; echo ${{COMPREPLY[@]}}")
        result = subprocess.run(["bash", "-c", program], capture_output=True, text=True)
        got = " ".join(sorted(result.stdout.split()))
        check(got == wanted, f"completion of {word}: {got!r} {result.stderr!r}")

sys.exit(finish("test_simulate"))
