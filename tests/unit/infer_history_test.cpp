// The inference of ancestral orders: small trees whose best history is known
// by hand, the replay of every branch, and the sum of lengths against an
// exact oracle (dynamic programming over every signed order of four genes,
// with the same pair lengths) on random trees.

#include "history/infer_history.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "permutations.h"
#include "scenario/pair_scenario.h"
#include "simulate/evolution.h"
#include "tree/random_tree.h"

namespace {

using morvel::history::infer_history;
using morvel::history::inference_method;
using morvel::history::lineage_history;
using morvel::scenario::pair_scenario;
using morvel::scenario::search_level;
using morvel::tree::phylo_tree;
using orders = std::vector<std::vector<int>>;

// A tree from (parent, leaf order) rows, the first the root; internal nodes
// have an empty order.
struct built {
  phylo_tree tree;
  orders leaf_orders;
};
built build(const std::vector<std::pair<int, std::vector<int>>>& rows) {
  built b;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    b.tree.add_node(rows[k].first, rows[k].second.empty() ? "" : "L" + std::to_string(k));
    b.leaf_orders.push_back(rows[k].second);
  }
  return b;
}

// The replay of every branch from the parent's order ends in the child's; a
// leaf keeps its order; a branch is empty exactly when both orders agree.
void expect_consistent(const lineage_history& h, const built& b) {
  morvel::scenario::scenario_replay replay;
  for (std::size_t node = 0; node < h.tree.nodes.size(); ++node) {
    if (h.tree.is_leaf(static_cast<int>(node))) {
      EXPECT_EQ(h.orders[node], b.leaf_orders[node]);
    }
    const int parent = h.tree.nodes[node].parent;
    if (parent < 0) {
      EXPECT_TRUE(h.branch[node].steps.empty());
      continue;
    }
    replay.start(h.orders[parent]);
    for (const auto& step : h.branch[node].steps) ASSERT_TRUE(replay.apply(h.branch[node], step));
    EXPECT_EQ(replay.order(), h.orders[node]) << "branch to node " << node;
    EXPECT_EQ(h.branch[node].steps.empty(), h.orders[parent] == h.orders[node]);
  }
}

const std::vector<int> identity6 = {1, 2, 3, 4, 5, 6};
const std::vector<int> inverted6 = {1, -4, -3, -2, 5, 6};  // one inversion of 2..4
const std::vector<int> tdrl6 = {1, 3, 5, 2, 4, 6};         // one TDRL: 1 3 5 kept first

TEST(InferHistory, SmallTreesKnownByHand) {
  struct hand_case {
    const char* what;
    std::vector<std::pair<int, std::vector<int>>> rows;
    std::size_t total;
    std::map<int, std::vector<int>> internal;  // node -> its order, where it is certain
    std::vector<int> event_branches;           // children whose branch has the events
  };
  const std::vector<hand_case> cases = {
      {"a cherry with one inversion", {{-1, {}}, {0, identity6}, {0, inverted6}}, 1, {}, {}},
      {"a clade sharing one TDRL",
       {{-1, {}},
        {0, {}},
        {1, tdrl6},
        {1, tdrl6},
        {1, tdrl6},
        {0, {}},
        {5, identity6},
        {5, identity6}},
       1,
       {{1, tdrl6}, {5, identity6}},
       {1}},
      {"a polytomy: three children share the order, one differs",
       {{-1, {}}, {0, inverted6}, {0, identity6}, {0, inverted6}, {0, inverted6}},
       1,
       {{0, inverted6}},
       {2}},
      {"every leaf alike: no event anywhere",
       {{-1, {}}, {0, {}}, {1, tdrl6}, {1, tdrl6}, {0, tdrl6}},
       0,
       {{0, tdrl6}, {1, tdrl6}},
       {}},
  };
  for (const hand_case& c : cases) {
    SCOPED_TRACE(c.what);
    const built b = build(c.rows);
    const lineage_history h = infer_history(b.tree, b.leaf_orders, {}, search_level::procedure);
    expect_consistent(h, b);
    EXPECT_EQ(h.total_events(), c.total);
    for (const auto& [node, order] : c.internal) {
      EXPECT_EQ(h.orders[node], order) << "node " << node;
      EXPECT_FALSE(h.undetermined[node]) << "node " << node;
    }
    for (std::size_t node = 1; node < h.branch.size() && !c.event_branches.empty(); ++node) {
      const bool listed =
          std::count(c.event_branches.begin(), c.event_branches.end(), static_cast<int>(node)) > 0;
      EXPECT_EQ(!h.branch[node].steps.empty(), listed) << "node " << node;
    }
  }
}

TEST(InferHistory, ACherryOfTwoOrdersLeavesItsRootUndetermined) {
  // Either leaf's order at the root costs one inversion: neither is certain.
  const built b = build({{-1, {}}, {0, identity6}, {0, inverted6}});
  const lineage_history h = infer_history(b.tree, b.leaf_orders, {}, search_level::procedure);
  EXPECT_TRUE(h.undetermined[0]);
  EXPECT_FALSE(h.undetermined[1]);
}

// The least sum of lengths over every assignment of signed orders of n genes
// to the internal nodes (exact: each node keeps the best cost of its subtree
// per order).
struct every_order {
  std::vector<std::vector<int>> all;
  std::vector<unsigned int> length;  // a * all.size() + c: from all[a] to all[c]
};
const every_order& every_order_of_four(search_level level) {
  static std::map<search_level, every_order> made;
  every_order& e = made[level];
  if (!e.all.empty()) return e;
  for_each_signed_permutation(4, [&](const std::vector<int>& p) { e.all.push_back(p); });
  const std::size_t d = e.all.size();
  std::vector<genom> genomes;
  for (const auto& p : e.all) genomes.emplace_back(p, 0, nullptr, 1);
  pair_scenario scenarios(level);
  e.length.resize(d * d);
  for (std::size_t a = 0; a < d; ++a)
    for (std::size_t c = 0; c < d; ++c)
      e.length[a * d + c] = scenarios.length(genomes[a], genomes[c]);
  return e;
}

std::size_t exact_total(const built& b, search_level level) {
  const every_order& e = every_order_of_four(level);
  const std::vector<std::vector<int>>& all = e.all;
  const std::vector<unsigned int>& length = e.length;
  const std::size_t d = all.size();
  const unsigned int far = 1u << 20;
  std::vector<std::vector<unsigned int>> cost(b.tree.nodes.size(), std::vector<unsigned int>(d, 0));
  for (int node : b.tree.postorder()) {
    if (b.tree.is_leaf(node)) {
      for (std::size_t s = 0; s < d; ++s) cost[node][s] = all[s] == b.leaf_orders[node] ? 0 : far;
      continue;
    }
    for (int child : b.tree.nodes[node].children)
      for (std::size_t s = 0; s < d; ++s) {
        unsigned int best = far;
        for (std::size_t t = 0; t < d; ++t)
          best = std::min(best, length[s * d + t] + cost[child][t]);
        cost[node][s] += best;
      }
  }
  return *std::min_element(cost[b.tree.root].begin(), cost[b.tree.root].end());
}

// A random inversion of `order`.
std::vector<int> inverted(std::vector<int> order, std::mt19937& rng) {
  std::size_t i = rng() % order.size(), j = rng() % order.size();
  if (i > j) std::swap(i, j);
  std::reverse(order.begin() + static_cast<long>(i), order.begin() + static_cast<long>(j) + 1);
  for (std::size_t k = i; k <= j; ++k) order[k] = -order[k];
  return order;
}

// A random binary tree of `leaves` leaves whose orders evolve by random
// inversions from a random root.
built random_case(unsigned int leaves, std::mt19937& rng) {
  built b;
  b.tree.add_node(-1, "");
  std::vector<std::vector<int>> order{random_signed_permutation(4, rng)};
  std::vector<int> open{0};
  while (open.size() < leaves) {
    const std::size_t pick = rng() % open.size();
    const int parent = open[pick];
    open.erase(open.begin() + static_cast<long>(pick));
    for (int side = 0; side < 2; ++side) {
      const int child = b.tree.add_node(parent, "");
      std::vector<int> o = order[parent];
      for (unsigned int e = rng() % 3; e > 0; --e) o = inverted(o, rng);
      order.push_back(o);
      open.push_back(child);
    }
  }
  b.leaf_orders.assign(b.tree.nodes.size(), {});
  for (int leaf : open) {
    b.tree.nodes[leaf].label = "L" + std::to_string(leaf);
    b.leaf_orders[leaf] = order[leaf];
  }
  return b;
}

TEST(InferHistory, NeverBelowTheExactOptimumAndMostlyOnIt) {
  std::mt19937 rng(20261218);
  unsigned int optimal = 0, optimal_from_leaves = 0, optimal_from_subtrees = 0, cases = 0;
  for (search_level level : {search_level::procedure, search_level::improved}) {
    for (unsigned int k = 0; k < 40; ++k) {
      const built b = random_case(3 + k % 6, rng);
      const lineage_history h = infer_history(b.tree, b.leaf_orders, {}, level);
      expect_consistent(h, b);
      const std::size_t exact = exact_total(b, level);
      ASSERT_GE(h.total_events(), exact);
      EXPECT_LE(h.total_events(), exact + 1) << "case " << k;
      const lineage_history baseline =
          infer_history(b.tree, b.leaf_orders, {}, level, inference_method::subtree_best);
      EXPECT_LE(h.total_events(), baseline.total_events()) << "case " << k;
      const lineage_history leaf_only =
          infer_history(b.tree, b.leaf_orders, {}, level, inference_method::leaf_states);
      EXPECT_LE(h.total_events(), leaf_only.total_events()) << "case " << k;
      optimal += h.total_events() == exact;
      optimal_from_leaves += leaf_only.total_events() == exact;
      optimal_from_subtrees += baseline.total_events() == exact;
      ++cases;
    }
  }
  // The search is a heuristic, and four genes moved by up to two inversions
  // a branch leave many near ties; it should still find the optimum on most
  // trees, and more often than the choice among leaf orders alone (about
  // 70 %) or the best order of each subtree (about 25 %).
  EXPECT_GT(optimal, optimal_from_leaves);
  EXPECT_GE(optimal * 5, cases * 4)
      << optimal << " of " << cases << " optimal; " << optimal_from_leaves
      << " with leaf orders only, " << optimal_from_subtrees << " with the best of each subtree";
}

// The least sum of lengths from one order to `leaves` over every signed
// order of their genes: the exact best history of a star tree.
unsigned int exact_star_total(const orders& leaves, search_level level) {
  std::vector<genom> ends, centres;
  for (const std::vector<int>& leaf : leaves) ends.emplace_back(leaf, 0, nullptr, 1);
  // All kept alive: the length counter knows its first genome by address.
  for_each_signed_permutation(
      static_cast<unsigned int>(leaves[0].size()),
      [&](const std::vector<int>& centre) { centres.emplace_back(centre, 0, nullptr, 1); });
  pair_scenario scenarios(level);
  unsigned int best = ~0u;
  for (const genom& from : centres) {
    unsigned int sum = 0;
    for (const genom& end : ends) sum += scenarios.length(from, end);
    best = std::min(best, sum);
  }
  return best;
}

built star(const orders& leaves) {
  std::vector<std::pair<int, std::vector<int>>> rows = {{-1, {}}};
  for (const std::vector<int>& leaf : leaves) rows.emplace_back(0, leaf);
  return build(rows);
}

// Three leaves one event each from an order none of them has, two events
// apart from one another: no scenario between two of them passes through
// that order, which the orders that most adjacencies agree on find.
TEST(InferHistory, AStarFindsTheMedianNoScenarioPassesThrough) {
  const std::vector<orders> cases = {
      {{2, 1, 3, 4, 5}, {5, 1, 2, 3, 4}, {1, 2, 4, 3, 5}},
      {{1, 3, 2, 4, 5}, {1, 5, 2, 3, 4}, {4, 1, 2, 3, 5}},
      {{1, -3, -2, 4, 5}, {1, 3, 4, 2, 5}, {4, 5, 1, 2, 3}},
  };
  for (const orders& leaves : cases) {
    const built b = star(leaves);
    const lineage_history h = infer_history(b.tree, b.leaf_orders, {}, search_level::three_steps);
    expect_consistent(h, b);
    EXPECT_EQ(h.total_events(), exact_star_total(leaves, search_level::three_steps))
        << "leaves " << testing::PrintToString(leaves);
    EXPECT_EQ(h.total_events(), 3u);
  }
}

// Random events on five genes often overlap, so that no adjacency has a
// majority and the centre is no longer the best order; the optimum is
// still found on all stars of this seed but one (without the orders of the
// majority adjacencies, on all but two).
TEST(InferHistory, StarsOfOneEventNeighboursMostlyReachTheExactOptimum) {
  morvel::tree::random_source random(33);
  const auto mix = morvel::simulate::default_mix();
  unsigned int optimal = 0;
  const unsigned int cases = 40;
  for (unsigned int k = 0; k < cases; ++k) {
    std::vector<int> centre = {1, 2, 3, 4, 5};
    std::shuffle(centre.begin(), centre.end(), std::mt19937(k));
    orders leaves;
    for (int leaf = 0; leaf < 3; ++leaf) {
      std::vector<int> moved = centre;
      morvel::scenario::scenario_record record;
      morvel::simulate::apply_random_event(morvel::simulate::random_kind(mix, random), moved,
                                           record, random);
      leaves.push_back(moved);
    }
    const built b = star(leaves);
    const lineage_history h = infer_history(b.tree, b.leaf_orders, {}, search_level::three_steps);
    const unsigned int exact = exact_star_total(leaves, search_level::three_steps);
    ASSERT_GE(h.total_events(), exact);
    EXPECT_LE(h.total_events(), exact + 1) << "leaves " << testing::PrintToString(leaves);
    optimal += h.total_events() == exact;
  }
  EXPECT_GE(optimal, cases - 1) << optimal << " of " << cases << " optimal";
}

// Simulated histories (the benchmark's trees: 37 genes, a Yule tree) on
// which the history found was once longer than the true one scored alike:
// a node one event from each of three neighbours two apart, and a node and
// its parent that only gain by moving to a median together.
TEST(InferHistory, SimulatedTreesNoLongerThanTheirTruth) {
  struct simulated_case {
    int leaves;
    double rate;
    std::uint64_t seed;
  };
  const std::vector<simulated_case> cases = {
      {50, 0.2, 50004}, {20, 0.5, 20007}, {200, 0.2, 200000}};
  for (const simulated_case& c : cases) {
    morvel::tree::random_source random(c.seed);
    const phylo_tree tree = morvel::tree::random_tree(c.leaves, random);
    std::vector<int> root;
    for (int gene = 1; gene <= 37; ++gene) root.push_back(gene);
    const lineage_history truth = morvel::simulate::evolve(
        tree, root, {}, morvel::simulate::default_mix(), {false, c.rate, 0}, random);
    const lineage_history h =
        infer_history(truth.tree, truth.orders, {}, search_level::three_steps);
    pair_scenario scenarios(search_level::three_steps);
    std::size_t true_total = 0;
    for (std::size_t node = 0; node < tree.nodes.size(); ++node) {
      const int parent = tree.nodes[node].parent;
      if (parent < 0) continue;
      const genom from(truth.orders[parent], 0, nullptr, 1), to(truth.orders[node], 0, nullptr, 1);
      true_total += scenarios.record(from, to).length();
    }
    EXPECT_LE(h.total_events(), true_total) << "seed " << c.seed;
  }
}

}  // namespace
