#ifndef MORVEL_SCENARIO_SEARCH_LEVEL_H
#define MORVEL_SCENARIO_SEARCH_LEVEL_H

#include <string>
#include <vector>

#include "genom.h"
#include "scenario/improve.h"
#include "scenario/scenario_record.h"
#include "scenario/within_four.h"
#include "scenario/within_three.h"

namespace morvel::scenario {

// How hard a run searches for short scenarios: the one place that names the
// levels. A level's number is the one users type (--improve=N, Python's
// improve=N) and the number of steps up to which its scenarios are shortest.
enum class search_level : unsigned char {
  procedure = 0,    // the greedy procedure's scenario
  improved = 2,     // --improve: the other strand, and two steps where two suffice
  three_steps = 3,  // --improve=3: also three steps where three suffice
  four_steps = 4,   // --improve=4: also four steps where four suffice
};

// Every level, the least search first.
extern const search_level search_levels[4];

// The level a user's number names (0, 2, 3 or 4); false, `level` unchanged,
// for any other number.
bool search_level_of(long long number, search_level& level);

// The level `word` names after --improve=: a level's number other than 0,
// in decimal digits only; false, `level` unchanged, for any other word.
bool search_level_of(const char* word, search_level& level);

// The numbers of the levels for a message, as "2, 3 or 4" (from 0 when
// `with_procedure`: "0, 2, 3 or 4").
std::string search_level_numbers(bool with_procedure);

// Every scenario of at most this many steps found at `level` is a shortest
// one.
unsigned int exact_up_to(search_level level);

// The least number of steps that a pair whose scenario at `level` has
// `length` steps is proven to need by the level's search alone: the length
// itself up to exact_up_to(level), where the search is exact; one more than
// that above it, where its exact tests found no scenario that short; 0 for
// the procedure, and for a pair too large for the tests (see within_three).
// At the four-step level a pair of five or more steps is proven to need
// five only where the four-step test refuted four (within_four), and four
// where it could not decide.
unsigned int proven_at_least(search_level level, const genom& pi, const genom& sigma,
                             unsigned int length);

// The lower bound of the pair from `pi` to `sigma` whose scenario at `level`
// has `length` steps: the run bound (steps_lower_bound) or what the level's
// search proves (proven_at_least), whichever is larger; 0 for equal gene
// orders (length 0). As level_bounds, for a single pair.
unsigned int lower_bound_at(search_level level, const genom& pi, const genom& sigma,
                            unsigned int length);

// Whether a scenario of `length` steps with the lower bound `bound`
// (level_bounds) is proven shortest at `level`.
bool proven_shortest(search_level level, unsigned int length, unsigned int bound);

// The lower bounds of the pairs of one collection (genomes by 0-based
// position, which must outlive this object) in a run at one level: the run
// bound (pair_bounds) or what the level's search proves (proven_at_least),
// whichever is larger.
class level_bounds {
 public:
  level_bounds(const std::vector<genom>& genomes, search_level level)
      : genomes_(genomes), level_(level), runs_(genomes) {}

  // The bound of the pair (i, j) whose scenario at the level has `length`
  // steps; 0 for equal gene orders (length 0).
  unsigned int of(unsigned int i, unsigned int j, unsigned int length);

  search_level level() const { return level_; }

 private:
  const std::vector<genom>& genomes_;
  search_level level_;
  pair_bounds runs_;
};

// Runs pairs at one level. Keeps its scratch space between calls: one per
// thread.
class level_search {
 public:
  explicit level_search(search_level level) : level_(level) {}

  search_level level() const { return level_; }

  // The scenario from `pi` to `sigma` at the level, given `direct`, the
  // procedure's record of the pair: `direct` itself or a shorter one held
  // here (valid until the next call).
  const scenario_record& improve(const genom& pi, const genom& sigma,
                                 const scenario_record& direct);

  // The same from scratch: the pair is recorded here first.
  const scenario_record& scenario(const genom& pi, const genom& sigma);

  // The length of improve(pi, sigma, direct) for a `direct` of
  // `direct_length` steps.
  unsigned int length(const genom& pi, const genom& sigma, unsigned int direct_length);

 private:
  search_level level_;
  scenario_recorder recorder_;
  improve_search improver_;
  within_three three_;
  within_four four_;
};

}  // namespace morvel::scenario

#endif  // MORVEL_SCENARIO_SEARCH_LEVEL_H
