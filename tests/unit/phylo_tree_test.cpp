/*
 * Checks phylo_tree as it is built node by node with add_node, where a parent of -1 makes the
 * root. Preorder and postorder must keep children in the order they were added, and leaves_below
 * must list tips from left to right. A chain 200000 levels deep must be walked without running out
 * of stack, and an empty tree must give empty orders.
 */
#include "tree/phylo_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using morvel::tree::phylo_tree;

// ((A,B)x,C,(D)y)r, built node by node.
phylo_tree small_tree() {
  phylo_tree tree;
  // add_node returns the new node's index, which later calls pass as the parent; x is the second
  // node added, index 1, as the leaves_below(1) check below expects.
  int r = tree.add_node(-1, "r");
  int x = tree.add_node(r, "x");
  tree.add_node(x, "A");
  tree.add_node(x, "B");
  tree.add_node(r, "C");
  int y = tree.add_node(r, "y");
  tree.add_node(y, "D");
  return tree;
}

// Maps node indices to labels, so that an order compares as readable text in failure messages.
std::vector<std::string> labels(const phylo_tree& tree, const std::vector<int>& nodes) {
  std::vector<std::string> out;
  for (int node : nodes) out.push_back(tree.nodes[node].label);
  return out;
}

TEST(phylo_tree, orders_keep_the_children_as_written) {
  phylo_tree tree = small_tree();
  EXPECT_EQ(labels(tree, tree.preorder()),
            (std::vector<std::string>{"r", "x", "A", "B", "C", "y", "D"}));
  EXPECT_EQ(labels(tree, tree.postorder()),
            (std::vector<std::string>{"A", "B", "x", "C", "D", "y", "r"}));
  EXPECT_EQ(labels(tree, tree.leaves_below(tree.root)),
            (std::vector<std::string>{"A", "B", "C", "D"}));
  EXPECT_EQ(labels(tree, tree.leaves_below(1)), (std::vector<std::string>{"A", "B"}));
}

TEST(phylo_tree, a_deep_caterpillar_is_walked_without_recursion) {
  phylo_tree tree;
  int node = tree.add_node(-1, "");
  // Each step hangs a leaf and a new inner node under the current node, so depth grows by one per
  // step; the last inner node gets no children and is a leaf too, giving 200000 + 1 = 200001
  // leaves.
  for (int depth = 0; depth < 200000; ++depth) {
    tree.add_node(node, "leaf" + std::to_string(depth));
    node = tree.add_node(node, "");
  }
  EXPECT_EQ(tree.postorder().back(), tree.root);
  EXPECT_EQ(tree.preorder().front(), tree.root);
  EXPECT_EQ(tree.leaves_below(tree.root).size(), 200001u);
}

// A default tree has no root node to start from, so both walks must come back empty.
TEST(phylo_tree, an_empty_tree_has_no_order) {
  phylo_tree tree;
  EXPECT_TRUE(tree.preorder().empty());
  EXPECT_TRUE(tree.postorder().empty());
}

}  // namespace
