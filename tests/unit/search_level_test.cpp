// The search levels: the numbers users type, and each level's search against
// an exact breadth-first search (shortest up to the level's number of steps,
// never shorter than the optimum, a counted length that of the scenario, and
// no proof above the optimum).
#include "scenario/search_level.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "exact_search.h"
#include "morvel_lib.h"
#include "permutations.h"
#include "record_checks.h"

using namespace morvel::scenario;

namespace {

using namespace exact_search;
using namespace record_checks;

TEST(search_level, numbers_name_the_levels) {
  struct row {
    long long number;
    bool known;
    search_level level;
  };
  // Only 0, 2, 3 and 4 name levels. 1, negative numbers and numbers above 4 report false and leave
  // `got` as procedure.
  const row rows[] = {{0, true, search_level::procedure},   {2, true, search_level::improved},
                      {3, true, search_level::three_steps}, {4, true, search_level::four_steps},
                      {1, false, search_level::procedure},  {-1, false, search_level::procedure},
                      {5, false, search_level::procedure},  {258, false, search_level::procedure}};
  for (const row& r : rows) {
    search_level got = search_level::procedure;
    EXPECT_EQ(search_level_of(r.number, got), r.known) << r.number;
    EXPECT_EQ(got, r.level) << r.number;
  }
}

TEST(search_level, words_after_the_option_name_the_levels_but_none) {
  struct row {
    const char* word;
    bool known;
    search_level level;
  };
  // Only the exact strings "2", "3" and "4" are accepted. "0", the empty string, a leading zero or
  // plus sign, and trailing space are all refused.
  const row rows[] = {
      {"2", true, search_level::improved},    {"3", true, search_level::three_steps},
      {"4", true, search_level::four_steps},  {"5", false, search_level::procedure},
      {"0", false, search_level::procedure},  {"", false, search_level::procedure},
      {"02", false, search_level::procedure}, {"3 ", false, search_level::procedure},
      {"+3", false, search_level::procedure}, {"two", false, search_level::procedure}};
  for (const row& r : rows) {
    search_level got = search_level::procedure;
    EXPECT_EQ(search_level_of(r.word, got), r.known) << "'" << r.word << "'";
    EXPECT_EQ(got, r.level) << "'" << r.word << "'";
  }
}

TEST(search_level, messages_list_the_numbers) {
  // The flag decides whether 0 is offered among the numbers.
  EXPECT_EQ(search_level_numbers(false), "2, 3 or 4");
  EXPECT_EQ(search_level_numbers(true), "0, 2, 3 or 4");
}

// Everything one level promises for one pair of exact distance `shortest`.
struct level_checker {
  explicit level_checker(search_level level) : search(level) {}
  level_search search;
  morvel::model::step_counter counter;
  // Counts every fault, while check() reports only the first ten.
  unsigned int failures = 0;

  void check(const std::vector<int>& pi, const std::vector<int>& sigma, int shortest) {
    // Identical orders have nothing to search, so they are skipped.
    if (pi == sigma) return;
    const genom a = genome_of(pi), b = genome_of(sigma);
    const scenario_record& best = search.scenario(a, b);
    const int length = static_cast<int>(best.length());
    const bool replays = replays_to(a, b, best);
    counter.set_first(a);
    // The step counter's count, after passing through the level's length(), must equal the
    // scenario's own length.
    const unsigned int counted = search.length(a, b, counter.count(b));
    // `exact` is the step count up to which the level guarantees a shortest scenario, and `proven`
    // is the lower bound it proves for this pair.
    const int exact = static_cast<int>(exact_up_to(search.level()));
    const int proven = static_cast<int>(proven_at_least(search.level(), a, b, best.length()));
    std::string fault;
    // Only the first fault in this order is reported for a pair. The bound must be min(length,
    // exact+1): with exact 3, a scenario of 6 proves 4 and one of 2 proves 2.
    if (!replays)
      fault = "the scenario does not replay";
    else if (counted != best.length())
      fault = "counted " + std::to_string(counted);
    else if (length < shortest)
      fault = "shorter than the optimum";
    else if (shortest <= exact && length != shortest)
      fault = "not shortest within the level";
    else if (proven > shortest)
      fault = "proves " + std::to_string(proven);
    else if (exact > 0 && proven != std::min(length, exact + 1))
      fault = "proves too little";
    else if (exact == 0 && proven != 0)
      fault = "the procedure proves something";
    if (!fault.empty() && ++failures <= 10)
      ADD_FAILURE() << "level " << exact << ": " << show(pi) << " -> " << show(sigma) << ": "
                    << fault << " (length " << length << ", exact " << shortest << ")";
  }
};

TEST(search_level, every_level_on_every_order_of_up_to_five_genes) {
  for (search_level level : search_levels)
    for (int n = 1; n <= 5; ++n) {
      const exact_distances exact(n, 2 * n);
      level_checker checker(level);
      // Each signed permutation of n genes is measured from the identity order.
      for_each_signed_permutation(
          n, [&](const std::vector<int>& t) { checker.check(identity_of(n), t, exact.of(t)); });
      EXPECT_EQ(checker.failures, 0u) << n << " genes";
    }
}

TEST(search_level, every_level_on_random_pairs_of_six_genes) {
  const exact_distances exact(6, 12);
  // The fixed seed keeps the 1500 pairs per level the same across runs.
  std::mt19937 rng(36);
  for (search_level level : search_levels) {
    level_checker checker(level);
    for (int k = 0; k < 1500; ++k) {
      const std::vector<int> pi = random_signed_permutation(6, rng);
      const std::vector<int> sigma = random_signed_permutation(6, rng);
      // Arbitrary pairs are looked up through relabel(pi, sigma) in the table that the
      // identity-based exhaustive test uses directly.
      checker.check(pi, sigma, exact.of(relabel(pi, sigma)));
    }
    EXPECT_EQ(checker.failures, 0u) << "level " << exact_up_to(level);
  }
}

// A pair of more strips than the three-step test searches proves no more
// than the two-step test's three steps: the search never ran.
TEST(search_level, pairs_too_large_to_search_prove_nothing_at_three) {
  // Swapping neighbours makes each gene a strip of its own: with n = 4, g = 0..3 gives (2 1 4 3).
  // This n is past the three-step test's limit.
  const unsigned int n = 2 * within_three::max_strips + 2;
  std::vector<int> swapped(n);
  for (unsigned int g = 0; g < n; ++g) swapped[g] = static_cast<int>(g % 2 == 0 ? g + 2 : g);
  // (2 1 4 3 ...): every gene a strip of its own.
  const genom a = genome_of(identity_of(n)), b = genome_of(swapped);
  ASSERT_FALSE(within_three::searches(a, b));
  // All three search levels fall back to the two-step bound of 3, while the procedure proves
  // nothing.
  EXPECT_EQ(proven_at_least(search_level::three_steps, a, b, 7), 3u);
  EXPECT_EQ(proven_at_least(search_level::four_steps, a, b, 7), 3u);
  EXPECT_EQ(proven_at_least(search_level::improved, a, b, 7), 3u);
  EXPECT_EQ(proven_at_least(search_level::procedure, a, b, 7), 0u);
}

// A pair the three-step test searches but the four-step one does not (too
// many strips): --improve=4 proves four, as the failed three-step test does.
TEST(search_level, pairs_too_large_for_four_steps_prove_four) {
  // Two genes past the four-step limit, yet still within the three-step one, as the assertions
  // check.
  const unsigned int n = within_four::max_strips + 2;
  std::vector<int> swapped(n);
  for (unsigned int g = 0; g < n; ++g) swapped[g] = static_cast<int>(g % 2 == 0 ? g + 2 : g);
  const genom a = genome_of(identity_of(n)), b = genome_of(swapped);
  ASSERT_TRUE(within_three::searches(a, b));
  ASSERT_FALSE(within_four::searches(a, b));
  EXPECT_EQ(proven_at_least(search_level::four_steps, a, b, 7), 4u);
  // The bound of 4 holds whether the scenario has 7 steps or exactly 4.
  EXPECT_EQ(proven_at_least(search_level::four_steps, a, b, 4), 4u);
}

}  // namespace
