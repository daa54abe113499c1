#!/usr/bin/env python3
"""Writes a file of related gene orders for the benchmarks.

usage: gen_orders.py GENOMES GENES [--events K] [--seed S] [--names mito|plain]

The first genome is the genes in their listed order, all on the forward strand.
Every later genome copies a randomly chosen earlier one and applies K random
rearrangements to it (inversion, transposition, inverse transposition, or a
tandem duplication of a stretch followed by random loss of one copy of each of
its genes), so that a file holds close relatives and distant ones. Stretches
have a length drawn log-uniformly from 1 to GENES: mostly short, now and then
most of the genome, which also keeps 1,000,000-gene files quick to write.

The output (standard output) is `>name` lines, each followed by one line of
space-separated gene names, `-` before a gene on the reverse strand. The same
arguments give the same file.

--names mito (the default) names the genes after the 37 animal mitochondrial
genes when GENES is 37, and g1..gN otherwise; --names plain always uses g1..gN.
"""
import argparse
import random
import sys

MITO_GENES = (
    "cox1 cox2 atp8 atp6 cox3 nad3 nad5 nad4 nad4l nad6 cob nad1 rrnL rrnS nad2 "
    "trnA trnR trnN trnD trnC trnQ trnE trnG trnH trnI trnL1 trnL2 trnK trnM trnF "
    "trnP trnS1 trnS2 trnT trnW trnY trnV").split()


class parser(argparse.ArgumentParser):
    def error(self, message):
        # Every failure of the benchmark tools ends with status 1.
        self.print_usage(sys.stderr)
        sys.exit(f"{self.prog}: {message}")


def positive(text):
    value = int(text)
    if value < 1:
        raise argparse.ArgumentTypeError(f"expected a whole number >= 1, got '{text}'")
    return value


def not_negative(text):
    value = int(text)
    if value < 0:
        raise argparse.ArgumentTypeError(f"expected a whole number >= 0, got '{text}'")
    return value


def gene_names(genes, style):
    if style == "mito" and genes == len(MITO_GENES):
        return list(MITO_GENES)
    return [f"g{k}" for k in range(1, genes + 1)]


def token_table(names):
    """Entry v is the text of signed gene v: positive v from the front, and
    negative v from the back, as Python indexes a list with a negative number."""
    return [""] + names + ["-" + name for name in reversed(names)]


def stretch(rng, n, least):
    """A random stretch [start, end) of at least `least` genes (n >= least)."""
    length = max(least, min(n, int(n ** rng.random())))
    start = rng.randrange(n - length + 1)
    return start, start + length


def inverted(block):
    return [-g for g in reversed(block)]


def invert(order, rng):
    start, end = stretch(rng, len(order), 1)
    order[start:end] = inverted(order[start:end])


def transpose(order, rng, invert_one):
    """Exchanges two adjacent blocks; with invert_one, one of them (either)
    is also inverted."""
    start, end = stretch(rng, len(order), 2)
    cut = rng.randrange(start + 1, end)
    left, right = order[start:cut], order[cut:end]
    if invert_one:
        if rng.random() < 0.5:
            left = inverted(left)
        else:
            right = inverted(right)
    order[start:end] = right + left


def duplicate_and_lose(order, rng):
    """Tandem duplication of a stretch, then each of its genes is kept in
    exactly one of the two copies: the genes kept in the first copy, in their
    order, followed by those kept in the second."""
    start, end = stretch(rng, len(order), 2)
    block = order[start:end]
    # One random bit per gene, drawn at once: a loop of rng calls would be
    # the slowest part of a 1,000,000-gene file.
    bits = format(rng.getrandbits(len(block)), f"0{len(block)}b")
    first = [g for g, bit in zip(block, bits) if bit == "1"]
    second = [g for g, bit in zip(block, bits) if bit == "0"]
    order[start:end] = first + second


def rearrange(order, rng):
    kind = rng.randrange(4)
    if len(order) < 2 or kind == 0:
        invert(order, rng)
    elif kind == 1:
        transpose(order, rng, invert_one=False)
    elif kind == 2:
        transpose(order, rng, invert_one=True)
    else:
        duplicate_and_lose(order, rng)


def write_orders(out, genomes, genes, events, seed, names):
    rng = random.Random(seed)
    table = token_table(gene_names(genes, names))
    orders = [list(range(1, genes + 1))]
    for k in range(1, genomes):
        order = list(orders[rng.randrange(k)])
        for _ in range(events):
            rearrange(order, rng)
        orders.append(order)
    width = len(str(genomes))
    for k, order in enumerate(orders, 1):
        out.write(f">genome_{k:0{width}d}\n")
        out.write(" ".join(map(table.__getitem__, order)))
        out.write("\n")


def main():
    ap = parser(description=__doc__.splitlines()[0])
    ap.add_argument("genomes", type=positive, metavar="GENOMES")
    ap.add_argument("genes", type=positive, metavar="GENES")
    ap.add_argument("--events", type=not_negative, default=3,
                    help="rearrangements between a genome and its parent (default 3)")
    ap.add_argument("--seed", type=int, default=1, help="random seed (default 1)")
    ap.add_argument("--names", choices=("mito", "plain"), default="mito",
                    help="gene names (default mito: the mitochondrial names for 37 genes)")
    args = ap.parse_args()
    try:
        write_orders(sys.stdout, args.genomes, args.genes, args.events, args.seed, args.names)
        sys.stdout.flush()
    except BrokenPipeError:
        sys.exit(f"{ap.prog}: standard output closed")
    except OSError as err:
        sys.exit(f"{ap.prog}: cannot write: {err}")


if __name__ == "__main__":
    main()
