// What the scenario tests check of a record: that replaying its steps from
// one gene order reaches the other.
#ifndef MORVEL_TESTS_RECORD_CHECKS_H
#define MORVEL_TESTS_RECORD_CHECKS_H

#include <vector>

#include "genom.h"
#include "scenario/scenario_record.h"

namespace record_checks {

// A linear genome of `v`, without a gene-name table.
inline genom genome_of(const std::vector<int>& v) { return genom(v, 0, nullptr, 1); }

// Whether every step of `record` applies, in order, from pi's gene order and
// the last one leaves sigma's.
inline bool replays_to(const genom& pi, const genom& sigma,
                       const morvel::scenario::scenario_record& record) {
  morvel::scenario::scenario_replay replay;
  replay.start(pi.getChromosom());
  for (const auto& s : record.steps)
    if (!replay.apply(record, s)) return false;
  return replay.order() == sigma.getChromosom();
}

}  // namespace record_checks

#endif  // MORVEL_TESTS_RECORD_CHECKS_H
