// The largest table of --genes=most, against an exhaustive search over
// every set of genes on small tables (the independent oracle), and on tables
// whose best choice is known by construction.

#include "inputs/largest_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using morvel::inputs::largest_table;
using morvel::inputs::table_choice;
using table = std::vector<std::vector<bool>>;

// Rows of '1' (the genome holds the gene exactly once) and '.' (it does
// not).
table parse(const std::vector<std::string>& rows) {
  table t;
  for (const std::string& row : rows) {
    t.emplace_back();
    for (char c : row) t.back().push_back(c == '1');
  }
  return t;
}

struct best_size {
  std::size_t cells = 0;
  std::size_t genomes = 0;
};

// Every set of genes, its genomes those that hold all of it; a table of
// fewer than two genes or genomes counts as empty (but the one genome of a
// file of one); ties go to more genomes.
best_size exhaustive(const table& t, std::size_t genes) {
  best_size best;
  for (std::uint32_t set = 0; set < (1u << genes); ++set) {
    std::size_t gene_count = 0, genome_count = 0;
    for (std::size_t g = 0; g < genes; ++g) gene_count += (set >> g) & 1;
    for (const std::vector<bool>& row : t) {
      bool all = true;
      for (std::size_t g = 0; g < genes && all; ++g) all = !((set >> g) & 1) || row[g];
      genome_count += all;
    }
    const std::size_t least = t.size() < 2 ? 1 : 2;  // a file of one genome keeps it
    const std::size_t cells =
        gene_count < 2 || genome_count < least ? 0 : gene_count * genome_count;
    if (cells > best.cells || (cells == best.cells && cells > 0 && genome_count > best.genomes))
      best = {cells, genome_count};
  }
  return best;
}

// What any answer must be: every kept genome holds every kept gene; no
// genome left out holds them all; no gene left out is held by all kept
// genomes; the counts match the marks.
void expect_closed_table(const table& t, std::size_t genes, const table_choice& c) {
  ASSERT_EQ(c.genomes.size(), t.size());
  ASSERT_EQ(c.genes.size(), genes);
  if (c.gene_count == 0) {  // nothing comparable: nothing kept at all
    EXPECT_EQ(c.genome_count, 0u);
    for (bool kept : c.genomes) EXPECT_FALSE(kept);
    for (bool kept : c.genes) EXPECT_FALSE(kept);
    return;
  }
  std::size_t genome_count = 0, gene_count = 0;
  for (std::size_t g = 0; g < genes; ++g) gene_count += c.genes[g];
  for (std::size_t i = 0; i < t.size(); ++i) {
    bool all = true;
    for (std::size_t g = 0; g < genes; ++g) all = all && (!c.genes[g] || t[i][g]);
    EXPECT_EQ(all, static_cast<bool>(c.genomes[i])) << "genome " << i;
    genome_count += c.genomes[i];
  }
  EXPECT_EQ(c.genome_count, genome_count);
  EXPECT_EQ(c.gene_count, gene_count);
  if (genome_count == 0) return;
  for (std::size_t g = 0; g < genes; ++g) {
    if (c.genes[g]) continue;
    bool every = true;
    for (std::size_t i = 0; i < t.size(); ++i) every = every && (!c.genomes[i] || t[i][g]);
    EXPECT_FALSE(every) << "gene " << g << " is held by every kept genome but left out";
  }
}

table random_table(std::mt19937& random, std::size_t genomes, std::size_t genes, unsigned holes) {
  table t(genomes, std::vector<bool>(genes, true));
  for (std::vector<bool>& row : t)
    for (std::size_t g = 0; g < genes; ++g) row[g] = random() % 100 >= holes;
  return t;
}

struct known_case {
  const char* label;
  std::vector<std::string> rows;
  std::string genes;    // kept, as marks
  std::string genomes;  // kept, as marks
};

TEST(LargestTable, KnownBestChoices) {
  const known_case cases[] = {
      {"complete table keeps all", {"1111", "1111", "1111"}, "1111", "111"},
      {"a tie (4 genes x 3 genomes, 3 x 4) keeps more genomes",
       {"1111", "1111", "1111", "111."},
       "111.",
       "1111"},
      {"one partial genome among many is left out (5 x 5 > 4 x 6)",
       {"11111", "11111", "11111", "1.111", "11111", "11111"},
       "11111",
       "111.11"},
      {"a gene that many genomes lack is left out",
       {"1111.", "11111", "1111.", "1111.", "11111"},
       "1111.",
       "11111"},
      {"genes and genomes both go (5 x 7 > 6 x 5 > 3 x 8)",
       {"111111", "111111", "1.1111", "111111", "111..1", "1.1111", "111111", "111111"},
       "1.1111",
       "1111.111"},
      {"two genomes share nothing with the rest",
       {"111...", "111...", "111...", "...111", "...111"},
       "111...",
       "111.."},
      {"nothing comparable", {"1.", ".1"}, "..", ".."},
      {"a file of one genome keeps it", {"11.1"}, "11.1", "1"},
  };
  for (const known_case& k : cases) {
    SCOPED_TRACE(k.label);
    const table t = parse(k.rows);
    const table_choice c = largest_table(t, k.rows[0].size());
    std::string genes, genomes;
    for (bool b : c.genes) genes += b ? '1' : '.';
    for (bool b : c.genomes) genomes += b ? '1' : '.';
    EXPECT_EQ(genes, k.genes);
    EXPECT_EQ(genomes, k.genomes);
    expect_closed_table(t, k.rows[0].size(), c);
  }
}

// Few kinds of genome: every combination is tried, so the answer is the
// largest table there is.
TEST(LargestTable, SmallTablesMatchTheExhaustiveSearch) {
  std::mt19937 random(20261218);
  for (int trial = 0; trial < 400; ++trial) {
    const std::size_t genomes = 1 + random() % 7, genes = 1 + random() % 8;
    const table t = random_table(random, genomes, genes, 5 + random() % 40);
    const table_choice c = largest_table(t, genes);
    const best_size best = exhaustive(t, genes);
    SCOPED_TRACE("trial " + std::to_string(trial));
    EXPECT_EQ(c.gene_count * c.genome_count, best.cells);
    if (best.cells > 0) {
      EXPECT_EQ(c.genome_count, best.genomes);
    }
    expect_closed_table(t, genes, c);
  }
}

// Many kinds of genome (more than are combined in every way): a planted
// block of complete genomes among genomes that each lack a few genes; the
// exhaustive search confirms the block is the largest table, and the
// choice must find it.
TEST(LargestTable, ManyKindsFindThePlantedBlock) {
  std::mt19937 random(34);
  for (int trial = 0; trial < 20; ++trial) {
    const std::size_t genes = 14;
    table t = random_table(random, 40, genes, 12);
    for (std::size_t i = 0; i < t.size(); i += 2) t[i].assign(genes, true);  // the block
    const table_choice c = largest_table(t, genes);
    const best_size best = exhaustive(t, genes);
    SCOPED_TRACE("trial " + std::to_string(trial));
    EXPECT_EQ(c.gene_count * c.genome_count, best.cells);
    expect_closed_table(t, genes, c);
  }
}

// Many kinds without a planted block: the answer is a valid closed table,
// never larger than the largest, and on these seeded tables as large.
TEST(LargestTable, ManyKindsRandomTablesReachTheLargest) {
  std::mt19937 random(7);
  std::size_t reached = 0, trials = 30;
  for (std::size_t trial = 0; trial < trials; ++trial) {
    const std::size_t genes = 12;
    const table t = random_table(random, 60, genes, 4 + random() % 10);
    const table_choice c = largest_table(t, genes);
    const best_size best = exhaustive(t, genes);
    SCOPED_TRACE("trial " + std::to_string(trial));
    EXPECT_LE(c.gene_count * c.genome_count, best.cells);
    reached += c.gene_count * c.genome_count == best.cells;
    expect_closed_table(t, genes, c);
  }
  EXPECT_EQ(reached, trials);
}

// Three groups of genomes each lack one of three genes, and every genome has
// a gene of its own, so that no two genomes are alike and the gene sets are
// combined two at a time only: two groups together keep one of the three
// genes; only leaving that one out as well keeps every genome, the largest
// table (6 genes x 18 genomes; with any of the three genes at most 7 x 12;
// with a genome's own gene one genome).
TEST(LargestTable, LeavingOutOneMoreGeneKeepsEveryGroup) {
  const std::size_t core = 6, groups = 3, per_group = 6, genomes = groups * per_group;
  const std::size_t genes = core + groups + genomes;
  table t(genomes, std::vector<bool>(genes, false));
  for (std::size_t i = 0; i < genomes; ++i) {
    for (std::size_t g = 0; g < core + groups; ++g) t[i][g] = g != core + i / per_group;
    t[i][core + groups + i] = true;
  }
  const table_choice c = largest_table(t, genes);
  EXPECT_EQ(c.gene_count, core);
  EXPECT_EQ(c.genome_count, genomes);
  for (std::size_t g = 0; g < genes; ++g) EXPECT_EQ(c.genes[g], g < core) << "gene " << g;
  expect_closed_table(t, genes, c);
}

}  // namespace
