#!/usr/bin/env python3
"""--circular=GENE end to end.

The oracle: a file whose genomes are rotations and strand flips of the mitozoa
genomes, read with --circular=GENE, must give byte for byte the output of a file
in which every genome is written starting with GENE in forward orientation. For
GENE = cox1 that file is the original one; for another gene the script writes
it itself. Without the option the rotations must count as rearranged.

Usage: test_circular.py BINARY PROJECT_ROOT   (exit status 0 = pass)
"""
import os
import sys
import tempfile

from e2e_support import check, fail, finish, flip, read_genomes, run, write_genomes


def first_difference(a, b):
    la, lb = a.split(b"\n"), b.split(b"\n")
    for n, (x, y) in enumerate(zip(la, lb), 1):
        if x != y:
            return "line %d: %r != %r" % (n, x[:120], y[:120])
    return "lengths %d != %d lines" % (len(la), len(lb))


def expect_same_output(binary, args_a, args_b, what):
    ra, oa, ea = run([binary] + args_a)
    rb, ob, eb = run([binary] + args_b)
    check(ra == 0 and rb == 0, "%s: exit statuses %d, %d (stderr %r %r)" % (what, ra, rb, ea[:200], eb[:200]))
    check(ea == b"" and eb == b"", "%s: unexpected standard error %r %r" % (what, ea[:200], eb[:200]))
    check(len(oa) > 0, "%s: no output" % what)
    check(oa == ob, "%s: outputs differ, %s" % (what, first_difference(oa, ob)))


def start_with(genes, gene):
    """The circular genome `genes` read from `gene` on the strand where it is forward."""
    if "-" + gene in genes:
        genes = [flip(g) for g in reversed(genes)]
    k = genes.index(gene)
    return genes[k:] + genes[:k]


def distances(output):
    result = {}
    for line in output.decode().splitlines():
        a, b, d = line.split("\t")
        result[(a, b)] = int(d)
    return result


def main():
    binary, root = os.path.abspath(sys.argv[1]), sys.argv[2]
    data = os.path.join(root, "tests", "data", "mitozoa")
    original = os.path.join(data, "mitozoa_37genes_unique.txt")
    rotated = os.path.join(data, "mitozoa_37genes_unique_rotated.txt")
    genomes_orig = read_genomes(original)
    genomes_rot = read_genomes(rotated)
    check([n for n, _ in genomes_orig] == [n for n, _ in genomes_rot], "rotated file has other genomes")
    check(all(o != r for (_, o), (_, r) in zip(genomes_orig, genomes_rot)),
          "some rotated genome keeps its original order")

    # The original file writes every genome from cox1 on its forward strand.
    for mode in ([], ["-d"]):
        expect_same_output(binary, mode + ["-f", original],
                           mode + ["--circular=cox1", "-f", rotated],
                           "rotated --circular=cox1 %s vs original" % " ".join(mode))

    with tempfile.TemporaryDirectory() as tmp:
        # Another start gene, on a part of the file to keep the run short: the
        # file written from nad1 (mirrored where nad1 is reversed) is the oracle.
        part = genomes_rot[:30]
        part_rot = os.path.join(tmp, "part_rotated.txt")
        part_nad1 = os.path.join(tmp, "part_nad1.txt")
        write_genomes(part_rot, part)
        write_genomes(part_nad1, [(n, start_with(g, "nad1")) for n, g in part])
        for mode in ([], ["-d"]):
            expect_same_output(binary, mode + ["-f", part_nad1],
                               mode + ["-f", part_rot, "--circular", "nad1"],
                               "rotated --circular nad1 %s vs file written from nad1" % " ".join(mode))

        # The outputs of the extension options, on a part of the file. Each run
        # reads "genomes.txt" in a directory of its own, since the HTML report
        # names its input file.
        part_cox1_dir = os.path.join(tmp, "from_cox1")
        part_rot_dir = os.path.join(tmp, "rotated")
        for d, gs in ((part_cox1_dir, genomes_orig[:30]), (part_rot_dir, part)):
            os.mkdir(d)
            write_genomes(os.path.join(d, "genomes.txt"), gs)
        extensions = [(["--threads", "2"], None), (["--phylip"], None), (["--phylip=mean"], None),
                      (["--report", "page.html"], "page.html"), (["-d", "--report=page.html"], "page.html")]
        for ext_args, written in extensions:
            what = "rotated --circular=cox1 %s vs original" % " ".join(ext_args)
            probe = run([binary] + ext_args + ["-f", "genomes.txt"], cwd=part_cox1_dir)
            if b"unrecognized option" in probe.stderr:
                fail("%s: the binary has no such option" % what)
                continue
            a = probe
            b = run([binary] + ext_args + ["--circular=cox1", "-f", "genomes.txt"], cwd=part_rot_dir)
            check(a.returncode == 0 and b.returncode == 0,
                  "%s: exit statuses %d, %d (stderr %r %r)" % (what, a.returncode, b.returncode,
                                                             a.stderr[:200], b.stderr[:200]))
            check(a.stdout == b.stdout, "%s: outputs differ, %s" % (what, first_difference(a.stdout, b.stdout)))
            if written:
                with open(os.path.join(part_cox1_dir, written), "rb") as f:
                    page_a = f.read()
                with open(os.path.join(part_rot_dir, written), "rb") as f:
                    page_b = f.read()
                check(len(page_a) > 0 and page_a == page_b,
                      "%s: %s differs, %s" % (what, written, first_difference(page_a, page_b)))

        # Originals and their rotations side by side: rearranged without the
        # option, equal with it.
        pairs = os.path.join(tmp, "pairs.txt")
        sample = list(range(0, len(genomes_orig), 12))
        both = [genomes_orig[k] for k in sample] + [("rot " + genomes_rot[k][0], genomes_rot[k][1]) for k in sample]
        write_genomes(pairs, both)
        rc, out, err = run([binary, "-d", "-f", pairs])
        check(rc == 0 and err == b"", "pairs without option: status %d, stderr %r" % (rc, err))
        linear = distances(out)
        rc, out, err = run([binary, "-d", "--circular=cox1", "-f", pairs])
        check(rc == 0 and err == b"", "pairs with option: status %d, stderr %r" % (rc, err))
        circular = distances(out)
        for k in sample:
            name = genomes_orig[k][0]
            for key in ((name, "rot " + name), ("rot " + name, name)):
                check(linear.get(key, 0) > 0, "%s: rotation counts as equal without --circular" % (key,))
                check(circular.get(key) == 0, "%s: distance %r with --circular, want 0" % (key, circular.get(key)))

        # Errors. The reader's own faults, and an empty file, come before the
        # check of the gene.
        empty = os.path.join(tmp, "empty.txt")
        with open(empty, "w") as f:
            f.write("# nothing\n")
        faulty = os.path.join(tmp, "faulty.txt")
        with open(faulty, "w") as f:
            f.write(">A\na b c\n>B\na b\n")
        missing = os.path.join(tmp, "does_not_exist.txt")
        unknown = "morvel: --circular: gene '%s' does not occur in %s\n"
        no_name = b"morvel: --circular needs a gene name\n"
        cases = [
            # (name, args, expected stdout, expected stderr or None for "starts with")
            ("unknown gene", ["--circular=cox4", "-f", original], b"", (unknown % ("cox4", original)).encode()),
            ("names compare exactly", ["-d", "-f", rotated, "--circular=COX1"], b"",
             (unknown % ("COX1", rotated)).encode()),
            ("the placeholder is no gene", ["--circular=INVALID_GENE_0", "-f", original], b"",
             (unknown % ("INVALID_GENE_0", original)).encode()),
            ("empty gene after =", ["--circular=", "-f", original], b"", no_name),
            ("empty gene as next word", ["-f", original, "--circular", ""], b"", no_name),
            ("empty gene before a help option", ["--circular=", "-h"], b"", no_name),
            ("file that cannot be read", ["--circular=x", "-f", missing], b"",
             ("read_genomes: could not read: %s\n" % missing).encode()),
            ("faulty file", ["--circular=x", "-f", faulty],
             ("errors occured while reading %s -> exiting\n" % faulty).encode(), b"B: missing gene c\n"),
            ("file without genomes", ["--circular=x", "-f", empty], b"No genomes in the file!\n", b""),
        ]
        for name, args, want_out, want_err in cases:
            rc, out, err = run([binary] + args)
            check(rc == 1, "%s: exit status %d, want 1" % (name, rc))
            check(out == want_out, "%s: stdout %r, want %r" % (name, out[:200], want_out))
            check(err == want_err, "%s: stderr %r, want %r" % (name, err[:200], want_err))

    return finish("test_circular")


if __name__ == "__main__":
    sys.exit(main())
