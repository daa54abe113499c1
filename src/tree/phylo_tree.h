#ifndef MORVEL_TREE_PHYLO_TREE_H
#define MORVEL_TREE_PHYLO_TREE_H

#include <string>
#include <vector>

// A rooted tree whose leaves are genomes: read from a Newick file, built from
// the lineages of the records, or made by the simulator. Nodes live in one
// vector and name each other by index; a node's children keep the order in
// which the tree was written, which every writer keeps too, so that the same
// input gives the same output.
namespace morvel::tree {

struct tree_node {
  std::string label;          // a leaf's genome name; an internal node's label, or empty
  double length = 0;          // length of the branch from the parent
  bool has_length = false;    // false where the tree gives no length
  int parent = -1;            // -1 at the root
  std::vector<int> children;  // empty at a leaf
};

struct phylo_tree {
  std::vector<tree_node> nodes;
  int root = -1;

  bool is_leaf(int node) const { return nodes[node].children.empty(); }
  // Adds a node below `parent` (-1: the root, which must not exist yet) and
  // returns its index.
  int add_node(int parent, std::string label);
  // Node indices with every parent before its children (preorder, children
  // in their order), and with every child before its parent (postorder).
  std::vector<int> preorder() const;
  // The nodes of the clade of `node` in preorder, `node` first.
  std::vector<int> preorder_below(int node) const;
  std::vector<int> postorder() const;
  // The leaves below `node` (itself when it is one), left to right.
  std::vector<int> leaves_below(int node) const;
};

}  // namespace morvel::tree

#endif  // MORVEL_TREE_PHYLO_TREE_H
