#!/usr/bin/env python3
"""--merge: the distance-mode outputs of --shard K/M runs, or table files made
from them, assembled without computing a pair, give the plain run byte for
byte: the distance lines, and with --phylip every matrix variant. The genome
names include repeats, a tab, a backslash and the empty name. Also: a shard
read through a pipe, a shard cut short, a shard left out, and output that
cannot be written.

usage: test_merge.py BINARY PROJECT_ROOT
"""
import os
import sys
import tempfile

from e2e_support import check, finish, runner, write_related_genomes

BINARY = os.path.abspath(sys.argv[1])
run = runner(BINARY, timeout=300)
TABLE_HEADER = ("first\tsecond\tlength\tinversions\ttranspositions\t"
                "inverse_transpositions\ttdrls\n")


def odd_name(g):
    """Names that a careless reader would split or match wrongly."""
    return {0: "", 3: "tab\there", 4: "back\\slash", 7: "same", 8: "same",
            9: "same"}.get(g, f"genome {g}")


def ordered_pairs(names):
    return [(a, b) for i, a in enumerate(names) for j, b in enumerate(names) if i != j]


def escape(name):
    return (name.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n")
            .replace("\r", "\\r"))


def as_table(distance_text, pairs):
    """A table file holding the same pairs as `distance_text`, whose lines are
    `pairs` in order; the length is taken after the last tab (names may hold
    tabs). The counts by kind only need to be whole numbers."""
    lines = distance_text.decode().splitlines()
    assert len(lines) == len(pairs)
    rows = [TABLE_HEADER]
    for (a, b), line in zip(pairs, lines):
        n = line.rsplit("\t", 1)[1]
        rows.append(f"{escape(a)}\t{escape(b)}\t{n}\t{n}\t0\t0\t0\n")
    return "".join(rows).encode()


def main():
    with tempfile.TemporaryDirectory() as tmp:
        genomes = os.path.join(tmp, "genomes.txt")
        write_related_genomes(genomes, 31, 14, 3, odd_name)
        names = [odd_name(g) for g in range(31)]
        plain = run("-d", "-f", genomes)
        check(plain.returncode == 0 and plain.stdout.count(b"\n") == 31 * 30,
              f"plain -d run: {plain.returncode} {plain.stderr!r}")
        all_pairs = ordered_pairs(names)

        for m in (1, 3, 8, 40):  # 40: more shards than genomes, so some are empty
            parts, tables, done = [], [], 0
            for k in range(1, m + 1):
                part = run("-d", "--shard", f"{k}/{m}", "-f", genomes)
                check(part.returncode == 0, f"shard {k}/{m}: {part.stderr!r}")
                path = os.path.join(tmp, f"part-{m}-{k:03d}.txt")
                with open(path, "wb") as f:
                    f.write(part.stdout)
                parts.append(path)
                count = part.stdout.count(b"\n")
                table = os.path.join(tmp, f"part-{m}-{k:03d}.tsv")
                with open(table, "wb") as f:
                    f.write(as_table(part.stdout, all_pairs[done:done + count]))
                tables.append(table)
                done += count
            # Alternate the two formats from one file to the next.
            mixed = [tables[k] if k % 2 else parts[k] for k in range(m)]
            for label, files in (("distance", parts), ("table", tables), ("mixed", mixed)):
                merge_args = [a for p in files for a in ("--merge", p)]
                got = run("-f", genomes, *merge_args)
                check((got.returncode, got.stdout, got.stderr) == (0, plain.stdout, b""),
                      f"{m} {label} shards: status {got.returncode}, {got.stderr!r}")
                for variant in ("--phylip", "--phylip=min", "--phylip=max", "--phylip=mean"):
                    want = run("-f", genomes, variant)
                    got = run("-f", genomes, variant, *merge_args)
                    check(want.returncode == 0 and got.stdout == want.stdout and
                          got.returncode == 0,
                          f"{m} {label} shards {variant}: {got.stderr!r}")

        # The tree and the report's page from the shards are those of a plain
        # run (the page records its scenarios itself; the run only counted).
        merge_args = [a for p in parts for a in ("--merge", p)]
        for option, suffix in (("--newick", "nwk"), ("--report", "html")):
            want, got = (os.path.join(tmp, f"{k}.{suffix}") for k in ("plain", "merged"))
            a = run("-d", "-f", genomes, option, want)
            b = run("-f", genomes, option, got, *merge_args)
            check(a.returncode == 0 and b.returncode == 0 and
                  open(want, "rb").read() == open(got, "rb").read(),
                  f"{option} from shards differs from a plain run: {b.stderr!r}")

        # A shard read from a pipe, the other from a file.
        first = run("-d", "--shard", "1/2", "-f", genomes).stdout
        second = os.path.join(tmp, "second.txt")
        with open(second, "wb") as f:
            f.write(run("-d", "--shard", "2/2", "-f", genomes).stdout)
        got = run("-f", genomes, "--merge", "/dev/stdin", "--merge", second, input=first)
        check((got.returncode, got.stdout) == (0, plain.stdout),
              f"pipe: status {got.returncode}, {got.stderr!r}")

        # A task killed while writing leaves its last line incomplete.
        cut = os.path.join(tmp, "cut.txt")
        with open(cut, "wb") as f:
            f.write(first[:first.rindex(b"\n") - 1])
        got = run("-f", genomes, "--merge", cut, "--merge", second)
        line = first.count(b"\n")
        pair = all_pairs[line - 1]
        want = (f"morvel: --merge: {cut} line {line}: expected the pair '{pair[0]}' -> "
                f"'{pair[1].replace(chr(9), chr(92) + 't')}', found a last line without its "
                "line end (is the file cut short?)\n")
        check((got.returncode, got.stdout, got.stderr.decode()) == (1, b"", want),
              f"cut shard: {got.returncode} {got.stderr!r}, wanted {want!r}")

        # The first shard left out.
        got = run("-f", genomes, "--merge", second)
        check(got.returncode == 1 and got.stdout == b"" and
              b"(a pair further on: is a file missing, or out of order?)" in got.stderr,
              f"missing shard: {got.returncode} {got.stderr!r}")

        # Output that cannot be written is a failure, as for a plain run.
        full_merge = os.path.join(tmp, "all.txt")
        with open(full_merge, "wb") as f:
            f.write(plain.stdout)
        with open("/dev/full", "wb") as full:
            got = run("-f", genomes, "--merge", full_merge, stdout=full, timeout=60)
        check((got.returncode, got.stderr) ==
              (1, b"morvel: error writing standard output: No space left on device\n"),
              f"/dev/full: {got.returncode} {got.stderr!r}")

    return finish("test_merge")


if __name__ == "__main__":
    sys.exit(main())
