#!/usr/bin/env python3
"""Hostile and large inputs, end to end: each row has its exact outcome.

Files come from databases, spreadsheets and other tools, so the reader must
take binary bytes, NUL bytes (a binary file, refused), huge lines and huge files, special files and
broken paths without crashing, hanging or losing a fault: every row states the
exact standard output, standard error and exit status. The large inputs are
generated here into a temporary directory.

Usage: test_hostile_inputs.py BINARY PROJECT_ROOT   (exit status 0 = pass)
"""
import os
import random
import subprocess
import sys
import tempfile
import threading

from e2e_support import bounded, has_asan, plain_build_only, run

# Generous, only so that a hang fails the row instead of blocking the suite;
# no row is meant to come anywhere near it.
HANG_LIMIT = 600

MB = 1 << 20


class Case:
    def __init__(self, args, status, stdout=b"", stderr=b"", stdin=None, writer=None, skip=None,
                 address_space=None, user=None):
        self.args, self.status, self.stdout, self.stderr = args, status, stdout, stderr
        self.stdin, self.writer, self.skip = stdin, writer, skip
        self.address_space = address_space  # bytes the program may map, or None
        self.user = user or []  # a command that runs the program as another user


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)
    return path


def could_not_read(path):
    return Case(["-f", path], 1, stderr=b"read_genomes: could not read: " + path.encode() + b"\n")


def faulty(path, messages):
    """The reader's outcome for a file with missing or repeated genes."""
    return Case(["-f", path], 1,
                stdout=b"errors occured while reading " + path.encode() + b" -> exiting\n",
                stderr=b"".join(m + b"\n" for m in messages))


def distances(rows):
    return b"".join(a + b"\t" + b + b"\t" + str(d).encode() + b"\n" for a, b, d in rows)


def inversion_block(from_name, to_name, from_genes, to_genes, gene):
    """The default-mode block of a pair that differs by the orientation of one gene."""
    return (from_name + b" --> " + to_name + b":\n" + b" ".join(from_genes) + b"\n"
            + b"\tinversion(" + gene + b" )\n" + b" ".join(to_genes) + b"\n\n")


def flip_first(genes):
    return [b"-" + genes[0]] + genes[1:]


# ---- the rows -------------------------------------------------------------


def line_of(data, at):
    """The number of the line that holds byte `at`, line ends counted as the
    tool counts them (LF, CR, CR LF as one)."""
    head = data[:at]
    return 1 + head.count(b"\n") + head.count(b"\r") - head.count(b"\r\n")


def refused_as_binary(path):
    """A NUL byte among the first 64 KiB: no gene-order file, refused at once
    with the line of the first one."""
    with open(path, "rb") as f:
        head = f.read(1 << 16)
    line = line_of(head, head.index(b"\0"))
    return Case(["-f", path], 1, stderr=b"morvel: " + path.encode() + b": line %d: binary data "
                b"(a NUL byte) in a gene-order file\n" % line)


def binary_executable(tmp, binary):
    return refused_as_binary(binary)


def binary_bytes(tmp, binary):
    rng = random.Random(6)
    data = bytearray(range(256)) * 64
    rng.shuffle(data)
    return refused_as_binary(write(os.path.join(tmp, "binary.bin"), b"\x00" + bytes(data)))


def binary_gene_names(tmp, binary):
    # Names of arbitrary bytes except whitespace (which would split or be
    # stripped) and a leading sign (which would be taken off): they are kept
    # and printed byte for byte.
    rng = random.Random(7)
    allowed = [b for b in range(1, 256) if b not in b" \t\n\v\f\r"]
    first = [b for b in allowed if b not in b"+-#(]>"]

    def name():
        return bytes([rng.choice(first)] + [rng.choice(allowed) for _ in range(11)])

    genes = list(dict.fromkeys(name() for _ in range(6)))
    a, b = name(), name()
    path = write(os.path.join(tmp, "binary_genes.txt"),
                 b">" + a + b"\n" + b" ".join(genes) + b"\n>" + b + b"\n"
                 + b" ".join(flip_first(genes)) + b"\n")
    out = (inversion_block(a, b, genes, flip_first(genes), genes[0])
           + inversion_block(b, a, flip_first(genes), genes, genes[0]))
    return Case(["-f", path], 0, stdout=out)


NUL_GENES = [b"x\x00a", b"x\x00b", b"x"]  # distinct only when nothing stops at a NUL
NUL_FILE = (b">A\x00one\n" + b" ".join(NUL_GENES) + b"\n>B\x00two\n"
            + b" ".join(flip_first(NUL_GENES)) + b"\n>C\x00three\n" + b" ".join(NUL_GENES) + b"\n")


def nul_in_names(tmp, binary):
    return refused_as_binary(write(os.path.join(tmp, "nul.txt"), NUL_FILE))


def nul_in_a_gene_name(tmp, binary):
    return refused_as_binary(write(os.path.join(tmp, "nul_missing.txt"),
                                   b">A\r\n\r\na\x00b c\n>B\x00n\nc\n"))


def nul_after_the_first_64_kib(tmp, binary):
    # Past the bytes looked at, names are kept byte for byte, NUL bytes too.
    path = write(os.path.join(tmp, "late_nul.txt"), b"#" + b"c" * 70000 + b"\n" + NUL_FILE)
    a, b, c = b"A\x00one", b"B\x00two", b"C\x00three"
    return Case(["-d", "-f", path], 0,
                stdout=distances([(a, b, 1), (a, c, 0), (b, a, 1), (b, c, 1), (c, a, 0), (c, b, 1)]))


def sixty_million_empty_lines(tmp, binary):
    # Runs of line ends of every kind, across every block, before the genomes.
    ends = (b"\n" * 999 + b"\r\n" + b"\r" * 500) * 10000
    path = write(os.path.join(tmp, "empty_lines.txt"),
                 ends + b">A\n" + ends + b"x y z\n>B\n" + ends + b"x -y z\n" + ends)
    return Case(["-d", "-f", path], 0, stdout=distances([(b"A", b"B", 1), (b"B", b"A", 1)]))


def line_of_50_mb(tmp, binary):
    name = b"N" * (50 * MB)
    path = write(os.path.join(tmp, "long_line.txt"),
                 b"#" + b"c" * (50 * MB) + b"\n>" + name + b"\na b\n>B\n-a b\n")
    return Case(["-d", "-f", path], 0, stdout=distances([(name, b"B", 1), (b"B", name, 1)]))


def million_genes(count):
    return b" ".join(b"g%d" % k for k in range(count))


def one_genome_of_a_million_genes(tmp, binary):
    # One genome: no pair, so nothing to print.
    path = write(os.path.join(tmp, "million.txt"), b">A\n" + million_genes(10**6) + b"\n")
    return Case(["-f", path], 0)


def two_equal_genomes_of_a_million_genes(tmp, binary):
    genes = million_genes(10**6)
    path = write(os.path.join(tmp, "million_equal.txt"), b">A\n" + genes + b"\n>B\n" + genes + b"\n")
    return Case(["-f", path], 0, stdout=b"A = B\n\nB = A\n\n")


def two_genomes_of_a_million_genes(tmp, binary):
    # B is A with one long stretch inverted: one inversion either way.
    n = 10**6
    genes = [b"g%d" % k for k in range(n)]
    inverted = genes[:100] + [b"-" + g for g in reversed(genes[100:n // 2])] + genes[n // 2:]
    path = write(os.path.join(tmp, "million_two.txt"),
                 b">A\n" + b" ".join(genes) + b"\n>B\n" + b" ".join(inverted) + b"\n")
    return Case(["-d", "-f", path], 0, stdout=distances([(b"A", b"B", 1), (b"B", b"A", 1)]))


def many_genomes_each_missing_a_gene(tmp, binary):
    # 100,000 genomes beside a complete one, each lacking one of ten genes:
    # every genome is reported, in file order, before the program ends.
    genes = [b"x%d" % k for k in range(10)]
    parts = [b">Full\n" + b" ".join(genes) + b"\n"]
    messages = []
    for i in range(100000):
        lacking = i % len(genes)
        parts.append(b">G%d\n" % i + b" ".join(g for k, g in enumerate(genes) if k != lacking) + b"\n")
        messages.append(b"G%d: missing gene " % i + genes[lacking])
    path = write(os.path.join(tmp, "lacking.txt"), b"".join(parts))
    return faulty(path, messages)


def gene_names_of_100000_characters(tmp, binary):
    # Long names sharing a long prefix, so that any comparison has to look far.
    genes = [b"p" * 100000 + b"1", b"p" * 100000 + b"2", b"q" * 100000]
    path = write(os.path.join(tmp, "long_names.txt"),
                 b">A\n" + b" ".join(genes) + b"\n>B\n" + b" ".join(flip_first(genes)) + b"\n")
    out = (inversion_block(b"A", b"B", genes, flip_first(genes), genes[0])
           + inversion_block(b"B", b"A", flip_first(genes), genes, genes[0]))
    return Case(["-f", path], 0, stdout=out)


def ends_inside_a_gene_line(tmp, binary):
    # Losing the last token or the last line would leave B incomplete.
    path = write(os.path.join(tmp, "no_newline.txt"), b">A\na b c\n>B\n-a b c")
    return Case(["-d", "-f", path], 0, stdout=distances([(b"A", b"B", 1), (b"B", b"A", 1)]))


def ends_inside_a_header(tmp, binary):
    path = write(os.path.join(tmp, "no_newline_header.txt"), b">A\na b\n>B")
    return faulty(path, [b"B: missing gene a", b"B: missing gene b"])


def ends_with_a_carriage_return(tmp, binary):
    path = write(os.path.join(tmp, "cr_end.txt"), b">A\r\na b\r\n>B\r\n-a b\r")
    return Case(["-d", "-f", path], 0, stdout=distances([(b"A", b"B", 1), (b"B", b"A", 1)]))


def ten_million_genes_on_one_line(tmp, binary):
    # 10^7 gene names of 20 bytes: a 200 MB line, far below the line limit,
    # must be read. One genome: nothing to print.
    path = os.path.join(tmp, "ten_million.txt")
    with open(path, "wb") as f:
        f.write(b">A\n")
        for start in range(0, 10**7, 10**5):
            f.write(b"".join(b"gene%016d " % k for k in range(start, start + 10**5)))
        f.write(b"\n")
    return Case(["-f", path], 0)


LINE_LIMIT = 1 << 30  # bytes; the reader's bound on one line


def endless_fifo(tmp):
    """A FIFO that holds one endless line of text, and its writer."""
    path = os.path.join(tmp, "endless")
    os.mkfifo(path)

    def writer():
        try:
            with open(path, "wb") as f:
                while True:
                    f.write(b"a" * MB)
        except (BrokenPipeError, OSError):
            pass
    return path, writer


def endless_line_at_the_line_limit(tmp, binary):
    # With room for the endless line, the reader stops at its bound; the
    # address-space limit only turns a runaway into a failure.
    path, writer = endless_fifo(tmp)
    return Case(["-f", path], 1, stderr=b"morvel: " + path.encode() +
                b": line 1 is longer than the limit of %d bytes\n" % LINE_LIMIT,
                writer=writer, address_space=4 * LINE_LIMIT)


def endless_line_out_of_memory(tmp, binary):
    # Without room for the line, allocating it fails: a message, not an abort.
    path, writer = endless_fifo(tmp)
    return Case(["-f", path], 1, stderr=b"morvel: out of memory while reading " + path.encode() + b"\n",
                writer=writer, address_space=256 * MB)


def dev_zero(tmp, binary):
    # Endless NUL bytes: a binary file, refused before any line is read.
    return refused_as_binary("/dev/zero")


def genomes_without_end_out_of_memory(tmp, binary):
    # Short lines without end (a header, then the same genome over and over)
    # fill memory with genomes instead of one line.
    def writer():
        try:
            with open(path, "wb") as f:
                while True:
                    f.write(b">G\na b c d e f g h\n" * 10000)
        except (BrokenPipeError, OSError):
            pass

    path = os.path.join(tmp, "fifo")
    os.mkfifo(path)
    return Case(["-f", path], 1, stderr=b"morvel: out of memory while reading " + path.encode() + b"\n",
                writer=writer, address_space=256 * MB)


SMALL = b">A\na b c\n>B\n-a b c\n"
SMALL_DISTANCES = distances([(b"A", b"B", 1), (b"B", b"A", 1)])


def fifo(tmp, binary):
    path = os.path.join(tmp, "fifo")
    os.mkfifo(path)

    def writer():
        with open(path, "wb") as f:  # blocks until the program opens the FIFO
            f.write(SMALL)

    return Case(["-d", "-f", path], 0, stdout=SMALL_DISTANCES, writer=writer)


def dev_stdin(tmp, binary):
    return Case(["-d", "-f", "/dev/stdin"], 0, stdout=SMALL_DISTANCES, stdin=SMALL)


def unreadable_file(tmp, binary):
    path = write(os.path.join(tmp, "unreadable.txt"), SMALL)
    os.chmod(path, 0)
    if os.getuid() != 0:
        return could_not_read(path)
    # Mode 000 does not stop root from reading: the program runs as nobody,
    # who may pass through the folder but not read the file.
    os.chmod(tmp, 0o755)
    case = could_not_read(path)
    case.user = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]
    return case


def missing_file(tmp, binary):
    return could_not_read(os.path.join(tmp, "does-not-exist.txt"))


def path_through_a_file(tmp, binary):
    # Opening fails with "not a directory", whoever runs the test.
    return could_not_read(os.path.join(write(os.path.join(tmp, "plain.txt"), SMALL), "x"))


def directory(tmp, binary):
    # A directory opens but cannot be read: a read error, never an empty file.
    return could_not_read(tmp)


ROWS = [
    binary_executable, binary_bytes, binary_gene_names,
    nul_in_names, nul_in_a_gene_name, nul_after_the_first_64_kib, sixty_million_empty_lines,
    line_of_50_mb,
    one_genome_of_a_million_genes, two_equal_genomes_of_a_million_genes, two_genomes_of_a_million_genes,
    many_genomes_each_missing_a_gene,
    gene_names_of_100000_characters,
    ten_million_genes_on_one_line, endless_line_at_the_line_limit, endless_line_out_of_memory, dev_zero,
    genomes_without_end_out_of_memory,
    ends_inside_a_gene_line, ends_inside_a_header, ends_with_a_carriage_return,
    fifo, dev_stdin,
    unreadable_file, missing_file, path_through_a_file, directory,
]


def show(data):
    return repr(data[:200]) + (" ... (%d bytes)" % len(data) if len(data) > 200 else "")


def first_difference(want, got):
    n = next((k for k, (x, y) in enumerate(zip(want, got)) if x != y), min(len(want), len(got)))
    return "first difference at byte %d: want %s, got %s" % (
        n, show(want[n:n + 80]), show(got[n:n + 80]))


def starts_within(binary, size):
    """Whether the program starts at all within that address space: a
    sanitizer build reserves terabytes of it up front."""
    p = run(bounded([binary, "--version"], size), stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, timeout=HANG_LIMIT)
    return p.returncode == 0


def run_row(row, binary):
    with tempfile.TemporaryDirectory() as tmp:
        case = row(tmp, binary)
        if case.address_space is not None and has_asan(binary):
            plain_build_only(row.__name__)
            return "left out"
        if case.address_space is not None and not starts_within(binary, case.address_space):
            case.skip = ("the program does not start within %d MB of address space "
                         "(a sanitizer build?)" % (case.address_space // MB))
        if case.skip:
            print("SKIP %s: %s" % (row.__name__, case.skip))
            return None
        if case.writer:
            threading.Thread(target=case.writer, daemon=True).start()
        try:
            p = run(case.user + bounded([binary] + case.args, case.address_space),
                    input=case.stdin, timeout=HANG_LIMIT)
        except subprocess.TimeoutExpired:
            return ["no end after %d s" % HANG_LIMIT]
        problems = []
        if p.returncode != case.status:
            problems.append("exit status %d, want %d (stderr %s)" % (p.returncode, case.status, show(p.stderr)))
        for label, want, got in (("stdout", case.stdout, p.stdout), ("stderr", case.stderr, p.stderr)):
            if want != got:
                problems.append("%s differs: %s" % (label, first_difference(want, got)))
        return problems


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: test_hostile_inputs.py BINARY PROJECT_ROOT")
    binary = os.path.abspath(sys.argv[1])
    passed = failed = skipped = 0
    for row in ROWS:
        problems = run_row(row, binary)
        if problems == "left out":
            continue
        if problems is None:
            skipped += 1
        elif problems:
            failed += 1
            for p in problems:
                print("FAIL %s: %s" % (row.__name__, p))
        else:
            passed += 1
            print("ok   %s" % row.__name__)
    print("%d passed, %d failed, %d skipped" % (passed, failed, skipped))
    # A row that could not run makes the script a skip in CTest (77), so
    # that CI sees it.
    return 1 if failed else 77 if skipped else 0


if __name__ == "__main__":
    sys.exit(main())
