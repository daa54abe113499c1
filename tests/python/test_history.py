"""morvel.history against the command line's --ancestors files, value for
value (the command line is the peer: its table and orders are read back
here), a history known by hand, and faulty trees."""
import os

import pytest

import morvel
from conftest import ROOT, read_genomes, run_cli, write_genomes

CHORDATES = os.path.join(ROOT, "tests", "data", "genbank", "chordates_200.gb.gz")


def cli_history(tmp_path, genomes_file, *options):
    events, orders, tree = (str(tmp_path / n) for n in ("e.tsv", "o.txt", "t.nwk"))
    status, _, err = run_cli("-d", "-f", genomes_file, "--events", events, "--ancestors-orders",
                             orders, "--ancestors-tree", tree, *options)
    assert status == 0, err
    rows = [line.split("\t") for line in open(events).read().splitlines()[1:]]
    return rows, read_genomes(orders), open(tree).read(), err.decode().splitlines()


@pytest.mark.parametrize("improve", [0, 3])
def test_taxonomy_history_equals_the_command_line(tmp_path, improve):
    options = ["--genes=common", "--circular=cox1", "--ancestors=taxonomy"]
    if improve:
        options.append(f"--improve={improve}")
    rows, orders, newick, notes = cli_history(tmp_path, CHORDATES, *options)
    genomes = morvel.read(CHORDATES, circular="cox1", genes="common")
    h = morvel.history(genomes, "taxonomy", improve=improve)
    assert [(n.name, n.order) for n in h.nodes] == [(name, genes) for name, genes in orders]
    events = [[n.parent, n.name, str(len(n.events)), str(k + 1), s.kind, str(s)]
              for n in h.nodes for k, s in enumerate(n.events)]
    assert events == [r for r in rows if r[2] != "0"]
    assert [(p, c, str(s)) for p, c, s in h.events()] == [(e[0], e[1], e[5]) for e in events]
    assert h.newick == newick
    assert h.notes == notes[-len(h.notes):]
    assert h.total == sum(1 for r in rows if r[2] != "0")
    # Every branch's steps end in the child's order.
    for node in h.nodes[1:]:
        end = node.events[-1].order if node.events else h[node.parent].order
        assert end == node.order, node.name


def test_a_cherry_with_one_inversion(tmp_path):
    path = str(tmp_path / "g.txt")
    write_genomes(path, [("A", "a b c d e".split()), ("B", "a -d -c -b e".split())])
    tree = tmp_path / "t.nwk"
    tree.write_text("(A:1,B:2)anc;")
    h = morvel.history(morvel.read(path), str(tree))
    assert h.total == 1
    assert [n.name for n in h.nodes] == ["anc", "A", "B"]
    assert h.root.undetermined  # A's order or B's: either costs one inversion
    [(parent, child, step)] = h.events()
    assert step.kind == "inversion" and step.genes == (["b", "c", "d"],)
    assert h[child].order == h[child].events[-1].order


@pytest.mark.parametrize("newick, options, message", [
    ("(A,B", {}, "line 1, column 5"),
    ("(A,A)r;", {}, "the leaf 'A' more than once"),
    ("(A,B,Z)r;", {"outgroup": ["A"]}, "the leaf 'Z' of the tree in"),
    ("(A,(B,C));", {"outgroup": ["Q"]}, "'Q' is no leaf"),
    ("(A,(B,C),D);", {}, "--ancestors-outgroup=NAME"),
])
def test_faulty_trees_raise_the_command_lines_message(tmp_path, newick, options, message):
    path = str(tmp_path / "g.txt")
    write_genomes(path, [(n, "a b c".split()) for n in "ABCD"][:3 if "D" not in newick else 4])
    tree = tmp_path / "t.nwk"
    tree.write_text(newick)
    with pytest.raises(ValueError) as raised:
        morvel.history(morvel.read(path), str(tree), **options)
    assert message in str(raised.value)
    cli_options = ["--ancestors-outgroup=" + ",".join(options["outgroup"])] if options else []
    status, _, err = run_cli("-d", "-f", path, f"--ancestors={tree}", *cli_options)
    assert status == 1 and err.decode().rstrip("\n") == str(raised.value)


def test_taxonomy_needs_lineages(tmp_path):
    path = str(tmp_path / "g.txt")
    write_genomes(path, [(n, "a b c".split()) for n in "ABC"])
    with pytest.raises(ValueError, match="needs the lineages"):
        morvel.history(morvel.read(path), "taxonomy")
