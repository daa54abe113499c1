#!/usr/bin/env python3
"""--ancestors end to end.

Oracles, each independent of morvel's code:
- a replay of the events table written here: every branch's events, applied
  from the parent's order in the --ancestors-orders file, give the child's
  order, and the leaves' orders are the genomes as compared;
- histories known by hand on small trees (a cherry with one inversion, a
  clade sharing one TDRL, a polytomy);
- the simulator's true history: on sparse events the inferred total is never
  above the true total;
- real GenBank records (200 chordates) on their taxonomy: a clade whose
  genomes share one order has no event inside it, also with every record
  twice (each species then a clade of two genomes), and the history of the
  records twice is as long as that of the records once;
- every faulty input: one message naming the fault, status 1, no file.

Usage: test_ancestors.py BINARY PROJECT_ROOT   (exit status 0 = pass)
"""
import gzip
import json
import os
import sys
import tempfile

from e2e_support import check, finish, read_genomes, runner, write_genomes

binary, root = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
simulator = os.path.join(os.path.dirname(binary), "morvel-simulate")
chordates = os.path.join(root, "tests", "data", "genbank", "chordates_200.gb.gz")
tmp = tempfile.mkdtemp(prefix="morvel_ancestors_")
morvel = runner(binary, text=True, errors="replace")


def path(name):
    return os.path.join(tmp, name)


def write(name, text):
    with open(path(name), "w") as f:
        f.write(text)
    return path(name)


def read(name):
    with open(path(name)) as f:
        return f.read()


def events_table(text):
    """(parent, child) -> list of (kind, event), in table order; checks the
    columns."""
    lines = text.split("\n")
    check(lines[0] == "parent\tchild\tevents\tstep\tkind\tevent", f"header: {lines[0]!r}")
    check(lines[-1] == "", "the table ends in a line end")
    branches = {}
    for line in lines[1:-1]:
        parent, child, events, step, kind, event = line.split("\t")
        steps = branches.setdefault((parent, child), [])
        if events == "0":
            check(step == "0" and kind == "" and event == "", f"empty branch row: {line!r}")
            continue
        check(int(step) == len(steps) + 1 and int(events) >= int(step), f"step numbers: {line!r}")
        check(event.startswith(kind + "("), f"kind and event agree: {line!r}")
        steps.append((kind, event))
    return branches


def event_sets(event):
    """The gene sets of an event's text form: 'kind(a b ,c ,)' -> [[a,b],[c]]."""
    inside = event[event.index("(") + 1:event.rindex(")")]
    parts = [p.split() for p in inside.split(",")]
    return [p for p in parts if p]


def replay(order, kind, event):
    """Applies one event, by its documented meaning, to a list of signed
    gene tokens ('-x' is x reversed); None when it does not apply."""
    name = [t.lstrip("-") for t in order]
    sets = event_sets(event)
    where = [sorted(name.index(g) for g in s) for s in sets]
    # Each set is a stretch, but a TDRL's two sets interleave in theirs.
    for w in (where if kind != "tdrl" else [sorted(where[0] + where[1])]):
        if w != list(range(w[0], w[0] + len(w))):
            return None
    flip = lambda t: t[1:] if t.startswith("-") else "-" + t
    if kind == "inversion":
        lo, hi = where[0][0], where[0][-1]
        return order[:lo] + [flip(t) for t in reversed(order[lo:hi + 1])] + order[hi + 1:]
    a, b = where
    lo, hi = min(a[0], b[0]), max(a[-1], b[-1])
    if hi - lo + 1 != len(a) + len(b):
        return None
    block_a = [order[i] for i in a]
    block_b = [order[i] for i in b]
    if kind == "transposition":
        first, second = (block_b, block_a) if a[0] < b[0] else (block_a, block_b)
        return order[:lo] + first + second + order[hi + 1:]
    if kind == "inverse transposition":
        turned = [flip(t) for t in reversed(block_a)]
        middle = block_b + turned if a[0] < b[0] else turned + block_b
        return order[:lo] + middle + order[hi + 1:]
    if kind == "tdrl":
        # The stretch becomes the first set's genes, then the second's,
        # each in the order they stood.
        return order[:lo] + block_a + block_b + order[hi + 1:]
    return None


def check_history(run_name, orders_file, events_text, compared=None):
    """The replay oracle over a whole history; returns (orders, branches)."""
    orders = dict(read_genomes(orders_file))
    branches = events_table(events_text)
    children = [c for _, c in branches]
    check(len(children) == len(set(children)), f"{run_name}: each node is a child once")
    check(len(orders) == len(branches) + 1, f"{run_name}: one order per node, one branch per non-root")
    for (parent, child), steps in branches.items():
        order = list(orders[parent])
        for kind, event in steps:
            order = replay(order, kind, event)
            if order is None:
                check(False, f"{run_name}: {parent} -> {child}: {event} does not apply")
                break
        check(order == list(orders[child]), f"{run_name}: {parent} -> {child} replays to the child")
        check((len(steps) == 0) == (orders[parent] == orders[child]),
              f"{run_name}: {parent} -> {child} is empty exactly when the orders agree")
    if compared is not None:
        for name, genes in compared.items():
            check(orders.get(name) == genes, f"{run_name}: the leaf {name} keeps its order")
    return orders, branches


def history_run(name, genomes_file, *options):
    files = {k: path(f"{name}.{k}") for k in ("events", "orders", "tree", "json")}
    p = morvel("-d", "-f", genomes_file, "--events", files["events"], "--ancestors-orders",
               files["orders"], "--ancestors-tree", files["tree"], "--events-json", files["json"],
               *options)
    check(p.returncode == 0, f"{name}: status {p.returncode}: {p.stderr[-400:]}")
    return p, files


# Small trees known by hand: leaves of six genes a..f.
genes = "a b c d e f".split()
inv = ["a", "-d", "-c", "-b", "e", "f"]
tdrl = ["a", "c", "e", "b", "d", "f"]
hand_cases = [
    # name, tree, leaf orders, expected events per (parent, child)
    ("cherry", "(A,B)root;", {"A": genes, "B": inv}, 1),
    ("clade_sharing_a_tdrl", "((A,B,C)x,(D,E)y)root;",
     {"A": tdrl, "B": tdrl, "C": tdrl, "D": genes, "E": genes}, {("root", "x"): 1}),
    ("polytomy", "(A,B,C,D)root;", {"A": inv, "B": genes, "C": inv, "D": inv}, {("root", "B"): 1}),
]
for name, newick, leaves, expected in hand_cases:
    genomes_file = path(f"{name}.txt")
    write_genomes(genomes_file, list(leaves.items()))
    write(f"{name}.nwk", newick)
    p, files = history_run(name, genomes_file, f"--ancestors={path(name + '.nwk')}")
    if p.returncode != 0:
        continue
    orders, branches = check_history(name, files["orders"], read(f"{name}.events"), leaves)
    total = sum(len(s) for s in branches.values())
    if isinstance(expected, int):
        check(total == expected, f"{name}: {total} events, expected {expected}")
    else:
        got = {b: len(s) for b, s in branches.items() if s}
        check(got == expected, f"{name}: events on {got}, expected {expected}")
    lines = [json.loads(l) for l in read(f"{name}.json").splitlines()]
    check([(l["parent"], l["child"], l["events"]) for l in lines] ==
          [(b[0], b[1], len(s)) for b, s in branches.items()],
          f"{name}: the JSON has the table's branches")
    check(read(f"{name}.tree").endswith(";\n") and "root" in read(f"{name}.tree"),
          f"{name}: the tree names the root: {read(name + '.tree')!r}")

# The same history with the tree unrooted and an outgroup that roots it as
# written.
write("unrooted.nwk", "((A,B,C)x,D,E);")
p, files = history_run("outgroup", path("clade_sharing_a_tdrl.txt"),
                       f"--ancestors={path('unrooted.nwk')}", "--ancestors-outgroup=D,E")
if p.returncode == 0:
    _, branches = check_history("outgroup", files["orders"], read("outgroup.events"))
    check(sum(len(s) for s in branches.values()) == 1, "outgroup: one event in all")

# Real records on their taxonomy; then the same records twice (the copy
# under other accessions), so that every species holds two genomes of one
# order: below --improve=3 a branch's scenario can be longer than a detour
# through another order, which a species node could take, putting events
# inside a clade whose genomes share one order. Both runs must give the
# same history.
def chordates_history(name, records):
    p, files = history_run(name, records, "--genes=common", "--circular=cox1",
                           "--ancestors=taxonomy", "--write-compared", path(f"{name}.compared"))
    if p.returncode != 0:
        return None
    compared = dict(read_genomes(path(f"{name}.compared")))
    orders, branches = check_history(name, files["orders"], read(f"{name}.events"), compared)
    children = {}
    for parent, child in branches:
        children.setdefault(parent, []).append(child)
    check("Aves" in children and "Mammalia" in children, f"{name}: taxa name the nodes")

    def leaves_below(node):
        if node not in children:
            return [node]
        return [leaf for c in children[node] for leaf in leaves_below(c)]

    def events_inside(node):
        return sum(len(branches[(node, c)]) + events_inside(c) for c in children.get(node, []))

    uniform = [n for n in children if len({tuple(compared[l]) for l in leaves_below(n)}) == 1]
    check(len(uniform) > 10, f"{name}: {len(uniform)} clades share one order")
    for node in uniform:
        check(events_inside(node) == 0, f"{name}: the clade {node} shares one order, has events")
    total = sum(len(s) for s in branches.values())
    distinct = len({tuple(o) for o in compared.values()})
    check(distinct - 1 <= total, f"{name}: {total} events cannot explain {distinct} orders")
    check("events on" in p.stderr, f"{name}: the summary line")
    return compared, total


once = chordates_history("chordates", chordates)
if once is not None:
    check(len(once[0]) == 200, f"chordates: {len(once[0])} genomes compared")
with gzip.open(chordates, "rt") as f:
    text = f.read()
write("chordates_twice.gb", text + text.replace("CHE0", "CHX0"))
twice = chordates_history("chordates_twice", path("chordates_twice.gb"))
if once is not None and twice is not None:
    check(len(twice[0]) == 400, f"chordates twice: {len(twice[0])} genomes compared")
    check(once[1] == twice[1], f"chordates: {once[1]} events, {twice[1]} with each record twice")

# The simulator's truth, with few events: no more events than the truth.
if os.path.exists(simulator):
    for seed in (1, 2, 3):
        sim = runner(simulator, text=True)(
            "--leaves", "30", "--rate", "0.15", "--seed", str(seed), "--orders", path("sim.txt"),
            "--events", path("sim_true.tsv"), "--newick", path("sim.nwk"))
        check(sim.returncode == 0, f"simulator: {sim.stderr}")
        p, files = history_run(f"sim{seed}", path("sim.txt"), f"--ancestors={path('sim.nwk')}",
                               "--improve=3")
        if p.returncode != 0:
            continue
        _, branches = check_history(f"sim{seed}", files["orders"], read(f"sim{seed}.events"))
        truth = events_table(read("sim_true.tsv"))
        inferred = sum(len(s) for s in branches.values())
        true = sum(len(s) for s in truth.values())
        check(inferred <= true, f"simulated seed {seed}: {inferred} events inferred, {true} true")

# Faulty inputs: one message, status 1, no file.
write("good.nwk", "(A,B,(C,D)x)root;")
write_genomes(path("four.txt"), [(n, genes) for n in "ABCD"])
write_genomes(path("five.txt"), [(n, genes) for n in "ABCDE"])
write("bad.nwk", "(A,B,\n(C,D)x root;")
write("dup.nwk", "(A,B,(C,A)x)root;")
write("extra.nwk", "(A,B,(C,D)x,Z)root;")
write("lonely.nwk", "(A,Z)root;")
write("unrooted4.nwk", "(A,B,(C,D));")
write("taxonomy", "((A,B),(C,D)x)root;")
faults = [
    ("malformed Newick", "four.txt", ["--ancestors=" + path("bad.nwk")], "line 2, column 8"),
    ("duplicate leaves", "four.txt", ["--ancestors=" + path("dup.nwk")], "the leaf 'A' more than once"),
    ("leaf without genome", "four.txt", ["--ancestors=" + path("extra.nwk")],
     "the leaf 'Z' of the tree in"),
    ("genome without leaf", "five.txt", ["--ancestors=" + path("good.nwk")], "the genome 'E' of"),
    ("fewer than two genomes", "four.txt", ["--ancestors=" + path("lonely.nwk"), "--ancestors-prune"],
     "fewer than two genomes"),
    ("unrooted without outgroup", "four.txt", ["--ancestors=" + path("unrooted4.nwk")],
     "--ancestors-outgroup=NAME"),
    ("outgroup not in the tree", "four.txt", ["--ancestors=" + path("good.nwk"),
                                              "--ancestors-outgroup=Q"], "'Q' is no leaf"),
    ("no tree for --events", "four.txt", [], "--events needs a tree"),
    ("no lineages in text", "four.txt", ["--ancestors=taxonomy"], "needs the lineages"),
    ("missing tree file", "four.txt", ["--ancestors=" + path("none.nwk")], "cannot read the tree file"),
]
for what, genomes_file, options, message in faults:
    out = path("fault.tsv")
    p = morvel("-d", "-f", path(genomes_file), "--events", out, *options)
    check(p.returncode == 1, f"{what}: status {p.returncode}")
    check(message in p.stderr and p.stderr.count("\n") == 1, f"{what}: message {p.stderr!r}")
    check(not os.path.exists(out), f"{what}: no file left")
    check(p.stdout == "", f"{what}: nothing on standard output")

# Pruning says what it left out, and './taxonomy' is a file.
p = morvel("-d", "-f", path("four.txt"), f"--ancestors={path('extra.nwk')}", "--ancestors-prune")
check(p.returncode == 0 and "1 leaves of the tree in" in p.stderr, f"prune: {p.stderr!r}")
p = morvel("-d", "-f", path("four.txt"), "--ancestors=./taxonomy", cwd=tmp)
check(p.returncode == 0, f"./taxonomy is a file: {p.stderr!r}")

sys.exit(finish("test_ancestors"))
