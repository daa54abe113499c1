// The exact test for "at most four steps" (--improve=4) against an exact
// breadth-first search: the distance it gives is the true one up to four;
// beyond, it proves five or more (never for a pair four apart) or says it
// cannot tell; every scenario it builds has four steps and replays to the
// second genome; at --improve=4 a pair gets its distance wherever four steps
// suffice, both roads agree, and no lower bound is above the distance.
#include "scenario/within_four.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "exact_search.h"
#include "genom.h"
#include "morvel_lib.h"
#include "permutations.h"
#include "record_checks.h"
#include "scenario/scenario_record.h"
#include "scenario/search_level.h"

using namespace morvel::model;
using namespace morvel::scenario;

namespace {

using namespace exact_search;
using namespace record_checks;

constexpr int farther = exact_distances::unreached;

// Everything checked for one pair with the exact distance `shortest`
// (`farther` when the search did not reach it: then five or more).
struct pair_checker {
  within_four four;
  level_search level{search_level::four_steps};
  scenario_recorder recorder;
  step_counter counter;
  bool undecided_allowed = false;
  unsigned int failures = 0;
  std::uint64_t pairs = 0, at_four = 0, proven_five = 0, undecided = 0;

  void fail(const std::vector<int>& pi, const std::vector<int>& sigma, const std::string& what) {
    if (++failures <= 10) ADD_FAILURE() << show(pi) << " -> " << show(sigma) << ": " << what;
  }

  void check_test(const std::vector<int>& pi, const std::vector<int>& sigma, int shortest) {
    const unsigned int got = four.distance(relabel(pi, sigma));
    const bool near = shortest <= 4;
    const bool right = near ? got == static_cast<unsigned int>(shortest)
                            : got == within_four::five_or_more ||
                                  (undecided_allowed && got == within_four::undecided);
    if (!right)
      fail(pi, sigma, "distance " + std::to_string(got) + ", exact " + std::to_string(shortest));
    at_four += shortest == 4;
    proven_five += got == within_four::five_or_more;
    undecided += got == within_four::undecided;
    const scenario_record* found = four.four_steps(genome_of(pi), genome_of(sigma));
    if ((found != nullptr) != (shortest == 4))
      fail(pi, sigma, "a four-step scenario where none is due, or none where one is");
    else if (found != nullptr &&
             (found->length() != 4 || !replays_to(genome_of(pi), genome_of(sigma), *found)))
      fail(pi, sigma, "the four-step scenario is wrong");
  }

  // --improve=4 through the one level search, on both roads, and its bound.
  void check_level(const std::vector<int>& pi, const std::vector<int>& sigma, int shortest) {
    const genom a = genome_of(pi), b = genome_of(sigma);
    const scenario_record& best = level.improve(a, b, recorder.record(a, b));
    const unsigned int length = best.length();
    counter.set_first(a);
    const unsigned int counted = level.length(a, b, counter.count(b));
    const unsigned int bound = lower_bound_at(search_level::four_steps, a, b, length);
    const int exact = shortest == farther ? 5 : shortest;
    if (!replays_to(a, b, best) || counted != length || static_cast<int>(length) < shortest ||
        (shortest <= 4 && static_cast<int>(length) != shortest))
      fail(pi, sigma,
           "--improve=4 gives " + std::to_string(length) + " (counted " + std::to_string(counted) +
               "), exact " + std::to_string(shortest));
    if (static_cast<int>(bound) > exact ||
        (proven_shortest(search_level::four_steps, length, bound) &&
         static_cast<int>(length) != shortest))
      fail(pi, sigma,
           "lower bound " + std::to_string(bound) + " for length " + std::to_string(length) +
               ", exact " + std::to_string(shortest));
    ++pairs;
  }

  void check(const std::vector<int>& pi, const std::vector<int>& sigma, int shortest) {
    check_test(pi, sigma, shortest);
    if (pi != sigma) check_level(pi, sigma, shortest);
  }
};

TEST(within_four, every_order_of_up_to_six_genes_against_the_identity) {
  for (int n = 1; n <= 6; ++n) {
    const exact_distances exact(n, 2 * n);
    pair_checker checker;
    for_each_signed_permutation(
        n, [&](const std::vector<int>& t) { checker.check(identity_of(n), t, exact.of(t)); });
    EXPECT_EQ(checker.failures, 0u) << n << " genes";
    if (n == 6) {
      EXPECT_GT(checker.at_four, 1000u);
      std::printf("6 genes: %llu orders four steps away, %llu proven five or more\n",
                  static_cast<unsigned long long>(checker.at_four),
                  static_cast<unsigned long long>(checker.proven_five));
    }
  }
}

// Other first genomes: the relabelling and the way back to genes.
TEST(within_four, random_pairs_of_six_gene_orders) {
  const exact_distances exact(6, 12);
  std::mt19937 rng(41);
  pair_checker checker;
  for (int k = 0; k < 2000; ++k) {
    const std::vector<int> pi = random_signed_permutation(6, rng);
    const std::vector<int> sigma = random_signed_permutation(6, rng);
    checker.check(pi, sigma, exact.of(relabel(pi, sigma)));
  }
  EXPECT_EQ(checker.failures, 0u);
  EXPECT_GT(checker.at_four, 100u);
}

// Longer orders made by four random steps: the test finds four steps or
// fewer for every one (the search of the test above cannot go there), and
// every scenario replays; orders of many strips keep the run bound.
TEST(within_four, four_random_steps_on_long_orders_are_found) {
  std::mt19937 rng(4);
  within_four four;
  unsigned int failures = 0;
  for (int k = 0; k < 300; ++k) {
    const int n = 9 + k % 24;
    std::vector<int> t = identity_of(n), next;
    for (int s = 0; s < 4; ++s) {
      apply_move(random_move(n, rng), t, next);
      t.swap(next);
    }
    const unsigned int got = four.distance(t);
    const scenario_record* found = four.four_steps(genome_of(identity_of(n)), genome_of(t));
    const bool right =
        got <= 4 && (got == 4) == (found != nullptr) &&
        (found == nullptr || replays_to(genome_of(identity_of(n)), genome_of(t), *found));
    if (!right && ++failures <= 10) ADD_FAILURE() << show(t) << ": distance " << got;
  }
  EXPECT_EQ(failures, 0u);
}

// The distance of an order of n genes from the identity up to four, from a
// search of depth two and every pair of moves undone; `farther` beyond.
class meet_in_the_middle {
 public:
  explicit meet_in_the_middle(int n) : near_(n, 2), moves_(all_moves(n)) {}

  int of(const std::vector<int>& t) {
    const int d = near_.of(t);
    if (d <= 2) return d;
    int best = farther;
    std::vector<int> one(t.size()), two(t.size());
    for (const move& m : moves_) {
      undo(m, t, one);
      if (near_.of(one) <= 2) return 3;
      if (best == 4) continue;
      for (const move& m2 : moves_) {
        undo(m2, one, two);
        if (near_.of(two) <= 2) {
          best = 4;
          break;
        }
      }
    }
    return best;
  }

 private:
  static void undo(const move& m, const std::vector<int>& t, std::vector<int>& before) {
    for (std::size_t p = 0; p < t.size(); ++p) before[m.source[p]] = m.sign[p] * t[p];
  }
  exact_distances near_;
  std::vector<move> moves_;
};

void check_samples(int n, int samples, unsigned int seed) {
  meet_in_the_middle exact(n);
  std::mt19937 rng(seed);
  pair_checker checker;
  checker.undecided_allowed = n > 10;
  for (int k = 0; k < samples; ++k) {
    std::vector<int> t = identity_of(n), next;
    if (k % 2 == 0) {
      for (int s = 0; s < 4; ++s) {
        apply_move(random_move(n, rng), t, next);
        t.swap(next);
      }
    } else {
      t = random_signed_permutation(n, rng);
    }
    checker.check(identity_of(n), t, exact.of(t));
  }
  EXPECT_EQ(checker.failures, 0u) << n << " genes";
  std::printf("%d genes: %d samples, %llu four steps away, %llu proven five or more\n", n, samples,
              static_cast<unsigned long long>(checker.at_four),
              static_cast<unsigned long long>(checker.proven_five));
}

#ifdef MORVEL_SLOW_TESTS
// Built with -DMORVEL_SLOW_TESTS=ON (minutes).
TEST(within_four, every_seven_gene_order_against_the_identity) {
  const exact_distances exact(7, 7);
  pair_checker checker;
  for_each_signed_permutation(
      7, [&](const std::vector<int>& t) { checker.check(identity_of(7), t, exact.of(t)); });
  EXPECT_EQ(checker.failures, 0u);
  std::printf("7 genes: %llu orders four steps away, %llu proven five or more\n",
              static_cast<unsigned long long>(checker.at_four),
              static_cast<unsigned long long>(checker.proven_five));
}

TEST(within_four, eight_gene_samples_against_an_exact_search) { check_samples(8, 1000, 8); }
#else
TEST(within_four, a_few_seven_gene_orders_against_an_exact_search) { check_samples(7, 40, 7); }
#endif  // MORVEL_SLOW_TESTS

}  // namespace
