#ifndef MORVEL_RUN_PAIR_OBSERVER_H
#define MORVEL_RUN_PAIR_OBSERVER_H

#include <array>

#include "scenario/scenario_record.h"

namespace morvel::run {

// What the pair loop knows of one handled pair.
struct pair_outcome {
  unsigned int i, j;    // 0-based positions in the file of the first and second genome
  unsigned int length;  // rearrangements of the scenario; 0 for equal gene orders
  // The scenario from genome i to genome j when the run makes records (see
  // run_plan); null when the pair was only counted and for equal gene
  // orders. Owned by the loop and valid during the call only.
  const scenario::scenario_record* record;
  // How many steps of each kind the scenario has (indexed by event_kind)
  // when the run counts them (run_plan::kinds): all zero for equal gene
  // orders. Null when the run does not count them. Valid during the call.
  const std::array<unsigned int, model::event_kind_count>* kinds = nullptr;
};

// Watches the pair loop, for outputs that add to the pair lines or replace
// them: a table, an HTML page, a distance matrix, a progress line.
//
// pair_done() is called once for every ordered pair the run handles (a shard
// sees only its slice), in pair order and one call at a time (each call
// happens before the next, so an observer needs no lock), whatever the
// number of threads, after the pair's lines have been written. With more than
// one thread the calls may come from any computing thread, the calling one
// included. An observer must not write to standard output. An exception it
// throws ends the run with a failure (see run_pairs).
class pair_observer {
 public:
  virtual ~pair_observer() = default;
  virtual void pair_done(const pair_outcome& pair) = 0;
};

}  // namespace morvel::run

#endif  // MORVEL_RUN_PAIR_OBSERVER_H
