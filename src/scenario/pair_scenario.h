#ifndef MORVEL_SCENARIO_PAIR_SCENARIO_H
#define MORVEL_SCENARIO_PAIR_SCENARIO_H

#include "genom.h"
#include "morvel_lib.h"
#include "scenario/improve.h"
#include "scenario/scenario_record.h"
#include "scenario/within_three.h"

namespace morvel::scenario {

// How hard a run looks for short scenarios: the greedy procedure alone,
// --improve, or --improve=3.
enum class search_level { greedy, improve, three_steps };

// The scenario of a pair at a level, as the pair loop gives it: the greedy
// procedure's record, then improve_search, then within_three as the level
// asks. Keeps its scratch space between calls: one per thread.
class pair_scenario {
 public:
  explicit pair_scenario(search_level level) : level_(level) {}

  // The scenario from `pi` to `sigma` (orders of one gene set; empty for
  // equal ones). Valid until the next call.
  const scenario_record& record(const genom& pi, const genom& sigma);

  // Its length, found by counting (the cheaper road, which gives the same
  // number). `pi` must stay alive and unchanged until a call with another
  // first genome.
  unsigned int length(const genom& pi, const genom& sigma);

 private:
  search_level level_;
  scenario_recorder recorder_;
  improve_search improve_;
  within_three three_;
  model::step_counter counter_;
  const genom* counter_first_ = nullptr;
};

}  // namespace morvel::scenario

#endif  // MORVEL_SCENARIO_PAIR_SCENARIO_H
