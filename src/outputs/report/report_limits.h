#ifndef MORVEL_OUTPUTS_REPORT_REPORT_LIMITS_H
#define MORVEL_OUTPUTS_REPORT_REPORT_LIMITS_H

#include <cstddef>

namespace morvel::outputs {

// How much a report page may hold, so that a browser still opens it quickly.
struct report_limits {
  // More genomes than this: no heat map and no scenarios, only the summary.
  std::size_t max_genomes = 4000;
  // The scenarios' data (before compression, which gains little on it: 10 MB
  // became 7.4) at most this many bytes; past it the page holds the rows of
  // the first genomes that fit (see page_data) and computes the others
  // itself when it carries its core (below), or else says which pairs it
  // holds. 10 MiB keep a page of 1,977 distinct orders of 37 genes at 12 MB.
  std::size_t scenario_bytes = 10u << 20;
  // Whether a page may carry its own copy of the scenario code (page_core.h)
  // and compute there the scenarios it has no room for.
  bool page_core = true;
};

}  // namespace morvel::outputs

#endif
