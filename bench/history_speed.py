#!/usr/bin/env python3
"""Processor time and peak memory of morvel's ancestral gene orders
(--ancestors) on large inputs, at the default search level:

- the 200 chordate mitochondrial genomes of tests/data/genbank on their
  taxonomy (from the records' lineages);
- 400 genomes on the taxonomy: the same records twice, the copy under other
  accessions, so that each species holds two genomes;
- 1,592 genomes simulated by morvel-simulate (37 genes, 0.5 events per
  branch on average) on the simulator's tree (Newick).

Usage: history_speed.py [BUILD_DIR]   (default: build; needs morvel and
morvel-simulate there). Writes a Markdown table on standard output.
"""
import gzip
import os
import resource
import subprocess
import sys
import tempfile

from bench_support import ROOT

build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build"))
morvel = os.path.join(build, "morvel")
simulator = os.path.join(build, "morvel-simulate")
chordates = os.path.join(ROOT, "tests", "data", "genbank", "chordates_200.gb.gz")
work = tempfile.mkdtemp(prefix="morvel_history_speed_")


def measured(command):
    """Runs `command`; returns its processor seconds (user + system) and peak
    resident memory in MB. A failed run ends the script."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    result = subprocess.run(command, capture_output=True, text=True)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if result.returncode != 0:
        sys.exit(f"{' '.join(command)}: status {result.returncode}\n{result.stderr}")
    seconds = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return seconds, after.ru_maxrss / 1024, result.stderr.strip().splitlines()


def doubled_records():
    """The chordate records twice, the second copy under accessions CHX..."""
    text = gzip.open(chordates, "rt").read()
    copy = text.replace("CHE0", "CHX0")
    path = os.path.join(work, "chordates_400.gb")
    with open(path, "w") as f:
        f.write(text + copy)
    return path


def run(name, command):
    seconds, megabytes, notes = measured(command)
    summary = next((line for line in notes if "events on" in line), "")
    print(f"| {name} | {seconds:.2f} | {megabytes:.0f} | {summary} |", flush=True)


print("| input | processor seconds | peak memory (MB) | morvel's summary line |\n|---|---|---|---|")
events = os.path.join(work, "events.tsv")
common = ["--genes=common", "--circular=cox1", "--ancestors=taxonomy", "--events", events]
run("200 chordates, taxonomy", [morvel, "-f", chordates, *common])
run("400 chordates (each twice), taxonomy", [morvel, "-f", doubled_records(), *common])
orders, tree = os.path.join(work, "leaves.txt"), os.path.join(work, "tree.nwk")
true_events = os.path.join(work, "true.tsv")
subprocess.run([simulator, "--leaves", "1592", "--genes", "37", "--rate", "0.5", "--seed", "1",
                "--orders", orders, "--newick", tree, "--events", true_events], check=True)
run("1,592 simulated, 0.5 events per branch, given tree",
    [morvel, "-f", orders, f"--ancestors={tree}", "--events", events])
with open(true_events) as f:
    true_total = sum(1 for row in f.read().splitlines()[1:] if row.split("\t")[3] != "0")
print(f"\nThe simulated history of the last row holds {true_total} events.")
