#!/usr/bin/env python3
"""Option combinations the program refuses before it reads the file: one row
per combination, with the message worked out from the rules (an output that
needs every pair cannot run on a slice or on chosen pairs, the matrix named
before the tree; the parts of --merge hold lengths only, so the outputs that
need scenarios or steps of each kind cannot be made from them, the table
named before the JSON Lines; --only and --pairs exclude each other and
--shard). Each refusal is status 1, that one line on standard error, nothing
on standard output and no file written; the file need not exist.

Run as: test_refusals.py BINARY PROJECT_ROOT OPTION_TABLE (the tool that prints
the program's option table, whose values of --input-format the refusal of an
unknown format lists)
"""
import os
import sys
import tempfile

from e2e_support import alternatives, check, finish, option_choices, run

BINARY = sys.argv[1]
FORMATS = alternatives(option_choices(sys.argv[3], "input-format"))

EVERY = " needs every pair and cannot be combined with "
MERGE = "--merge cannot be combined with "
NO_STEPS = ": the parts hold no steps of each kind; give --lengths to each --shard run instead"
NO_SCENARIOS = ": the parts hold no scenarios; give --json to each --shard run instead"

# (options, message after "morvel: "); @ is the folder of the run's files.
ROWS = [
    ("--phylip --shard 1/2", "--phylip" + EVERY + "--shard"),
    ("--phylip=min --shard 2/2", "--phylip" + EVERY + "--shard"),
    ("--newick @/t.nwk --shard 1/3", "--newick" + EVERY + "--shard"),
    ("--newick @/t.nwk --phylip --shard 1/2", "--phylip" + EVERY + "--shard"),
    ("--newick=@/t.nwk --only A", "--newick" + EVERY + "--only"),
    ("--phylip max --only A --only B", "--phylip" + EVERY + "--only"),
    ("--newick @/t.nwk --pairs @/list.tsv", "--newick" + EVERY + "--pairs"),
    # The slice is refused first, before the chosen pairs.
    ("--phylip --only A --shard 1/2", "--phylip" + EVERY + "--shard"),
    ("--only A --pairs @/list.tsv", "--only and --pairs cannot be combined"),
    ("--only A --shard 1/2", "--only cannot be combined with --shard"),
    ("--pairs @/list.tsv --shard 1/2", "--pairs cannot be combined with --shard"),
    ("--merge @/p1 --shard 1/2",
     "--merge reads the output of every shard and cannot be combined with --shard"),
    ("--merge @/p1 --only A", MERGE + "--only"),
    ("--merge @/p1 --lengths @/l.tsv", MERGE + "--lengths" + NO_STEPS),
    ("--merge @/p1 --json @/j.jsonl", MERGE + "--json" + NO_SCENARIOS),
    ("--json @/j.jsonl --merge @/p1 --lengths @/l.tsv", MERGE + "--lengths" + NO_STEPS),
    ("--merge @/p1 --json @/j.jsonl --report @/r.html -d", MERGE + "--json" + NO_SCENARIOS),
    ("--newick-matrix=min", "--newick-matrix chooses the matrix of the --newick tree and of the "
     "--report page's order; give --newick FILE or --report FILE as well"),
    ("--phylip=avg", "--phylip expects min, max or mean, got 'avg'"),
    ("--phylip avg", "--phylip expects min, max or mean, got 'avg'"),
    ("--json=", "--json needs a file name"),
    ("--report=", "--report needs a file name"),
    ("--input-format=fasta", "--input-format expects " + FORMATS + ", got 'fasta'"),
]

# Combinations that pass these checks: the run then fails on the missing
# file instead, after the checks.
ALLOWED = [
    "--report @/r.html --shard 1/2",
    "--lengths @/l.tsv --json @/j.jsonl --only A",
    "--merge @/p1 --phylip --newick @/t.nwk --report @/r.html",
    "--newick-matrix=max --report @/r.html",
]


def main():
    with tempfile.TemporaryDirectory() as work:
        missing_file = os.path.join(work, "no-such-genomes.txt")
        for options, message in ROWS:
            args = [a.replace("@", work) for a in options.split()]
            r = run([BINARY, "-f", missing_file] + args, text=True)
            what = f"morvel {options}"
            check(r.returncode == 1, f"{what}: status {r.returncode}")
            check(r.stderr == "morvel: " + message + "\n", f"{what}: stderr {r.stderr!r}")
            check(r.stdout == "", f"{what}: stdout {r.stdout!r}")
            check(os.listdir(work) == [], f"{what}: left {os.listdir(work)}")
        for options in ALLOWED:
            args = [a.replace("@", work) for a in options.split()]
            r = run([BINARY, "-f", missing_file] + args, text=True)
            check(r.returncode == 1 and "no-such-genomes.txt" in r.stderr + r.stdout
                  and "cannot be combined" not in r.stderr,
                  f"morvel {options}: {r.returncode} {r.stderr!r}")
    return finish("test_refusals")


if __name__ == "__main__":
    sys.exit(main())
