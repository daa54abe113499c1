#ifndef MORVEL_SCENARIO_SCENARIO_RECORD_H
#define MORVEL_SCENARIO_SCENARIO_RECORD_H

#include <array>
#include <cstddef>
#include <vector>

#include "genom.h"
#include "morvel_lib.h"
#include "text/gene_text.h"

namespace morvel::scenario {

// The result of one pair: the scenario that turns the first genome into the
// second, as plain numbers. Every output of a pair (its text block, a table
// row, a JSON line, a figure) is written from this record; nothing computes
// a pair a second time.
struct scenario_record {
  struct step {
    model::event_kind kind;
    // genes[begin, middle) is the first gene set as the text form writes it,
    // genes[middle, end) the second (empty for an inversion): the inverted
    // block of an inverse transposition first, the genes a TDRL keeps in the
    // first copy first, a transposition's sets in lexicographic order. Both
    // are ascending gene numbers (1-based).
    unsigned int begin, middle, end;
    // A TDRL's first block (in the order it was made on): genes[end,
    // lead_end). Which set a TDRL puts first depends on it (see
    // tdrl_leading_set). Equal to `end` for the other kinds.
    unsigned int lead_end;
  };

  std::vector<step> steps;  // in the order they apply to the first genome
  std::vector<int> genes;

  std::size_t length() const { return steps.size(); }
  void clear() {
    steps.clear();
    genes.clear();
  }
  const int* first_set(const step& s) const { return genes.data() + s.begin; }
  const int* second_set(const step& s) const { return genes.data() + s.middle; }
  // How many steps of each kind, indexed by event_kind.
  std::array<unsigned int, model::event_kind_count> kind_counts() const;
  // Appends a step of `kind` with the gene sets `first` and `second` and,
  // for a TDRL, its first block `lead` (empty for the other kinds), each in
  // ascending gene numbers; a transposition's two sets go in lexicographic
  // order, whichever way they come.
  void append_step(model::event_kind kind, const std::vector<int>& first,
                   const std::vector<int>& second, const std::vector<int>& lead);
};

// Makes the record of pairs of genomes; keeps its scratch space between
// calls, so that a loop over many pairs allocates little per pair.
class scenario_recorder {
 public:
  // The scenario of sort_by_4type(pi, sigma, ...), recorded without building
  // its objects; empty for equal gene orders. Valid until the next call.
  // Fatal error, with the pairwise sort's message, when the sizes differ.
  const scenario_record& record(const genom& pi, const genom& sigma);

 private:
  model::step_recorder steps_;
  scenario_record record_;
  std::vector<int> set_a_, set_b_, set_lead_;
};

// Replays a record on a gene order, as the rearrangement objects apply
// themselves: an inversion reverses the stretch of its set, an inverse
// transposition reverses its first set and exchanges it with the adjacent
// second, a transposition exchanges its two adjacent stretches, a TDRL
// splits the stretch of its two sets into the two sets, each in its order.
class scenario_replay {
 public:
  // Starts from `order`, a signed permutation of 1..n.
  void start(const std::vector<int>& order);
  // Applies one step; false, with the order unchanged, when its sets are not
  // the stretches the event needs.
  bool apply(const scenario_record& record, const scenario_record::step& step);
  const std::vector<int>& order() const { return order_; }

 private:
  bool interval(const int* first, const int* last, int& lo, int& hi) const;
  void invert(int lo, int hi);
  void exchange(int first, int middle, int last);
  bool apply_inversion(const int* first, const int* last);
  // A transposition, or with `invert_first` an inverse transposition: the
  // stretches of [a, b) and [b, b_end) must be adjacent.
  bool apply_exchange(const int* a, const int* b, const int* b_end, bool invert_first);
  bool apply_tdrl(const scenario_record& record, const scenario_record::step& step);

  std::vector<int> order_;
  std::vector<int> position_;  // entry g: position of gene g in order_
  std::vector<char> member_;   // per gene: 0, or 1 + which set of a TDRL holds it
  std::vector<char> lead_;     // per gene: whether it is in a TDRL's first block
  std::vector<int> buffer_;
};

}  // namespace morvel::scenario

#endif  // MORVEL_SCENARIO_SCENARIO_RECORD_H
