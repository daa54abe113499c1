// The choice of genes and genomes on small hand-checked collections: what is
// kept, what is said about what was left out, the strict check in the text
// reader's words, and the refusals when too little is left.

#include "inputs/gene_choice.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using morvel::inputs::choose_genes;
using morvel::inputs::gene_choice;
using morvel::inputs::gene_rule;
using morvel::inputs::genome_collection;
using morvel::inputs::left_out;
using strings = std::vector<std::string>;

// A collection from gene lines such as "a -b c"; genomes named g0, g1, ...
genome_collection collection(const strings& lines) {
  // Slot 0 holds a placeholder, so real genes are numbered from 1 and a sign can mark the strand.
  // Zero has no sign.
  genome_collection c;
  c.file = "f.txt";
  c.gene_names = {"INVALID_GENE_0"};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    c.names.push_back("g" + std::to_string(i));
    c.orders.emplace_back();
    std::istringstream in(lines[i]);
    for (std::string token; in >> token;) {
      // A leading '-' marks the reverse strand, so "-b" is stored as minus b's number.
      const int sign = token[0] == '-' ? -1 : 1;
      if (sign < 0) token.erase(0, 1);
      // The linear search numbers names by first appearance across all lines. For example, "a -b
      // c" then "c -a b" gives a=1, b=2, c=3 and the orders {1,-2,3} and {3,-1,2}.
      std::size_t k = 1;
      while (k < c.gene_names.size() && c.gene_names[k] != token) ++k;
      if (k == c.gene_names.size()) c.gene_names.push_back(token);
      c.orders.back().push_back(sign * static_cast<int>(k));
    }
  }
  return c;
}

// The genomes as gene lines again.
strings lines_of(const genome_collection& c) {
  strings lines;
  for (const std::vector<int>& order : c.orders) {
    std::string line;
    // The inverse of collection(): the absolute value indexes gene_names, a negative value
    // restores the '-', and genes are joined by single spaces.
    for (int g : order)
      line += (line.empty() ? "" : " ") + std::string(g < 0 ? "-" : "") +
              c.gene_names[static_cast<std::size_t>(g < 0 ? -g : g)];
    lines.push_back(line);
  }
  return lines;
}

// One row of the table: the choice to apply, the gene lines expected to survive it, and everything
// expected on stderr.
struct choice_case {
  const char* label;
  strings genomes;
  gene_choice choice;
  strings kept;          // the gene lines compared, when chosen
  strings stderr_lines;  // left_out_lines, or the faults when refused
  std::string closing;   // the refusal's closing line
};

TEST(GeneChoice, Cases) {
  // Rows for rule most keep whichever set of genomes and genes is larger. In the first such row,
  // four genomes with all four genes give 4 x 4 = 16, which beats five genomes with three genes, 3
  // x 5 = 15. That is why g3, which lacks d, goes. Strict fault lines keep the genome's place in
  // the file even after earlier genomes were left out.
  const std::vector<choice_case> cases = {
      {"strict, all alike", {"a b c", "c -a b"}, {}, {"a b c", "c -a b"}, {}, ""},
      {"strict, in the reader's words",
       {"a b c", "a c", "a b b c"},
       {},
       {},
       {"g1: missing gene b", "2g2: 2 gene b"},
       "errors occured while reading f.txt -> exiting"},
      {"common",
       {"a b c d", "a -c b", "b a c c"},
       {gene_rule::common, false, {}, {}},
       {"a b", "a b", "b a"},
       {"morvel: --genes=common keeps 2 of 4 genes in 3 genomes of f.txt",
        "morvel: left out c: repeated in 1 genome (g2)",
        "morvel: left out d: missing in 2 genomes (g1, g2)",
        "morvel: the genomes that alone cost the most genes: g2 (1 gene)"},
       ""},
      {"common, no genome alone at fault",
       {"a b x y", "a b", "b a", "a b x y", "a b"},
       {gene_rule::common, false, {}, {}},
       {"a b", "a b", "b a", "a b", "a b"},
       {"morvel: --genes=common keeps 2 of 4 genes in 5 genomes of f.txt",
        "morvel: left out x: missing in 3 genomes (g1, g2, g4)",
        "morvel: left out y: missing in 3 genomes (g1, g2, g4)",
        "morvel: no genome alone costs a gene; the genomes that lack or repeat "
        "the most genes: "
        "g1 (2 genes), g2 (2 genes), g4 (2 genes)"},
       ""},
      {"common, many at fault",
       {"a b z", "a b", "a b", "a b", "a b", "a b z z"},
       {gene_rule::common, false, {}, {}},
       {"a b", "a b", "a b", "a b", "a b", "a b"},
       {"morvel: --genes=common keeps 2 of 3 genes in 6 genomes of f.txt",
        "morvel: left out z: missing in 4 genomes (g1, g2, g3 and 1 more); "
        "repeated in 1 "
        "genome (g5)",
        "morvel: no genome alone costs a gene; the genomes that lack or repeat "
        "the most genes: "
        "g1 (1 gene), g2 (1 gene), g3 (1 gene)"},
       ""},
      {"genes by pattern, then strict",
       {"a trnX b trnY", "trnY b a", "a b"},
       {gene_rule::strict, false, {"trn*"}, {}},
       {"a b", "b a", "a b"},
       {"morvel: left out 2 genes by pattern: trnX, trnY"},
       ""},
      {"a genome left out, then strict",
       {"a b c", "a b", "b c a"},
       {gene_rule::strict, false, {}, {"g1"}},
       {"a b c", "b c a"},
       {"morvel: left out 1 genome: g1"},
       ""},
      {"the strict check counts genomes as in the file",
       {"a b c", "x", "a b b c"},
       {gene_rule::strict, false, {}, {"g1"}},
       {},
       {"2g2: 2 gene b"},
       "errors occured while reading f.txt -> exiting"},
      {"no such genome",
       {"a b", "b a"},
       {gene_rule::strict, false, {}, {"g9"}},
       {},
       {"morvel: --leave-out-genome: no genome named 'g9' in f.txt"},
       ""},
      {"one genome left",
       {"a b", "b a"},
       {gene_rule::strict, false, {}, {"g0"}},
       {},
       {"morvel: left out 1 genome: g0",
        "morvel: 1 genome of f.txt left after leaving out 1 genome; at least "
        "two are needed "
        "for a comparison"},
       ""},
      {"one gene left",
       {"a b c", "a c", "c b a"},
       {gene_rule::common, false, {"a"}, {}},
       {},
       {"morvel: left out 1 gene by pattern: a",
        "morvel: --genes=common keeps 1 of 2 genes in 3 genomes of f.txt",
        "morvel: left out b: missing in 1 genome (g1)",
        "morvel: the genomes that alone cost the most genes: g1 (1 gene)",
        "morvel: 1 gene of f.txt left after leaving out 2 genes; at least two "
        "are needed for a "
        "comparison"},
       ""},
      {"most: one genome lacking a gene is left out (4 x 4 > 3 x 5)",
       {"a b c d", "a b c d", "a b c d", "a b c", "b a c d"},
       {gene_rule::most, false, {}, {}},
       {"a b c d", "a b c d", "a b c d", "b a c d"},
       {"morvel: --genes=most keeps 4 of 4 genes in 4 of 5 genomes of f.txt",
        "morvel: left out genome g3: lacks d"},
       ""},
      {"most: a gene that only a left-out genome holds",
       {"a b c", "a b c", "c -b a", "a b b x c"},
       {gene_rule::most, false, {}, {}},
       {"a b c", "a b c", "c -b a"},
       {"morvel: --genes=most keeps 3 of 4 genes in 3 of 4 genomes of f.txt",
        "morvel: left out genome g3: holds 2 copies of b",
        "morvel: left out x: missing in 3 genomes (g0, g1, g2)"},
       ""},
      {"most: genes and genomes both go, each genome with why",
       {"a b c d e", "a b c d e", "a b c e", "a b c d e", "a e", "a b c e d d", "a b c e"},
       {gene_rule::most, false, {}, {}},
       {"a b c e", "a b c e", "a b c e", "a b c e", "a b c e", "a b c e"},
       {"morvel: --genes=most keeps 4 of 5 genes in 6 of 7 genomes of f.txt",
        "morvel: left out genome g4: lacks b, c",
        "morvel: left out d: missing in 2 genomes (g2, g6); repeated in 1 genome (g5)"},
       ""},
      {"most: genomes the user named are gone first",
       {"a b c", "a b", "a b c", "c b a", "b c a"},
       {gene_rule::most, false, {}, {"g0"}},
       {"a b c", "c b a", "b c a"},
       {"morvel: left out 1 genome: g0",
        "morvel: --genes=most keeps 3 of 3 genes in 3 of 4 genomes of f.txt",
        "morvel: left out genome g1: lacks c"},
       ""},
      {"most: nothing comparable",
       {"a b", "c d"},
       {gene_rule::most, false, {}, {}},
       {},
       {"morvel: --genes=most keeps 0 of 4 genes in 0 of 2 genomes of f.txt",
        "morvel: left out genome g0: no two genes held exactly once by it and another genome",
        "morvel: left out genome g1: no two genes held exactly once by it and another genome",
        "morvel: 0 genomes of f.txt left after leaving out 2 genomes; at least two are needed "
        "for a comparison"},
       ""},
      {"adjacent copies on one strand become one, then strict",
       {"a a b c", "a b -c -c -c", "b c a"},
       {gene_rule::strict, true, {}, {}},
       {"a b c", "a b -c", "b c a"},
       {"morvel: --adjacent-copies=first kept one of adjacent copies: 3 copies left out in 2 "
        "genomes"},
       ""},
      {"copies apart or on two strands stay",
       {"a b a c", "a -a b c", "a b c"},
       {gene_rule::strict, true, {}, {}},
       {},
       {"0g0: 2 gene a", "1g1: 2 gene a"},
       "errors occured while reading f.txt -> exiting"},
      {"one genome by itself, as today",
       {"a b c"},
       {gene_rule::common, false, {}, {}},
       {"a b c"},
       {"morvel: --genes=common keeps 3 of 3 genes in 1 genome of f.txt"},
       ""},
  };
  // Each case builds a fresh collection, because choose_genes changes the one it is given.
  for (const choice_case& c : cases) {
    genome_collection genomes = collection(c.genomes);
    left_out out;
    morvel::model::read_faults faults;
    const bool chosen = choose_genes(genomes, c.choice, out, faults);
    // A choice succeeds exactly when no fault lines were raised. Every refusing row lists no kept
    // lines.
    EXPECT_EQ(chosen, faults.lines.empty()) << c.label;
    EXPECT_EQ(chosen, !c.kept.empty()) << c.label;
    // What the command line writes: what was left out (unless the strict
    // check refused the file), then the faults.
    strings written;
    // A strict refusal (closing line set) prints only the faults. Refusals without a closing line,
    // such as too few genomes or genes left, still print what was left out before the reason.
    if (chosen || faults.closing.empty()) written = morvel::inputs::left_out_lines(out, genomes);
    written.insert(written.end(), faults.lines.begin(), faults.lines.end());
    EXPECT_EQ(written, c.stderr_lines) << c.label;
    EXPECT_EQ(faults.closing, c.closing) << c.label;
    // Kept lines are compared only on success, since refusing rows give none.
    if (chosen) {
      EXPECT_EQ(lines_of(genomes), c.kept) << c.label;
    }
  }
}

// The left_out record behind the printed lines, checked field by field.
TEST(GeneChoice, LeftOutAsData) {
  genome_collection genomes = collection({"a b c d t1", "a -c b t2", "b a c c t1", "x y"});
  // The fields are, in order: the rule, the adjacent-copies flag, the name patterns to leave out
  // and the genomes to leave out.
  gene_choice choice{gene_rule::common, false, {"t?"}, {"g3"}};
  left_out out;
  morvel::model::read_faults faults;
  ASSERT_TRUE(choose_genes(genomes, choice, out, faults));
  // g3 is removed before the common check, so its genes x and y are never counted as missing
  // elsewhere.
  EXPECT_EQ(out.genomes, strings{"g3"});
  // "t?" matches t1 and t2. t1 is listed once although two genomes hold it.
  EXPECT_EQ(out.by_pattern, (strings{"t1", "t2"}));
  ASSERT_EQ(out.uncommon.size(), 2u);
  EXPECT_EQ(out.uncommon[0].name, "c");
  EXPECT_EQ(out.uncommon[0].repeating, 1u);
  EXPECT_EQ(out.uncommon[0].first_repeating, strings{"g2"});
  EXPECT_EQ(out.uncommon[1].name, "d");
  EXPECT_EQ(out.uncommon[1].lacking, 2u);
  EXPECT_EQ(out.uncommon[1].first_lacking, (strings{"g1", "g2"}));
  // Four genes remain once t1 and t2 are gone: a, b, c and d. Only a and b are held exactly once
  // by every remaining genome.
  EXPECT_EQ(out.genes_before_common, 4u);
  EXPECT_EQ(out.genes_kept, 2u);
  // The left-out genome is also gone from the collection's names.
  EXPECT_EQ(genomes.names, (strings{"g0", "g1", "g2"}));
}

// In these cases '*' matches any run, including an empty one, and '?' matches exactly one
// character. Case counts, and the whole name must match.
TEST(GeneChoice, Patterns) {
  const std::vector<std::tuple<const char*, const char*, bool>> cases = {
      {"trn*", "trnL1", true},  {"trn*", "trn", true},
      {"trn*", "cox1", false},  {"*", "", true},
      {"", "", true},           {"", "a", false},
      {"trn?", "trnL", true},   {"trn?", "trnL1", false},
      {"*1", "trnL1", true},    {"*L*", "trnL1", true},
      {"*L*", "trnS1", false},  {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYc", true}, {"a*b*c", "aXcYb", false},
      {"nad4L", "nad4L", true}, {"nad4L", "nad4l", false},
      {"**x", "x", true},       {"?", "", false},
  };
  for (const auto& [pattern, name, expected] : cases)
    EXPECT_EQ(morvel::inputs::matches_pattern(pattern, name), expected)
        << "'" << pattern << "' on '" << name << "'";
}

// The compared genomes are numbered as read_genomes numbers the written
// file: by first occurrence, without the genes left out.
TEST(GeneChoice, ComparedGenomesAreNumberedAsRead) {
  // Only the first genome holds z, so the common rule drops it before the compared genomes are
  // built.
  genome_collection genomes = collection({"z a -b c", "c b -a"});
  gene_choice choice{gene_rule::common, false, {}, {}};
  left_out out;
  morvel::model::read_faults faults;
  ASSERT_TRUE(choose_genes(genomes, choice, out, faults));
  std::vector<genom> compared;
  strings names, nmap;
  morvel::inputs::compared_genomes(std::move(genomes), compared, names, nmap);
  // Genes are renumbered by first occurrence without z: a=1, b=2, c=3. So "a -b c" becomes
  // {1,-2,3} and "c b -a" becomes {3,2,-1}.
  EXPECT_EQ(nmap, (strings{"INVALID_GENE_0", "a", "b", "c"}));
  ASSERT_EQ(compared.size(), 2u);
  EXPECT_EQ(compared[0].getChromosom(), (std::vector<int>{1, -2, 3}));
  EXPECT_EQ(compared[1].getChromosom(), (std::vector<int>{3, 2, -1}));
  // Each compared genome keeps a pointer to the nmap passed in, not its own copy, so that vector
  // has to outlive them.
  EXPECT_EQ(compared[0].get_nmap(), &nmap);
  EXPECT_EQ(names, (strings{"g0", "g1"}));
}

}  // namespace
