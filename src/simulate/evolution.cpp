/*
 * Simulates rearrangement histories down a tree. Each node's signed gene order starts as a copy of
 * its parent's (the root's is `root_order`), then a number of random events is applied to it in
 * place, each of a kind drawn from a weighted mix. Every event is appended to that node's branch
 * record as sorted gene sets, taken before the order changes. evolve walks the nodes in preorder,
 * so a parent's order is final before its children copy it.
 */
#include "simulate/evolution.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace morvel::simulate {

namespace {

using position = std::size_t;

// The genes at positions [from, to) of `order`, as ascending gene numbers.
std::vector<int> genes_between(const std::vector<int>& order, position from, position to) {
  // Signs are dropped and the genes sorted, so each recorded set depends only on which genes the
  // stretch holds.
  std::vector<int> genes;
  for (position p = from; p < to; ++p) genes.push_back(std::abs(order[p]));
  std::sort(genes.begin(), genes.end());
  return genes;
}

// Three distinct cut points 0 <= i < j < k <= n, uniform among the triples:
// distinct draws in any order are equally likely, and each triple has six.
std::array<position, 3> random_cuts(position n, tree::random_source& random) {
  // Rejection sampling needs n >= 2: three distinct values must exist among 0..n.
  std::array<position, 3> cuts{};
  do {
    for (position& cut : cuts) cut = random.below(n + 1);
  } while (cuts[0] == cuts[1] || cuts[1] == cuts[2] || cuts[0] == cuts[2]);
  std::sort(cuts.begin(), cuts.end());
  return cuts;
}

// Two distinct positions, i < j, uniform among the pairs.
std::pair<position, position> random_pair(position n, tree::random_source& random) {
  // Also needs n >= 2, or no two distinct positions exist and the loop cannot end.
  position i = 0, j = 0;
  while (i == j) {
    i = random.below(n);
    j = random.below(n);
  }
  return {std::min(i, j), std::max(i, j)};
}

void invert(std::vector<int>& order, position from, position to) {
  std::reverse(order.begin() + static_cast<std::ptrdiff_t>(from),
               order.begin() + static_cast<std::ptrdiff_t>(to));
  for (position p = from; p < to; ++p) order[p] = -order[p];
}

void random_inversion(std::vector<int>& order, scenario::scenario_record& record,
                      tree::random_source& random) {
  const position n = order.size();
  // The stretch numbered `pick` among those starting at 0, 1, ... in turn.
  position pick = random.below(n * (n + 1) / 2), i = 0;
  while (pick >= n - i) pick -= n - i++;
  // Example, n = 3: there are 6 stretches. A pick of 4 is past the 3 starting at 0, so pick
  // becomes 1 and i becomes 1; 1 < 2 stops the loop, and j = 2 gives the stretch [1, 2].
  const position j = i + pick;
  record.append_step(model::event_kind::inversion, genes_between(order, i, j + 1), {}, {});
  invert(order, i, j + 1);
}

void random_transposition(bool inverted, std::vector<int>& order, scenario::scenario_record& record,
                          tree::random_source& random) {
  const auto [i, j, k] = random_cuts(order.size(), random);
  // Both sets are read before any change. Left is [i, j) and right is [j, k); the final rotate
  // swaps the two blocks.
  const auto left = genes_between(order, i, j), right = genes_between(order, j, k);
  const auto begin = order.begin();
  // An inverse transposition inverts one of the two blocks, each with even odds, and lists the
  // inverted block first in the record.
  if (!inverted) {
    record.append_step(model::event_kind::transposition, left, right, {});
  } else if (random.below(2) == 0) {
    record.append_step(model::event_kind::inverse_transposition, left, right, {});
    invert(order, i, j);
  } else {
    record.append_step(model::event_kind::inverse_transposition, right, left, {});
    invert(order, j, k);
  }
  // Example: order 1 2 3 4 with cuts 0, 1, 3 gives left {1} and right {2, 3}, and the order
  // becomes 2 3 1 4.
  std::rotate(begin + static_cast<std::ptrdiff_t>(i), begin + static_cast<std::ptrdiff_t>(j),
              begin + static_cast<std::ptrdiff_t>(k));
}

void random_tdrl(std::vector<int>& order, scenario::scenario_record& record,
                 tree::random_source& random) {
  const auto [i, last] = random_pair(order.size(), random);
  // kept_first[p - i]: the gene at p stays in the first copy.
  std::vector<bool> kept_first(last - i + 1);
  // The ends are fixed so that both copies and the lead are never empty; random_pair makes the
  // stretch at least two long, so front and back differ.
  kept_first.front() = false;
  kept_first.back() = true;
  for (position p = 1; p + 1 < kept_first.size(); ++p) kept_first[p] = random.below(2) == 1;
  std::vector<int> first, second, lead, result;
  // Genes kept in the first copy come first, then the rest, each group in its old relative order.
  // Example: stretch 5 6 7 8 with flags F T F T gives 6 8 5 7, first {6, 8}, second {5, 7} and
  // lead {5}.
  for (int pass : {1, 0})
    for (position p = i; p <= last; ++p)
      if (kept_first[p - i] == (pass == 1)) result.push_back(order[p]);
  for (position p = i; p <= last; ++p)
    (kept_first[p - i] ? first : second).push_back(std::abs(order[p]));
  // The first block: the run of genes at the stretch's start that go to the
  // second copy (the stretch always starts with one).
  for (position p = i; p <= last && !kept_first[p - i]; ++p) lead.push_back(std::abs(order[p]));
  for (auto* set : {&first, &second, &lead}) std::sort(set->begin(), set->end());
  record.append_step(model::event_kind::tdrl, first, second, lead);
  std::copy(result.begin(), result.end(), order.begin() + static_cast<std::ptrdiff_t>(i));
}

}  // namespace

kind_mix default_mix() {
  // Kinds not set here stay at weight zero and are never drawn, since random_kind skips weights of
  // zero or less.
  kind_mix mix{};
  mix[static_cast<std::size_t>(model::event_kind::inversion)] = 7;
  mix[static_cast<std::size_t>(model::event_kind::transposition)] = 70;
  mix[static_cast<std::size_t>(model::event_kind::inverse_transposition)] = 6;
  mix[static_cast<std::size_t>(model::event_kind::tdrl)] = 17;
  return mix;
}

model::event_kind random_kind(const kind_mix& mix, tree::random_source& random) {
  double total = 0;
  for (double weight : mix) total += weight;
  // Weights need not sum to 1. With positive weights 7, 70, 6, 17 in index order and x = 80, the
  // loop subtracts 7 and then 70, and the remaining 3 falls within 6, so the third kind is chosen.
  double x = random.unit() * total;
  std::size_t last_positive = 0;
  for (std::size_t kind = 0; kind < mix.size(); ++kind) {
    if (mix[kind] <= 0) continue;
    last_positive = kind;
    if (x < mix[kind]) return static_cast<model::event_kind>(kind);
    x -= mix[kind];
  }
  return static_cast<model::event_kind>(last_positive);  // rounding at the top end
}

unsigned poisson_count(double mean, tree::random_source& random) {
  // Knuth's product of uniforms, in pieces of mean at most 16 so that
  // exp(-mean) stays far from underflow.
  unsigned count = 0;
  // A mean of 40 is split into pieces of 16, 16 and 8. A sum of independent Poisson counts is
  // Poisson with the summed mean, and a mean of zero or less gives 0.
  while (mean > 0) {
    const double piece = std::min(mean, 16.0);
    mean -= piece;
    const double limit = std::exp(-piece);
    double product = random.unit();
    while (product > limit) {
      ++count;
      product *= random.unit();
    }
  }
  return count;
}

void apply_random_event(model::event_kind kind, std::vector<int>& order,
                        scenario::scenario_record& record, tree::random_source& random) {
  switch (kind) {
    case model::event_kind::inversion:
      random_inversion(order, record, random);
      return;
    case model::event_kind::transposition:
      random_transposition(false, order, record, random);
      return;
    case model::event_kind::inverse_transposition:
      random_transposition(true, order, record, random);
      return;
    case model::event_kind::tdrl:
      random_tdrl(order, record, random);
      return;
  }
}

history::lineage_history evolve(const tree::phylo_tree& tree, const std::vector<int>& root_order,
                                const std::vector<std::string>& gene_names, const kind_mix& mix,
                                const branch_events& count, tree::random_source& random) {
  history::lineage_history out;
  out.tree = tree;
  out.gene_names = gene_names;
  out.node_names = history::node_names_of(tree);
  out.orders.resize(tree.nodes.size());
  out.branch.resize(tree.nodes.size());
  out.undetermined.assign(tree.nodes.size(), false);
  // Preorder guarantees the parent's entry in out.orders is already filled when a child copies it.
  // The root's branch record stays empty.
  for (int node : tree.preorder()) {
    const tree::tree_node& n = tree.nodes[static_cast<std::size_t>(node)];
    std::vector<int>& order = out.orders[static_cast<std::size_t>(node)];
    if (n.parent < 0) {
      order = root_order;
      continue;
    }
    order = out.orders[static_cast<std::size_t>(n.parent)];
    // A branch with no length counts as one unit, and a negative length counts as zero.
    const double length = n.has_length ? std::max(n.length, 0.0) : 1.0;
    // A fixed count ignores the branch length entirely.
    const unsigned events =
        count.fixed_count ? count.per_branch : poisson_count(count.rate * length, random);
    for (unsigned e = 0; e < events; ++e)
      apply_random_event(random_kind(mix, random), order,
                         out.branch[static_cast<std::size_t>(node)], random);
  }
  return out;
}

}  // namespace morvel::simulate
