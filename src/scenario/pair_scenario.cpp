#include "scenario/pair_scenario.h"

namespace morvel::scenario {

const scenario_record& pair_scenario::record(const genom& pi, const genom& sigma) {
  const scenario_record& direct = recorder_.record(pi, sigma);
  if (level_ == search_level::three_steps) return three_.improve(improve_, pi, sigma, direct);
  if (level_ == search_level::improve) return improve_.improve(pi, sigma, direct);
  return direct;
}

unsigned int pair_scenario::length(const genom& pi, const genom& sigma) {
  if (pi == sigma) return 0;
  if (counter_first_ != &pi) {
    counter_.set_first(pi);
    counter_first_ = &pi;
  }
  const unsigned int direct = counter_.count(sigma);
  if (level_ == search_level::three_steps) return three_.length(improve_, pi, sigma, direct);
  if (level_ == search_level::improve) return improve_.length(pi, sigma, direct);
  return direct;
}

}  // namespace morvel::scenario
