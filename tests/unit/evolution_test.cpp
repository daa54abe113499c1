/*
 * Tests the random rearrangement simulator at three levels. Single events of each kind must yield
 * a signed permutation of the shape that kind allows and replay exactly from their one-step
 * record. On tiny identities their outcomes must come at the stated frequencies. `poisson_count`
 * and `random_kind` must follow their laws, and `evolve` over a Newick tree must give per-branch
 * records that replay parent to child, respond to rate, fixed count, branch length and seed. The
 * shape checkers judge an event only from the orders before and after, after trimming their common
 * prefix and suffix.
 */
#include "simulate/evolution.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tree/newick.h"

namespace {

using morvel::model::event_kind;
using morvel::scenario::scenario_record;
using morvel::scenario::scenario_replay;
using morvel::simulate::apply_random_event;
using morvel::tree::random_source;

const std::vector<event_kind> all_kinds{event_kind::inversion, event_kind::transposition,
                                        event_kind::inverse_transposition, event_kind::tdrl};

std::vector<int> identity(int n) {
  std::vector<int> order;
  for (int gene = 1; gene <= n; ++gene) order.push_back(gene);
  return order;
}

// Sorting the absolute values and comparing with 1..n rejects a zero, a repeat or a gene out of
// range: {2, -1} passes, while {1, -1} sorts to {1, 1} and fails.
bool is_signed_permutation(const std::vector<int>& order) {
  std::vector<int> genes;
  for (int gene : order) genes.push_back(std::abs(gene));
  std::sort(genes.begin(), genes.end());
  return genes == identity(static_cast<int>(order.size()));
}

// What an event of each kind may do, checked from the two orders alone: the
// stretch where they differ, [lo, hi], is
// - for an inversion, the stretch reversed with every sign flipped;
// - for a transposition, two adjacent blocks exchanged, signs kept;
// - for an inverse transposition, one block reversed, signs flipped, and
//   moved past the other;
// - for a TDRL, the stretch split into two subsequences (signs kept), the
//   one that was not first in front.
bool stretch_is_inverted(const std::vector<int>& before, const std::vector<int>& after, int lo,
                         int hi) {
  // Position lo + k must hold the negated gene from the mirrored position hi - k: before 1 2 3,
  // after 1 -3 -2 gives lo = 1, hi = 2, and after[1] = -3 = -before[2], after[2] = -2 =
  // -before[1].
  for (int k = 0; k <= hi - lo; ++k)
    if (after[lo + k] != -before[hi - k]) return false;
  return true;
}

bool stretch_is_exchange(const std::vector<int>& before, const std::vector<int>& after, int lo,
                         int hi, bool one_inverted) {
  // Each cut splits the stretch into left [lo, cut) and right [cut, hi]; the expected result is
  // right then left. For example, before 1 2 3 and after 2 3 1 match at cut 1 with left {1}, right
  // {2, 3}.
  for (int cut = lo + 1; cut <= hi; ++cut) {
    std::vector<int> left(before.begin() + lo, before.begin() + cut),
        right(before.begin() + cut, before.begin() + hi + 1);
    const auto inverted = [](std::vector<int> block) {
      std::reverse(block.begin(), block.end());
      for (int& gene : block) gene = -gene;
      return block;
    };
    std::vector<std::vector<int>> candidates;
    // A plain exchange has one candidate; with one block inverted either block may be the inverted
    // one, so both are tried.
    if (!one_inverted) {
      candidates.push_back(right);
      candidates.back().insert(candidates.back().end(), left.begin(), left.end());
    } else {
      candidates.push_back(right);
      const auto left_inverted = inverted(left);
      candidates.back().insert(candidates.back().end(), left_inverted.begin(), left_inverted.end());
      candidates.push_back(inverted(right));
      candidates.back().insert(candidates.back().end(), left.begin(), left.end());
    }
    // Every candidate has hi - lo + 1 genes, so the comparison reads after only inside the
    // stretch.
    for (const auto& candidate : candidates)
      if (std::equal(candidate.begin(), candidate.end(), after.begin() + lo)) return true;
  }
  return false;
}

bool stretch_is_split(const std::vector<int>& before, const std::vector<int>& after, int lo,
                      int hi) {
  // Every split point of `after`: both parts must be subsequences of the stretch.
  for (int cut = lo + 1; cut <= hi; ++cut) {
    std::vector<bool> used(static_cast<std::size_t>(hi - lo + 1), false);
    bool ok = true;
    for (auto [from, to] : {std::pair{lo, cut}, std::pair{cut, hi + 1}}) {
      // The scan restarts at lo for each part, so each part is matched on its own; with distinct
      // genes the leftmost greedy match finds a subsequence whenever one exists. Before 1 2 3 and
      // after 3 1 2 pass at cut 1: {3} and {1, 2} are both found.
      int p = lo;
      for (int q = from; q < to && ok; ++q) {
        while (p <= hi && before[p] != after[q]) ++p;
        if (p > hi)
          ok = false;
        else
          used[static_cast<std::size_t>(p - lo)] = true;
      }
    }
    if (ok) return true;
  }
  return false;
}

bool looks_like(event_kind kind, const std::vector<int>& before, const std::vector<int>& after) {
  // lo and hi close in on the first and last differing positions: before 1 2 3 4 and after 1 3 2 4
  // leave lo = 1, hi = 2.
  int lo = 0, hi = static_cast<int>(before.size()) - 1;
  while (lo <= hi && before[lo] == after[lo]) ++lo;
  while (hi >= lo && before[hi] == after[hi]) --hi;
  if (lo > hi) return false;  // every event changes the order
  switch (kind) {
    case event_kind::inversion:
      return stretch_is_inverted(before, after, lo, hi);
    case event_kind::transposition:
      return stretch_is_exchange(before, after, lo, hi, false);
    case event_kind::inverse_transposition:
      // The inverted block may keep its ends where they were (a block of one
      // gene moved past a block of one): widen the stretch to every choice.
      for (int from = 0; from <= lo; ++from)
        for (int to = hi; to < static_cast<int>(before.size()); ++to)
          if (stretch_is_exchange(before, after, from, to, true)) return true;
      return false;
    case event_kind::tdrl:
      return stretch_is_split(before, after, lo, hi);
  }
  // Reached only for a kind outside the four cases above.
  return false;
}

TEST(random_events, are_of_their_kind_and_replay_from_their_record) {
  // A fixed seed keeps every run of the test drawing the same events.
  random_source random(5);
  for (event_kind kind : all_kinds)
    for (int n : {2, 3, 5, 12, 37}) {
      std::vector<int> order = identity(n);
      // The order is not reset between draws, so after the first event each one starts from an
      // already scrambled order.
      for (int draw = 0; draw < 300; ++draw) {
        const std::vector<int> before = order;
        scenario_record record;
        apply_random_event(kind, order, record, random);
        ASSERT_TRUE(is_signed_permutation(order));
        ASSERT_EQ(record.steps.size(), 1u);
        EXPECT_EQ(record.steps[0].kind, kind);
        ASSERT_TRUE(looks_like(kind, before, order))
            << morvel::model::event_name(kind) << " n=" << n << " draw " << draw;
        // The replay is started from the order before the event, and applying the single recorded
        // step must rebuild exactly the order the event left.
        scenario_replay replay;
        replay.start(before);
        ASSERT_TRUE(replay.apply(record, record.steps[0]));
        ASSERT_EQ(replay.order(), order);
      }
    }
}

// The outcomes of one event on a small identity and how often each must come.
struct outcome_case {
  event_kind kind;
  int n;
  // Maps each possible result to its probability; the shares of one case add up to 1.
  std::map<std::vector<int>, double> expected;
};

TEST(random_events, are_uniform_as_documented) {
  const std::vector<outcome_case> cases{
      // The 6 stretches of three genes.
      {event_kind::inversion,
       3,
       {{{-1, 2, 3}, 1 / 6.},
        {{1, -2, 3}, 1 / 6.},
        {{1, 2, -3}, 1 / 6.},
        {{-2, -1, 3}, 1 / 6.},
        {{1, -3, -2}, 1 / 6.},
        {{-3, -2, -1}, 1 / 6.}}},
      // The 4 triples of cut points 0..3.
      {event_kind::transposition,
       3,
       {{{2, 1, 3}, 0.25}, {{2, 3, 1}, 0.25}, {{3, 1, 2}, 0.25}, {{1, 3, 2}, 0.25}}},
      // One triple, either block inverted.
      {event_kind::inverse_transposition, 2, {{{2, -1}, 0.5}, {{-2, 1}, 0.5}}},
      // Stretches [0,1], [1,2] (one split each) and [0,2] (two splits).
      {event_kind::tdrl,
       3,
       {{{2, 1, 3}, 1 / 3.}, {{1, 3, 2}, 1 / 3.}, {{3, 1, 2}, 1 / 6.}, {{2, 3, 1}, 1 / 6.}}}};
  random_source random(17);
  const int draws = 60000;
  for (const auto& c : cases) {
    std::map<std::vector<int>, int> seen;
    for (int draw = 0; draw < draws; ++draw) {
      std::vector<int> order = identity(c.n);
      scenario_record record;
      apply_random_event(c.kind, order, record, random);
      // Every draw starts from the identity, so outcomes are counted independently.
      ++seen[order];
    }
    // Equal sizes mean no result outside the listed ones came up, an unchanged identity included.
    EXPECT_EQ(seen.size(), c.expected.size()) << morvel::model::event_name(c.kind);
    // A tolerance of 0.01 is about six standard errors for a share of 1/6 over 60000 draws.
    for (const auto& [order, share] : c.expected)
      EXPECT_NEAR(seen[order] / static_cast<double>(draws), share, 0.01)
          << morvel::model::event_name(c.kind);
  }
}

TEST(poisson_count, has_the_mean_variance_and_zero_share_of_its_law) {
  random_source random(23);
  // A mean of 0 requires every draw to be 0, since the zero share must then be exp(0) = 1.
  for (double mean : {0.0, 0.2, 1.0, 3.5, 40.0}) {
    const int draws = 40000;
    double sum = 0, squares = 0;
    int zeros = 0;
    for (int draw = 0; draw < draws; ++draw) {
      const double x = morvel::simulate::poisson_count(mean, random);
      sum += x;
      squares += x * x;
      zeros += x == 0 ? 1 : 0;
    }
    // The variance is taken as the mean of squares minus the squared mean; a Poisson law has both
    // equal to its mean.
    const double average = sum / draws, variance = squares / draws - average * average;
    // Tolerances grow with the mean: at 40 the mean may be off by 0.83 and the variance by 2.05.
    EXPECT_NEAR(average, mean, 0.03 + 0.02 * mean) << mean;
    EXPECT_NEAR(variance, mean, 0.05 + 0.05 * mean) << mean;
    EXPECT_NEAR(zeros / static_cast<double>(draws), std::exp(-mean), 0.01) << mean;
  }
}

TEST(random_kind, follows_the_weights_and_never_draws_a_zero_weight) {
  random_source random(29);
  // The weights add up to 8, so the expected shares are 1/8, 0, 3/8 and 4/8 in the order of the
  // mix.
  const morvel::simulate::kind_mix mix{1, 0, 3, 4};
  std::vector<int> counts(4, 0);
  const int draws = 80000;
  for (int draw = 0; draw < draws; ++draw)
    ++counts[static_cast<std::size_t>(morvel::simulate::random_kind(mix, random))];
  EXPECT_EQ(counts[1], 0);
  for (std::size_t kind : {0u, 2u, 3u})
    EXPECT_NEAR(counts[kind] / static_cast<double>(draws), mix[kind] / 8, 0.01);
}

morvel::history::lineage_history evolved(const std::string& newick,
                                         const morvel::simulate::branch_events& count,
                                         std::uint64_t seed, int genes = 37) {
  // A failed parse is reported but the evolution still runs on whatever tree was read.
  const auto reading = morvel::tree::read_newick(newick);
  EXPECT_FALSE(reading.failed);
  random_source random(seed);
  return morvel::simulate::evolve(reading.tree, identity(genes), {},
                                  morvel::simulate::default_mix(), count, random);
}

// Mixes given, missing and zero-free branch lengths, a named internal node x and unnamed internal
// nodes, one of them with three children.
const char* const sample_tree = "(((a:1,b:0.5):2,c:1)x:0.3,(d,e:4,f:0.1):1);";

TEST(evolve, every_branch_replays_from_parent_to_child) {
  for (std::uint64_t seed = 1; seed <= 20; ++seed) {
    // A random event count per branch at rate 1.5, over 20 seeds.
    const auto history = evolved(sample_tree, {false, 1.5, 0}, seed);
    ASSERT_EQ(history.orders.size(), history.tree.nodes.size());
    for (int node : history.tree.preorder()) {
      const int parent = history.tree.nodes[static_cast<std::size_t>(node)].parent;
      // Only the root has no parent; it keeps the start order and an empty record.
      if (parent < 0) {
        EXPECT_EQ(history.orders[static_cast<std::size_t>(node)], identity(37));
        EXPECT_TRUE(history.branch[static_cast<std::size_t>(node)].steps.empty());
        continue;
      }
      scenario_replay replay;
      replay.start(history.orders[static_cast<std::size_t>(parent)]);
      const auto& record = history.branch[static_cast<std::size_t>(node)];
      // Steps are applied in their recorded order, each of them on the order the previous one
      // left.
      for (const auto& step : record.steps) ASSERT_TRUE(replay.apply(record, step));
      EXPECT_EQ(replay.order(), history.orders[static_cast<std::size_t>(node)]);
    }
  }
}

TEST(evolve, rate_zero_leaves_every_node_at_the_root_order) {
  // With rate 0 no branch gets an event, and no node is marked undetermined.
  const auto history = evolved(sample_tree, {false, 0.0, 0}, 3);
  for (std::size_t node = 0; node < history.tree.nodes.size(); ++node) {
    EXPECT_EQ(history.orders[node], identity(37));
    EXPECT_TRUE(history.branch[node].steps.empty());
    EXPECT_FALSE(history.undetermined[node]);
  }
}

TEST(evolve, a_fixed_count_puts_that_many_events_on_every_branch) {
  for (unsigned per_branch : {0u, 1u, 4u}) {
    const auto history = evolved(sample_tree, {true, 0.0, per_branch}, 8);
    for (std::size_t node = 0; node < history.tree.nodes.size(); ++node)
      EXPECT_EQ(history.branch[node].steps.size(),
                static_cast<int>(node) == history.tree.root ? 0u : per_branch);
    EXPECT_EQ(history.total_events(), per_branch * (history.tree.nodes.size() - 1));
  }
}

TEST(evolve, events_follow_the_branch_lengths) {
  // Branch of length 0 get none; a long branch gets rate * length on average.
  const auto reading = morvel::tree::read_newick("(a:0,b:10);");
  random_source random(41);
  double on_b = 0;
  const int runs = 2000;
  for (int run = 0; run < runs; ++run) {
    const auto history = morvel::simulate::evolve(
        reading.tree, identity(10), {}, morvel::simulate::default_mix(), {false, 0.3, 0}, random);
    // Node 1 is the leaf a, whose length 0 must never draw an event.
    EXPECT_TRUE(history.branch[1].steps.empty());
    on_b += static_cast<double>(history.branch[2].steps.size());
  }
  // Branch b expects 0.3 * 10 = 3 events; the tolerance 0.15 is nearly four standard errors of the
  // mean of 2000 runs.
  EXPECT_NEAR(on_b / runs, 3.0, 0.15);
}

TEST(evolve, the_same_seed_gives_the_same_history) {
  const auto first = evolved(sample_tree, {false, 2, 0}, 99);
  const auto second = evolved(sample_tree, {false, 2, 0}, 99);
  const auto other = evolved(sample_tree, {false, 2, 0}, 100);
  EXPECT_EQ(first.orders, second.orders);
  EXPECT_EQ(first.node_names, second.node_names);
  // A different seed is expected to change at least one node's order.
  EXPECT_NE(first.orders, other.orders);
  // Unnamed internal nodes are named after the first and last leaf below them, and the names are
  // listed parent before children.
  EXPECT_EQ(first.node_names,
            (std::vector<std::string>{"a..f", "x", "a..b", "a", "b", "c", "d..f", "d", "e", "f"}));
}

}  // namespace
