#!/usr/bin/env python3
"""Leucine and serine tRNAs named from their own sequence, against two
oracles, on the real animal mitochondrial records of tests/data/genbank/:
the records' own evidence (a codon, an anticodon, a number) and Debian's
aragorn on the same tRNAs.

Biopython takes every leucine and serine tRNA out of the records, with its
sequence, its record's /transl_table and the class its evidence gives (the
reading of bench/trna_classes.py, which the benchmark shares). Each becomes a
record of its own that names it only `tRNA-Leu` or `tRNA-Ser`, with its
sequence after ORIGIN: what morvel names it (tests/tools/annotated_orders.cpp)
then rests on the sequence alone. Checked:
- a class is given to at least 95 % of the tRNAs that have evidence, and it
  agrees with the record's in at least 98.5 % of them;
- where aragorn also gives a class, morvel's is the same in at least 98.5 %
  (with or without evidence in the record).

Run as: trna_classes_oracles.py BINARY PROJECT_ROOT ANNOTATED_ORDERS
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

from e2e_support import check, finish, skip

ROOT = sys.argv[2]
ANNOTATED_ORDERS = sys.argv[3]
DATA = os.path.join(ROOT, "tests", "data", "genbank")
ANIMAL_RECORDS = ["chordates_200.gb.gz", "marine_turtles_31.gb", "NC_029888.gb", "NC_008137.gb"]
# Debian's Python, which holds Debian's Biopython (CTest may run another one).
SYSTEM_PYTHON = "/usr/bin/python3"

# Prints the leucine and serine tRNAs of the files named, and aragorn's class
# of each, as JSON: [amino acid, genetic code, class by evidence, sequence,
# aragorn's class].
EXTRACT = r"""
import json, sys
sys.path.insert(0, sys.argv[1])
import trna_classes
rows = list(trna_classes.trnas(sys.argv[2:]))
found = trna_classes.aragorn_classes(rows)
print(json.dumps([[r[2], r[3], r[4], r[5], a] for r, a in zip(rows, found)]))
"""


def origin(bases):
    lines = ["ORIGIN"]
    for k in range(0, len(bases), 60):
        groups = [bases[g:g + 10].lower() for g in range(k, min(k + 60, len(bases)), 10)]
        lines.append(f"{k + 1:>9} " + " ".join(groups))
    return "\n".join(lines) + "\n//\n"


def one_trna_record(k, aa, code, bases):
    """A record holding one tRNA named only by its amino acid, and a CDS that
    carries the genetic code."""
    product = "tRNA-Leu" if aa == "L" else "tRNA-Ser"
    n = len(bases)
    return (f"LOCUS       T{k}  {n + 30} bp    DNA     linear   VRT 01-JAN-2020\n"
            f"ACCESSION   T{k}\nVERSION     T{k}.1\n"
            "SOURCE      mitochondrion Testus\n  ORGANISM  Testus\n"
            "            Eukaryota; Metazoa; Chordata.\n"
            "FEATURES             Location/Qualifiers\n"
            f"     source          1..{n + 30}\n"
            "                     /organelle=\"mitochondrion\"\n"
            f"     tRNA            1..{n}\n"
            f"                     /product=\"{product}\"\n"
            f"     CDS             {n + 1}..{n + 30}\n"
            "                     /gene=\"COX1\"\n"
            f"                     /transl_table={code or 2}\n"
            + origin(bases + "A" * 30))


def morvel_classes(rows, tmp, name):
    path = os.path.join(tmp, name)
    with open(path, "w") as f:
        for k, (aa, code, _, bases, _) in enumerate(rows):
            f.write(one_trna_record(k, aa, code, bases))
    run = subprocess.run([ANNOTATED_ORDERS, path], capture_output=True, text=True, timeout=300)
    check(run.returncode == 0, f"annotated_orders failed: {run.stderr}")
    lines = run.stdout.splitlines()
    classes = []
    for k in range(1, len(lines), 2):
        trna = lines[k].split()[0]
        classes.append(int(trna[4]) if len(trna) == 5 else 0)
    check(len(classes) == len(rows), f"{len(classes)} tRNAs read back of {len(rows)}")
    return classes


def share(part, whole):
    return part / whole if whole else 0.0


def main():
    probe = subprocess.run([SYSTEM_PYTHON, "-c", "import Bio.SeqIO"], capture_output=True)
    if probe.returncode != 0:
        skip("python3-biopython", "Bio.SeqIO takes the tRNAs out of the records")
    if shutil.which("aragorn") is None:
        skip("aragorn", "the other program that reads a tRNA's anticodon")
    extract = subprocess.run([SYSTEM_PYTHON, "-c", EXTRACT, os.path.join(ROOT, "bench")] +
                             [os.path.join(DATA, f) for f in ANIMAL_RECORDS],
                             capture_output=True, text=True, timeout=900)
    check(extract.returncode == 0, f"the extraction failed: {extract.stderr[-2000:]}")
    if extract.returncode != 0:
        return finish("trna_classes_oracles")
    rows = [r for r in json.loads(extract.stdout) if r[3] and "N" not in r[3]]
    check(len(rows) > 700, f"{len(rows)} leucine and serine tRNAs found")
    with tempfile.TemporaryDirectory() as tmp:
        ours = morvel_classes(rows, tmp, "trnas.gb")
        evidence = [(r[2], c) for r, c in zip(rows, ours) if r[2]]
        given = [(e, c) for e, c in evidence if c]
        print(f"morvel: {len(given)} of {len(evidence)} evidence-bearing tRNAs given a class, "
              f"{sum(e == c for e, c in given)} agreeing")
        check(share(len(given), len(evidence)) >= 0.95, "a class given to >= 95 %")
        check(share(sum(e == c for e, c in given), len(given)) >= 0.985,
              "agreeing with the record's evidence in >= 98.5 %")
        both = [(c, r[4]) for r, c in zip(rows, ours) if c and r[4]]
        print(f"aragorn: {len(both)} given a class by both, {sum(a == b for a, b in both)} the same")
        check(len(both) > 600, "aragorn read most of the tRNAs")
        check(share(sum(a == b for a, b in both), len(both)) >= 0.985,
              "the same class as aragorn's in >= 98.5 %")
    return finish("trna_classes_oracles")


if __name__ == "__main__":
    sys.exit(main())
