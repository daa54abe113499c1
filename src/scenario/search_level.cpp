#include "scenario/search_level.h"

#include <algorithm>
#include <vector>

namespace morvel::scenario {

const search_level search_levels[4] = {search_level::procedure, search_level::improved,
                                       search_level::three_steps, search_level::four_steps};

bool search_level_of(long long number, search_level& level) {
  for (search_level known : search_levels)
    if (number == static_cast<long long>(known)) {
      level = known;
      return true;
    }
  return false;
}

bool search_level_of(const char* word, search_level& level) {
  for (search_level known : search_levels)
    if (known != search_level::procedure &&
        std::to_string(static_cast<unsigned int>(known)) == word) {
      level = known;
      return true;
    }
  return false;
}

std::string search_level_numbers(bool with_procedure) {
  std::vector<std::string> numbers;
  for (search_level known : search_levels)
    if (with_procedure || known != search_level::procedure)
      numbers.push_back(std::to_string(static_cast<unsigned int>(known)));
  std::string text = numbers.front();
  for (std::size_t k = 1; k < numbers.size(); ++k)
    text += (k + 1 == numbers.size() ? " or " : ", ") + numbers[k];
  return text;
}

unsigned int exact_up_to(search_level level) { return static_cast<unsigned int>(level); }

unsigned int proven_at_least(search_level level, const genom& pi, const genom& sigma,
                             unsigned int length) {
  const unsigned int exact = exact_up_to(level);
  if (level == search_level::procedure) return 0;
  // The procedure finds one step wherever one suffices, --improve tries two
  // steps on every pair it leaves at three or more (improve.h), and
  // --improve=3 tries three on every pair still longer, but for the pairs of
  // too many strips, which keep the scenario of --improve.
  // --improve=4 tries four steps on every pair still longer that is not too
  // large for its test, and proves five only where the test refuted four.
  if (length <= exact) return length;
  if (level >= search_level::three_steps && !within_three::searches(pi, sigma)) return 3;
  if (level == search_level::four_steps &&
      (!within_four::searches(pi, sigma) ||
       within_four::verdict(pi, sigma) != within_four::five_or_more))
    return 4;
  return exact + 1;
}

bool proven_shortest(search_level level, unsigned int length, unsigned int bound) {
  return length <= exact_up_to(level) || length == bound;
}

namespace {
// The larger of `runs`, the pair's run bound, and the search's proof, which
// costs a look at the pair only above the runs' bound.
unsigned int with_proof(unsigned int runs, search_level level, const genom& pi, const genom& sigma,
                        unsigned int length) {
  if (length <= runs) return runs;
  return std::max(runs, proven_at_least(level, pi, sigma, length));
}
}  // namespace

unsigned int lower_bound_at(search_level level, const genom& pi, const genom& sigma,
                            unsigned int length) {
  if (length == 0) return 0;
  return with_proof(steps_lower_bound(pi, sigma), level, pi, sigma, length);
}

unsigned int level_bounds::of(unsigned int i, unsigned int j, unsigned int length) {
  if (length == 0) return 0;
  return with_proof(runs_.of(i, j), level_, genomes_[i], genomes_[j], length);
}

const scenario_record& level_search::improve(const genom& pi, const genom& sigma,
                                             const scenario_record& direct) {
  switch (level_) {
    case search_level::procedure:
      return direct;
    case search_level::improved:
      return improver_.improve(pi, sigma, direct);
    case search_level::three_steps:
      return three_.improve(improver_, pi, sigma, direct);
    case search_level::four_steps:
      return four_.improve(three_, improver_, pi, sigma, direct);
  }
  return direct;
}

const scenario_record& level_search::scenario(const genom& pi, const genom& sigma) {
  return improve(pi, sigma, recorder_.record(pi, sigma));
}

unsigned int level_search::length(const genom& pi, const genom& sigma, unsigned int direct_length) {
  switch (level_) {
    case search_level::procedure:
      return direct_length;
    case search_level::improved:
      return improver_.length(pi, sigma, direct_length);
    case search_level::three_steps:
      return three_.length(improver_, pi, sigma, direct_length);
    case search_level::four_steps:
      return four_.length(three_, improver_, pi, sigma, direct_length);
  }
  return direct_length;
}

}  // namespace morvel::scenario
