#ifndef MORVEL_INPUTS_LARGEST_TABLE_H
#define MORVEL_INPUTS_LARGEST_TABLE_H

#include <cstddef>
#include <vector>

// The largest comparable table of --genes=most: given which genes each
// genome holds exactly once, the genomes and genes to keep so that every
// kept genome holds every kept gene exactly once and the table (kept genes
// times kept genomes) is as large as found.
//
// The rule, which makes the choice the same on every run: a table is
// "closed" when its genes are all the genes that every one of its genomes
// holds exactly once, and its genomes are all that hold those genes exactly
// once; the largest table is closed. The candidates are the tables closed
// around the genes of each genome alone; when the genomes show at most
// `exact_kinds` distinct gene sets, those sets combined in every way (which
// finds the largest table); otherwise combined two at a time (up to
// `paired_kinds` distinct sets). From the best candidate, one gene more is
// left out (and the table closed again) while that makes the table larger.
// A table of fewer than two genes or genomes counts as empty (but one genome
// in a file of one genome). Ties go to the
// table with more genomes, then to the one found first (genomes in file
// order, genes in their order).
namespace morvel::inputs {

constexpr std::size_t exact_kinds = 16;
constexpr std::size_t paired_kinds = 600;

struct table_choice {
  std::vector<bool> genomes;  // kept, one per genome
  std::vector<bool> genes;    // kept, one per gene
  std::size_t genome_count = 0;
  std::size_t gene_count = 0;
};

// `once[i][k]`: genome i holds gene k exactly once; every row has `genes`
// entries.
table_choice largest_table(const std::vector<std::vector<bool>>& once, std::size_t genes);

}  // namespace morvel::inputs

#endif  // MORVEL_INPUTS_LARGEST_TABLE_H
