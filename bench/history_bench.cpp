// How well ancestral gene orders are recovered on simulated trees: for
// each size of tree and rate of events, histories evolved by the simulator
// (37 genes, the default mix of kinds), and for each reconstruction the
// share of internal nodes whose order is the true one, its total number of
// events against the true total, and the share of branches without a true
// event that it leaves without one.
//
// Reconstructions: morvel's inference (infer_history) and its two
// baselines, "subtree best" (each internal node the best leaf order of its
// subtree) and "leaf states" (the most parsimonious choice among the leaves'
// distinct orders); "Fitch", parsimony on the distinct leaf orders as
// unordered states (it can never propose an order no leaf has, and counts
// every change as one); and the truth itself. Every reconstruction is
// scored alike: a branch's events are the length of the scenario at
// --improve=3 between its two orders.
//
// Usage: history_bench [TREES [RATE [LEAVES...]]]
//   (default: 10 trees, every rate of 0.2, 0.5 and 1, of 20, 50 and 200 leaves;
//   RATE 0 means every rate)
// Writes a Markdown table on standard output.
#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "genom.h"
#include "history/infer_history.h"
#include "scenario/pair_scenario.h"
#include "simulate/evolution.h"
#include "tree/random_tree.h"

namespace {

using morvel::history::lineage_history;
using order = std::vector<int>;

// Scenario lengths at --improve=3, remembered per pair of orders.
class distances {
 public:
  unsigned between(const order& a, const order& b) {
    if (a == b) return 0;
    const auto key = std::make_pair(a, b);
    const auto found = cache_.find(key);
    if (found != cache_.end()) return found->second;
    const genom pi(a, 0, nullptr, 0), sigma(b, 0, nullptr, 0);
    const auto length = static_cast<unsigned>(scenario_.record(pi, sigma).length());
    cache_.emplace(key, length);
    return length;
  }

 private:
  morvel::scenario::pair_scenario scenario_{morvel::scenario::search_level::three_steps};
  std::map<std::pair<order, order>, unsigned> cache_;
};

using assignment = std::vector<order>;  // an order per node

assignment inferred(const lineage_history& truth, morvel::history::inference_method method,
                    double& seconds) {
  // Processor time, not wall time: the machine may be shared.
  const std::clock_t start = std::clock();
  const auto history = morvel::history::infer_history(
      truth.tree, truth.orders, {}, morvel::scenario::search_level::three_steps, method);
  seconds += static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
  return history.orders;
}

// Fitch's sets for any number of children (the states most children hold),
// then from the root down: the parent's state where the set has it, else
// the set's first state (states are numbered in the order leaves are written).
assignment fitch(const lineage_history& truth) {
  const auto& tree = truth.tree;
  std::map<order, int> state_of;
  std::vector<order> states;
  for (int leaf : tree.leaves_below(tree.root))
    if (state_of.emplace(truth.orders[leaf], static_cast<int>(states.size())).second)
      states.push_back(truth.orders[leaf]);
  std::vector<std::vector<int>> sets(tree.nodes.size());
  for (int node : tree.postorder()) {
    const auto& n = tree.nodes[static_cast<std::size_t>(node)];
    if (n.children.empty()) {
      sets[node] = {state_of[truth.orders[node]]};
      continue;
    }
    std::vector<int> count(states.size(), 0);
    for (int child : n.children)
      for (int s : sets[child]) ++count[s];
    const int most = *std::max_element(count.begin(), count.end());
    for (std::size_t s = 0; s < states.size(); ++s)
      if (count[s] == most) sets[node].push_back(static_cast<int>(s));
  }
  assignment out(tree.nodes.size());
  std::vector<int> chosen(tree.nodes.size(), -1);
  for (int node : tree.preorder()) {
    const int parent = tree.nodes[static_cast<std::size_t>(node)].parent;
    const auto& set = sets[node];
    chosen[node] = parent >= 0 && std::count(set.begin(), set.end(), chosen[parent]) > 0
                       ? chosen[parent]
                       : set.front();
    out[node] = states[chosen[node]];
  }
  return out;
}

struct score {
  double exact = 0;    // share of internal nodes with the true order
  unsigned total = 0;  // events of the reconstruction
  unsigned true_total = 0;
  double quiet_kept = 0;  // share of event-free true branches without events
};

score measure(const lineage_history& truth, const assignment& guess, distances& d) {
  const auto& tree = truth.tree;
  score s;
  unsigned internal = 0, exact = 0, quiet = 0, kept = 0;
  for (std::size_t node = 0; node < tree.nodes.size(); ++node) {
    const auto& n = tree.nodes[node];
    if (!n.children.empty()) {
      ++internal;
      exact += guess[node] == truth.orders[node] ? 1 : 0;
    }
    if (n.parent < 0) continue;
    s.total += d.between(guess[n.parent], guess[node]);
    s.true_total += static_cast<unsigned>(truth.branch[node].length());
    if (truth.branch[node].length() == 0) {
      ++quiet;
      kept += guess[n.parent] == guess[node] ? 1 : 0;
    }
  }
  s.exact = internal > 0 ? static_cast<double>(exact) / internal : 1;
  s.quiet_kept = quiet > 0 ? static_cast<double>(kept) / quiet : 1;
  return s;
}

struct summary {
  double exact = 0, quiet_kept = 0, seconds = 0;
  unsigned total = 0, true_total = 0, trees_over_truth = 0;
  void add(const score& s) {
    exact += s.exact;
    quiet_kept += s.quiet_kept;
    total += s.total;
    true_total += s.true_total;
    trees_over_truth += s.total > s.true_total ? 1 : 0;
  }
};

}  // namespace

int main(int argc, char** argv) {
  const int trees = argc > 1 ? std::atoi(argv[1]) : 10;
  std::vector<double> rates{0.2, 0.5, 1.0};
  if (argc > 2 && std::atof(argv[2]) > 0) rates = {std::atof(argv[2])};
  std::vector<int> sizes;
  for (int k = 3; k < argc; ++k) sizes.push_back(std::atoi(argv[k]));
  if (sizes.empty()) sizes = {20, 50, 200};
  std::printf(
      "| leaves | events per branch | method | internal orders exact | events (inferred / true) "
      "| trees with more events than the truth | event-free branches kept free "
      "| processor seconds per tree |\n"
      "|---|---|---|---|---|---|---|---|\n");
  for (int leaves : sizes)
    for (double rate : rates) {
      std::map<std::string, summary> by_method;
      for (int t = 0; t < trees; ++t) {
        morvel::tree::random_source random(1000 * static_cast<std::uint64_t>(leaves) +
                                           static_cast<std::uint64_t>(t));
        const auto tree = morvel::tree::random_tree(leaves, random);
        order root;
        for (int gene = 1; gene <= 37; ++gene) root.push_back(gene);
        const auto truth = morvel::simulate::evolve(tree, root, {}, morvel::simulate::default_mix(),
                                                    {false, rate, 0}, random);
        distances d;
        using method = morvel::history::inference_method;
        for (const auto& [name, how] : {std::pair{"1 morvel", method::full},
                                        std::pair{"2 subtree best", method::subtree_best},
                                        std::pair{"3 leaf states", method::leaf_states}}) {
          summary& row = by_method[name];
          const score result = measure(truth, inferred(truth, how, row.seconds), d);
          row.add(result);
          // Which trees miss "no longer than the truth", for whoever looks into it.
          if (how == method::full && result.total > result.true_total)
            std::fprintf(stderr,
                         "%d leaves, rate %.1f, tree %d (seed %d): %u events inferred, %u true\n",
                         leaves, rate, t, 1000 * leaves + t, result.total, result.true_total);
        }
        by_method["4 Fitch"].add(measure(truth, fitch(truth), d));
        by_method["5 truth"].add(measure(truth, truth.orders, d));
      }
      for (const auto& [method, s] : by_method)
        std::printf("| %d | %.1f | %s | %.1f %% | %u / %u | %u of %d | %.1f %% | %.3f |\n", leaves,
                    rate, method.c_str() + 2, 100 * s.exact / trees, s.total, s.true_total,
                    s.trees_over_truth, trees, 100 * s.quiet_kept / trees, s.seconds / trees);
      std::fflush(stdout);
    }
  return 0;
}
