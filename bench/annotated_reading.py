#!/usr/bin/env python3
"""Reading annotated input: the gene orders of a large multi-record GenBank
file, morvel against Biopython's SeqIO.parse over the same file, side by side.

The file is built from the real animal mitochondrial records of
tests/data/genbank/ (31 turtles, 2 mammals: 33 records), copied COPIES times with each copy's
accessions renamed (NC_029888.1 -> NC_029888c2.1) so that names stay unique.
The sequence after ORIGIN is most of its bytes.

Figures (CPU seconds and wall seconds, median of RUNS, the programs
alternating; the CPU figure is the one to compare on a shared machine):
- morvel_read: `morvel.read(FILE, genes="common")` in Python (the reading
  stage, the vocabulary and the choice of genes; the module already imported);
- biopython_parse: `SeqIO.parse(FILE, "genbank")` walking every record's
  gene, CDS, tRNA and rRNA features for name, first base and strand, the
  least a script needs for gene orders;
- morvel_cli: `morvel -d -f FILE --genes=common --only NAME`, the whole
  command (reading, then the 2(N-1) pairs of one genome);
- the ratio biopython_parse / morvel_read in CPU time, target >= 10, and in
  wall time.

Usage: annotated_reading.py [--morvel build/morvel] [--module-dir build/python]
                            [--copies 15] [--runs 3]
Needs Debian's python3-biopython; run it with the Python the module is built
for (/usr/bin/python3).
"""
import argparse
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
RECORDS = ["marine_turtles_31.gb", "NC_029888.gb", "NC_008137.gb"]


def build_file(path, copies):
    data = os.path.join(ROOT, "tests", "data", "genbank")
    texts = []
    for name in RECORDS:
        with open(os.path.join(data, name), "rb") as f:
            texts.append(f.read())
    records = 0
    with open(path, "wb") as out:
        for k in range(copies):
            for text in texts:
                renamed = re.sub(rb"(?m)^(VERSION +)(\w+)\.(\d+)",
                                 lambda m: m.group(1) + m.group(2) + b"c%d." % k + m.group(3),
                                 text)
                out.write(renamed)
                records += renamed.count(b"\nLOCUS ") + renamed.startswith(b"LOCUS")
    return records


def biopython_orders(path):
    from Bio import SeqIO
    orders = []
    for record in SeqIO.parse(path, "genbank"):
        genes = []
        for feature in record.features:
            if feature.type in ("gene", "CDS", "tRNA", "rRNA"):
                q = feature.qualifiers
                name = (q.get("gene") or q.get("product") or [""])[0]
                genes.append((int(feature.location.start), feature.location.strand, name))
        orders.append((record.id, sorted(genes)))
    return orders


def timed(call):
    """(CPU seconds, wall seconds, result) of `call`: on a machine that other
    work shares, the processor time is the figure that compares."""
    cpu, wall = time.process_time(), time.perf_counter()
    result = call()
    return time.process_time() - cpu, time.perf_counter() - wall, result


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--morvel", default=os.path.join(ROOT, "build", "morvel"))
    ap.add_argument("--module-dir", default=os.path.join(ROOT, "build", "python"))
    ap.add_argument("--copies", type=int, default=15)
    ap.add_argument("--runs", type=int, default=3)
    args = ap.parse_args()
    sys.path.insert(0, args.module_dir)
    try:
        import morvel
        import Bio  # noqa: F401
    except ImportError as e:
        print(f"skipped: {e} (needs the built module and Debian's python3-biopython)")
        return 0
    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, "records.gb")
        records = build_file(path, args.copies)
        size_mb = os.path.getsize(path) / 1e6
        print(f"file: {records} records, {size_mb:.1f} MB")
        ours, theirs, cli = [], [], []
        for _ in range(args.runs):
            cpu, wall, genomes = timed(lambda: morvel.read(path, genes="common"))
            ours.append((cpu, wall))
            cpu, wall, orders = timed(lambda: biopython_orders(path))
            theirs.append((cpu, wall))
            assert len(orders) == len(genomes) == records
            command = [args.morvel, "-d", "-f", path, "--genes=common", "--only", genomes.names[0]]
            cpu, wall, _ = timed(lambda: subprocess.run(command, stdout=subprocess.DEVNULL,
                                                         stderr=subprocess.DEVNULL, check=True))
            cli.append((os.times().children_user + os.times().children_system, wall))
        cli = [(b[0] - a[0], b[1]) for a, b in zip([(0.0, 0)] + cli[:-1], cli)]
        for name, runs in [("morvel_read", ours), ("biopython_parse", theirs), ("morvel_cli", cli)]:
            cpu = statistics.median(r[0] for r in runs)
            wall = statistics.median(r[1] for r in runs)
            print(f"{name}: {cpu:.3f} s CPU ({size_mb / cpu:.0f} MB/s), {wall:.3f} s wall")
        ratio_cpu = statistics.median(t[0] for t in theirs) / statistics.median(o[0] for o in ours)
        ratio_wall = statistics.median(t[1] for t in theirs) / statistics.median(o[1] for o in ours)
        print(f"biopython_over_morvel_cpu: {ratio_cpu:.1f} (>= 10)")
        print(f"biopython_over_morvel_wall: {ratio_wall:.1f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
