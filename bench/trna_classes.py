#!/usr/bin/env python3
"""Leucine and serine tRNAs told apart by their own sequence, weighed on real
records: morvel's anticodon-arm fold (bench/trna_classes.cpp) beside Debian's
aragorn (`-mt`, the record's genetic code) on the same tRNAs.

Biopython reads every GenBank file of tests/data/genbank/ (*.gb and *.gb.gz:
the project's shared real records), of --data DIR, or the files named. A tRNA of leucine or serine whose record says
which one it is (a number in its name, /codon_recognized, /anticodon, a codon
in a note) is "evidence-bearing": its class by that evidence is the truth,
and the fold sees only its sequence, the evidence hidden. The others are
"without evidence": only how many get a class is known.

Figures: for the evidence-bearing tRNAs, the share given a class and the
share of those agreeing with the record; for the others, the share given a
class. Targets: agreement >= 98.5 %, a class given >= 95 %, resolved without
evidence >= 95 %.

Usage: /usr/bin/python3 bench/trna_classes.py --tool build/bench/trna_classes
                                              [--data DIR] [FILE...]
"""
import argparse
import glob
import gzip
import os
import re
import subprocess
import sys
import tempfile

from Bio import SeqIO

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

# Codon families of each class, and the class of an anticodon (RNA letters).
LEU_CODONS = {"CUN": 1, "UUR": 2, "CTN": 1, "TTR": 2}
SER_CODONS = {"AGN": 1, "AGY": 1, "AGR": 1, "UCN": 2, "TCN": 2}


def anticodon_class(aa, anticodon):
    a = anticodon.upper().replace("T", "U")
    if len(a) != 3:
        return 0
    if aa == "L":
        return 1 if a[1:] == "AG" else 2 if a[1:] == "AA" else 0
    return 1 if a[1:] == "CU" else 2 if a[1:] == "GA" else 0


def codon_class(aa, codon):
    c = codon.upper().replace("T", "U")
    table = LEU_CODONS if aa == "L" else SER_CODONS
    if c in table:
        return table[c]
    if len(c) == 3 and "N" not in c and "R" not in c and "Y" not in c:
        comp = {"A": "U", "U": "A", "G": "C", "C": "G"}
        return anticodon_class(aa, "".join(comp[b] for b in reversed(c)))
    return 0


def amino_acid(names):
    for n in names:
        if re.search(r"(tRNA-Leu|\btrnL|^L[12]?$|Leu)", n):
            return "L"
        if re.search(r"(tRNA-Ser|\btrnS|^S[12]?$|Ser)", n):
            return "S"
    return None


def evidence_class(aa, quals):
    """The class the record's own words give; 0 when they give none."""
    names = quals.get("gene", []) + quals.get("product", [])
    for n in names:
        m = re.search(r"(?:Leu|Ser|trn[LS]|^[LS])\s*([12])\b", n)
        if m:
            return int(m.group(1))
        m = re.search(r"[(-]\s*([ACGTUNRYacgtunry]{3})\s*\)?$", n)
        if m:
            c = codon_class(aa, m.group(1)) if re.search("[NRYnry]", m.group(1)) else anticodon_class(aa, m.group(1))
            if c:
                return c
    for c in quals.get("codon_recognized", []):
        if codon_class(aa, c.strip()):
            return codon_class(aa, c.strip())
    for a in quals.get("anticodon", []):
        m = re.search(r"seq:([acgtu]{3})", a.lower())
        if m and anticodon_class(aa, m.group(1)):
            return anticodon_class(aa, m.group(1))
    for note in quals.get("note", []):
        m = re.search(r"codons? recognized:?\s*([ACGTUNRY]{3})", note, re.I)
        if m and codon_class(aa, m.group(1)):
            return codon_class(aa, m.group(1))
    return 0


def clean(seq):
    return "".join(b if b in "ACGT" else "N" for b in str(seq).upper().replace("U", "T"))


def trnas(paths):
    """(file, record id, aa, genetic code, class by evidence, sequence, flanked
    sequence). tests/e2e/trna_classes_oracles.py reads the records through
    this too, and aragorn_classes()."""
    for path in paths:
        opener = gzip.open if path.endswith(".gz") else open
        with opener(path, "rt") as handle:
            for rec in SeqIO.parse(handle, "genbank"):
                code = 0
                for f in rec.features:
                    if f.type == "CDS" and "transl_table" in f.qualifiers:
                        code = int(f.qualifiers["transl_table"][0])
                        break
                genes = {}
                for f in rec.features:
                    if f.type == "gene":
                        genes[(int(f.location.start), int(f.location.end))] = f.qualifiers
                for f in rec.features:
                    if f.type != "tRNA":
                        continue
                    quals = dict(f.qualifiers)
                    gene = genes.get((int(f.location.start), int(f.location.end)), {})
                    for k in ("gene", "note"):
                        quals[k] = quals.get(k, []) + gene.get(k, [])
                    aa = amino_acid(quals.get("gene", []) + quals.get("product", []))
                    if aa is None:
                        continue
                    seq = clean(f.extract(rec.seq))
                    start, end = int(f.location.start), int(f.location.end)
                    flank = clean(rec.seq[max(0, start - 20):min(len(rec.seq), end + 20)])
                    if f.location.strand == -1:
                        flank = clean(rec.seq[max(0, start - 20):min(len(rec.seq), end + 20)].reverse_complement())
                    yield (os.path.basename(path), rec.id, aa, code, evidence_class(aa, quals), seq, flank)


def morvel_classes(tool, rows):
    text = "".join(f"{aa}\t{code}\t{seq or 'N'}\n" for _, _, aa, code, _, seq, _ in rows)
    out = subprocess.run([tool], input=text, capture_output=True, text=True, check=True).stdout
    return [int(line.split("\t")[0]) for line in out.splitlines()]


def aragorn_classes(rows):
    """aragorn -mt on each tRNA with 20 bases each side, its strand only: the
    class of the leucine or serine tRNA it finds nearest the middle; 0 for none."""
    classes = []
    with tempfile.TemporaryDirectory() as tmp:
        for code in sorted({r[3] for r in rows}):
            picked = [k for k, r in enumerate(rows) if r[3] == code]
            fasta = os.path.join(tmp, f"t{code}.fa")
            with open(fasta, "w") as f:
                for k in picked:
                    f.write(f">t{k}\n{rows[k][6]}\n")
            out = subprocess.run(["aragorn", "-mt", f"-gc{code or 2}", "-l", "-s", "-w", fasta],
                                 capture_output=True, text=True, check=True).stdout
            found = {}
            current = None
            for line in out.splitlines():
                if line.startswith(">t"):
                    current = int(line[2:].split()[0])
                    continue
                m = re.search(r"tRNA-(\w+)\s+\[(\d+),(\d+)\]\s+\d+\s+\((\w+)\)", line)
                if m and current is not None:
                    aa = {"Leu": "L", "Ser": "S"}.get(m.group(1))
                    if aa == rows[current][2] and current not in found:
                        found[current] = anticodon_class(aa, m.group(4))
            classes.extend((k, found.get(k, 0)) for k in picked)
    by_index = dict(classes)
    return [by_index[k] for k in range(len(rows))]


def figures(name, rows, classes):
    with_evidence = [(r, c) for r, c in zip(rows, classes) if r[4] != 0]
    without = [(r, c) for r, c in zip(rows, classes) if r[4] == 0]
    given = [(r, c) for r, c in with_evidence if c != 0]
    agree = [1 for r, c in given if c == r[4]]
    resolved = [1 for r, c in without if c != 0]
    pct = lambda a, b: 100.0 * a / b if b else float("nan")
    print(f"{name:8s} evidence-bearing {len(with_evidence)}: class given {pct(len(given), len(with_evidence)):.1f} %, "
          f"agrees {pct(len(agree), len(given)):.1f} % ({len(given) - len(agree)} disagree); "
          f"without evidence {len(without)}: resolved {pct(len(resolved), len(without)):.1f} %")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", default=os.path.join(ROOT, "build", "bench", "trna_classes"))
    parser.add_argument("--data", default=os.path.join(ROOT, "tests", "data", "genbank"))
    parser.add_argument("--show-disagreements", action="store_true")
    parser.add_argument("files", nargs="*")
    args = parser.parse_args()
    paths = args.files or sorted(glob.glob(os.path.join(args.data, "*.gb")) +
                                 glob.glob(os.path.join(args.data, "*.gb.gz")))
    rows = list(trnas(paths))
    ours = morvel_classes(args.tool, rows)
    figures("morvel", rows, ours)
    figures("aragorn", rows, aragorn_classes(rows))
    if args.show_disagreements:
        for r, c in zip(rows, ours):
            if r[4] and c != r[4]:
                print(r[0], r[1], r[2], r[3], "record", r[4], "fold", c, r[5])


if __name__ == "__main__":
    sys.exit(main())
