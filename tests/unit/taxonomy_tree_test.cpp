// The taxonomy tree, checked on small sets of lineages whose tree is drawn
// by hand (in a bracket form written by the test itself).

#include "tree/taxonomy_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using morvel::tree::lineage_taxa;
using morvel::tree::phylo_tree;
using morvel::tree::taxon_path;
using morvel::tree::taxonomy_tree;

// "(A,B)label" for an internal node, "A" for a leaf.
std::string shape(const phylo_tree& tree, int node) {
  // Builds the bracket string depth-first, children in their stored order, so each expected string
  // also fixes the order of the children; e.g. Aves with children Anas(a,b) and c gives
  // "((a,b)Anas,c)Aves".
  const auto& n = tree.nodes[node];
  if (n.children.empty()) return n.label;
  std::string out = "(";
  for (std::size_t k = 0; k < n.children.size(); ++k)
    out += (k > 0 ? "," : "") + shape(tree, n.children[k]);
  // The label follows the closing bracket; an unlabelled root gives "(a,b,c)" with nothing after
  // it.
  return out + ")" + n.label;
}

TEST(LineageTaxa, SplitsAsGenBankWritesThem) {
  EXPECT_EQ(
      lineage_taxa("Eukaryota; Metazoa; Chordata; African cichlids; Myotis."),
      (std::vector<std::string>{"Eukaryota", "Metazoa", "Chordata", "African cichlids", "Myotis"}));
  // Spaces around each field are trimmed and empty fields are dropped; only the final period of
  // the whole string is removed, so "B." keeps its period.
  EXPECT_EQ(lineage_taxa(" A ;;  B. ; C.  "), (std::vector<std::string>{"A", "B.", "C"}));
  EXPECT_TRUE(lineage_taxa("").empty());
  // Fields holding only spaces or a lone period count as empty, so nothing is returned.
  EXPECT_TRUE(lineage_taxa(" ; . ").empty());
}

TEST(TaxonomyTree, OneNodePerTaxonGroupingTwoGenomes) {
  struct tree_case {
    const char* what;
    // Each path is braced from three strings: the genome's leaf label, its species, and a lineage
    // split as in the test above; genomes with equal species share one species node.
    std::vector<taxon_path> genomes;
    std::string expected;
  };
  const std::vector<tree_case> cases = {
      {"a chain shared by all is one root, named by its narrowest taxon",
       {{"a", "Sp a", "E; M; Aves; Anas."},
        {"b", "Sp b", "E; M; Aves; Anas."},
        {"c", "Sp c", "E; M; Aves; Gallus."}},
       "((a,b)Anas,c)Aves"},
      {"taxa of one genome are left out; the genome hangs from the narrowest shared",
       {{"a", "Sp a", "E; Mammalia; Primates; Homo."},
        {"b", "Sp b", "E; Mammalia; Rodentia."},
        {"c", "Sp c", "E; Mammalia; Carnivora; Felidae."}},
       "(a,b,c)Mammalia"},
      {"genomes of one species hang from it",
       {{"x1", "Homo sapiens", "E; Homo."},
        {"y", "Pan paniscus", "E; Pan."},
        {"x2", "Homo sapiens", "E; Homo."}},
       "((x1,x2)Homo sapiens,y)E"},
      {"a genome may sit beside taxa that group others",
       {{"a", "Sp a", "R; Aves; Anas."},
        {"b", "Sp b", "R; Aves."},
        {"c", "Sp c", "R; Aves; Anas."},
        {"d", "Sp d", "R; Fish."}},
       "(((a,c)Anas,b)Aves,d)R"},
      {"no shared taxon: an unlabelled root",
       {{"a", "Sp a", "Bacteria; X."}, {"b", "Sp b", "Eukaryota; Y."}, {"c", "", ""}},
       "(a,b,c)"},
      {"children keep the order of their first genome",
       {{"f1", "F 1", "R; Fish; Carp."},
        {"m", "M", "R; Mammal."},
        {"f2", "F 2", "R; Fish; Carp."},
        {"f3", "F 3", "R; Fish; Shark."},
        {"m2", "M2", "R; Mammal."}},
       "(((f1,f2)Carp,f3)Fish,(m,m2)Mammal)R"},
  };
  for (const tree_case& c : cases) {
    const phylo_tree tree = taxonomy_tree(c.genomes);
    // Checked before shape is called, since shape indexes nodes by the root without a bounds
    // check.
    ASSERT_GE(tree.root, 0) << c.what;
    EXPECT_EQ(shape(tree, tree.root), c.expected) << c.what;
    // Every genome is a leaf, once.
    std::vector<std::string> leaves;
    // Gathered through leaves_below rather than shape, so the count also covers the tree's own
    // walk from the root.
    for (int leaf : tree.leaves_below(tree.root)) leaves.push_back(tree.nodes[leaf].label);
    EXPECT_EQ(leaves.size(), c.genomes.size()) << c.what;
  }
}

}  // namespace
