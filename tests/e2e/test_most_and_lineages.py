#!/usr/bin/env python3
"""--genes=most, --adjacent-copies=first, lineages and taxon ids, end to end
on real files.

Oracles:
- --genes=most on slices of MitoZoa's gene orders with their own names
  (genes missing and repeated as the database has them): this script's own
  exact search, every table closed under intersection of the genomes' gene
  sets, gives the largest table; morvel's must be as large, every genome it
  keeps must hold every gene it keeps exactly once, and the genomes it names
  as left out must be exactly the others, each with the genes it lacks or
  repeats.
- --adjacent-copies=first: a file from which this script removed the
  adjacent copies itself gives byte for byte the same pair lines.
- Lineages, organisms, accessions and taxon ids of GenBank records, as
  Biopython (Debian's python3-biopython) reads them, are those of the
  --genomes table and the --json genome lines; a GFF3 file and the GenBank
  file of the same record give the same taxon id; --lineages sets them for
  text and GFF3 input and refuses a name that is no genome's.

Usage: test_most_and_lineages.py BINARY PROJECT_ROOT   (exit status 0 = pass)
"""
import collections
import json
import os
import random
import subprocess
import sys
import tempfile

from e2e_support import SYSTEM_PYTHON, check, finish, read_genomes, run, skip, write_genomes
from test_gene_choice import named, source_line

SLICES = [(0, 120), (400, 560), (1200, 1300)]


def once_sets(genomes):
    """Each genome's set of genes held exactly once."""
    out = []
    for _, genes in genomes:
        bare = collections.Counter(t.lstrip("-") for t in genes)
        out.append(frozenset(g for g, n in bare.items() if n == 1))
    return out


def largest(sets):
    """(cells, genomes) of the largest table: over every intersection of
    genome gene sets (the largest table is one), fewer than two genes or
    genomes counting as empty, ties to more genomes."""
    kinds = collections.Counter(sets)
    family, frontier = set(kinds), set(kinds)
    while frontier:
        new = set()
        for s in frontier:
            for k in kinds:
                x = s & k
                if len(x) >= 2 and x not in family:
                    new.add(x)
        family |= new
        frontier = new
    best = (0, 0)
    least = min(2, len(sets))
    for s in family:
        genomes = sum(n for k, n in kinds.items() if s <= k)
        cells = len(s) * genomes if len(s) >= 2 and genomes >= least else 0
        if (cells, genomes if cells else 0) > best:
            best = (cells, genomes if cells else 0)
    return best


def left_out_genomes(err):
    """The genomes --genes=most names as left out, with why."""
    prefix = "morvel: left out genome "
    out = {}
    for line in err.decode().splitlines():
        if line.startswith(prefix):
            name, why = line[len(prefix):].split(": ", 1)
            out[name] = why
    return out


def expected_reason(genes, kept):
    bare = collections.Counter(t.lstrip("-") for t in genes)
    lacking = sorted(g for g in kept if bare[g] == 0)
    repeated = sorted(g for g in kept if bare[g] > 1)
    parts = []
    if lacking:
        parts.append("lacks " + ", ".join(lacking))
    if repeated:
        parts.append("holds " + ", ".join(f"{bare[g]} copies of {g}" for g in repeated))
    return "; ".join(parts)


def check_most(binary, tmp, source):
    everything = read_genomes(source)
    for first, last in SLICES:
        label = f"genomes {first}-{last}"
        genomes = everything[first:last]
        original = os.path.join(tmp, "slice.txt")
        write_genomes(original, genomes)
        compared = os.path.join(tmp, "compared.txt")
        status, out, err = run([binary, "-d", "-f", original, "--genes=most",
                                "--gene-vocabulary=animal-mitochondrial",
                                "--write-compared", compared])
        check(status == 0, f"{label}: status {status}, {err[-500:]!r}")
        if status != 0:
            continue
        kept = read_genomes(compared)
        gene_sets = {frozenset(t.lstrip("-") for t in genes) for _, genes in kept}
        check(len(gene_sets) == 1, f"{label}: the kept genomes hold different genes")
        kept_genes = next(iter(gene_sets))
        check(all(len(genes) == len(kept_genes) for _, genes in kept),
              f"{label}: a kept genome repeats a gene")
        cells, most_genomes = largest(once_sets(named(genomes)))
        check(len(kept_genes) * len(kept) == cells,
              f"{label}: {len(kept_genes)} genes x {len(kept)} genomes, the largest is {cells}")
        check(len(kept) == most_genomes,
              f"{label}: {len(kept)} genomes kept, the largest table keeps {most_genomes}")
        kept_names = {name for name, _ in kept}
        named_out = left_out_genomes(err)
        for name, genes in named(genomes):
            if name in kept_names:
                continue
            check(named_out.get(name) == expected_reason(genes, kept_genes),
                  f"{label}: {name} left out as {named_out.get(name)!r}, "
                  f"expected {expected_reason(genes, kept_genes)!r}")
        check(len(named_out) + len(kept) == len(genomes),
              f"{label}: {len(named_out)} genomes named as left out, {len(kept)} kept, "
              f"of {len(genomes)}")


def without_adjacent_copies(genes):
    out = []
    for t in genes:
        if not out or out[-1] != t:
            out.append(t)
    return out


def check_adjacent_copies(binary, tmp, source):
    """Copies put beside genes of real orders (same strand) are removed with
    those the orders hold already (once named, some neighbours are one gene):
    the pair lines are those of the orders this script simplified itself,
    and the copies removed are counted."""
    rng = random.Random(18)
    copied = []
    for name, genes in named(read_genomes(source)[:300]):
        genes = list(genes)
        for _ in range(rng.choice([0, 0, 1, 3])):
            at = rng.randrange(len(genes))
            genes[at:at] = [genes[at]] * rng.choice([1, 2])
        copied.append((name, genes))
    simplified = [(n, without_adjacent_copies(g)) for n, g in copied]
    removed = sum(len(c) - len(g) for (_, g), (_, c) in zip(simplified, copied))
    with_copies = os.path.join(tmp, "copies.txt")
    expected_file = os.path.join(tmp, "simplified.txt")
    write_genomes(with_copies, copied)
    write_genomes(expected_file, simplified)
    common = ["-d", "--genes=most", "--gene-vocabulary=animal-mitochondrial"]
    s1, expected, _ = run([binary, "-f", expected_file] + common)
    s2, got, err = run([binary, "-f", with_copies, "--adjacent-copies=first"] + common)
    check(s1 == 0 and s2 == 0, f"adjacent copies: status {s1}, {s2}")
    check(got == expected, "adjacent copies: the pair lines differ from the file without them")
    check(b"--adjacent-copies=first kept one of adjacent copies: %d copies left out" % removed
          in err, f"adjacent copies: {removed} not said: {err[:300]!r}")
    s3, without, _ = run([binary, "-f", with_copies] + common)
    check(s3 == 0 and without != expected, "without the option the copies change nothing")


BIOPYTHON_READER = """
import gzip, json, sys
from Bio import SeqIO
path = sys.argv[1]
handle = gzip.open(path, "rt") if path.endswith(".gz") else open(path)
rows = {}
for record in SeqIO.parse(handle, "genbank"):
    taxon = ""
    for feature in record.features:
        if feature.type == "source":
            for xref in feature.qualifiers.get("db_xref", []):
                if xref.startswith("taxon:") and not taxon:
                    taxon = xref[len("taxon:"):]
            break
    rows[record.id] = {"organism": record.annotations.get("organism", ""),
                       "lineage": "; ".join(record.annotations.get("taxonomy", [])),
                       "taxon": taxon}
print(json.dumps(rows))
"""


def genomes_table(path):
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    check(lines[0] == "genome\torganism\taccession\tlineage\ttaxon\tgenes\torder",
          f"the --genomes header is {lines[0]!r}")
    return [dict(zip(lines[0].split("\t"), line.split("\t"))) for line in lines[1:] if line]


def check_records(binary, tmp, root):
    probe = subprocess.run([SYSTEM_PYTHON, "-c", "import Bio.SeqIO"], capture_output=True)
    if probe.returncode != 0:
        skip("python3-biopython", "Biopython reads the GenBank records")
    data = os.path.join(root, "tests", "data", "genbank")
    for name in ("chordates_200.gb.gz", "marine_turtles_31.gb", "NC_029888.gb", "NC_008137.gb"):
        path = os.path.join(data, name)
        read = subprocess.run([SYSTEM_PYTHON, "-c", BIOPYTHON_READER, path],
                              capture_output=True, timeout=600)
        check(read.returncode == 0, f"{name}: Biopython failed: {read.stderr[-500:]!r}")
        if read.returncode != 0:
            continue
        records = json.loads(read.stdout)
        table, lines = os.path.join(tmp, "genomes.tsv"), os.path.join(tmp, "pairs.json")
        status, _, err = run([binary, "-d", "-f", path, "--genes=most", "--genomes", table,
                              "--json", lines])
        check(status == 0, f"{name}: status {status}, {err[-300:]!r}")
        if status != 0:
            continue
        rows = genomes_table(table)
        check(len(rows) + len(left_out_genomes(err)) == len(records),
              f"{name}: {len(rows)} rows and {len(left_out_genomes(err))} left out "
              f"of {len(records)} records")
        for row in rows:
            record = records.get(row["accession"])
            check(record is not None, f"{name}: {row['accession']} is no record's accession")
            if record is None:
                continue
            for key in ("organism", "lineage", "taxon"):
                check(row[key] == record[key],
                      f"{name}: {row['genome']} {key} {row[key]!r}, Biopython {record[key]!r}")
        orders = [int(row["order"]) for row in rows]
        check(orders and orders[0] == 1 and all(o <= max(orders[:k] + [0]) + 1
                                                 for k, o in enumerate(orders)),
              f"{name}: order numbers not in order of first genome: {orders[:20]}")
        with open(lines, encoding="utf-8") as f:
            objects = [json.loads(line) for line in f]
        genome_lines = [o for o in objects if "genome" in o]
        check([o["genome"] for o in genome_lines] == [r["genome"] for r in rows],
              f"{name}: the JSON genome lines do not follow the table")
        for o, row in zip(genome_lines, rows):
            check([o["organism"], o["lineage"], o["taxon"]] ==
                  [row["organism"], row["lineage"], row["taxon"]],
                  f"{name}: the JSON line of {o['genome']} differs from its row")
        pairs = objects[len(genome_lines):]
        check(all("first" in o for o in pairs) and
              len(pairs) == len(rows) * (len(rows) - 1),
              f"{name}: the pair lines do not follow the genome lines")


def check_report(binary, tmp, root):
    """The report page's line under its summary names the genomes that
    --genes=most left out, each with what standard error says of it."""
    path = os.path.join(root, "tests", "data", "genbank", "chordates_200.gb.gz")
    page = os.path.join(tmp, "page.html")
    status, _, err = run([binary, "-d", "-f", path, "--genes=most", "--circular=cox1",
                          "--report", page])
    check(status == 0, f"--report: status {status}")
    parser = source_line()
    with open(page, encoding="utf-8") as f:
        parser.feed(f.read())
    said = left_out_genomes(err)
    check(parser.attrs is not None and
          json.loads(parser.attrs["data-left-out-genomes"]) == list(said),
          "--report: the left-out genomes differ from standard error's")
    listed = ", ".join(f"{name} ({why})" for name, why in said.items())
    check(f"left out {len(said)} genomes: {listed}." in parser.text,
          f"--report: the line does not give why: {parser.text[:300]!r}")


def check_lineage_files(binary, tmp, root):
    data = os.path.join(root, "tests", "data", "genbank")
    gff3_table, gb_table = os.path.join(tmp, "gff3.tsv"), os.path.join(tmp, "gb.tsv")
    run([binary, "-d", "-f", os.path.join(data, "NC_029888.gb"), "--genomes", gb_table])
    lineages = os.path.join(tmp, "lineages.tsv")
    with open(lineages, "w") as f:
        f.write("# a comment\nNC_029888.1\t\"Eukaryota; Metazoa;\n")
    status, _, err = run([binary, "-d", "-f", os.path.join(data, "NC_029888.gff3"),
                          "--genomes", gff3_table, "--lineages", lineages])
    check(status == 0 and genomes_table(gff3_table)[0]["lineage"] == '"Eukaryota; Metazoa;',
          f"an unclosed quote is kept as written: {status} {err!r}")
    with open(lineages, "w") as f:
        f.write("# a comment\nNC_029888.1\tEukaryota; Metazoa;\n            Chordata.\n")
    status, _, err = run([binary, "-d", "-f", os.path.join(data, "NC_029888.gff3"),
                          "--genomes", gff3_table, "--lineages", lineages])
    check(status == 1 and err.startswith(b"morvel: " + lineages.encode() + b": line 3: "),
          f"a wrapped line is one clear error: {status} {err!r}")
    with open(lineages, "w") as f:
        f.write("NC_029888.1\t\"Eukaryota; Metazoa; Chordata; Mammalia.\"\n")
    status, _, err = run([binary, "-d", "-f", os.path.join(data, "NC_029888.gff3"),
                          "--genomes", gff3_table, "--lineages", lineages])
    check(status == 0, f"GFF3 with --lineages: {status} {err!r}")
    if status == 0:
        gff3, gb = genomes_table(gff3_table), genomes_table(gb_table)
        check(gff3[0]["lineage"] == "Eukaryota; Metazoa; Chordata; Mammalia",
              f"GFF3 lineage {gff3[0]['lineage']!r}")
        check(gff3[0]["taxon"] == gb[0]["taxon"] != "",
              f"taxon ids differ: GFF3 {gff3[0]['taxon']!r}, GenBank {gb[0]['taxon']!r}")
    with open(lineages, "w") as f:
        f.write("NC_029888.1\tA; B\nNC_000000.1\tC; D\n")
    status, out, err = run([binary, "-d", "-f", os.path.join(data, "NC_029888.gff3"),
                            "--lineages", lineages])
    check((status, out, err) == (1, b"", b"morvel: %s: line 2: no genome named 'NC_000000.1' in %s\n"
                                 % (lineages.encode(), os.path.join(data, "NC_029888.gff3").encode())),
          f"a name that is no genome's: {status} {out!r} {err!r}")
    text = os.path.join(tmp, "text.txt")
    write_genomes(text, [("one", ["a", "b", "c"]), ("two", ["b", "a", "c"])])
    with open(lineages, "w") as f:
        f.write("two\tX; Y\n")
    table = os.path.join(tmp, "text.tsv")
    status, out, err = run([binary, "-d", "-f", text, "--lineages", lineages, "--genomes", table,
                            "--json", os.path.join(tmp, "text.json")])
    check(status == 0 and [r["lineage"] for r in genomes_table(table)] == ["", "X; Y"],
          f"text with --lineages: {status} {err!r}")


def main():
    binary, root = sys.argv[1], sys.argv[2]
    source = os.path.join(root, "tests", "data", "mitozoa", "mitozoa_other_genes.txt")
    with tempfile.TemporaryDirectory() as tmp:
        check_most(binary, tmp, source)
        check_adjacent_copies(binary, tmp, source)
        check_lineage_files(binary, tmp, root)
        check_report(binary, tmp, root)
        check_records(binary, tmp, root)
    return finish("test_most_and_lineages")


if __name__ == "__main__":
    sys.exit(main())
