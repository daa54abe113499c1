#ifndef MORVEL_HISTORY_LINEAGE_HISTORY_H
#define MORVEL_HISTORY_LINEAGE_HISTORY_H

#include <cstddef>
#include <string>
#include <vector>

#include "scenario/scenario_record.h"
#include "tree/phylo_tree.h"

// A history of gene orders on a rooted tree: an order at every node and, on
// every branch, the scenario from the parent's order to the child's. The
// inference fills it with a most parsimonious history of a collection's
// genomes; the simulator fills it with the true one. Both write it with the
// same writers (outputs/history_writers.h).
namespace morvel::history {

struct lineage_history {
  tree::phylo_tree tree;
  std::vector<std::string> gene_names;   // entry 0 unused, genes count from 1
  std::vector<std::string> node_names;   // one per node (leaf: genome name); see node_names_of
  std::vector<std::vector<int>> orders;  // one per node: signed gene numbers
  std::vector<scenario::scenario_record>
      branch;                      // one per node: from its parent to it (empty at the root)
  std::vector<bool> undetermined;  // one per node: an equally short history gives it another order

  // The number of events on every branch together.
  std::size_t total_events() const;
};

// The names of a tree's nodes, by node index: a leaf's label (its genome's
// name); an internal node's label (from the user's tree, or its taxon); an
// internal node without one "FIRST..LAST", its leftmost and rightmost leaves
// as written. Leaves keep their names (a tree's leaf names are distinct); an
// internal node whose name a leaf or an earlier internal node in preorder
// holds gets "#2", "#3", ... (the first suffix no node holds), so that every
// name is unique.
std::vector<std::string> node_names_of(const tree::phylo_tree& tree);

}  // namespace morvel::history

#endif  // MORVEL_HISTORY_LINEAGE_HISTORY_H
