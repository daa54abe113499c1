"""The module's results against the command-line tool's, byte for byte and
value for value, on the bundled example and the real mitochondrial data; and
scenarios replayed by an independent model of the four rearrangements."""
import inspect
import random

import pytest

import morvel
from conftest import (FOUNDATION, MITO, MITOZOA, MITOZOA_ROTATED, cli_output,
                      random_genomes, read_genomes, write_genomes)

KINDS = ["directional", "min", "max", "mean"]


def all_blocks(genomes):
    return "".join(morvel.block(a, b) for i, a in enumerate(genomes)
                   for j, b in enumerate(genomes) if i != j)


def distance_lines(matrix, names):
    return "".join(f"{names[i]}\t{names[j]}\t{matrix[i][j]}\n"
                   for i in range(len(names)) for j in range(len(names)) if i != j)


def phylip_values(text, mean):
    """The distances of a --phylip matrix (the name field is 10 characters)."""
    rows = text.splitlines()[1:]
    number = float if mean else int
    return [[number(x) for x in row[10:].split()] for row in rows]


@pytest.fixture(scope="module", params=[MITO, MITOZOA], ids=["mito", "mitozoa"])
def data(request):
    return request.param, morvel.read(request.param)


# ---------------------------------------------------------------------------
# Against the command line


def test_blocks_are_the_default_mode_output(data):
    path, genomes = data
    assert all_blocks(genomes) == cli_output("-f", path)


def test_distances_and_matrix_are_the_distance_mode(data):
    path, genomes = data
    expected = cli_output("-d", "-f", path)
    names = genomes.names
    matrix = morvel.matrix(genomes)
    assert distance_lines(matrix.tolist(), names) == expected
    # One pair at a time, every 7th pair: the counter without the pair loop.
    pairs = [(i, j) for i in range(len(names)) for j in range(len(names)) if i != j][::7]
    for i, j in pairs:
        assert morvel.distance(genomes[i], genomes[j]) == matrix[i][j], (names[i], names[j])


@pytest.mark.parametrize("kind", KINDS)
@pytest.mark.parametrize("threads", [1, 2, 0])
def test_matrix_is_the_phylip_matrix(data, kind, threads):
    path, genomes = data
    option = "--phylip" if kind == "directional" else f"--phylip={kind}"
    expected = phylip_values(cli_output(option, "-f", path), kind == "mean")
    matrix = morvel.matrix(genomes, kind=kind, threads=threads)
    assert matrix.dtype.name == ("float64" if kind == "mean" else "int32")
    assert matrix.shape == (len(genomes), len(genomes))
    assert matrix.tolist() == expected


def test_matrix_without_numpy_is_lists(monkeypatch):
    genomes = morvel.read(MITO)
    with_numpy = {kind: morvel.matrix(genomes, kind).tolist() for kind in KINDS}
    monkeypatch.setitem(__import__("sys").modules, "numpy", None)  # import numpy fails
    for kind in KINDS:
        lists = morvel.matrix(genomes, kind)
        assert type(lists) is list and all(type(row) is list for row in lists)
        assert lists == with_numpy[kind]
        assert all(type(x) is (float if kind == "mean" else int) for row in lists for x in row)


def test_circular_is_the_command_line_circular():
    genomes = morvel.read(MITOZOA_ROTATED, circular="cox1")
    assert all_blocks(genomes) == cli_output("--circular=cox1", "-f", MITOZOA_ROTATED)
    # Rotated from cox1 in forward orientation, the genomes are the original ones.
    original = morvel.read(MITOZOA)
    assert [g.order for g in genomes] == [g.order for g in original]
    assert genomes.gene_names == original.gene_names


@pytest.mark.parametrize("kind", ["min", "max", "mean"])
def test_tree_is_the_command_line_tree(data, kind, tmp_path):
    path, genomes = data
    newick = tmp_path / "tree.nwk"
    cli_output("-d", "-f", path, "--newick", str(newick), f"--newick-matrix={kind}")
    expected = newick.read_text()
    assert morvel.tree(genomes, kind=kind) == expected
    assert morvel.tree(genomes, kind=kind, threads=2) == expected
    if kind == "mean":
        assert morvel.tree(genomes) == expected


# ---------------------------------------------------------------------------
# Gene orders as read


def test_genomes_hold_the_file_as_written(data):
    path, genomes = data
    expected = read_genomes(path, plus=False)
    assert genomes.names == [name for name, _ in expected]
    assert len(genomes) == len(expected)
    first_seen = []
    for genome, (name, tokens) in zip(genomes, expected):
        assert genome.name == name
        assert genome.order == tokens
        assert genome.genes == [t.lstrip("-") for t in tokens]
        assert genome.signs == [-1 if t.startswith("-") else 1 for t in tokens]
        assert [genomes.gene_names[abs(k) - 1] for k in genome.numbers] == genome.genes
        assert [1 if k > 0 else -1 for k in genome.numbers] == genome.signs
        assert len(genome) == len(tokens)
        assert str(genome) == " ".join(tokens)
        first_seen += [g for g in genome.genes if g not in first_seen]
    assert genomes.gene_names == first_seen  # numbered in order of first appearance


@pytest.mark.parametrize("path", [MITO, MITOZOA, f"{FOUNDATION}/cr_line_ends.txt",
                                  f"{FOUNDATION}/mixed_line_ends.txt",
                                  f"{FOUNDATION}/two_equal_crlf.txt"])
def test_text_reads_as_the_file(path):
    with open(path, "rb") as f:
        text = f.read().decode("utf-8")
    from_text, from_file = morvel.parse(text), morvel.read(path)
    assert from_text.source == "<text>"
    assert from_text.names == from_file.names
    assert from_text.gene_names == from_file.gene_names
    assert [g.numbers for g in from_text] == [g.numbers for g in from_file]
    circular = morvel.parse(text, circular=from_file.gene_names[-1])
    assert [g.order for g in circular] == \
        [g.order for g in morvel.read(path, circular=from_file.gene_names[-1])]


def test_sequence_access():
    genomes = morvel.read(MITO)
    assert [g.name for g in genomes] == genomes.names
    assert genomes[-1].name == genomes.names[-1]
    assert [g.name for g in genomes[1:5:2]] == genomes.names[1:5:2]
    assert genomes["Inverted"].name == "Inverted"
    assert genomes.source == MITO
    with pytest.raises(IndexError):
        genomes[len(genomes)]
    with pytest.raises(KeyError):
        genomes["no such genome"]
    # A genome keeps its file's genomes alive.
    genome = morvel.read(MITO)[2]
    assert genome.name == "Transposed" and len(genome.order) == 16


# ---------------------------------------------------------------------------
# Scenarios, replayed by a model of the rearrangements written from their
# definitions


def stretch(order, genes):
    """Positions [lo, hi) of the stretch that holds exactly `genes`."""
    where = sorted(i for i, t in enumerate(order) if t.lstrip("-") in genes)
    assert len(where) == len(genes) and where[-1] - where[0] + 1 == len(where), \
        f"{genes} is not a stretch of {order}"
    return where[0], where[-1] + 1


def flipped(tokens):
    return [t[1:] if t.startswith("-") else "-" + t for t in reversed(tokens)]


def apply(order, step):
    if step.kind == "inversion":
        (genes,) = step.genes
        lo, hi = stretch(order, set(genes))
        return order[:lo] + flipped(order[lo:hi]) + order[hi:]
    first, second = (set(s) for s in step.genes)
    lo, hi = stretch(order, first | second)
    part = order[lo:hi]
    if step.kind == "tdrl":
        # Each gene kept in one copy: the first set's genes, then the second's,
        # each in the order they had.
        new = [t for t in part if t.lstrip("-") in first] + \
              [t for t in part if t.lstrip("-") in second]
    else:
        a_lo, a_hi = stretch(part, first)
        b_lo, b_hi = stretch(part, second)
        a, b = part[a_lo:a_hi], part[b_lo:b_hi]
        if step.kind == "inverse transposition":
            a = flipped(a)
        new = b + a if a_lo < b_lo else a + b
    return order[:lo] + new + order[hi:]


def check_scenario(a, b):
    steps = morvel.scenario(a, b)
    order = a.order
    for step in steps:
        assert step.kind in ("inversion", "transposition", "inverse transposition", "tdrl")
        assert len(step.genes) == (1 if step.kind == "inversion" else 2)
        order = apply(order, step)
        assert step.order == order, str(step)
    assert order == b.order
    assert len(steps) == morvel.distance(a, b)
    # The block is the same scenario in text.
    block = morvel.block(a, b).split("\n")
    if a.order == b.order:
        assert steps == [] and block == [f"{a.name} = {b.name}", "", ""]
        return
    assert block[0] == f"{a.name} --> {b.name}:" and block[1] == str(a)
    assert block[2:-2:2] == ["\t" + str(step) for step in steps]
    assert block[3:-2:2] == [" ".join(step.order) for step in steps]


def test_scenarios_replay(data):
    _, genomes = data
    rng = random.Random(7)
    pairs = [(a, b) for a in genomes[:12] for b in genomes[:12]]
    pairs += [(rng.choice(genomes), rng.choice(genomes)) for _ in range(300)]
    for a, b in pairs:
        check_scenario(a, b)


def test_scenarios_of_random_orders_replay(tmp_path):
    rng = random.Random(11)
    for genes in (2, 3, 5, 9, 40, 120):
        genomes = morvel.read(write_genomes(tmp_path / f"r{genes}.txt",
                                            random_genomes(rng, 12, genes)))
        for a in genomes:
            for b in genomes:
                check_scenario(a, b)


def test_each_kind_by_its_step_text():
    genomes = morvel.read(MITO)
    reference = genomes["Reference"]
    for name, kind in [("Inverted", "inversion"), ("Transposed", "transposition"),
                       ("InvTransposed", "inverse transposition"), ("Duplicated", "tdrl")]:
        (step,) = morvel.scenario(reference, genomes[name])
        assert step.kind == kind
        assert str(step).startswith(kind + "(")
        assert step.order == genomes[name].order
        assert repr(step) == f"<Step {step}>"


def test_genomes_of_two_files_are_matched_by_gene_name(tmp_path):
    """A genome read from a file that numbers its genes otherwise gives the
    scenario it gives in the first file."""
    genomes = morvel.read(MITO)
    # The Mixed genome alone: its own file numbers genes in its own order.
    (name, tokens), = [g for g in read_genomes(MITO, plus=False) if g[0] == "Mixed"]
    alone = morvel.read(write_genomes(tmp_path / "alone.txt", [(name, tokens)]))["Mixed"]
    assert alone.numbers != genomes["Mixed"].numbers  # the numbering differs
    for other in genomes:
        assert morvel.block(other, alone) == morvel.block(other, genomes["Mixed"])
        assert morvel.distance(alone, other) == morvel.distance(genomes["Mixed"], other)
        assert [s.order for s in morvel.scenario(alone, other)] == \
            [s.order for s in morvel.scenario(genomes["Mixed"], other)]
    mixed = list(genomes)
    mixed[-1] = alone
    assert morvel.matrix(mixed).tolist() == morvel.matrix(genomes).tolist()


def test_matrix_of_a_selection():
    genomes = morvel.read(MITOZOA)
    full = morvel.matrix(genomes, "mean")
    picked = [5, 0, 17, 3]
    sub = morvel.matrix([genomes[k] for k in picked], "mean")
    assert sub.tolist() == [[full[i][j] for j in picked] for i in picked]
    assert morvel.matrix([]).shape == (0, 0)
    assert morvel.matrix(genomes[:1]).tolist() == [[0]]


def test_foundation_files():
    """Equal gene orders, a file of headers only, several gene lines."""
    for name in ["two_equal.txt", "three_equal.txt", "three_mixed.txt", "headers_only.txt"]:
        path = f"{FOUNDATION}/{name}"
        genomes = morvel.read(path)
        assert all_blocks(genomes) == cli_output("-f", path), name
        assert distance_lines(morvel.matrix(genomes).tolist(), genomes.names) == \
            cli_output("-d", "-f", path), name


# ---------------------------------------------------------------------------
# help(morvel)


def described(obj):
    """Whether the docstring says something beyond the signature line that
    pybind11 writes first."""
    lines = (inspect.getdoc(obj) or "").split("\n")
    if lines[0].startswith(getattr(obj, "__name__", "\0") + "("):
        lines = lines[1:]
    return "\n".join(lines).strip() != ""


def test_everything_has_a_docstring():
    undescribed = []
    for name in (n for n in dir(morvel) if not n.startswith("__")):
        obj = getattr(morvel, name)
        if not described(obj):
            undescribed.append(name)
        if inspect.isclass(obj) and not issubclass(obj, BaseException):
            # What the class defines itself; none of them can be made from
            # Python, so __init__ is object's.
            undescribed += [f"{name}.{attr}" for attr, member in vars(obj).items()
                            if attr not in ("__doc__", "__module__", "__init__")
                            and not described(member)]
    assert undescribed == []


def test_names_that_are_not_utf8(tmp_path, cli):
    """Names and genes of any bytes come back as str by the JSON file's rule
    (surrogateescape), and the texts are the tool's with the same rule; the
    Newick file and tree() write each byte that is not UTF-8 as U+FFFD."""
    path = tmp_path / "latin1.txt"
    path.write_bytes(b">caf\xe9\nx\xff -y z\n>it's \xff\nz x\xff y\n")
    genomes = morvel.read(str(path))
    assert genomes.names == ["caf\udce9", "it's \udcff"]
    assert [n.encode("utf-8", "surrogateescape") for n in genomes.names] == [b"caf\xe9", b"it's \xff"]
    assert genomes.gene_names == ["x\udcff", "y", "z"]
    first, second = genomes["caf\udce9"], genomes[1]
    assert (first.name, first.order, str(first)) == ("caf\udce9", ["x\udcff", "-y", "z"], "x\udcff -y z")
    status, out, _ = cli("-f", str(path))
    assert status == 0
    assert morvel.block(first, second) + morvel.block(second, first) == \
        out.decode("utf-8", "surrogateescape")
    steps = morvel.scenario(first, second)
    assert steps and all(isinstance(g, str) for s in steps for g in s.order)
    newick = tmp_path / "tree.nwk"
    assert cli("-d", "-f", str(path), "--newick", str(newick))[0] == 0
    assert newick.read_bytes() == morvel.tree(genomes).encode("utf-8")
    assert "'caf\ufffd'" in morvel.tree(genomes) and "'it''s \ufffd'" in morvel.tree(genomes)
    with pytest.raises(KeyError):
        genomes["caf"]


# ---------------------------------------------------------------------------
# The improve argument: the levels of --improve


@pytest.mark.parametrize("improve", [2, 3])
def test_improve_is_the_command_line_improve(data, improve, tmp_path):
    path, genomes = data
    names = genomes.names
    option = "--improve" if improve == 2 else f"--improve={improve}"
    expected = cli_output("-d", option, "-f", path)
    matrix = morvel.matrix(genomes, improve=improve, threads=2)
    assert distance_lines(matrix.tolist(), names) == expected
    pairs = [(i, j) for i in range(len(names)) for j in range(len(names)) if i != j][::97]
    blocks = cli_output(option, "-f", path)
    for i, j in pairs:
        a, b = genomes[i], genomes[j]
        steps = morvel.scenario(a, b, improve=improve)
        assert morvel.distance(a, b, improve=improve) == len(steps) == matrix[i][j]
        assert morvel.block(a, b, improve=improve) in blocks
    newick = tmp_path / "tree.nwk"
    cli_output("--newick", str(newick), "--phylip", option, "-f", path)
    assert morvel.tree(genomes, improve=improve) == newick.read_text()


# The bound of each pair at each level against the --lengths table of the
# command line, and never above the pair's distance.
@pytest.mark.parametrize("improve", [0, 2, 3])
def test_lower_bound_is_the_table_bound(data, improve, tmp_path):
    path, genomes = data
    names = genomes.names
    table = tmp_path / "table.tsv"
    options = ["--improve" if improve == 2 else f"--improve={improve}"] if improve else []
    cli_output("-d", *options, "--lengths", str(table), "-f", path)
    rows = [line.split("\t") for line in table.read_text().splitlines()[1:]]
    index = {name: k for k, name in enumerate(names)}
    for first, second, length, *_, bound in rows[::41]:
        a, b = genomes[index[first]], genomes[index[second]]
        assert morvel.lower_bound(a, b, improve=improve) == int(bound)
        assert int(bound) <= morvel.distance(a, b, improve=improve) == int(length)


# improve=4 on the first 18 MitoZoa orders (all 168 take minutes at that
# level), among them pairs that four steps sort and --improve=3 does not:
# the matrix, each scenario and each bound are those of --improve=4.
def test_improve_four_is_the_command_line_level(tmp_path):
    path = tmp_path / "eighteen.txt"
    with open(MITOZOA) as f:
        text = f.read().split("\n>")  # the comments, then a genome each
    path.write_text("\n>".join(text[:19]) + "\n")
    genomes = morvel.read(str(path))
    names = genomes.names
    assert len(names) == 18
    matrix = morvel.matrix(genomes, improve=4, threads=2)
    assert distance_lines(matrix.tolist(), names) == cli_output("-d", "--improve=4", "-f", str(path))
    three = morvel.matrix(genomes, improve=3)
    assert any(matrix[i][j] == 4 and three[i][j] == 5
               for i in range(len(names)) for j in range(len(names)))
    table = tmp_path / "table.tsv"
    cli_output("-d", "--improve=4", "--lengths", str(table), "-f", str(path))
    index = {name: k for k, name in enumerate(names)}
    for line in table.read_text().splitlines()[1:]:
        first, second, length, *_, bound = line.split("\t")
        a, b = genomes[index[first]], genomes[index[second]]
        assert morvel.lower_bound(a, b, improve=4) == int(bound) <= int(length)
        assert len(morvel.scenario(a, b, improve=4)) == int(length)


def test_improve_takes_only_its_levels():
    genomes = morvel.read(MITO)
    for call in (lambda: morvel.distance(genomes[0], genomes[1], improve=1),
                 lambda: morvel.scenario(genomes[0], genomes[1], improve=6),
                 lambda: morvel.matrix(genomes, improve=-1),
                 lambda: morvel.lower_bound(genomes[0], genomes[1], improve=5)):
        with pytest.raises(ValueError, match="improve must be 0, 2, 3 or 4"):
            call()
