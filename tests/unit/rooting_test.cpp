/*
 * Tests rooting and pruning of trees given as Newick text and as seeded random trees. Trees are
 * read with read_newick and compared as the text write_newick gives back. Because that text
 * depends on child order, the structural checks compare splits instead: the leaf bipartitions,
 * which any change of root must keep, along with the total branch length. Parameterised rows cover
 * outgroup rooting and pruning, and fixed trees cover midpoint rooting and duplicate names. A loop
 * over 200 random trees checks outgroup rooting on a random clade, and pruning to a random leaf
 * subset against restricted(), which derives the expected splits from the full tree.
 */
#include "tree/rooting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "tree/newick.h"
#include "tree/random_tree.h"

namespace {

using morvel::tree::phylo_tree;

phylo_tree tree_of(const std::string& text) {
  const auto reading = morvel::tree::read_newick(text);
  // EXPECT rather than ASSERT, because a helper that returns a value cannot use ASSERT. The tree
  // of a failed reading is still returned.
  EXPECT_FALSE(reading.failed) << text;
  return reading.tree;
}

std::string text_of(const phylo_tree& tree) { return morvel::tree::write_newick(tree, true); }

// Only leaves below the root are searched, so an internal node with the same label is never
// matched.
int leaf_named(const phylo_tree& tree, const std::string& name) {
  for (int leaf : tree.leaves_below(tree.root))
    if (tree.nodes[static_cast<std::size_t>(leaf)].label == name) return leaf;
  ADD_FAILURE() << "no leaf " << name;
  return -1;
}

std::set<std::string> leaf_set(const phylo_tree& tree, int node) {
  std::set<std::string> out;
  for (int leaf : tree.leaves_below(node))
    out.insert(tree.nodes[static_cast<std::size_t>(leaf)].label);
  return out;
}

// The splits of the unrooted tree: for every branch, the side without the
// first leaf in name order. Moving the root must keep them all.
std::set<std::set<std::string>> splits(const phylo_tree& tree) {
  // all.begin() is the leaf first in name order. Writing each split as the side without it makes
  // both sides of a branch map to one entry. For ((A,B),(C,D)), node (A,B) gives {A,B}, which
  // turns into {C,D}, and node (C,D) also gives {C,D}, so the two root branches count once.
  const std::set<std::string> all = leaf_set(tree, tree.root);
  std::set<std::set<std::string>> out;
  for (std::size_t node = 0; node < tree.nodes.size(); ++node) {
    if (static_cast<int>(node) == tree.root) continue;
    std::set<std::string> side = leaf_set(tree, static_cast<int>(node));
    if (side.count(*all.begin()) > 0) {
      std::set<std::string> other;
      std::set_difference(all.begin(), all.end(), side.begin(), side.end(),
                          std::inserter(other, other.end()));
      side = other;
    }
    // Sides holding no leaves or every leaf carry no split and are dropped. Single leaves are
    // kept.
    if (!side.empty() && side.size() < all.size()) out.insert(side);
  }
  return out;
}

// The root's own length counts as well, so rerooting must move length rather than lose it.
double total_length(const phylo_tree& tree) {
  double sum = 0;
  for (const auto& node : tree.nodes) sum += node.length;
  return sum;
}

struct outgroup_case {
  const char* name;
  std::string tree;
  std::vector<std::string> outgroup;
  // True when the outgroup's leaves form exactly one child of the new root.
  bool on_branch;
  std::string written;
};
// Makes gtest print the case name rather than the struct's bytes.
void PrintTo(const outgroup_case& c, std::ostream* out) { *out << c.name; }

class outgroup_rooting : public testing::TestWithParam<outgroup_case> {};

TEST_P(outgroup_rooting, keeps_the_splits_and_puts_the_outgroup_below_the_root) {
  const outgroup_case& c = GetParam();
  const phylo_tree tree = tree_of(c.tree);
  std::vector<int> outgroup;
  for (const auto& name : c.outgroup) outgroup.push_back(leaf_named(tree, name));
  const auto rooted = morvel::tree::rooted_by_outgroup(tree, outgroup);
  EXPECT_EQ(text_of(rooted.tree), c.written);
  EXPECT_EQ(rooted.on_branch, c.on_branch);
  EXPECT_EQ(splits(rooted.tree), splits(tree));
  EXPECT_NEAR(total_length(rooted.tree), total_length(tree), 1e-12);
  const std::set<std::string> wanted(c.outgroup.begin(), c.outgroup.end());
  const auto& root_children =
      rooted.tree.nodes[static_cast<std::size_t>(rooted.tree.root)].children;
  const bool outgroup_is_a_child =
      std::any_of(root_children.begin(), root_children.end(),
                  [&](int child) { return leaf_set(rooted.tree, child) == wanted; });
  // In the last row, B and D are no clade: their common ancestor x becomes the root, so no child
  // of the root holds just {B, D}.
  EXPECT_EQ(outgroup_is_a_child, c.on_branch);
}

// In the first row, D's branch of 5 is halved into 2.5 and 2.5, and the old root's branches merge
// into 3+6 = 9. Tests are named by each row's name.
INSTANTIATE_TEST_SUITE_P(
    trees, outgroup_rooting,
    testing::Values(
        // The old binary root disappears; its two branches (3 and 6) join.
        outgroup_case{"one_leaf_of_a_rooted_tree",
                      "((A:1,B:2):3,(C:4,D:5):6);",
                      {"D"},
                      true,
                      "((C:4,(A:1,B:2):9):2.5,D:2.5);\n"},
        outgroup_case{"a_clade_of_an_unrooted_tree",
                      "(A:1,B:2,(C:3,D:4)x:6);",
                      {"C", "D"},
                      true,
                      "((A:1,B:2):3,(C:3,D:4)x:3);\n"},
        outgroup_case{"the_clade_across_the_old_root",
                      "((A,B)x,(C,D)y);",
                      {"A", "B"},
                      true,
                      "((C,D)y,(A,B)x);\n"},
        outgroup_case{
            "already_the_root_split", "((A,B),(C,D));", {"C", "D"}, true, "((A,B),(C,D));\n"},
        outgroup_case{
            "a_multifurcating_ingroup", "(A,B,C,(D,E));", {"D", "E"}, true, "((A,B,C),(D,E));\n"},
        outgroup_case{"not_a_clade_roots_at_the_common_ancestor",
                      "(A,(B,(C,D)y)x,E);",
                      {"B", "D"},
                      false,
                      "(B,(C,D)y,(A,E))x;\n"}),
    [](const testing::TestParamInfo<outgroup_case>& row) { return std::string(row.param.name); });

TEST(midpoint_rooting, splits_the_longest_path_in_two) {
  const phylo_tree tree = tree_of("((A:1,B:2):3,(C:4,D:5):6);");
  // The longest path runs from B to D (16); its middle lies 3 above (C,D).
  EXPECT_EQ(text_of(morvel::tree::rooted_at_midpoint(tree)), "((C:4,D:5):3,(A:1,B:2):6);\n");
}

TEST(midpoint_rooting, lands_on_a_node_when_the_middle_is_one) {
  const phylo_tree tree = tree_of("(A:1,B:1,(C:1,D:1)x:1);");
  // Every path between leaves is 2 or 3 long: A-C is 3, its middle lies on
  // the branch to x, 0.5 above it.
  const phylo_tree rooted = morvel::tree::rooted_at_midpoint(tree);
  EXPECT_EQ(text_of(rooted), "((C:1,D:1)x:0.5,(A:1,B:1):0.5);\n");
  // In a star with equal lengths, the middle of every longest path lies at the centre node, so the
  // tree is left unchanged.
  EXPECT_EQ(text_of(morvel::tree::rooted_at_midpoint(tree_of("(A:1,B:1,C:1);"))),
            "(A:1,B:1,C:1);\n");
}

// Root-to-leaf distances below each child of the root.
double deepest(const phylo_tree& tree, int node) {
  // Recursion gives a leaf a depth of 0. Each node takes the maximum, over its children, of the
  // branch length plus the child's depth.
  double best = 0;
  for (int child : tree.nodes[static_cast<std::size_t>(node)].children)
    best =
        std::max(best, tree.nodes[static_cast<std::size_t>(child)].length + deepest(tree, child));
  return best;
}

TEST(midpoint_rooting, both_sides_of_the_root_reach_half_the_diameter) {
  // Trees with lengths that make the middle fall at many places.
  for (const std::string text :
       {"((A:1,B:7):2,(C:0.5,D:0.25):1,E:3);", "(((A:4,B:1):1,C:1):1,D:9,E:0.5);",
        "((A:2,(B:3,C:1):2):0.5,(D:1,(E:6,F:1):1):1);"}) {
    const phylo_tree rooted = morvel::tree::rooted_at_midpoint(tree_of(text));
    const auto& children = rooted.nodes[static_cast<std::size_t>(rooted.root)].children;
    std::vector<double> depths;
    for (int child : children)
      depths.push_back(rooted.nodes[static_cast<std::size_t>(child)].length +
                       deepest(rooted, child));
    std::sort(depths.begin(), depths.end());
    // Only the two deepest children are compared, because other children of a root with many
    // children may be shallower.
    EXPECT_NEAR(depths[depths.size() - 1], depths[depths.size() - 2], 1e-12) << text;
    EXPECT_EQ(splits(rooted), splits(tree_of(text))) << text;
  }
}

struct prune_case {
  const char* name;
  std::vector<std::string> keep;
  std::string written;
};
void PrintTo(const prune_case& c, std::ostream* out) { *out << c.name; }

class pruning : public testing::TestWithParam<prune_case> {};

TEST_P(pruning, suppresses_single_children_and_sums_lengths) {
  const prune_case& c = GetParam();
  // One tree serves every row. Pruning suppresses nodes left with one child and adds their length
  // to that child. For one_of_each, A gets 1+3 = 4 and C gets 4+6 = 10. For a_clade_alone, y
  // becomes the root and its length 6 is dropped.
  const phylo_tree tree = tree_of("((A:1,B:2)x:3,(C:4,D:5)y:6,E:7)r;");
  std::vector<bool> keep(tree.nodes.size(), false);
  // The mask is indexed by node, and only the named leaves are set.
  for (const auto& name : c.keep) keep[static_cast<std::size_t>(leaf_named(tree, name))] = true;
  EXPECT_EQ(text_of(morvel::tree::pruned_to(tree, keep)), c.written);
}

INSTANTIATE_TEST_SUITE_P(
    leaves, pruning,
    testing::Values(
        prune_case{"all", {"A", "B", "C", "D", "E"}, "((A:1,B:2)x:3,(C:4,D:5)y:6,E:7)r;\n"},
        prune_case{"one_of_a_cherry", {"A", "C", "D", "E"}, "(A:4,(C:4,D:5)y:6,E:7)r;\n"},
        prune_case{"one_of_each", {"A", "C"}, "(A:4,C:10)r;\n"},
        prune_case{"a_clade_alone", {"C", "D"}, "(C:4,D:5)y;\n"},
        prune_case{"one_leaf", {"B"}, "B;\n"}, prune_case{"none", {}, ";\n"}),
    [](const testing::TestParamInfo<prune_case>& row) { return std::string(row.param.name); });

TEST(duplicate_leaves, each_repeated_name_once_in_order_of_repetition) {
  // Traversal meets A again before B again, so A comes first.
  EXPECT_EQ(morvel::tree::duplicate_leaves(tree_of("(A,(B,A),(B,C,A));")),
            (std::vector<std::string>{"A", "B"}));
  EXPECT_TRUE(morvel::tree::duplicate_leaves(tree_of("(A,(B,C));")).empty());
  // Internal labels may repeat a leaf's name: only leaves count.
  EXPECT_TRUE(morvel::tree::duplicate_leaves(tree_of("(A,(B,C)A);")).empty());
}

// The splits of a tree on `leaves`, restricted to the `kept` ones: each side
// cut down, the ones left with an empty side dropped, as splits() writes them.
std::set<std::set<std::string>> restricted(const std::set<std::set<std::string>>& all,
                                           const std::set<std::string>& leaves,
                                           const std::set<std::string>& kept) {
  // Each split is rebuilt over all leaves, and both of its sides are cut down to the kept leaves.
  // A split with a side left empty vanishes. The rest are normalised to the side without the first
  // kept leaf, as splits() does on the pruned tree. Splits that become equal collapse in the set.
  std::set<std::set<std::string>> out;
  for (const auto& side : all) {
    std::set<std::string> inside, outside;
    for (const auto& leaf : leaves) (side.count(leaf) > 0 ? inside : outside).insert(leaf);
    std::set<std::string> a, b;
    for (const auto& leaf : inside)
      if (kept.count(leaf) > 0) a.insert(leaf);
    for (const auto& leaf : outside)
      if (kept.count(leaf) > 0) b.insert(leaf);
    if (a.empty() || b.empty()) continue;
    out.insert(a.count(*kept.begin()) > 0 ? b : a);
  }
  return out;
}

TEST(random_trees, outgroup_rooting_and_pruning_keep_the_splits) {
  // The fixed seed makes the 200 trees the same on every run.
  morvel::tree::random_source random(314);
  for (int run = 0; run < 200; ++run) {
    const phylo_tree tree =
        morvel::tree::random_tree(3 + static_cast<int>(random.below(12)), random);
    const std::set<std::string> leaves = leaf_set(tree, tree.root);
    // A clade that is not the whole tree: any node but the root.
    const int clade = 1 + static_cast<int>(random.below(tree.nodes.size() - 1));
    const auto rooted = morvel::tree::rooted_by_outgroup(tree, tree.leaves_below(clade));
    EXPECT_TRUE(rooted.on_branch);
    EXPECT_EQ(splits(rooted.tree), splits(tree));
    EXPECT_NEAR(total_length(rooted.tree), total_length(tree), 1e-9);
    const auto& top = rooted.tree.nodes[static_cast<std::size_t>(rooted.tree.root)].children;
    // The outgroup is expected as the last child of the new root.
    EXPECT_EQ(leaf_set(rooted.tree, top.back()), leaf_set(tree, clade));
    // Pruning to a random half: the splits of the rest, and no node with one child.
    std::vector<bool> keep(tree.nodes.size(), false);
    std::set<std::string> kept;
    for (int leaf : tree.leaves_below(tree.root))
      if (random.below(2) == 1) {
        keep[static_cast<std::size_t>(leaf)] = true;
        kept.insert(tree.nodes[static_cast<std::size_t>(leaf)].label);
      }
    // With fewer than two kept leaves there is no split to compare, so the pruning check is
    // skipped.
    if (kept.size() < 2) continue;
    const phylo_tree pruned = morvel::tree::pruned_to(tree, keep);
    EXPECT_EQ(leaf_set(pruned, pruned.root), kept);
    EXPECT_EQ(splits(pruned), restricted(splits(tree), leaves, kept));
    // Pruning must leave no node with exactly one child.
    for (const auto& node : pruned.nodes) EXPECT_NE(node.children.size(), 1u);
  }
}

}  // namespace
