#!/usr/bin/env python3
"""--lengths and --json: written in the same run as the usual output, which they
leave unchanged, and equal to it.

The table is read back with pandas (tab-separated, no quoting) and its names
unescaped; every row must hold the length of the distance mode's line and, per
kind, the number of event lines of the pair's block in the default mode. The
JSON Lines file must be valid UTF-8 and every line strict JSON (no duplicate
key, no NaN), keys in the documented order, with the steps and orders of the
pair's block. Checked on the bundled example, the first 20 genomes of the
mitochondrial set, and a file of awkward names (tabs, quotes, backslashes,
control characters, non-ASCII and bytes that are not UTF-8), whose names must
come back as the same bytes: from the table by its unescaping rule, from the
JSON by the surrogateescape rule. Then the failures: a path that cannot be
written, an empty name, a scenario that does not replay.

usage: test_table_json.py BINARY PROJECT_ROOT
"""
import csv
import json
import os
import sys
import tempfile

from e2e_support import check, fail, finish, need_module, read_genomes, runner

pandas = need_module("pandas", "python3-pandas")

BINARY, ROOT = os.path.abspath(sys.argv[1]), sys.argv[2]
COLUMNS = ["first", "second", "length", "inversions", "transpositions",
           "inverse_transpositions", "tdrls", "lower_bound"]
KINDS = ["inversion", "transposition", "inverse transposition", "tdrl"]
KEYS = ["first", "second", "first_index", "second_index", "length", "lower_bound", "proven",
        "steps"]
STEP_KEYS = ["kind", "genes", "order"]


run = runner(BINARY)


def unescape(text):
    """The table's escaping undone, written here from its documented rule."""
    out, k = [], 0
    while k < len(text):
        if text[k] == "\\":
            out.append({"\\": "\\", "t": "\t", "n": "\n", "r": "\r"}[text[k + 1]])
            k += 2
        else:
            out.append(text[k])
            k += 1
    return "".join(out)


def read_table(path):
    """The rows as (first, second, length, [counts by kind]), names as bytes.
    Latin-1 maps every byte to one character, so the names come back whole."""
    frame = pandas.read_csv(path, sep="\t", quoting=csv.QUOTE_NONE, encoding="latin-1",
                            dtype={"first": str, "second": str}, keep_default_na=False,
                            na_filter=False)
    check(list(frame.columns) == COLUMNS, f"{path}: columns {list(frame.columns)}")
    rows = []
    for r in frame.itertuples(index=False):
        check(int(r.lower_bound) <= int(r.length) and (int(r.lower_bound) > 0) == (int(r.length) > 0),
              f"{path}: lower bound {r.lower_bound} for a length {r.length}")
        rows.append((unescape(r.first).encode("latin-1"), unescape(r.second).encode("latin-1"),
                     int(r.length), [int(r.inversions), int(r.transpositions),
                                     int(r.inverse_transpositions), int(r.tdrls)]))
    return rows


def reject_duplicates(pairs):
    keys = [k for k, _ in pairs]
    if len(set(keys)) != len(keys):
        raise ValueError(f"duplicate key in {keys}")
    return pairs


def reject_constant(name):
    raise ValueError(f"not JSON: {name}")


def name_bytes(text):
    return text.encode("utf-8", "surrogateescape")


def read_json(path):
    """Every line parsed strictly; names as bytes, keys checked in order."""
    with open(path, "rb") as f:
        data = f.read()
    try:
        text = data.decode("utf-8")  # strict: the file must be UTF-8
    except UnicodeDecodeError as e:
        fail(f"{path}: not UTF-8: {e}")
        return []
    check(text.endswith("\n") or text == "", f"{path}: last line unfinished")
    objects = []
    for number, line in enumerate(text.split("\n")[:-1], 1):
        try:
            pairs = json.loads(line, object_pairs_hook=reject_duplicates,
                               parse_constant=reject_constant)
        except ValueError as e:
            fail(f"{path} line {number}: {e}: {line[:200]!r}")
            continue
        check([k for k, _ in pairs] == KEYS, f"{path} line {number}: keys {pairs}")
        obj = dict(pairs)
        check(obj["lower_bound"] <= obj["length"] and isinstance(obj["proven"], bool)
              and (obj["proven"] or obj["length"] != obj["lower_bound"]),
              f"{path} line {number}: lower bound {obj['lower_bound']}, proven {obj['proven']}")
        steps = []
        for step in obj["steps"]:
            check([k for k, _ in step] == STEP_KEYS, f"{path} line {number}: step keys {step}")
            s = dict(step)
            steps.append((s["kind"], [[name_bytes(g) for g in genes] for genes in s["genes"]],
                          [name_bytes(g) for g in s["order"]]))
        objects.append((name_bytes(obj["first"]), name_bytes(obj["second"]),
                        obj["first_index"], obj["second_index"], obj["length"], steps))
    return objects


def event(line):
    """An event line of a block, "\\tKIND(GENES ,GENES ,)", as (kind, [sets])."""
    kind, _, rest = line[1:].partition(b"(")
    rest = rest[:-1]  # the closing bracket
    sets = [rest] if kind == b"inversion" else rest.split(b",")[:2]
    return kind.decode(), [s.split(b" ")[:-1] for s in sets]


def read_blocks(out):
    """The default mode's output as {(first, second): [(kind, sets, order)]}."""
    lines = out.split(b"\n")
    pairs, k = {}, 0
    while k < len(lines) and lines[k] != b"":
        if lines[k].endswith(b":") and b" --> " in lines[k]:
            first, second = lines[k][:-1].split(b" --> ")
            steps, k = [], k + 2
            while lines[k].startswith(b"\t"):
                kind, sets = event(lines[k])
                steps.append((kind, sets, lines[k + 1].split(b" ")))
                k += 2
        else:
            first, second = lines[k].split(b" = ")
            steps, k = [], k + 1
        pairs[first, second] = steps
        check(lines[k] == b"", f"block {first} --> {second} not closed by an empty line")
        k += 1
    return pairs


def read_distances(out):
    rows = []
    for line in out.split(b"\n")[:-1]:
        first, second, length = line.split(b"\t")  # names without tabs only
        rows.append((first, second, int(length)))
    return rows


def genome_names(path):
    return [name for name, _ in read_genomes(path, encoding=None)]


def check_file(label, path, tmp, distances_comparable=True):
    """Both new files, in the default mode and the distance mode, against the
    usual output of the same file."""
    names = genome_names(path)
    plain = run("-f", path)
    distance = run("-d", "-f", path)
    check(plain.returncode == 0 and distance.returncode == 0, f"{label}: plain runs failed")
    blocks = read_blocks(plain.stdout)
    pairs = [(i, j) for i in range(len(names)) for j in range(len(names)) if i != j]
    check(len(blocks) == len(pairs), f"{label}: {len(blocks)} blocks for {len(pairs)} pairs")
    for mode, usual in (("default", plain), ("-d", distance)):
        table, lines = os.path.join(tmp, "t.tsv"), os.path.join(tmp, "j.jsonl")
        args = ["-f", path, "--lengths", table, "--json", lines] + (["-d"] if mode == "-d" else [])
        r = run(*args)
        check(r.returncode == 0, f"{label} {mode}: status {r.returncode} {r.stderr!r}")
        check(r.stdout == usual.stdout, f"{label} {mode}: the usual output changed")
        check(r.stderr == b"", f"{label} {mode}: stderr {r.stderr!r}")
        rows, objects = read_table(table), read_json(lines)
        check(len(rows) == len(pairs), f"{label} {mode}: {len(rows)} table rows")
        check(len(objects) == len(pairs), f"{label} {mode}: {len(objects)} JSON lines")
        if distances_comparable:
            check([row[:3] for row in rows] == read_distances(distance.stdout),
                  f"{label} {mode}: table lengths differ from the distance mode")
        for (i, j), row, obj in zip(pairs, rows, objects):
            what = f"{label} {mode} pair {i + 1} -> {j + 1}"
            steps = blocks.get((names[i], names[j]))
            if steps is None:
                fail(f"{what}: no block")
                continue
            check(row[:2] == (names[i], names[j]), f"{what}: table names {row[:2]}")
            counts = [sum(1 for s in steps if s[0] == kind) for kind in KINDS]
            check(row[2] == len(steps) and row[3] == counts, f"{what}: table row {row}")
            check(obj[:5] == (names[i], names[j], i + 1, j + 1, len(steps)),
                  f"{what}: JSON head {obj[:5]}")
            check(obj[5] == [(kind, sets, order) for kind, sets, order in steps],
                  f"{what}: JSON steps {obj[5]} != block {steps}")


# Names a reader keeps as they are (a tab and a carriage return inside a
# genome name; in a gene name, everything but a space), each making a line of
# one of the outputs harder to keep whole. The orders cover the four kinds.
AWKWARD = (b">tab\there\n a b c d e\n"
           b">quote\"back\\slash\n a b -d -c e\n"
           b">ctl\x01 and a control character inside\n a d b c e\n"
           b">Latin-1 caf\xe9 and \xce\xb1\n a -d -c b e\n"
           b">\xff\xfe \\t \\n\n a c e b d\n"
           b">same as the first\n a b c d e\n")
AWKWARD_GENES = {b"a": b"tr\"nA", b"b": b"back\\b", b"c": b"t\tab", b"d": b"caf\xe9",
                 b"e": b"\xe2\x82\xac\xed\xa0\x80"}


def awkward_file(path):
    text = b""
    for line in AWKWARD.split(b"\n"):
        if line.startswith(b" "):
            line = b" ".join((b"-" if g.startswith(b"-") else b"") + AWKWARD_GENES[g.lstrip(b"-")]
                             for g in line.split())
        text += line + b"\n"
    with open(path, "wb") as f:
        f.write(text)


def check_failures(tmp):
    mito = os.path.join(ROOT, "examples", "mito.txt")
    missing = os.path.join(tmp, "no", "such", "dir", "out")
    for option, what in (("--lengths", "the table"), ("--json", "the JSON file")):
        for extra in ([], ["-d"]):
            r = run("-f", mito, option, missing, *extra)
            check(r.returncode == 1 and r.stdout == b"", f"{option} {extra}: status {r.returncode}")
            check(r.stderr.decode() == f"morvel: cannot write {what} to {missing}: "
                  "No such file or directory\n", f"{option}: stderr {r.stderr!r}")
        r = run("-f", mito, option, "")
        check(r.returncode == 1 and r.stderr.decode() == f"morvel: {option} needs a file name\n",
              f"{option} '': {r.returncode} {r.stderr!r}")
    # A scenario that does not replay (test hook): in the distance mode only
    # the JSON writer replays it, and says so; in the default mode the block
    # says so, and the JSON writer adds nothing.
    lines = os.path.join(tmp, "fail.jsonl")
    hook = {"MORVEL_TEST_FAIL_PAIR": "3:replay"}
    r = run("-d", "-f", mito, "--json", lines, env=hook)
    check(r.returncode == 1 and r.stderr.decode() ==
          "morvel: internal error: the scenario of the pair 'Reference' -> 'InvTransposed' "
          "does not turn the first genome into the second\n", f"-d replay: {r.stderr!r}")
    check(r.stdout.count(b"\n") == 3, f"-d replay: lines before the failure {r.stdout!r}")
    r = run("-f", mito, "--json", lines, env=hook)
    check(r.returncode == 1 and r.stderr == b"", f"default replay: {r.returncode} {r.stderr!r}")
    check(b"ERROR: Scenario does not transform" in r.stdout, "default replay: no message")


def check_other_modes(tmp):
    """Threads change nothing; the table comes with the matrix too."""
    mito = os.path.join(ROOT, "examples", "mito.txt")
    outputs = []
    for threads in ("1", "3"):
        table, lines = os.path.join(tmp, f"t{threads}"), os.path.join(tmp, f"j{threads}")
        r = run("-d", "--threads", threads, "-f", mito, "--lengths", table, "--json", lines)
        check(r.returncode == 0, f"--threads {threads}: status {r.returncode}")
        with open(table, "rb") as t, open(lines, "rb") as j:
            outputs.append((t.read(), j.read()))
    check(outputs[0] == outputs[1], "--threads 3 changed the table or the JSON file")
    table = os.path.join(tmp, "phylip.tsv")
    r = run("--phylip", "-f", mito, "--lengths", table)
    check(r.returncode == 0 and r.stdout.startswith(b"6\n"), f"--phylip: {r.stdout[:20]!r}")
    check(open(table, "rb").read() == outputs[0][0], "--phylip changed the table")


def main():
    with tempfile.TemporaryDirectory() as tmp:
        check_file("mito", os.path.join(ROOT, "examples", "mito.txt"), tmp)
        mitozoa = os.path.join(tmp, "mitozoa20.txt")
        source = os.path.join(ROOT, "tests", "data", "mitozoa", "mitozoa_37genes_unique.txt")
        with open(source, "rb") as f, open(mitozoa, "wb") as out:
            headers = 0
            for line in f:
                headers += line.startswith(b">")
                if headers > 20:
                    break
                out.write(line)
        check(len(genome_names(mitozoa)) == 20, "the mitozoa excerpt should hold 20 genomes")
        check_file("mitozoa", mitozoa, tmp)
        awkward = os.path.join(tmp, "awkward.txt")
        awkward_file(awkward)
        # The distance mode's lines cannot be split when names hold tabs.
        check_file("awkward", awkward, tmp, distances_comparable=False)
        check_failures(tmp)
        check_other_modes(tmp)
    return finish("test_table_json")


if __name__ == "__main__":
    sys.exit(main())
