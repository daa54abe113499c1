#ifndef MORVEL_TREE_ROOTING_H
#define MORVEL_TREE_ROOTING_H

#include <string>
#include <vector>

#include "tree/phylo_tree.h"

// Rooting, re-rooting and pruning. Each function takes the tree as an
// unrooted one where it moves the root (the old root, if left with two
// branches, disappears and its two branches become one), and returns a new
// tree; nodes keep their labels and the order of their neighbours (children
// as written, then the former parent).
namespace morvel::tree {

struct rooted_tree {
  phylo_tree tree;
  // Outgroup rooting: true when the outgroup is one side of a branch, and the
  // root sits on that branch (outgroup written last); false when the
  // outgroup is not a clade of the unrooted tree and the root is their
  // common ancestor, taken with the tree hung from the first leaf (as
  // written) outside the outgroup.
  bool on_branch = true;
};

// Roots `tree` by `outgroup`, a non-empty set of leaf indices that leaves at
// least one leaf out. A branch split for the root gives half its length to
// each side.
rooted_tree rooted_by_outgroup(const phylo_tree& tree, const std::vector<int>& outgroup);

// Roots `tree` at the middle of the longest path between two leaves
// (branch lengths as given, a missing or negative length counts as 0; of
// paths equally long, the first found from the leaves as written).
phylo_tree rooted_at_midpoint(const phylo_tree& tree);

// The tree restricted to the leaves marked in `keep` (indexed by node):
// a node left with one child is replaced by that child, whose branch takes
// both lengths; a root left with one child gives way to it. Empty (no root)
// when no leaf is kept.
phylo_tree pruned_to(const phylo_tree& tree, const std::vector<bool>& keep);

// The leaf labels that occur more than once, each once, in the order of
// their second occurrence (leaves as written).
std::vector<std::string> duplicate_leaves(const phylo_tree& tree);

}  // namespace morvel::tree

#endif  // MORVEL_TREE_ROOTING_H
