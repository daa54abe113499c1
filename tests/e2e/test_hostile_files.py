#!/usr/bin/env python3
"""The files a run reads besides the gene-order file (the parts of --merge,
the list of --pairs) and the files it writes, when they are hostile:

- an output path that is a file the run reads (also through a symbolic or a
  hard link): refused before any work, the input intact;
- an output path spelt as a standard stream when standard input and output
  are one file (/dev/null): the message names the stream the path spells;
- an output file whose name is as long as the system allows;
- a part or a pair list with an endless line (/dev/zero): the gene-order
  reader's line limit and message, at once;
- a line of 50 MB in a part or a pair list: the message quotes a short
  prefix and says that it cut it;
- a pair list with CR line ends, a genome whose name begins with '#', and a
  UTF-8 byte-order mark before a part or a pair list;
- parts of another gene-order file with the same names, or made with other
  settings, or with lengths the tool does not write ("007"): refused.

usage: test_hostile_files.py BINARY PROJECT_ROOT
"""
import os
import re
import subprocess
import sys
import tempfile

from e2e_support import (bounded, check, finish, has_asan, read_genomes, run, write_genomes,
                         write_related_genomes)

BINARY = os.path.abspath(sys.argv[1])
ROOT = os.path.abspath(sys.argv[2])
MITO = os.path.join(ROOT, "examples", "mito.txt")
UNIQUE = os.path.join(ROOT, "tests", "data", "mitozoa", "mitozoa_37genes_unique.txt")
LIMIT = 1 << 30  # the gene-order reader's line limit


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)
    return path


def read(path):
    with open(path, "rb") as f:
        return f.read()


def expect(what, p, status, stderr, stdout=b""):
    check(p.returncode == status, f"{what}: status {p.returncode}, want {status} "
                                  f"(stderr {p.stderr[:300]!r})")
    if isinstance(stderr, bytes):
        check(p.stderr == stderr, f"{what}: stderr {p.stderr[:300]!r}, want {stderr!r}")
    else:  # a compiled pattern
        check(stderr.fullmatch(p.stderr) is not None, f"{what}: stderr {p.stderr[:400]!r}")
    if stdout is not None:
        check(p.stdout == stdout, f"{what}: stdout {p.stdout[:200]!r}")


def check_outputs_never_overwrite_inputs(tmp):
    part = write(os.path.join(tmp, "part.tsv"), run([BINARY, "-d", "-f", MITO]).stdout)
    pairs = write(os.path.join(tmp, "list.txt"), b"Reference\tMixed\n")
    os.symlink("list.txt", os.path.join(tmp, "link.txt"))
    os.link(part, os.path.join(tmp, "hard.html"))
    merge = ["-f", MITO, "--merge", "part.tsv"]
    listed = ["-d", "-f", MITO, "--pairs", "list.txt"]
    rows = [
        (merge + ["--report", "part.tsv"], "--report part.tsv: is a part read by --merge"),
        (merge + ["--newick", "part.tsv"], "--newick part.tsv: is a part read by --merge"),
        (merge + ["--report", "hard.html"], "--report hard.html: is a part read by --merge"),
        (listed + ["--json", "list.txt"], "--json list.txt: is the pair list of --pairs"),
        (listed + ["--lengths", "link.txt"], "--lengths link.txt: is the pair list of --pairs"),
        (listed + ["--report", "./list.txt"], "--report ./list.txt: is the pair list of --pairs"),
    ]
    before = {path: read(path) for path in (part, pairs)}
    for args, message in rows:
        what = " ".join(args[3:])
        p = run([BINARY] + args, cwd=tmp)
        expect(what, p, 1, f"morvel: {message}; choose another name\n".encode())
        for path, data in before.items():
            check(read(path) == data, f"{what}: {os.path.basename(path)} changed")
        check(not [f for f in os.listdir(tmp) if ".morvel-" in f], f"{what}: temporary file left")


def check_streams_named_by_their_spelling():
    """Standard input and output are both /dev/null: only the spelling of
    the path tells which stream it means."""
    for path, stream in (("/dev/stdout", "the standard output"), ("/dev/stdin", "the standard input"),
                         ("/dev/fd/1", "the standard output"), ("/proc/self/fd/0", "the standard input")):
        p = run([BINARY, "-d", "-f", MITO, "--json", path], stdout=subprocess.DEVNULL)
        expect(f"--json {path}", p, 1,
               f"morvel: --json {path}: is {stream}; name a file of its own\n".encode(), stdout=None)


def check_long_output_names(tmp):
    want = run([BINARY, "-d", "-f", MITO, "--json", os.path.join(tmp, "short.jsonl")])
    for length in (241, 255):
        name = "j" * length
        p = run([BINARY, "-d", "-f", MITO, "--json", name], cwd=tmp)
        what = f"--json with a name of {length} bytes"
        expect(what, p, 0, b"", stdout=want.stdout)
        path = os.path.join(tmp, name)
        check(os.path.exists(path) and read(path) == read(os.path.join(tmp, "short.jsonl")),
              f"{what}: the file is not the JSON file")
        check(not [f for f in os.listdir(tmp) if ".morvel-" in f], f"{what}: temporary file left")
        if os.path.exists(path):
            os.unlink(path)


def check_endless_lines():
    # Memory bounded well above the limit, and well below what reading on
    # without one would take (no bound under AddressSanitizer, which
    # reserves terabytes up front).
    bound = None if has_asan(BINARY) else 4 * LIMIT
    limit_text = f"is longer than the limit of {LIMIT} bytes\n"
    # A part's line can hold no more than two names of the file and the
    # numbers of a pair: an endless one is refused at once, also in an
    # address space of 2 GB, which the gene-order reader's limit would fill.
    for space in (bound, None if bound is None else 2 * 1000 * 1000 * 1000):
        p = run(bounded([BINARY, "-d", "-f", MITO, "--merge", "/dev/zero"], space))
        expect(f"--merge /dev/zero in {space} bytes", p, 1, part_line_too_long("/dev/zero", 1))
    p = run(bounded([BINARY, "-d", "-f", MITO, "--pairs", "/dev/zero"], bound))
    expect("--pairs /dev/zero", p, 1, f"morvel: /dev/zero: line 1 {limit_text}".encode())


def part_line_too_long(path, line):
    """The message for a part's line longer than any pair of the file can be."""
    return re.compile(b"morvel: --merge: " + re.escape(path.encode()) + b" line %d: the line is "
                      b"longer than any line of a part can be \\(\\d{2,3} bytes: two genome names of "
                      b"the gene-order file and the numbers of a pair\\)\n" % line)


def check_long_lines_quoted_short(tmp):
    fifty_mb = 50 * 1000 * 1000
    cut = f"...' (cut after 64 of {fifty_mb} bytes)".encode()
    pair = run([BINARY, "-d", "-f", MITO]).stdout.splitlines(True)[0]
    part = write(os.path.join(tmp, "long_line.tsv"), pair + b"A" * fifty_mb + b"\n")
    p = run([BINARY, "-d", "-f", MITO, "--merge", part])
    expect("a part with a line of 50 MB", p, 1, part_line_too_long(part, 2))
    part = write(os.path.join(tmp, "long_name.tsv"), b"Reference\t" + b"B" * fifty_mb + b"\t1\n")
    p = run([BINARY, "-d", "-f", MITO, "--merge", part])
    expect("a part with a name of 50 MB", p, 1, part_line_too_long(part, 1))
    listed = write(os.path.join(tmp, "long.txt"), b"C" * fifty_mb + b"\tMixed\n")
    p = run([BINARY, "-d", "-f", MITO, "--pairs", listed])
    expect("a pair list with a name of 50 MB", p, 1,
           b"morvel: --pairs " + listed.encode() + b" line 1: no genome is named '" + b"C" * 64 +
           cut + b"\n")


def check_pair_lists_as_the_gene_order_file_reads_lines(tmp):
    genomes = write(os.path.join(tmp, "hash.txt"),
                    b">#1\na b c d\n>B\na -c -b d\n># comment\nd c b a\n")
    plain = run([BINARY, "-d", "-f", genomes]).stdout.splitlines(True)
    line = {tuple(l.split(b"\t")[:2]): l for l in plain}
    want = line[(b"#1", b"B")] + line[(b"B", b"#1")] + line[(b"# comment", b"#1")]
    for ends in (b"\n", b"\r", b"\r\n"):
        for bom in (b"", b"\xef\xbb\xbf"):
            text = bom + ends.join([b"# a comment", b"#1\tB", b"", b"B\t#1", b"# comment\t#1", b""])
            listed = write(os.path.join(tmp, "list.txt"), text)
            p = run([BINARY, "-d", "-f", genomes, "--pairs", listed])
            expect(f"a pair list with line ends {ends!r}, byte-order mark {bom!r}", p, 0, b"",
                   stdout=want)
    listed = write(os.path.join(tmp, "list.txt"), b"#A\tB\n")
    p = run([BINARY, "-d", "-f", genomes, "--pairs", listed])
    expect("a pair that reads like a comment", p, 1,
           b"morvel: --pairs " + listed.encode() + b" line 1: no genome is named '#A' (a line with "
           b"a tab lists a pair, also when it begins with '#'; a comment holds no tab)\n")


def check_byte_order_mark_before_a_part(tmp):
    plain = run([BINARY, "-d", "-f", MITO]).stdout
    table = write(os.path.join(tmp, "table.tsv"), b"")
    run([BINARY, "-d", "-f", MITO, "--lengths", table])
    for name, data in (("bom.txt", plain), ("bom.tsv", read(table))):
        part = write(os.path.join(tmp, name), b"\xef\xbb\xbf" + data)
        p = run([BINARY, "-f", MITO, "--merge", part])
        expect(f"a part after a byte-order mark ({name})", p, 0, b"", stdout=plain)


SAMPLE_FAULT = re.compile(rb"morvel: --merge: \S+ line (\d+): the pair '[^']*' -> '[^']*' has length (\d+) "
                rb"there, but (\d+) computed from \S+ \(the parts must be computed from this "
                rb"gene-order file, with the same --improve and --circular as this run\)\n")


def shards(args, shards_count, tmp, stem):
    parts = []
    for k in range(1, shards_count + 1):
        path = os.path.join(tmp, f"{stem}-{k}.tsv")
        write(path, run([BINARY] + args + ["--shard", f"{k}/{shards_count}"]).stdout)
        parts.append(path)
    return [a for path in parts for a in ("--merge", path)]


def check_parts_against_the_gene_order_file(tmp):
    # The same names over other gene orders: each genome takes the next
    # one's order.
    genomes = read_genomes(UNIQUE)
    other = write_genomes(os.path.join(tmp, "other.txt"), [
        (name, genomes[(k + 1) % len(genomes)][1]) for k, (name, _) in enumerate(genomes)])
    merge = shards(["-d", "-f", other], 3, tmp, "other")
    p = run([BINARY, "-f", UNIQUE] + merge)
    expect("parts of another file with the same names", p, 1, SAMPLE_FAULT, stdout=b"")
    # Made with --improve: merged with it, as the README says, and without.
    improved = shards(["-d", "--improve", "-f", UNIQUE], 3, tmp, "improved")
    want = run([BINARY, "-d", "--improve", "-f", UNIQUE]).stdout
    expect("parts made with --improve, merged with it",
           run([BINARY, "-f", UNIQUE, "--improve"] + improved), 0, b"", stdout=want)
    p = run([BINARY, "-f", UNIQUE] + improved)
    expect("parts made with --improve, merged without it", p, 1, SAMPLE_FAULT, stdout=b"")
    m = SAMPLE_FAULT.fullmatch(p.stderr)
    if m is not None:
        check(int(m.group(2)) < int(m.group(3)), f"the part's length is not the shorter one: {p.stderr!r}")
    # Lengths not written as the tool writes them.
    part = write(os.path.join(tmp, "zeros.tsv"), b"Reference\tInverted\t01\n")
    p = run([BINARY, "-f", MITO, "--merge", part])
    expect("a length with a leading zero", p, 1,
           b"morvel: --merge: " + part.encode() + b" line 1: expected the pair 'Reference' -> "
           b"'Inverted' with a whole number in the field length, found '01'\n")


def check_a_large_run_of_parts_passes(tmp):
    """Many parts, some empty: the sample reaches every part and passes."""
    genomes = os.path.join(tmp, "related.txt")
    write_related_genomes(genomes, 60, 20, seed=26)
    merge = shards(["-d", "-f", genomes], 70, tmp, "many")
    want = run([BINARY, "-d", "-f", genomes]).stdout
    expect("70 parts of 60 genomes", run([BINARY, "-f", genomes] + merge), 0, b"", stdout=want)


def main():
    with tempfile.TemporaryDirectory() as tmp:
        check_outputs_never_overwrite_inputs(tmp)
        check_streams_named_by_their_spelling()
        check_long_output_names(tmp)
        check_endless_lines()
        check_long_lines_quoted_short(tmp)
        check_pair_lists_as_the_gene_order_file_reads_lines(tmp)
        check_byte_order_mark_before_a_part(tmp)
        check_parts_against_the_gene_order_file(tmp)
        check_a_large_run_of_parts_passes(tmp)
    return finish("test_hostile_files")


if __name__ == "__main__":
    sys.exit(main())
