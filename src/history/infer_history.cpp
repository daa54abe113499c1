#include "history/infer_history.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <limits>
#include <unordered_map>
#include <utility>

#include "history/adjacency_median.h"

// The small-parsimony problem on a fixed tree, with the length of morvel's
// scenario from parent to child as the cost of a branch. No exact method is
// known to be fast for these events, so the search is local:
//
// - Two starts. `subtree_best`: bottom-up, each internal node takes, among
//   the distinct leaf orders below it, the one nearest (in the sum of
//   lengths) to its children's orders. `leaf_states`: the exact answer when
//   internal nodes may only take orders some leaf has, by dynamic
//   programming over the tree (each node keeps, per distinct leaf order, the
//   cheapest cost of its subtree); only when there are few distinct orders,
//   since it needs every ordered pair of them.
// - Improvement (`full`): node by node, an internal node takes the candidate
//   order that lowers the sum of the lengths of its branches (to its parent
//   and its children) the most; candidates are its neighbours' orders and
//   the orders met on the way of the scenarios between it and its
//   neighbours and between two of its neighbours (a median of three orders
//   often lies on such a way), and for every three neighbours the orders
//   that keep the adjacencies two of them share (a median one event from
//   each of three orders need lie on no such way). Passes repeat until none
//   changes a node.
// - Wider moves, each kept only when it lowers the sum, each followed by
//   improvement: the exact answer over one pool of orders for all nodes
//   (the leaves', those held and the candidates; while they are few), and
//   the exact answer where each node takes its own order or one of the
//   candidates of its own, its parent's or its children's (candidates here
//   include the medians around each branch, as if it were shrunk to one
//   node; any number of nodes may change at once, so a path of nodes can
//   move to a new order together where one node alone gains nothing). The
//   result of the better start is kept (the first on a tie).
//
// A node changes only when the sum strictly drops, and a clade whose leaves
// share one order keeps that order throughout: no event inside. Every order
// is interned once and every length computed once per ordered pair of
// orders tried, so the work and the memory follow the tree and the orders
// tried, not all pairs of genomes.

namespace morvel::history {

namespace {

using order_id = int;
constexpr unsigned int unreachable = std::numeric_limits<unsigned int>::max() / 4;

struct order_hash {
  std::size_t operator()(const std::vector<int>& order) const {
    std::uint64_t h = 1469598103934665603ULL;
    for (int g : order) h = (h ^ static_cast<std::uint32_t>(g)) * 1099511628211ULL;
    return static_cast<std::size_t>(h);
  }
};

std::uint64_t pair_key(order_id a, order_id b) {
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(a)) << 32) |
         static_cast<std::uint32_t>(b);
}

// Distinct orders, numbered as met, with the lengths and scenario ways between
// them computed once.
class order_space {
 public:
  explicit order_space(scenario::search_level level) : scenarios_(level) {}

  order_id intern(const std::vector<int>& order) {
    auto [it, added] = ids_.emplace(order, static_cast<order_id>(genomes_.size()));
    if (added) genomes_.emplace_back(order, 0, nullptr, 1);
    return it->second;
  }
  const std::vector<int>& order(order_id id) const { return genomes_[id].getChromosom(); }

  unsigned int length(order_id from, order_id to) {
    if (from == to) return 0;
    auto [it, added] = lengths_.emplace(pair_key(from, to), 0u);
    if (added) it->second = scenarios_.length(genomes_[from], genomes_[to]);
    return it->second;
  }

  // The orders after each step but the last of the scenario from `from` to
  // `to`.
  const std::vector<order_id>& way(order_id from, order_id to) {
    auto found = ways_.find(pair_key(from, to));
    if (found != ways_.end()) return found->second;
    std::vector<order_id> between;
    if (from != to) {
      const scenario::scenario_record record = scenarios_.record(genomes_[from], genomes_[to]);
      replay_.start(order(from));
      for (std::size_t k = 0; k + 1 < record.steps.size(); ++k) {
        if (!replay_.apply(record, record.steps[k])) break;
        between.push_back(intern(replay_.order()));
      }
    }
    return ways_.emplace(pair_key(from, to), std::move(between)).first->second;
  }

  scenario::scenario_record record(order_id from, order_id to) {
    if (from == to) return {};
    return scenarios_.record(genomes_[from], genomes_[to]);
  }

 private:
  scenario::pair_scenario scenarios_;
  scenario::scenario_replay replay_;
  // By id; a deque, because the length counter keeps the address of its
  // first genome while more orders are interned.
  std::deque<genom> genomes_;
  std::unordered_map<std::vector<int>, order_id, order_hash> ids_;
  std::unordered_map<std::uint64_t, unsigned int> lengths_;
  std::unordered_map<std::uint64_t, std::vector<order_id>> ways_;
};

// Orders held by a node's children, each once with how many children hold
// it, in order of the first child.
using order_counts = std::vector<std::pair<order_id, unsigned int>>;

class history_search {
 public:
  history_search(const tree::phylo_tree& tree, const std::vector<std::vector<int>>& leaf_orders,
                 scenario::search_level level)
      : tree_(tree), space_(level), postorder_(tree.postorder()) {
    leaf_state_.assign(tree.nodes.size(), -1);
    for (int node : postorder_)
      if (tree.is_leaf(node)) leaf_state_[node] = space_.intern(leaf_orders[node]);
    shared_ = leaf_state_;
    for (int node : postorder_) {
      const std::vector<int>& children = tree.nodes[node].children;
      if (children.empty()) continue;
      const order_id first = shared_[children.front()];
      if (std::all_of(children.begin(), children.end(),
                      [&](int child) { return shared_[child] == first; }))
        shared_[node] = first;
    }
  }

  std::vector<order_id> solve(inference_method method, std::vector<bool>& undetermined) {
    std::vector<std::vector<order_id>> starts;
    if (method != inference_method::subtree_best) {
      std::vector<order_id> states;
      if (leaf_states_start(states)) starts.push_back(std::move(states));
    }
    if (method != inference_method::leaf_states || starts.empty())
      starts.push_back(subtree_best_start());
    std::vector<order_id> best;
    unsigned long long best_total = 0;
    for (std::vector<order_id>& states : starts) {
      if (method == inference_method::full) {
        improve(states);
        widen(states);
        move_together(states);
      }
      const unsigned long long total = total_length(states);
      if (best.empty() || total < best_total) {
        best = std::move(states);
        best_total = total;
      }
    }
    undetermined = undetermined_nodes(best);
    return best;
  }

  order_space& space() { return space_; }

 private:
  bool fixed(int node) const { return shared_[node] >= 0; }

  order_counts child_orders(int node, const std::vector<order_id>& states) const {
    order_counts counts;
    for (int child : tree_.nodes[node].children) {
      auto same = std::find_if(counts.begin(), counts.end(),
                               [&](const auto& c) { return c.first == states[child]; });
      if (same == counts.end())
        counts.emplace_back(states[child], 1u);
      else
        ++same->second;
    }
    return counts;
  }

  // The lengths of the branches at `node` if it held `candidate`.
  unsigned long long local_cost(int node, order_id candidate, const order_counts& children,
                                const std::vector<order_id>& states) {
    unsigned long long cost = 0;
    const int parent = tree_.nodes[node].parent;
    if (parent >= 0) cost += space_.length(states[parent], candidate);
    for (const auto& [child_order, count] : children)
      cost += static_cast<unsigned long long>(count) * space_.length(candidate, child_order);
    return cost;
  }

  unsigned long long total_length(const std::vector<order_id>& states) {
    unsigned long long total = 0;
    for (int node : postorder_)
      if (tree_.nodes[node].parent >= 0)
        total += space_.length(states[tree_.nodes[node].parent], states[node]);
    return total;
  }

  std::vector<order_id> subtree_best_start() {
    std::vector<order_id> states = leaf_state_;
    std::vector<std::vector<order_id>> below(tree_.nodes.size());
    for (int node : postorder_) {
      if (tree_.is_leaf(node)) {
        below[node] = {leaf_state_[node]};
        continue;
      }
      for (int child : tree_.nodes[node].children) {
        below[node].insert(below[node].end(), below[child].begin(), below[child].end());
        std::vector<order_id>().swap(below[child]);
      }
      std::sort(below[node].begin(), below[node].end());
      below[node].erase(std::unique(below[node].begin(), below[node].end()), below[node].end());
      const order_counts children = child_orders(node, states);
      // Children only: the parent's order is not chosen yet. Ties go to the
      // order most children hold, then to the first met.
      unsigned long long best_cost = 0;
      unsigned int best_held = 0;
      for (order_id candidate : below[node]) {
        unsigned long long cost = 0;
        unsigned int held = 0;
        for (const auto& [child_order, count] : children) {
          cost += static_cast<unsigned long long>(count) * space_.length(candidate, child_order);
          if (child_order == candidate) held = count;
        }
        if (states[node] < 0 || cost < best_cost || (cost == best_cost && held > best_held)) {
          states[node] = candidate;
          best_cost = cost;
          best_held = held;
        }
      }
    }
    return states;
  }

  std::vector<order_id> distinct_leaf_orders() const {
    std::vector<order_id> distinct;
    for (int node : postorder_)
      if (tree_.is_leaf(node) &&
          std::find(distinct.begin(), distinct.end(), leaf_state_[node]) == distinct.end())
        distinct.push_back(leaf_state_[node]);
    return distinct;
  }

  // Dynamic programming over the distinct leaf orders; false when they are
  // too many for the table of their pairs.
  bool leaf_states_start(std::vector<order_id>& states) {
    const std::vector<order_id> distinct = distinct_leaf_orders();
    if (distinct.size() > max_pool) return false;
    states = best_over(distinct);
    return true;
  }

  // The exact answer when every internal node takes one of `pool` (which
  // holds every leaf's order): each node keeps, per order of the pool, the
  // least sum of lengths below it. The root takes the first best order, a
  // child its parent's when that is among the best.
  std::vector<order_id> best_over(const std::vector<order_id>& pool) {
    const std::size_t d = pool.size();
    std::vector<unsigned int> pair_length(d * d);
    for (std::size_t a = 0; a < d; ++a)
      for (std::size_t b = 0; b < d; ++b) pair_length[a * d + b] = space_.length(pool[a], pool[b]);
    std::vector<unsigned int> cost(tree_.nodes.size() * d, 0);
    for (int node : postorder_) {
      unsigned int* here = &cost[static_cast<std::size_t>(node) * d];
      if (fixed(node)) {
        for (std::size_t s = 0; s < d; ++s) here[s] = pool[s] == shared_[node] ? 0 : unreachable;
        continue;
      }
      for (int child : tree_.nodes[node].children) {
        const unsigned int* below = &cost[static_cast<std::size_t>(child) * d];
        for (std::size_t s = 0; s < d; ++s) {
          unsigned int best = unreachable;
          for (std::size_t t = 0; t < d; ++t)
            best = std::min(best, pair_length[s * d + t] + below[t]);
          here[s] = std::min(unreachable, here[s] + best);
        }
      }
    }
    std::vector<order_id> states(tree_.nodes.size(), -1);
    std::vector<std::size_t> chosen(tree_.nodes.size(), 0);
    const unsigned int* at_root = &cost[static_cast<std::size_t>(tree_.root) * d];
    chosen[tree_.root] = static_cast<std::size_t>(std::min_element(at_root, at_root + d) - at_root);
    for (int node : tree_.preorder()) {
      if (node != tree_.root) {
        const std::size_t s = chosen[tree_.nodes[node].parent];
        const unsigned int* here = &cost[static_cast<std::size_t>(node) * d];
        std::size_t best = s;
        for (std::size_t t = 0; t < d; ++t)
          if (pair_length[s * d + t] + here[t] < pair_length[s * d + best] + here[best]) best = t;
        chosen[node] = best;
      }
      states[node] = pool[chosen[node]];
    }
    return states;
  }

  // Rounds of: a pool of the leaf orders, the orders now held and the
  // candidates around every internal node (as many as the pool holds), the
  // exact answer over it, and improvement; while the sum drops.
  void widen(std::vector<order_id>& states) {
    unsigned long long total = total_length(states);
    for (unsigned int round = 0; round < max_rounds; ++round) {
      std::vector<order_id> pool = distinct_leaf_orders();
      if (pool.size() >= max_pool) return;
      auto offer = [&](order_id id) {
        if (pool.size() < max_pool && std::find(pool.begin(), pool.end(), id) == pool.end())
          pool.push_back(id);
      };
      for (int node : postorder_) offer(states[node]);
      for (int node : postorder_)
        if (!fixed(node))
          for (order_id candidate : candidates(node, states)) offer(candidate);
      std::vector<order_id> next = best_over(pool);
      improve(next);
      const unsigned long long next_total = total_length(next);
      if (next_total >= total) return;
      states = std::move(next);
      total = next_total;
    }
  }

  // Rounds of: the exact answer when every internal node takes its own
  // order or one of its candidates (those of its parent and children too,
  // so that neighbours can move to a new order together), and improvement;
  // while the sum drops. Unlike node by node, a whole path of nodes may
  // change at once, which pays where each change alone costs as much as it
  // saves.
  void move_together(std::vector<order_id>& states) {
    unsigned long long total = total_length(states);
    for (unsigned int round = 0; round < max_together_rounds; ++round) {
      std::vector<order_id> next = best_over_own(choices(states));
      improve(next);
      const unsigned long long next_total = total_length(next);
      if (next_total >= total) return;
      states = std::move(next);
      total = next_total;
    }
  }

  // Per node, the orders it may take: a fixed node its own; another its
  // current order first, then its candidates and its parent's and
  // children's, at most max_choices.
  std::vector<std::vector<order_id>> choices(const std::vector<order_id>& states) {
    std::vector<std::vector<order_id>> own(tree_.nodes.size());
    std::vector<std::vector<order_id>> found(tree_.nodes.size());
    for (int node : postorder_)
      if (!fixed(node)) found[node] = candidates(node, states);
    for (int node : postorder_) {
      own[node] = {states[node]};
      if (fixed(node)) continue;
      auto offer = [&](order_id id) {
        if (own[node].size() < max_choices &&
            std::find(own[node].begin(), own[node].end(), id) == own[node].end())
          own[node].push_back(id);
      };
      // Its own, its parent's and its children's candidates, in turn, so
      // that every source is heard when the limit cuts.
      std::vector<const std::vector<order_id>*> sources = {&found[node]};
      const int parent = tree_.nodes[node].parent;
      if (parent >= 0) sources.push_back(&found[parent]);
      for (int child : tree_.nodes[node].children) sources.push_back(&found[child]);
      std::size_t longest = 0;
      for (const auto* source : sources) longest = std::max(longest, source->size());
      for (std::size_t k = 0; k < longest; ++k)
        for (const auto* source : sources)
          if (k < source->size()) offer((*source)[k]);
    }
    return own;
  }

  // The exact answer when node v takes one of `own[v]`: each node keeps,
  // per order it may take, the least sum of lengths below it. On a tie a
  // node takes its parent's order, else its own current one (the first).
  std::vector<order_id> best_over_own(const std::vector<std::vector<order_id>>& own) {
    std::vector<std::vector<unsigned long long>> cost(tree_.nodes.size());
    for (int node : postorder_) {
      cost[node].assign(own[node].size(), 0);
      for (int child : tree_.nodes[node].children)
        for (std::size_t s = 0; s < own[node].size(); ++s)
          cost[node][s] += best_child_choice(own[node][s], child, own, cost).second;
    }
    std::vector<order_id> states(tree_.nodes.size(), -1);
    std::vector<std::size_t> chosen(tree_.nodes.size(), 0);
    const std::vector<unsigned long long>& at_root = cost[tree_.root];
    chosen[tree_.root] = static_cast<std::size_t>(std::min_element(at_root.begin(), at_root.end()) -
                                                  at_root.begin());
    for (int node : tree_.preorder()) {
      if (node != tree_.root) {
        const order_id above = states[tree_.nodes[node].parent];
        chosen[node] = best_child_choice(above, node, own, cost).first;
      }
      states[node] = own[node][chosen[node]];
    }
    return states;
  }

  // The choice of `child` under a parent holding `above` that costs least
  // (its branch and below), and that cost.
  std::pair<std::size_t, unsigned long long> best_child_choice(
      order_id above, int child, const std::vector<std::vector<order_id>>& own,
      const std::vector<std::vector<unsigned long long>>& cost) {
    std::size_t best = 0;
    unsigned long long best_cost = std::numeric_limits<unsigned long long>::max();
    for (std::size_t t = 0; t < own[child].size(); ++t) {
      const unsigned long long c = space_.length(above, own[child][t]) + cost[child][t];
      if (c < best_cost || (c == best_cost && own[child][t] == above)) {
        best = t;
        best_cost = c;
      }
    }
    return {best, best_cost};
  }

  // The orders worth trying at `node`: its neighbours' and those on the
  // scenario ways around it, without its own.
  std::vector<order_id> candidates(int node, const std::vector<order_id>& states) {
    std::vector<order_id> around;
    const int parent = tree_.nodes[node].parent;
    if (parent >= 0) around.push_back(states[parent]);
    append_child_orders(node, -1, states, around);
    std::vector<order_id> found(around);
    add_medians(around, found);
    if (parent >= 0) add_medians(around_branch(node, states), found);
    const order_id own = states[node];
    auto add_way = [&](order_id from, order_id to) {
      const std::vector<order_id>& way = space_.way(from, to);
      found.insert(found.end(), way.begin(), way.end());
    };
    // Both directions: a scenario and its reverse pass through different
    // orders.
    if (parent >= 0) {
      add_way(states[parent], own);
      add_way(own, states[parent]);
    }
    for (std::size_t k = parent >= 0 ? 1 : 0; k < around.size(); ++k) {
      add_way(own, around[k]);
      add_way(around[k], own);
    }
    for (std::size_t a = 0; a < around.size(); ++a)
      for (std::size_t b = a + 1; b < around.size(); ++b) add_way(around[a], around[b]);
    std::vector<order_id> unique;
    for (order_id candidate : found)
      if (candidate != own && std::find(unique.begin(), unique.end(), candidate) == unique.end())
        unique.push_back(candidate);
    return unique;
  }

  // The orders of the children of `node` but `skipped`, each once, the most
  // common first (in a wide polytomy the ways and medians between those
  // are the ones that can pay), at most max_neighbour_orders.
  void append_child_orders(int node, int skipped, const std::vector<order_id>& states,
                           std::vector<order_id>& to) const {
    order_counts children;
    for (const auto& [order, count] : child_orders(node, states))
      if (skipped < 0 || order != states[skipped] || count > 1)
        children.emplace_back(order, skipped >= 0 && order == states[skipped] ? count - 1 : count);
    std::stable_sort(children.begin(), children.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    for (std::size_t k = 0; k < children.size() && k < max_neighbour_orders; ++k)
      to.push_back(children[k].first);
  }

  // The orders around the branch from `node` to its parent, as if it were
  // shrunk to one node: its children's, its parent's parent's and its
  // siblings'. Their medians are what the two nodes may take together.
  std::vector<order_id> around_branch(int node, const std::vector<order_id>& states) const {
    const int parent = tree_.nodes[node].parent;
    std::vector<order_id> around;
    append_child_orders(node, -1, states, around);
    const int grandparent = tree_.nodes[parent].parent;
    if (grandparent >= 0) around.push_back(states[grandparent]);
    append_child_orders(parent, node, states, around);
    std::vector<order_id> distinct;
    for (order_id id : around)
      if (std::find(distinct.begin(), distinct.end(), id) == distinct.end()) distinct.push_back(id);
    return distinct;
  }

  // For every three of `around`, the orders that keep the adjacencies two
  // of them share: a median one event from each of three orders that are
  // two apart lies on no scenario between two of them.
  void add_medians(const std::vector<order_id>& around, std::vector<order_id>& found) {
    std::vector<const std::vector<int>*> three(3);
    for (std::size_t a = 0; a < around.size(); ++a)
      for (std::size_t b = a + 1; b < around.size(); ++b)
        for (std::size_t c = b + 1; c < around.size(); ++c) {
          three = {&space_.order(around[a]), &space_.order(around[b]), &space_.order(around[c])};
          for (const std::vector<int>& median : majority_adjacency_orders(three))
            found.push_back(space_.intern(median));
        }
  }

  void improve(std::vector<order_id>& states) {
    for (unsigned int pass = 0; pass < max_passes; ++pass) {
      bool changed = false;
      for (int node : postorder_) {
        if (fixed(node)) continue;
        const order_counts children = child_orders(node, states);
        unsigned long long best = local_cost(node, states[node], children, states);
        for (order_id candidate : candidates(node, states)) {
          const unsigned long long cost = local_cost(node, candidate, children, states);
          if (cost < best) {
            best = cost;
            states[node] = candidate;
            changed = true;
          }
        }
      }
      if (!changed) break;
    }
  }

  std::vector<bool> undetermined_nodes(const std::vector<order_id>& states) {
    std::vector<bool> undetermined(tree_.nodes.size(), false);
    for (int node : postorder_) {
      if (fixed(node)) continue;
      const order_counts children = child_orders(node, states);
      const unsigned long long own = local_cost(node, states[node], children, states);
      for (order_id candidate : candidates(node, states))
        if (local_cost(node, candidate, children, states) == own) {
          undetermined[node] = true;
          break;
        }
    }
    return undetermined;
  }

  // At most this many orders in a pool of the exact answer (its table holds
  // every ordered pair of them).
  static constexpr std::size_t max_pool = 256;
  static constexpr unsigned int max_rounds = 4;
  static constexpr std::size_t max_neighbour_orders = 6;
  // Orders an internal node may take in one exact answer of move_together
  // (its table holds their lengths to those of its children).
  static constexpr std::size_t max_choices = 24;
  static constexpr unsigned int max_together_rounds = 20;
  static constexpr unsigned int max_passes = 50;

  const tree::phylo_tree& tree_;
  order_space space_;
  std::vector<int> postorder_;
  std::vector<order_id> leaf_state_;  // by node; -1 at internal nodes
  // By node: the order every leaf below it has, where there is one, else -1.
  // Such a node keeps that order: a clade whose leaves share one order gets
  // no event inside, even where lengths that miss the shortest scenario
  // make a detour through another order look shorter.
  std::vector<order_id> shared_;
};

}  // namespace

lineage_history infer_history(const tree::phylo_tree& tree,
                              const std::vector<std::vector<int>>& leaf_orders,
                              std::vector<std::string> gene_names, scenario::search_level level,
                              inference_method method) {
  lineage_history history;
  history.tree = tree;
  history.gene_names = std::move(gene_names);
  history.node_names = node_names_of(tree);
  if (tree.root < 0) return history;
  history_search search(tree, leaf_orders, level);
  const std::vector<order_id> states = search.solve(method, history.undetermined);
  history.orders.resize(tree.nodes.size());
  history.branch.resize(tree.nodes.size());
  for (std::size_t node = 0; node < tree.nodes.size(); ++node) {
    history.orders[node] = search.space().order(states[node]);
    const int parent = tree.nodes[node].parent;
    if (parent >= 0) history.branch[node] = search.space().record(states[parent], states[node]);
  }
  return history;
}

}  // namespace morvel::history
