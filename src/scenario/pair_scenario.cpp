/*
 * Computes a pair's length by counting, resetting the step counter only when the first genome's
 * address changes.
 */
#include "scenario/pair_scenario.h"

namespace morvel::scenario {

unsigned int pair_scenario::length(const genom& pi, const genom& sigma) {
  if (pi == sigma) return 0;
  if (counter_first_ != &pi) {
    counter_.set_first(pi);
    counter_first_ = &pi;
  }
  return search_.length(pi, sigma, counter_.count(sigma));
}

}  // namespace morvel::scenario
