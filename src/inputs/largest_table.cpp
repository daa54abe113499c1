#include "inputs/largest_table.h"

#include <algorithm>
#include <cstdint>
#include <map>

namespace morvel::inputs {
namespace {

using gene_set = std::vector<std::uint64_t>;

std::size_t popcount(const gene_set& s) {
  std::size_t n = 0;
  for (std::uint64_t w : s)
    for (std::uint64_t v = w; v != 0; v &= v - 1) ++n;
  return n;
}

bool holds(const gene_set& kind, const gene_set& genes) {
  for (std::size_t w = 0; w < genes.size(); ++w)
    if ((kind[w] & genes[w]) != genes[w]) return false;
  return true;
}

gene_set both(gene_set a, const gene_set& b) {
  for (std::size_t w = 0; w < a.size(); ++w) a[w] &= b[w];
  return a;
}

// A table found: its genes and how many genomes hold them all.
struct candidate {
  gene_set genes;
  std::size_t genes_kept = 0;
  std::size_t genomes_kept = 0;
  std::size_t least_genomes = 2;  // 1 in a file of one genome

  // Fewer than two genes or genomes compare nothing.
  std::size_t size() const {
    return genes_kept < 2 || genomes_kept < least_genomes ? 0 : genes_kept * genomes_kept;
  }
  bool better_than(const candidate& other) const {
    if (size() != other.size()) return size() > other.size();
    return size() > 0 && genomes_kept > other.genomes_kept;
  }
};

// The genomes grouped by the set of genes they hold exactly once, in order
// of first occurrence.
class genome_kinds {
 public:
  genome_kinds(const std::vector<std::vector<bool>>& once, std::size_t genes)
      : words_((genes + 63) / 64) {
    std::map<gene_set, std::size_t> seen;
    for (const std::vector<bool>& row : once) {
      gene_set s(words_, 0);
      for (std::size_t k = 0; k < genes && k < row.size(); ++k)
        if (row[k]) s[k / 64] |= std::uint64_t{1} << (k % 64);
      const auto [at, added] = seen.emplace(s, kinds_.size());
      if (added) {
        kinds_.push_back(std::move(s));
        counts_.push_back(0);
      }
      ++counts_[at->second];
    }
  }

  std::size_t size() const { return kinds_.size(); }
  const gene_set& kind(std::size_t k) const { return kinds_[k]; }

  // The table closed around `genes`: every genome that holds them all, and
  // every gene that all of those hold.
  candidate closed(const gene_set& genes) const {
    candidate c{genes, 0, 0, std::min<std::size_t>(2, genomes())};
    bool first = true;
    for (std::size_t k = 0; k < kinds_.size(); ++k) {
      if (!holds(kinds_[k], genes)) continue;
      c.genomes_kept += counts_[k];
      c.genes = first ? kinds_[k] : both(c.genes, kinds_[k]);
      first = false;
    }
    c.genes_kept = popcount(c.genes);
    return c;
  }

  std::size_t genomes() const {
    std::size_t n = 0;
    for (std::size_t c : counts_) n += c;
    return n;
  }

 private:
  std::size_t words_;
  std::vector<gene_set> kinds_;
  std::vector<std::size_t> counts_;
};

void consider(const candidate& c, candidate& best) {
  if (c.better_than(best)) best = c;
}

// Every intersection of kinds from `next` on with `genes`, depth first;
// a branch whose genes could not beat the best even with every genome is
// cut.
void every_combination(const genome_kinds& kinds, std::size_t next, const gene_set& genes,
                       std::size_t all_genomes, candidate& best) {
  for (std::size_t k = next; k < kinds.size(); ++k) {
    const gene_set fewer = both(genes, kinds.kind(k));
    const std::size_t n = popcount(fewer);
    if (n < 2 || n * all_genomes < best.size()) continue;
    consider(kinds.closed(fewer), best);
    every_combination(kinds, k + 1, fewer, all_genomes, best);
  }
}

// Leaves out one more gene while that makes the table larger.
void improve_by_leaving_out(const genome_kinds& kinds, std::size_t genes, candidate& best) {
  for (bool grew = true; grew;) {
    grew = false;
    candidate step = best;
    for (std::size_t g = 0; g < genes; ++g) {
      const std::uint64_t bit = std::uint64_t{1} << (g % 64);
      if ((best.genes[g / 64] & bit) == 0) continue;
      gene_set fewer = best.genes;
      fewer[g / 64] &= ~bit;
      consider(kinds.closed(fewer), step);
    }
    if (step.better_than(best)) {
      best = std::move(step);
      grew = true;
    }
  }
}

}  // namespace

table_choice largest_table(const std::vector<std::vector<bool>>& once, std::size_t genes) {
  table_choice out;
  out.genomes.assign(once.size(), false);
  out.genes.assign(genes, false);
  if (once.empty() || genes == 0) return out;
  const genome_kinds kinds(once, genes);
  candidate best{gene_set((genes + 63) / 64, 0), 0, 0, 2};
  for (std::size_t k = 0; k < kinds.size(); ++k) consider(kinds.closed(kinds.kind(k)), best);
  if (kinds.size() <= exact_kinds) {
    const std::size_t all = kinds.genomes();
    for (std::size_t k = 0; k < kinds.size(); ++k)
      every_combination(kinds, k + 1, kinds.kind(k), all, best);
  } else if (kinds.size() <= paired_kinds) {
    for (std::size_t a = 0; a < kinds.size(); ++a)
      for (std::size_t b = a + 1; b < kinds.size(); ++b)
        consider(kinds.closed(both(kinds.kind(a), kinds.kind(b))), best);
  }
  improve_by_leaving_out(kinds, genes, best);
  if (best.size() == 0) return out;
  for (std::size_t g = 0; g < genes; ++g) out.genes[g] = (best.genes[g / 64] >> (g % 64) & 1) != 0;
  for (std::size_t i = 0; i < once.size(); ++i) {
    bool all = true;
    for (std::size_t g = 0; g < genes && all; ++g) all = !out.genes[g] || once[i][g];
    out.genomes[i] = all;
  }
  out.gene_count = best.genes_kept;
  out.genome_count = best.genomes_kept;
  return out;
}

}  // namespace morvel::inputs
