"""read() and parse() on annotated files, through the command line's own
stages: the same genomes, distances, notes and refusals as the tool, and
what was left out as data."""
import gzip
import os
import re

import pytest

import morvel
from conftest import ROOT, cli_output, gff3_in_many_members, run_cli

GENBANK = os.path.join(ROOT, "tests", "data", "genbank")
TURTLES = os.path.join(GENBANK, "marine_turtles_31.gb")
CHLOROPLASTS = os.path.join(GENBANK, "chloroplasts_6.gb")


def distance_lines(genomes):
    lines = []
    for i, a in enumerate(genomes):
        for j, b in enumerate(genomes):
            if i != j:
                lines.append(f"{a.name}\t{b.name}\t{morvel.distance(a, b)}\n")
    return "".join(lines)


def test_turtles_as_the_tool_reads_them():
    genomes = morvel.read(TURTLES, "COX1")
    assert genomes.format == "genbank"
    assert len(genomes) == 31 and len(genomes.gene_names) == 37
    assert distance_lines(genomes) == cli_output("-d", "-f", TURTLES, "--circular=COX1")
    assert genomes.notes == []
    named = morvel.read(TURTLES, "cox1", names="organism")
    assert named.names[0] == "Chelonia_mydas_AB012104.1"


def test_the_two_forms_of_one_record_and_gzip(tmp_path):
    gb = morvel.read(os.path.join(GENBANK, "NC_029888.gb"))
    with open(os.path.join(GENBANK, "NC_029888.gff3"), encoding="utf-8") as f:
        gff_text = f.read()
    gff = morvel.parse(gff_text)
    assert gff.format == "gff3" and gb.format == "genbank"
    assert str(gb[0]) == str(gff[0])
    packed = tmp_path / "record.gff3.gz"
    packed.write_bytes(gzip.compress(gff_text.encode()))
    assert str(morvel.read(packed)[0]) == str(gb[0])
    with pytest.raises(morvel.FormatError) as forced:
        morvel.read(os.path.join(GENBANK, "NC_029888.gb"), format="text")
    assert str(forced.value) == "error: missing header"


def test_every_gzip_member_is_read(tmp_path):
    made = gff3_in_many_members(ROOT, str(tmp_path))
    if made is None:
        pytest.skip("needs the Debian package tabix (bgzip)")
    plain, packed, shifted, names = made
    want = morvel.read(plain)
    assert want.names == names
    for path in (packed, shifted):
        got = morvel.read(path)
        assert got.names == names, os.path.basename(path)
        assert [str(g) for g in got] == [str(g) for g in want], os.path.basename(path)


def test_common_genes_left_out_as_data():
    genomes = morvel.read(CHLOROPLASTS, genes="common", leave_out_genomes=["KU726621.1"])
    left = genomes.left_out
    assert left["genomes"] == ["KU726621.1"]
    uncommon = {g["name"]: g for g in left["uncommon_genes"]}
    # rrn16 stands twice, in the inverted repeat, in three of the five records.
    assert uncommon["rrn16"]["repeating"] == 3
    assert len(uncommon["rrn16"]["first_repeating"]) == 3
    status, out, err = run_cli("-d", "-f", CHLOROPLASTS, "--genes=common",
                               "--leave-out-genome", "KU726621.1")
    assert status == 0
    assert err.decode().splitlines() == genomes.notes
    assert distance_lines(genomes) == out.decode()
    assert len(genomes) == 5


def test_refusals_are_the_tools():
    with pytest.raises(morvel.FormatError) as strict:
        morvel.read(CHLOROPLASTS)
    status, out, err = run_cli("-d", "-f", CHLOROPLASTS)
    assert status == 1
    assert strict.value.faults == [
        line for line in err.decode().splitlines() if not line.startswith("morvel: ")]
    broken = "LOCUS       NC_1 10 bp DNA linear\nFEATURES             Location/Qualifiers\n" \
             "     gene            join(1..\n//\n"
    with pytest.raises(morvel.Error) as error:
        morvel.parse(broken)
    assert str(error.value) == "morvel: <text>: line 3: the location 'join(1..' does not parse"
    with pytest.raises(ValueError):
        morvel.read(TURTLES, format="embl")
    with pytest.raises(ValueError, match="circular: gene 'cox9' does not occur"):
        morvel.read(TURTLES, "cox9")


def genomes_table(path):
    lines = path.read_text(encoding="utf-8").splitlines()
    header = lines[0].split("\t")
    return [dict(zip(header, line.split("\t"))) for line in lines[1:]]


def test_most_genes_and_lineages_as_the_tool_gives_them(tmp_path):
    chordates = os.path.join(GENBANK, "chordates_200.gb.gz")
    genomes = morvel.read(chordates, "cox1", genes="most", adjacent_copies="first")
    table = tmp_path / "genomes.tsv"
    status, out, err = run_cli("-d", "-f", chordates, "--circular=cox1", "--genes=most",
                               "--adjacent-copies=first", "--genomes", str(table))
    assert status == 0
    assert err.decode().splitlines() == genomes.notes
    assert distance_lines(genomes) == out.decode()
    left = genomes.left_out["incomplete_genomes"]
    assert len(left) + len(genomes) == 200
    prefix = "morvel: left out genome "
    said = [line[len(prefix):].split(": ")[0] for line in genomes.notes if line.startswith(prefix)]
    assert [g["name"] for g in left] == said
    assert all(g["lacking"] or g["repeating"] for g in left)
    rows = genomes_table(table)
    assert [(g.name, g.organism, g.accession, g.lineage, g.taxon) for g in genomes] == [
        (r["genome"], r["organism"], r["accession"], r["lineage"], r["taxon"]) for r in rows]
    assert genomes[0].lineage.startswith("Eukaryota; Metazoa; Chordata;")
    assert not genomes[0].lineage.endswith(".")


def test_lineages_from_a_file_and_its_refusals(tmp_path):
    lineages = tmp_path / "lineages.tsv"
    lineages.write_text("NC_029888.1\tEukaryota; Metazoa; Chordata.\n", encoding="utf-8")
    gff = morvel.read(os.path.join(GENBANK, "NC_029888.gff3"), lineages=str(lineages))
    gb = morvel.read(os.path.join(GENBANK, "NC_029888.gb"))
    assert gff[0].lineage == "Eukaryota; Metazoa; Chordata"
    assert gff[0].taxon == gb[0].taxon == "83755"
    lineages.write_text("nobody\tA\n", encoding="utf-8")
    status, _, err = run_cli("-d", "-f", os.path.join(GENBANK, "NC_029888.gff3"),
                             "--lineages", str(lineages))
    assert status == 1
    with pytest.raises(morvel.Error) as refused:
        morvel.read(os.path.join(GENBANK, "NC_029888.gff3"), lineages=str(lineages))
    assert str(refused.value) + "\n" == err.decode()
    with pytest.raises(ValueError):
        morvel.read(TURTLES, genes="all")
    with pytest.raises(ValueError):
        morvel.read(TURTLES, adjacent_copies="last")


def test_the_docstrings_name_every_format_read():
    """The words of format= in read()'s docstring and GeneOrders.format's are
    the formats the sample files (the examples and the annotated genomes of
    tests/data/genbank) come back in, and format= takes each of them: a new
    format's sample file among them is all this test wants of it."""
    samples = [os.path.join(folder, name)
               for folder in (os.path.join(ROOT, "examples"), GENBANK)
               for name in sorted(os.listdir(folder)) if name != "README.md"]
    read = {morvel.read(path, genes="common").format: path for path in samples}
    for word, path in read.items():
        assert morvel.read(path, format=word, genes="common").format == word
    in_read = re.search(r"format=\s+(.*?) forces one", morvel.read.__doc__, re.S)
    assert in_read is not None, morvel.read.__doc__
    assert set(re.findall(r'"([a-z0-9]+)"', in_read.group(1))) == set(read)
    assert set(re.findall(r"'([a-z0-9]+)'", morvel.GeneOrders.format.__doc__)) == set(read)
