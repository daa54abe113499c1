/*
 * Builds trees by appending nodes to one vector and walks them with explicit stacks; add_node
 * links each node into its parent's child list, which the traversals read in written order.
 */
#include "tree/phylo_tree.h"

#include <algorithm>
#include <utility>

namespace morvel::tree {

int phylo_tree::add_node(int parent, std::string label) {
  int index = static_cast<int>(nodes.size());
  tree_node node;
  node.label = std::move(label);
  node.parent = parent;
  nodes.push_back(std::move(node));
  if (parent < 0)
    root = index;
  else
    nodes[parent].children.push_back(index);
  return index;
}

std::vector<int> phylo_tree::preorder() const {
  if (root < 0) return {};
  return preorder_below(root);
}

std::vector<int> phylo_tree::preorder_below(int node) const {
  std::vector<int> order;
  // An explicit stack: trees of thousands of leaves may be deep (a caterpillar).
  std::vector<int> stack{node};
  while (!stack.empty()) {
    int current = stack.back();
    stack.pop_back();
    order.push_back(current);
    const auto& children = nodes[current].children;
    // Pushing children in reverse pops the first child next: for children 4 and 5 of node 2, the
    // order is 2, then 4's clade, then 5's.
    for (auto child = children.rbegin(); child != children.rend(); ++child) stack.push_back(*child);
  }
  return order;
}

std::vector<int> phylo_tree::postorder() const {
  // The reverse of a preorder that visits children right to left.
  std::vector<int> order;
  if (root < 0) return order;
  std::vector<int> stack{root};
  while (!stack.empty()) {
    int node = stack.back();
    stack.pop_back();
    order.push_back(node);
    // Children pushed left to right are popped right to left, so reversing the whole order puts
    // each child before its parent.
    for (int child : nodes[node].children) stack.push_back(child);
  }
  std::reverse(order.begin(), order.end());
  return order;
}

std::vector<int> phylo_tree::leaves_below(int node) const {
  std::vector<int> leaves;
  for (int below : preorder_below(node))
    if (is_leaf(below)) leaves.push_back(below);
  return leaves;
}

}  // namespace morvel::tree
