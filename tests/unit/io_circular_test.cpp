// normalize_circular: the genomes of a file read with it must be exactly those
// of the file in which every genome is written from the chosen gene, so the
// oracle is read_genomes itself on that second file.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "genom.h"
#include "io.h"

using namespace morvel::model;

namespace {

using order = std::vector<int>;
using strings = std::vector<std::string>;

order order_of(const genom& g) { return g.getChromosom(); }

// A file's genomes, each as one gene line ("a -b c"), read by read_genomes.
struct file_genomes {
  std::vector<genom> genomes;
  strings names;
  strings nmap;
};

void read_lines(const strings& lines, file_genomes& out) {
  // CTest runs the cases of this file as separate processes at the same time:
  // each needs a file of its own.
  const std::string path = ::testing::TempDir() + "io_circular_test_" +
                           std::to_string(static_cast<long>(getpid())) + ".txt";
  {
    std::ofstream f(path);
    for (std::size_t k = 0; k < lines.size(); ++k) f << ">G" << k << "\n" << lines[k] << "\n";
  }
  read_genomes(path, out.genomes, out.names, 0, out.nmap, false, false, 1);
  std::remove(path.c_str());
}

struct rotation_case {
  const char* name;
  strings input;         // gene lines as a database might write them
  std::string gene;      // the start gene
  strings written_from;  // the same circular genomes written from `gene`, forward
};

void PrintTo(const rotation_case& c, std::ostream* os) { *os << c.name; }

class normalize_circular_matches_file : public ::testing::TestWithParam<rotation_case> {};

TEST_P(normalize_circular_matches_file, genomes_and_gene_table) {
  const rotation_case& c = GetParam();
  file_genomes got, want;
  read_lines(c.input, got);
  read_lines(c.written_from, want);

  ASSERT_TRUE(normalize_circular(got.genomes, got.nmap, c.gene));

  EXPECT_EQ(got.nmap, want.nmap);
  ASSERT_EQ(got.genomes.size(), want.genomes.size());
  for (std::size_t k = 0; k < got.genomes.size(); ++k) {
    EXPECT_EQ(order_of(got.genomes[k]), order_of(want.genomes[k])) << "genome " << k;
    // The genomes must still reach their names through the caller's table.
    EXPECT_EQ(got.genomes[k].get_nmap(), &got.nmap) << "genome " << k;
  }
}

// Expected lines worked out by hand: mirror (reverse the order, flip every
// sign) when the gene stands reversed, then rotate it to the front.
const rotation_case rotation_cases[] = {
    {"already_from_gene", {"a b c", "a -c b"}, "a", {"a b c", "a -c b"}},
    {"rotation_only", {"c a b", "b -c a"}, "a", {"a b c", "a b -c"}},
    // x -a y z mirrored is -z -y a -x.
    {"mirrored_when_gene_reversed", {"x -a y z", "a y z x"}, "a", {"a -x -z -y", "a y z x"}},
    // The file's first gene b ends last in the numbering: c and d are met
    // before it once the genomes start with a.
    {"numbering_follows_new_first_occurrence",
     {"b a c d", "-d -a c b"},
     "a",
     {"a c d b", "a d -b -c"}},
    // p -q r -s mirrored is s -r q -p.
    {"gene_last_in_file_numbering", {"p q r s", "p -q r -s"}, "s", {"s p q r", "s -r q -p"}},
    {"single_gene", {"-a", "a"}, "a", {"a", "a"}},
    {"last_position_reversed", {"b c -a"}, "a", {"a -c -b"}},
};

INSTANTIATE_TEST_SUITE_P(cases, normalize_circular_matches_file,
                         ::testing::ValuesIn(rotation_cases),
                         [](const ::testing::TestParamInfo<rotation_case>& param_info) {
                           return std::string(param_info.param.name);
                         });

// The same rule spelled out in numbers for one file, so that a fault in the
// reader cannot hide one here.
TEST(normalize_circular, numbers_by_first_occurrence_after_rotation) {
  file_genomes f;
  read_lines({"c a b", "b -c a"}, f);  // read as c=1, a=2, b=3
  ASSERT_TRUE(normalize_circular(f.genomes, f.nmap, "a"));
  EXPECT_EQ(f.nmap, (strings{"INVALID_GENE_0", "a", "b", "c"}));
  EXPECT_EQ(order_of(f.genomes[0]), (order{1, 2, 3}));
  EXPECT_EQ(order_of(f.genomes[1]), (order{1, 2, -3}));
}

TEST(normalize_circular, unknown_gene_changes_nothing) {
  for (const char* gene : {"d", "A", "-a", "", "INVALID_GENE_0"}) {
    file_genomes f;
    read_lines({"c a b", "b -c a"}, f);
    const strings nmap_before = f.nmap;
    EXPECT_FALSE(normalize_circular(f.genomes, f.nmap, gene)) << "gene '" << gene << "'";
    EXPECT_EQ(f.nmap, nmap_before) << "gene '" << gene << "'";
    EXPECT_EQ(order_of(f.genomes[0]), (order{1, 2, 3})) << "gene '" << gene << "'";
    EXPECT_EQ(order_of(f.genomes[1]), (order{3, -1, 2})) << "gene '" << gene << "'";
  }
}

TEST(normalize_circular, table_without_genes) {
  std::vector<genom> genomes;
  strings nmap{"INVALID_GENE_0"};
  EXPECT_FALSE(normalize_circular(genomes, nmap, "a"));
  EXPECT_EQ(nmap, strings{"INVALID_GENE_0"});
}

// A gene named in the table but held by no genome keeps a number after all
// genes that occur, and the table stays one-to-one.
TEST(normalize_circular, unused_table_entry_numbered_last) {
  strings nmap{"INVALID_GENE_0", "z", "a", "b"};
  std::vector<genom> genomes{genom(order{3, 2}, 0, &nmap, 1), genom(order{-2, -3}, 0, &nmap, 1)};
  ASSERT_TRUE(normalize_circular(genomes, nmap, "a"));
  EXPECT_EQ(nmap, (strings{"INVALID_GENE_0", "a", "b", "z"}));
  EXPECT_EQ(order_of(genomes[0]), (order{1, 2}));
  EXPECT_EQ(order_of(genomes[1]), (order{1, 2}));
}

}  // namespace
