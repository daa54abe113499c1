#ifndef MORVEL_INPUTS_GENE_CHOICE_H
#define MORVEL_INPUTS_GENE_CHOICE_H

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "genom.h"
#include "inputs/genome_collection.h"
#include "io.h"

// The choice of genes and genomes: after the readers and the vocabulary,
// before --circular. It decides which genomes and which genes are compared,
// and says what it left out, as data (for the messages, the report page and
// the Python module) and as the lines of standard error.
namespace morvel::inputs {

// Which genes every genome must hold: all of them, each exactly once (the
// strict default); those that every genome holds exactly once
// (--genes=common); or the largest table of genes and genomes
// (--genes=most, largest_table.h), leaving out genomes as well.
enum class gene_rule { strict, common, most };

// What the user asked to leave out.
struct gene_choice {
  gene_rule rule = gene_rule::strict;  // --genes
  // --adjacent-copies=first: of copies of a gene that follow each other on
  // the same strand, the first alone is kept.
  bool first_of_adjacent_copies = false;
  std::vector<std::string> gene_patterns;  // --leave-out-genes: '*' any text, '?' one byte
  std::vector<std::string> genomes;        // --leave-out-genome: names
};

// A gene that --genes=common left out: how many genomes lack it and how many
// repeat it, with the first few of each (file order).
struct uncommon_gene {
  std::string name;
  std::size_t lacking = 0;
  std::size_t repeating = 0;
  std::vector<std::string> first_lacking;
  std::vector<std::string> first_repeating;
};

// A genome that alone cost genes: the genes that every other genome holds
// exactly once.
struct costly_genome {
  std::string name;
  std::size_t genes = 0;
};

// A genome that --genes=most left out, with the kept genes it lacks and
// those it repeats (by name).
struct incomplete_genome {
  std::string name;
  std::vector<std::string> lacking;
  std::vector<std::pair<std::string, std::size_t>> repeating;  // gene, copies
};

// What the choice left out.
struct left_out {
  gene_rule rule = gene_rule::strict;
  std::vector<std::string> genomes;           // by name, in file order
  std::vector<incomplete_genome> incomplete;  // --genes=most, file order
  // --adjacent-copies=first: the copies removed, and in how many genomes.
  std::size_t adjacent_copies = 0;
  std::size_t genomes_with_adjacent_copies = 0;
  std::vector<std::string> by_pattern;  // genes matching a pattern, by name
  std::vector<uncommon_gene> uncommon;  // --genes=common, by name
  // At most three genomes, the costliest first: those that alone cost the
  // most genes, or, when none alone costs any (costliest_alone false), those
  // that lack or repeat the most left-out genes.
  std::vector<costly_genome> costliest;
  bool costliest_alone = true;
  std::size_t genes_before_common = 0;  // genes in the genomes before --genes=common or most
  std::size_t genomes_before_most = 0;  // genomes before --genes=most
  std::size_t genes_kept = 0;           // genes compared
  bool any() const {
    return !genomes.empty() || !incomplete.empty() || !by_pattern.empty() || !uncommon.empty();
  }
};

// How many genomes an uncommon gene and the costliest list name at most.
constexpr std::size_t named_examples = 3;

// Applies `choice` to `genomes`, in this order: the named genomes, one of
// adjacent copies, the genes matching a pattern, then --genes=common (every
// genome keeps the genes that every genome holds exactly once),
// --genes=most (the largest table, largest_table.h; the genes left out are
// then described over the genomes kept) or, without either, the strict
// check of the text reader. Returns true with `out` filled and `genomes` holding what is
// compared (gene numbers unchanged, unused names kept). Returns false with
// `faults`: the strict check's per-genome lines and closing line (as
// read_genomes writes them), or a single line for a name that is no genome,
// or for fewer than two genomes or genes left after leaving some out.
bool choose_genes(genome_collection& genomes, const gene_choice& choice, left_out& out,
                  model::read_faults& faults);

// The lines standard error gets about what was left out (empty when nothing
// was), without line ends.
std::vector<std::string> left_out_lines(const left_out& out, const genome_collection& genomes);

// Why --genes=most left a genome out: "lacks a, b; holds 2 copies of c".
std::string incomplete_reason(const incomplete_genome& genome);

// Whether `name` matches `pattern` ('*': any text, '?': any one byte).
bool matches_pattern(const std::string& pattern, const std::string& name);

// The collection of a text file read by read_genomes (which may allow
// missing and repeated genes). Moves the orders out of `genomes`.
genome_collection collection_of(std::vector<genom>& genomes, std::vector<std::string>& names,
                                std::vector<std::string>& nmap, const std::string& file);

// The genomes that are compared, as read_genomes would read them from the
// written gene orders: genes numbered in order of first occurrence, names
// unused by every genome dropped. `nmap` must outlive `out`.
void compared_genomes(genome_collection&& genomes, std::vector<genom>& out,
                      std::vector<std::string>& names, std::vector<std::string>& nmap);

}  // namespace morvel::inputs

#endif  // MORVEL_INPUTS_GENE_CHOICE_H
