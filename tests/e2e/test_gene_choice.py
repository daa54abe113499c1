#!/usr/bin/env python3
"""The choice of genes and genomes, the vocabulary on text input, and
--write-compared, end to end on MitoZoa's gene orders with their own names.

Oracles:
- --genes=common: a file that this script restricts itself (its own reading
  of the names: trnL(CUN) -> trnL1 and the like, the MitoZoa conventions; the
  genes that every genome holds exactly once) gives byte for byte the pair
  lines of the original file read with the options.
- --write-compared: reading the written file back gives byte for byte the
  same -d lines, scenario blocks, --lengths table and --json lines.
- Without these options, nothing changes: the refusal of genomes whose genes
  differ is the reader's, word for word, and the same with a choice option
  that leaves nothing out.

Usage: test_gene_choice.py BINARY PROJECT_ROOT   (exit status 0 = pass)
"""
import html.parser
import json
import os
import re
import sys
import tempfile

from e2e_support import check, finish, read_genomes, run, write_genomes

# The MitoZoa names of the two leucine and serine tRNAs: codon families and
# the anticodons some rows give instead.
LEU_SER = {"CUN": "1", "UUR": "2", "UAG": "1", "UAA": "2",
           "AGY": "1", "AGN": "1", "UCN": "2", "UGA": "2"}
SUBSET = 400  # genomes of the file in the -d runs, to keep them short
ROUND_TRIP = 100  # genomes in the runs that write every scenario


def mitozoa_name(name):
    m = re.fullmatch(r"trn([A-Z])\((\w{3})\)", name)
    if not m:
        return name
    acid, triple = m.group(1), m.group(2).upper()
    return "trn" + acid + (LEU_SER.get(triple, "") if acid in "LS" else "")


def named(genomes):
    """Genomes with their genes named as the vocabulary names them."""
    out = []
    for name, tokens in genomes:
        out.append((name, [("-" if t[0] == "-" else "") + mitozoa_name(t.lstrip("-"))
                           for t in tokens]))
    return out


def common_genes(genomes, leave_out=lambda gene: False):
    """Each genome restricted to the genes every genome holds exactly once."""
    bare = [[t.lstrip("-") for t in genes if not leave_out(t.lstrip("-"))] for _, genes in genomes]
    every = set(g for genes in bare for g in genes)
    common = {g for g in every if all(genes.count(g) == 1 for genes in bare)}
    return [(name, [t for t in genes if t.lstrip("-") in common]) for name, genes in genomes]


def partial(genomes):
    """The genomes that lack or repeat one of the 14 protein and rRNA genes
    that nearly all hold: left out, so that enough genes stay common."""
    core = ["atp6", "cob", "cox1", "cox2", "cox3", "nad1", "nad2", "nad3", "nad4", "nad4L",
            "nad5", "nad6", "rrnL", "rrnS"]
    return [name for name, genes in genomes
            if any([t.lstrip("-") for t in genes].count(g) != 1 for g in core)]


def check_common(binary, tmp, source):
    genomes = read_genomes(source)[:SUBSET]
    original = os.path.join(tmp, "subset.txt")
    write_genomes(original, genomes)
    gone = partial(named(genomes))
    kept = [(n, g) for n, g in named(genomes) if n not in gone]
    leave = [a for n in gone for a in ("--leave-out-genome", n)]
    base = ["-d", "-f", original, "--genes=common", "--gene-vocabulary=animal-mitochondrial"] + leave
    for label, extra, rule in (("all genes", [], lambda g: False),
                               ("without tRNAs", ["--leave-out-genes=trn*"],
                                lambda g: g.startswith("trn"))):
        expected = os.path.join(tmp, "expected.txt")
        restricted = common_genes(kept, rule)
        write_genomes(expected, restricted)
        code, out, err = run([binary] + base + extra)
        code2, out2, err2 = run([binary, "-d", "-f", expected])
        check(code == 0 and code2 == 0, "%s: statuses %d %d: %r" % (label, code, code2, err[-300:]))
        check(out == out2 and len(out) > 0, "%s: the pair lines differ from the oracle's" % label)
        genes = len(restricted[0][1])
        check(("keeps %d of " % genes).encode() in err,
              "%s: standard error does not say that %d genes are kept: %r" % (label, genes, err[:300]))
        check(("left out %d genomes: " % len(gone)).encode() in err,
              "%s: standard error does not name the %d genomes left out" % (label, len(gone)))
        check(b"left out trnL1: " not in err or label == "all genes",
              "%s: tRNAs left out by pattern are also listed as not common" % label)
        every = sorted(set(t.lstrip("-") for _, genes in kept for t in genes))
        left = [g for g in every if rule(g)] + [
            g for g in every if not rule(g) and g not in (t.lstrip("-") for t in restricted[0][1])]
        check_report(binary, tmp, base + extra, left, gone)


class source_line(html.parser.HTMLParser):
    """The attributes and text of the page's line about its source."""

    def __init__(self):
        super().__init__()
        self.attrs, self.text, self.inside = None, "", False

    def handle_starttag(self, tag, attrs):
        if dict(attrs).get("id") == "source":
            self.attrs, self.inside = dict(attrs), True

    def handle_endtag(self, tag):
        self.inside = False

    def handle_data(self, data):
        if self.inside:
            self.text += data


def check_report(binary, tmp, args, genes, genomes):
    """The page names the source format and lists what was left out."""
    page = os.path.join(tmp, "page.html")
    code, _, err = run([binary] + args + ["--report", page])
    check(code == 0, "--report: status %d %r" % (code, err[-300:]))
    parser = source_line()
    with open(page, encoding="utf-8") as f:
        parser.feed(f.read())
    check(parser.attrs is not None, "--report: the page has no line about its source")
    if parser.attrs is None:
        return
    check(parser.attrs.get("data-format") == "text", "--report: format %r" % parser.attrs)
    check(json.loads(parser.attrs["data-left-out-genes"]) == genes,
          "--report: left-out genes %r, expected %r" % (parser.attrs["data-left-out-genes"], genes))
    check(json.loads(parser.attrs["data-left-out-genomes"]) == genomes,
          "--report: left-out genomes differ")
    check(parser.text.startswith("Read from the text format; left out %d genes: " % len(genes)),
          "--report: the line says %r" % parser.text[:200])


def check_round_trip(binary, tmp, source, options, what):
    """--write-compared, read back: the same outputs, byte for byte."""
    written = os.path.join(tmp, "compared.txt")
    outputs = {}
    for label, args in (("first", ["-f", source] + options + ["--write-compared", written]),
                        ("again", ["-f", written])):
        lengths, json = os.path.join(tmp, label + ".tsv"), os.path.join(tmp, label + ".jsonl")
        code, blocks, err = run([binary] + args + ["--lengths", lengths, "--json", json])
        code_d, distances, err_d = run([binary] + args + ["-d"])
        check(code == 0 and code_d == 0, "%s, %s: statuses %d %d: %r" % (what, label, code, code_d,
                                                                        (err + err_d)[-300:]))
        with open(lengths, "rb") as f, open(json, "rb") as g:
            outputs[label] = (blocks, distances, f.read(), g.read())
        if label == "first":
            with open(written) as f:
                header = [line for line in f if line.startswith("#")]
            check(any(source in line for line in header), "%s: the header does not name %s: %r"
                  % (what, source, header))
    for k, output in enumerate(("the scenario blocks", "the -d lines", "--lengths", "--json")):
        check(outputs["first"][k] == outputs["again"][k] and len(outputs["first"][k]) > 0,
              "%s: %s differ when the written file is read back" % (what, output))
    return written


def check_unchanged_refusal(binary, tmp, source):
    """Genomes whose genes differ: the reader's refusal, word for word, with
    and without a choice option that leaves nothing out of the faulty part."""
    genomes = read_genomes(source)[:SUBSET]
    original = os.path.join(tmp, "subset.txt")
    write_genomes(original, genomes)
    plain = run([binary, "-d", "-f", original])
    check(plain[0] == 1 and plain[1].endswith(b"-> exiting\n") and plain[2] != b"",
          "the plain reader does not refuse the file: %r" % (plain[1][-200:],))
    chosen = run([binary, "-d", "-f", original, "--leave-out-genes=nothing-matches-this"])
    check(chosen == plain, "a choice that leaves nothing out changes the refusal: %r" % (
        chosen[2][:300],))


def check_chloroplasts(binary, tmp, root):
    """The six moss chloroplasts: their inverted repeat holds the rRNA genes
    and some tRNAs twice, so --genes=common leaves those out and names them;
    what is compared holds every kept gene once in every genome."""
    source = os.path.join(root, "tests", "data", "genbank", "chloroplasts_6.gb")
    written = os.path.join(tmp, "chloroplasts.txt")
    code, out, err = run([binary, "-d", "-f", source, "--genes=common", "--write-compared", written])
    check(code == 0, "chloroplasts: status %d %r" % (code, err[-300:]))
    text = err.decode()
    for gene in ("rrn23", "rrn4.5", "rrn5", "trnR-ACG"):
        check(re.search(r"^morvel: left out %s: .*repeated in [56] genomes" % re.escape(gene), text,
                        re.M), "chloroplasts: %s is not named as repeated: %r" % (gene, text[:400]))
    check("not recognised and kept as written:" in text and " atpl" in text,
          "chloroplasts: the slip atpl is not listed")
    check(re.search(r"^morvel: --genes=common keeps \d+ of \d+ genes in 6 genomes", text, re.M),
          "chloroplasts: the count of kept genes is missing")
    check("alone cost the most genes: " in text, "chloroplasts: the costliest genomes are not named")
    genomes = read_genomes(written)
    sets = [sorted(g.lstrip("-") for g in genes) for _, genes in genomes]
    check(len(genomes) == 6 and len(sets[0]) > 50 and all(s == sets[0] for s in sets)
          and len(set(sets[0])) == len(sets[0]),
          "chloroplasts: the written genomes do not hold the same genes once each")
    check(run([binary, "-d", "-f", written])[1] == out, "chloroplasts: the written file reads "
          "back to other lengths")


def check_failures(binary, tmp):
    two = os.path.join(tmp, "two.txt")
    write_genomes(two, [("a", ["x", "y", "z"]), ("b", ["y", "-x", "q"]), ("c", ["y", "z"])])
    out_file = os.path.join(tmp, "never.txt")
    cases = [
        (["--leave-out-genome=a", "--leave-out-genome=c"], b"morvel: 1 genome of %s left after leaving out 2 genomes; "
         b"at least two are needed for a comparison\n" % two.encode()),
        (["--genes=common"], b"morvel: 1 gene of %s left after leaving out 3 genes; at least two "
         b"are needed for a comparison\n" % two.encode()),
        (["--leave-out-genome=d"], b"morvel: --leave-out-genome: no genome named 'd' in %s\n"
         % two.encode()),
        (["--genes=all"], b"morvel: --genes expects common or most, got 'all'\n"),
        (["--gene-vocabulary=animal"], b"morvel: --gene-vocabulary expects animal-mitochondrial, "
         b"organelle or as-written, got 'animal'\n"),
    ]
    for args, message in cases:
        code, out, err = run([binary, "-d", "-f", two, "--write-compared", out_file] + args)
        check(code == 1, "%s: status %d" % (args, code))
        check(err.endswith(message), "%s: standard error %r, expected to end with %r"
              % (args, err[-300:], message))
        check(not os.path.exists(out_file), "%s: --write-compared wrote a file" % args)
        if os.path.exists(out_file):
            os.remove(out_file)
    names = os.path.join(tmp, "names.tsv")
    with open(names, "w") as f:
        f.write("# mine\nx\tcox1\ny cox2\n")
    code, _, err = run([binary, "-d", "-f", two, "--gene-names", names])
    check(code == 1 and err == b"morvel: %s: line 3: expected alias<TAB>name\n" % names.encode(),
          "a bad synonyms line: %d %r" % (code, err))
    one = os.path.join(tmp, "one.txt")
    write_genomes(one, [("a", ["x", "y"])])
    check(run([binary, "-d", "-f", one, "--genes=common"])[0:2] == run([binary, "-d", "-f", one])[0:2],
          "a file of one genome does not behave as without the option")


def check_synonyms(binary, tmp):
    """The user's names come first: two spellings made one gene."""
    spelt = os.path.join(tmp, "spelt.txt")
    write_genomes(spelt, [("a", ["COI", "ND1", "weird", "-rrnL"]),
                          ("b", ["cox1", "-mine", "nad1", "rrnL"])])
    names = os.path.join(tmp, "names.tsv")
    with open(names, "w") as f:
        f.write("weird\tmy gene\nmine\tmy gene\n")
    same = os.path.join(tmp, "same.txt")
    write_genomes(same, [("a", ["cox1", "nad1", "my_gene", "-rrnL"]),
                         ("b", ["cox1", "-my_gene", "nad1", "rrnL"])])
    code, out, err = run([binary, "-f", spelt, "--gene-names", names,
                                  "--gene-vocabulary=animal-mitochondrial"])
    check(code == 0 and err == b"", "synonyms: %d %r" % (code, err))
    check(out == run([binary, "-f", same])[1], "synonyms: the blocks differ from the named file's")
    # Saved by an editor that writes a byte-order mark, with aliases of
    # another file: the first alias still names its gene, and the aliases
    # that named none are listed once.
    with open(names, "wb") as f:
        f.write(b"\xef\xbb\xbfweird\tmy gene\nmine\tmy gene\nCOX-1\tcox1\nnad9\tnad1\n")
    code, out, err = run([binary, "-f", spelt, "--gene-names", names,
                          "--gene-vocabulary=animal-mitochondrial"])
    check(code == 0 and out == run([binary, "-f", same])[1],
          "a byte-order mark before the synonyms: %d %r" % (code, err[:300]))
    check(err == b"morvel: %s: 2 aliases matched no gene: 'COX-1' 'nad9'\n" % names.encode(),
          "the aliases that matched no gene: %r" % err[:300])
    code, _, err = run([binary, "-d", "-f", spelt, "--gene-vocabulary=animal-mitochondrial",
                                "--genes=common"])
    check(err.startswith(b"morvel: %s: 2 gene names were not recognised and kept as written: "
                         b"weird mine\n" % spelt.encode()),
          "unknown names are not listed once: %r" % err[:300])


def main():
    binary, root = sys.argv[1], sys.argv[2]
    source = os.path.join(root, "tests", "data", "mitozoa", "mitozoa_other_genes.txt")
    with tempfile.TemporaryDirectory() as tmp:
        check_common(binary, tmp, source)
        genomes = read_genomes(source)[:ROUND_TRIP]
        original = os.path.join(tmp, "original.txt")
        write_genomes(original, genomes)
        leave = [a for n in partial(named(genomes)) for a in ("--leave-out-genome", n)]
        common = ["--genes=common", "--gene-vocabulary=animal-mitochondrial"] + leave
        check_round_trip(binary, tmp, original, common, "--genes=common")
        check_round_trip(binary, tmp, original, common + ["--circular=COX1"],
                         "--genes=common --circular=COX1")
        unique = os.path.join(tmp, "unique.txt")
        write_genomes(unique, read_genomes(os.path.join(
            root, "tests", "data", "mitozoa", "mitozoa_37genes_unique.txt"))[:ROUND_TRIP])
        written = check_round_trip(binary, tmp, unique, ["--circular=nad1"], "--circular alone")
        with open(written) as f:
            check(f.readline().startswith("#") and ">" in f.read(), "the written file has no header")
        check_round_trip(binary, tmp, unique, ["--leave-out-genes=trn*",
                                               "--leave-out-genome=Gallus_gallus_AB086102"],
                         "leaving out by pattern and by name")
        check_unchanged_refusal(binary, tmp, source)
        check_failures(binary, tmp)
        check_chloroplasts(binary, tmp, root)
        check_synonyms(binary, tmp)
    return finish("test_gene_choice")


if __name__ == "__main__":
    sys.exit(main())
