"""Every failure is an exception carrying the command line's message, never
an end of the interpreter, and the module writes nothing to the process's
standard output or error while failing."""
import os

import pytest

import morvel
from conftest import FOUNDATION, MITO, run_cli, write_genomes


@pytest.fixture
def quiet(capfd):
    """Checks, after the test, that nothing reached file descriptors 1 and 2."""
    yield
    out, err = capfd.readouterr()
    assert (out, err) == ("", "")


def still_working():
    """The interpreter goes on after a failure, and so does the library."""
    genomes = morvel.read(MITO)
    assert morvel.distance(genomes["Reference"], genomes["Mixed"]) == 4


# ---------------------------------------------------------------------------
# Reading


@pytest.mark.parametrize("name", ["missing_gene.txt", "repeated_gene.txt", "fault_order.txt",
                                  "refused_tokens.txt", "missing_header.txt"])
def test_reader_faults_are_format_errors_with_the_command_line_lines(name, quiet):
    path = os.path.join(FOUNDATION, name)
    status, out, err = run_cli("-f", path)
    assert status == 1
    with pytest.raises(morvel.FormatError) as caught:
        morvel.read(path)
    e = caught.value
    assert isinstance(e, ValueError) and isinstance(e, morvel.Error)
    # The lines the tool writes to standard error, one fault each, and the
    # closing line it writes to standard output (none after a missing header).
    assert e.faults == err.decode().splitlines()
    assert str(e) == (err + out).decode().rstrip("\n")
    assert e.source == path
    # The same text in memory: the same faults, the text named "<text>".
    with open(path, encoding="utf-8") as f:
        text = f.read()
    with pytest.raises(morvel.FormatError) as caught:
        morvel.parse(text)
    assert caught.value.faults == [line.replace(path, "<text>") for line in e.faults]
    assert str(caught.value) == str(e).replace(path, "<text>")
    assert caught.value.source == "<text>"
    still_working()


def test_reader_fault_in_text_names_the_text(quiet):
    with pytest.raises(morvel.FormatError) as caught:
        morvel.parse(">a\nx y z\n>b\nx y\n")
    assert caught.value.faults == ["b: missing gene z"]
    assert str(caught.value) == "b: missing gene z\nerrors occured while reading <text> -> exiting"
    with pytest.raises(morvel.FormatError, match="^error: missing header$"):
        morvel.parse("x y z\n>a\nx y z\n")
    still_working()


@pytest.mark.parametrize("path, error", [
    ("no_such_file.txt", FileNotFoundError),
    (FOUNDATION, IsADirectoryError),
])
def test_unreadable_files_are_os_errors_with_the_command_line_message(path, error, quiet):
    status, _, err = run_cli("-f", path)
    assert status == 1
    with pytest.raises(error) as caught:
        morvel.read(path)
    assert caught.value.strerror == err.decode().rstrip("\n")
    assert caught.value.filename == path
    still_working()


def test_circular_gene_must_occur(quiet):
    with pytest.raises(ValueError, match="^circular: gene 'cox9' does not occur in .*mito.txt$"):
        morvel.read(MITO, circular="cox9")
    with pytest.raises(ValueError, match="^circular needs a gene name$"):
        morvel.read(MITO, circular="")
    still_working()


# ---------------------------------------------------------------------------
# Arguments


@pytest.mark.parametrize("call, error, message", [
    (lambda g: morvel.matrix(g, kind="average"), ValueError,
     "kind must be 'directional', 'min', 'max' or 'mean', got 'average'"),
    (lambda g: morvel.matrix(g, kind=""), ValueError,
     "kind must be 'directional', 'min', 'max' or 'mean', got ''"),
    (lambda g: morvel.tree(g, kind="directional"), ValueError,
     "a tree needs a symmetric matrix: kind must be 'min', 'max' or 'mean', got 'directional'"),
    (lambda g: morvel.matrix(g, threads=-1), ValueError,
     "threads must be a whole number from 0 (one per core) to 1024, got -1"),
    (lambda g: morvel.matrix(g, threads=1025), ValueError,
     "threads must be a whole number from 0 (one per core) to 1024, got 1025"),
    (lambda g: morvel.matrix([g[0], "Mixed"]), TypeError,
     "expected a GeneOrders or Genome objects, got an item of type str"),
    (lambda g: morvel.matrix(3), TypeError, "not iterable"),
    (lambda g: morvel.distance(g[0], "Mixed"), TypeError, "incompatible function arguments"),
])
def test_bad_arguments(call, error, message, quiet):
    genomes = morvel.read(MITO)
    with pytest.raises(error) as caught:
        call(genomes)
    assert message in str(caught.value)
    still_working()


def test_genomes_of_other_genes_cannot_be_compared(tmp_path, quiet):
    genomes = morvel.read(MITO)
    other = morvel.read(write_genomes(tmp_path / "other.txt", [("x", ["a", "b", "c"])]))["x"]
    cases = [genomes[0].genes[:-1] + ["other"], genomes[0].genes + ["extra"]]
    for k, genes in enumerate(cases):
        path = write_genomes(tmp_path / f"o{k}.txt", [("changed", genes)])
        changed = morvel.read(path)["changed"]
        for call in (morvel.distance, morvel.block, morvel.scenario):
            with pytest.raises(ValueError,
                               match="^genome 'changed' does not hold the same genes as "
                                     "'Reference'$"):
                call(genomes[0], changed)
    with pytest.raises(ValueError, match="genome 'x' does not hold the same genes"):
        morvel.matrix(list(genomes) + [other])
    still_working()


# ---------------------------------------------------------------------------
# Failures inside the library, injected as the command line's test hook does


def test_failed_replay_raises_the_command_line_message(quiet):
    genomes = morvel.read(MITO)
    # Pair 4 of the loop is Reference --> Duplicated, whose scenario is one TDRL.
    status, out, _ = run_cli("-f", MITO, env={"MORVEL_TEST_FAIL_PAIR": "4:replay"})
    assert status == 1
    message = out.decode()[out.decode().index("ERROR: Scenario does not transform"):]
    for call in (morvel.block, morvel.scenario):
        morvel._fail_next_pair("replay")
        with pytest.raises(morvel.Error) as caught:
            call(genomes["Reference"], genomes["Duplicated"])
        assert str(caught.value) == message.rstrip("\n")
        # Once only: the next call succeeds.
        assert len(morvel.scenario(genomes["Reference"], genomes["Duplicated"])) == 1
    still_working()


def test_internal_error_raises_and_the_loop_ends(quiet):
    genomes = morvel.read(MITO)
    status, _, err = run_cli("-d", "-f", MITO, env={"MORVEL_TEST_FAIL_PAIR": "1:internal"})
    assert status == 1
    for threads in (1, 2):
        morvel._fail_next_pair("internal")
        with pytest.raises(morvel.Error) as caught:
            morvel.matrix(genomes, threads=threads)
        assert str(caught.value) == err.decode().rstrip("\n")
    for call in (morvel.distance, morvel.block, morvel.scenario):
        morvel._fail_next_pair("internal")
        with pytest.raises(morvel.Error, match="^internal error: failure injected for a test$"):
            call(genomes[0], genomes[1])
    assert morvel.matrix(genomes)[0][5] == 4
    still_working()


@pytest.mark.parametrize("synonyms, fault", [({"": "x"}, "empty alias"), ({"  ": "x"}, "empty alias"),
                                             ({"a": ""}, "empty name"), ({"a": "  "}, "empty name")])
def test_synonyms_are_refused_as_the_command_line_refuses_them(tmp_path, synonyms, fault, quiet):
    [(alias, name)] = synonyms.items()
    names = tmp_path / "names.tsv"
    names.write_text(f"{alias}\t{name}\n")
    status, _, err = run_cli("-d", "-f", MITO, "--gene-names", str(names))
    assert status == 1 and err.decode() == f"morvel: {names}: line 1: {fault}\n"
    with pytest.raises(ValueError, match=f"^synonyms: {fault}$"):
        morvel.parse(">a\nx y\n>b\ny x\n", synonyms=synonyms)
    still_working()


def test_parse_takes_the_names_read_gives(tmp_path):
    # A name of bytes that are no UTF-8 comes back with lone surrogates; text
    # holding it, as str or as bytes, reads as the file does.
    raw = b">caf\xe9\nx -y z\n>b\xff\nx y z\n"
    path = tmp_path / "latin1.txt"
    path.write_bytes(raw)
    from_file = morvel.read(path)
    assert from_file.names == ["caf\udce9", "b\udcff"]
    text = raw.decode("utf-8", "surrogateescape")
    for parsed in (morvel.parse(text), morvel.parse(raw)):
        assert parsed.names == from_file.names
        assert morvel.distance(parsed["caf\udce9"], parsed["b\udcff"]) == 1
