#ifndef MORVEL_SCENARIO_WITHIN_THREE_H
#define MORVEL_SCENARIO_WITHIN_THREE_H

#include <memory>
#include <vector>

#include "genom.h"
#include "scenario/gene_order_ids.h"
#include "scenario/scenario_record.h"
#include "scenario/improve.h"

namespace morvel::scenario {

// The exact distance of a pair when it is at most three steps, and a
// scenario of that length (the --improve=3 option). How each word of steps
// is decided, and why it is exact, is in within_three.cpp.
//
// Orders here are signed permutations of 1..n: the second genome written in
// the positions of the first (position p + 1 of the first genome is label
// p + 1), so a scenario of the pair turns the identity 1..n into the order.
//
// Keeps its scratch space between calls: one per thread.
class within_three {
 public:
  within_three();
  ~within_three();
  within_three(const within_three&) = delete;
  within_three& operator=(const within_three&) = delete;

  // The fewest steps that turn the identity into `order` when that is 0, 1,
  // 2 or 3; 4 means four or more.
  unsigned int distance(const std::vector<int>& order);

  // Whether `order` is at most three steps from the identity; if so `path`
  // gets the orders of a shortest scenario in the labels of `order`: the
  // identity first, `order` last, one more per step.
  bool path_to(const std::vector<int>& order, std::vector<std::vector<int>>& path);

  // A shortest scenario from `pi` to `sigma` (orders of one gene set) when
  // they are at most three steps apart; null otherwise. Held here, valid
  // until the next call. Every step is built from the orders the test found,
  // and the record is replayed before it is handed out (a record that does
  // not end in `sigma` is a fatal internal error).
  const scenario_record* scenario(const genom& pi, const genom& sigma);

  // --improve=3: the scenario of `improver.improve(pi, sigma, direct)`, or a
  // three-step one when that has four or more steps and three suffice (held
  // here, valid until the next call). Never longer than `direct`. Pairs
  // whose second genome, read in the first's positions, has more than
  // `max_strips` strips are not searched (the test's worst case grows as
  // the fourth power of the strips: about 0.3 s for a pair of 100), and
  // keep the scenario of `improver`.
  const scenario_record& improve(improve_search& improver, const genom& pi, const genom& sigma,
                                 const scenario_record& direct);

  // The length of improve(improver, pi, sigma, direct) for a `direct` of
  // `direct_length` steps. A length of three found here is never only a
  // number: the scenario is built and replayed all the same.
  unsigned int length(improve_search& improver, const genom& pi, const genom& sigma,
                      unsigned int direct_length);

  static constexpr unsigned int max_strips = 100;

  // Whether improve() and length() search the pair: at most max_strips
  // strips.
  static bool searches(const genom& pi, const genom& sigma);

 private:
  const scenario_record* three_steps(const genom& pi, const genom& sigma);
  struct scratch;
  std::unique_ptr<scratch> scratch_;
};

// The number of ascending runs of a signed order (1 for an ascending one, 0
// for an empty one).
unsigned int ascending_runs(const std::vector<int>& order);

// The fewest steps that can leave `runs` ascending runs starting from the
// identity (see within_three.cpp for the proof): ceil(log2 runs), 0 for at
// most one run.
unsigned int steps_for_runs(unsigned int runs);

// A lower bound on the length of every scenario from `pi` to `sigma`: the
// larger of the run bounds of the pair and of its mirror image, and at least
// 1 for different orders.
unsigned int steps_lower_bound(const genom& pi, const genom& sigma);

// The same for an order in the labels of the first genome (as `distance`).
unsigned int steps_lower_bound(const std::vector<int>& order);

// steps_lower_bound for many pairs, without allocating for each (a run
// writes it for every pair of --lengths and --json).
class bound_counter {
 public:
  // The first genome of the pairs to come.
  void set_first(const genom& pi);
  // steps_lower_bound(pi, sigma) for the last `pi` given.
  unsigned int of(const genom& sigma) const;

 private:
  std::vector<int> value_of_;  // signed gene g at n + g: its signed 1-based position in pi
};

// steps_lower_bound of the pairs of one collection (genomes by 0-based
// position, which must outlive this object): each pair of distinct gene
// orders is computed once when the collection has at most `memo_orders` of
// them (a thousand genomes often share a few hundred orders), else every
// time.
class pair_bounds {
 public:
  explicit pair_bounds(const std::vector<genom>& genomes);
  unsigned int of(unsigned int i, unsigned int j);

  static constexpr unsigned int memo_orders = 4096;

 private:
  const std::vector<genom>& genomes_;
  gene_order_ids ids_;
  unsigned int counted(unsigned int i, unsigned int j);

  std::vector<unsigned char> memo_;  // order x order: the bound + 1, or 0 when not yet known
  bound_counter counter_;
  unsigned int first_ = static_cast<unsigned int>(-1);  // the counter's first genome
};

}  // namespace morvel::scenario

#endif  // MORVEL_SCENARIO_WITHIN_THREE_H
