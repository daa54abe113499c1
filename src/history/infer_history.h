#ifndef MORVEL_HISTORY_INFER_HISTORY_H
#define MORVEL_HISTORY_INFER_HISTORY_H

#include <string>
#include <vector>

#include "history/lineage_history.h"
#include "scenario/pair_scenario.h"
#include "tree/phylo_tree.h"

namespace morvel::history {

// How the inference chooses the internal orders (infer_history.cpp says how
// each works). `full` is what morvel uses; the other two are the baselines
// it is measured against.
enum class inference_method {
  subtree_best,  // each internal node the best leaf order of its subtree, bottom-up
  leaf_states,   // the most parsimonious choice among the leaves' distinct orders alone
  full,          // both as starts, then node-by-node improvement with new orders
};

// A most parsimonious history of the leaves' orders on `tree` (as short as
// the method finds): an order for every internal node such that the sum over
// branches of the length of the scenario from parent to child, at `level`,
// is small; each branch holds that scenario. `leaf_orders` has one entry
// per node (those of internal nodes are ignored): signed permutations of one
// gene set, 1-based gene numbers. A branch whose child has its parent's
// order is empty. Deterministic for a given input. Polytomies stay as they
// are.
lineage_history infer_history(const tree::phylo_tree& tree,
                              const std::vector<std::vector<int>>& leaf_orders,
                              std::vector<std::string> gene_names, scenario::search_level level,
                              inference_method method = inference_method::full);

}  // namespace morvel::history

#endif  // MORVEL_HISTORY_INFER_HISTORY_H
