#ifndef MORVEL_SCENARIO_PAIR_SCENARIO_H
#define MORVEL_SCENARIO_PAIR_SCENARIO_H

#include "genom.h"
#include "morvel_lib.h"
#include "scenario/scenario_record.h"
#include "scenario/search_level.h"

namespace morvel::scenario {

// The scenario of a pair at a level from the two genomes alone (level_search
// records the pair first), and its length by the cheaper counting road,
// which gives the same number. Keeps its scratch space between calls: one
// per thread.
class pair_scenario {
 public:
  explicit pair_scenario(search_level level) : search_(level) {}

  // The scenario from `pi` to `sigma` (orders of one gene set; empty for
  // equal ones). Valid until the next call.
  const scenario_record& record(const genom& pi, const genom& sigma) {
    return search_.scenario(pi, sigma);
  }

  // Its length. `pi` must stay alive and unchanged until a call with
  // another first genome.
  unsigned int length(const genom& pi, const genom& sigma);

 private:
  level_search search_;
  model::step_counter counter_;
  const genom* counter_first_ = nullptr;
};

}  // namespace morvel::scenario

#endif  // MORVEL_SCENARIO_PAIR_SCENARIO_H
