#ifndef MORVEL_TESTS_HISTORY_FIXTURES_H
#define MORVEL_TESTS_HISTORY_FIXTURES_H

#include <cstddef>

#include "genom.h"
#include "history/lineage_history.h"
#include "scenario/scenario_record.h"

// Gives every branch of `h` (its tree, gene names and orders set) the
// recorded scenario from the parent's order to the node's.
inline void record_branches(morvel::history::lineage_history& h) {
  h.branch.resize(h.orders.size());
  morvel::scenario::scenario_recorder recorder;
  for (std::size_t node = 1; node < h.orders.size(); ++node) {
    const int parent = h.tree.nodes[node].parent;
    genom from(h.orders[parent], 0, &h.gene_names, 1), to(h.orders[node], 0, &h.gene_names, 1);
    h.branch[node] = recorder.record(from, to);
  }
}

#endif  // MORVEL_TESTS_HISTORY_FIXTURES_H
