#!/usr/bin/env python3
"""Annotated input end to end: GenBank and GFF3 files (plain and gzip), the
format options, the hint at --circular, --circular through the vocabulary,
the strict check in record names, and every fault of a broken file: a
message naming the file and the line, status 1, no output file.

Oracles: the GenBank and GFF3 forms of one RefSeq record (NCBI's own) give
the same gene order; a gzip file gives what its plain form gives; a record
read with the genes of another record's order written in the text format
gives that record's distances.

Usage: test_annotated.py BINARY PROJECT_ROOT OPTION_TABLE   (exit status 0 = pass;
OPTION_TABLE the tool that prints the program's option table, whose values of
--input-format the refusal of an unknown format lists)
"""
import gzip
import os
import sys
import tempfile

from e2e_support import alternatives, check, finish, option_choices, read_genomes, runner

binary, root, option_table = sys.argv[1], sys.argv[2], sys.argv[3]
data = os.path.join(root, "tests", "data", "genbank")
tmp = tempfile.mkdtemp(prefix="morvel_annotated_")
run = runner(binary, text=True, errors="replace")


def path(name):
    return os.path.join(tmp, name)


def write(name, content, mode="w"):
    with open(path(name), mode) as f:
        f.write(content)
    return path(name)


def source(name):
    with open(os.path.join(data, name), "rb") as f:
        return f.read()


def compared_orders(file, *options):
    """The gene orders as compared, written by --write-compared."""
    out = path("compared.txt")
    r = run("-d", "-f", file, "--write-compared", out, *options)
    check(r.returncode == 0, f"{file} {options}: status {r.returncode}: {r.stderr}")
    return read_genomes(out) if r.returncode == 0 else []


# ---- the two forms of one record, and gzip -----------------------------------

gb = os.path.join(data, "NC_029888.gb")
gff = os.path.join(data, "NC_029888.gff3")
gb_orders = compared_orders(gb)
check(len(gb_orders) == 1 and len(gb_orders[0][1]) == 37, f"NC_029888.gb: {gb_orders}")
check(compared_orders(gff) == gb_orders, "GenBank and GFF3 of NC_029888 differ")
check(gb_orders and gb_orders[0][1][0] == "trnF" and "-trnQ" in gb_orders[0][1],
      f"NC_029888 as read: {gb_orders}")

turtles = os.path.join(data, "marine_turtles_31.gb")
plain = run("-d", "-f", turtles, "--circular=cox1")
check(plain.returncode == 0, f"turtles: {plain.stderr}")
check(len(plain.stdout.splitlines()) == 31 * 30, "turtles: not every pair")
for name, content in [("turtles.gb.gz", gzip.compress(source("marine_turtles_31.gb"))),
                      ("turtles.gff", gzip.compress(source("marine_turtles_31.gb")))]:
    r = run("-d", "-f", write(name, content, "wb"), "--circular=cox1")
    check(r.returncode == 0 and r.stdout == plain.stdout, f"{name}: differs from the plain file")

# Genomes written from these records in the text format give the same lines.
text_copy = path("turtles.txt")
run("-d", "-f", turtles, "--circular=cox1", "--write-compared", text_copy)
check(run("-d", "-f", text_copy).stdout == plain.stdout, "turtles: the text copy differs")

# ---- --circular through the vocabulary, and the hint ----------------------------

upper = run("-d", "-f", turtles, "--circular=COX1")
check(upper.returncode == 0 and upper.stdout == plain.stdout, "--circular=COX1 differs from cox1")
check("--circular" not in upper.stderr, f"a hint although --circular was given: {upper.stderr}")
bare = run("-d", "-f", turtles)
hints = [l for l in bare.stderr.splitlines() if "--circular" in l]
check(bare.returncode == 0 and len(hints) == 1 and "17 of 31" in hints[0],
      f"the hint at --circular: {bare.stderr!r}")
missing = run("-d", "-f", turtles, "--circular=cox9")
check(missing.returncode == 1 and "--circular: gene 'cox9' does not occur in" in missing.stderr,
      f"--circular with an unknown gene: {missing.stderr}")

# ---- names and formats ------------------------------------------------------------

named = run("-d", "-f", turtles, "--names=organism", "--circular=cox1")
check(named.stdout.startswith("Chelonia_mydas_AB012104.1\t"), f"--names=organism: {named.stdout[:80]}")
forced = run("-d", "-f", gb, "--input-format=text")
check(forced.returncode == 1 and forced.stderr == "error: missing header\n",
      f"--input-format=text on GenBank: {forced.stderr}")
formats = alternatives(option_choices(option_table, "input-format"))
for option, message in [("--input-format=embl", f"morvel: --input-format expects {formats}, got 'embl'"),
                        ("--names=species", "morvel: --names expects organism or accession, got 'species'")]:
    r = run("-d", "-f", gb, option)
    check(r.returncode == 1 and r.stderr == message + "\n", f"{option}: {r.stderr}")

# A text file whose first line is a "##" comment stays a text file.
text = write("comment.txt", "## gene orders\n>a\nx y z\n>b\nz -y x\n")
r = run("-d", "-f", text)
check(r.returncode == 0 and r.stdout == "a\tb\t2\nb\ta\t2\n", f"'##' text file: {r.stdout} {r.stderr}")

# ---- the strict check in record names ----------------------------------------------

both = write("two.gb", source("NC_029888.gb") + source("NC_008137.gb"), "wb")
r = run("-d", "-f", both)
check(r.returncode == 1, "a record lacking two genes was compared")
check("NC_008137.1: missing gene trnP" in r.stderr and "NC_008137.1: missing gene trnT" in r.stderr,
      f"the lacking genes: {r.stderr}")
check(r.stdout == f"errors occured while reading {both} -> exiting\n", f"closing line: {r.stdout}")
common = run("-d", "-f", both, "--genes=common")
check(common.returncode == 0 and common.stdout.count("\n") == 2, f"--genes=common: {common.stderr}")

# ---- faults of broken files -----------------------------------------------------

record = source("NC_029888.gb").decode()
lines = record.splitlines(keepends=True)
locus_line = "LOCUS       NC_9  100 bp    DNA     linear   ROD 27-APR-2016\n"
gff_head = "##gff-version 3\n"
long_line = "x" * ((16 << 20) + 10)
cut_gzip = gzip.compress(record.encode())[:-40]
faults = [
    ("truncated.gb", record[: record.rindex("//")], "ends without its closing '//'"),
    ("location.gb", record.replace("     tRNA            1..69", "     tRNA            1..69)", 1),
     "line 48: the location '1..69)' does not parse"),
    ("columns.gff3", gff_head + "s1\tsrc\tgene\t1\t9\t.\t+\tID=a\n",
     "line 2: a GFF3 line has 8 tab-separated columns, not 9"),
    ("garbage.gb", "".join(lines[:30]) + "\x00\x01\x02\x03binary\n" + "".join(lines[30:]),
     "line 31: binary data (a control byte) in a GenBank file"),
    ("garbage.gff3", source("NC_029888.gff3").decode()[:3000] + "\n\x7fELF\x02\x01\n",
     "binary data (a control byte) in a GFF3 file"),
    ("empty.gb", record + locus_line + "//\n", "record NC_9 is empty: it has no features"),
    ("nogenes.gb", record + locus_line + "FEATURES             Location/Qualifiers\n"
     "     source          1..100\n//\n", "record NC_9 holds no gene"),
    ("cut.gb.gz", cut_gzip, "the gzip stream is cut short"),
    ("long.gb", locus_line + long_line + "\n//\n",
     "line 2 is longer than the limit of 16777216 bytes"),
    ("twice.gb", record + record, "two records are named NC_029888.1: the records at lines 1 and"),
]
for name, content, message in faults:
    file = write(name, content, "wb" if isinstance(content, bytes) else "w")
    out = path(name + ".tsv")
    r = run("-f", file, "--lengths", out)
    check(r.returncode == 1, f"{name}: status {r.returncode}")
    check(r.stderr.startswith(f"morvel: {file}: ") and message in r.stderr
          and r.stderr.count("\n") == 1, f"{name}: {r.stderr[:300]!r}")
    check(not os.path.exists(out), f"{name}: an output file was written")
    check(r.stdout == "", f"{name}: standard output {r.stdout[:100]!r}")

sys.exit(finish("test_annotated"))
