// The exact test for "at most three steps" (--improve=3) and the run lower
// bound, against an exact breadth-first search: the distance it gives is the
// true one up to three and "four or more" beyond; every scenario it builds
// has that many steps and replays to the second genome; --improve=3 is
// shortest wherever three steps suffice and never two longer; the bound is
// never above the optimum, and each per-step claim of its proof holds.
#include "scenario/within_three.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "exact_search.h"
#include "record_checks.h"
#include "genom.h"
#include "io.h"
#include "morvel_lib.h"
#include "permutations.h"
#include "scenario/scenario_record.h"
#include "scenario/improve.h"

using namespace morvel::model;

using namespace morvel::scenario;

namespace {

using namespace exact_search;
using namespace record_checks;

std::vector<int> mirrored(const std::vector<int>& v) {
  std::vector<int> m(v.rbegin(), v.rend());
  for (int& x : m) x = -x;
  return m;
}

// Everything checked for one pair with the exact distance `shortest` (255
// when farther than the search went, which is then more than three).
struct pair_checker {
  within_three three;
  improve_search improver;
  scenario_recorder recorder;
  step_counter counter;
  unsigned int failures = 0;
  std::uint64_t excess[3] = {0, 0, 0}, pairs = 0;

  void fail(const std::vector<int>& pi, const std::vector<int>& sigma, const std::string& what) {
    if (++failures <= 10) ADD_FAILURE() << show(pi) << " -> " << show(sigma) << ": " << what;
  }

  // The test alone: distance, bound and the scenario of at most three steps.
  void check_test(const std::vector<int>& pi, const std::vector<int>& sigma, int shortest) {
    const std::vector<int> t = relabel(pi, sigma);
    const unsigned int expected = shortest > 3 ? 4u : static_cast<unsigned int>(shortest);
    const unsigned int got = three.distance(t);
    if (got != expected)
      fail(pi, sigma, "distance " + std::to_string(got) + ", exact " + std::to_string(shortest));
    const unsigned int bound = steps_lower_bound(genome_of(pi), genome_of(sigma));
    if (static_cast<int>(bound) > shortest || bound != steps_lower_bound(t))
      fail(pi, sigma,
           "lower bound " + std::to_string(bound) + ", optimum " + std::to_string(shortest));
    const scenario_record* found = three.scenario(genome_of(pi), genome_of(sigma));
    if ((found != nullptr) != (shortest <= 3))
      fail(pi, sigma, "a scenario where none is due, or none where one is");
    else if (found != nullptr && (static_cast<int>(found->length()) != shortest ||
                                  !replays_to(genome_of(pi), genome_of(sigma), *found)))
      fail(pi, sigma, "the scenario of at most three steps is wrong");
  }

  // --improve=3 on both roads and on the mirrored pair.
  void check_improve(const std::vector<int>& pi, const std::vector<int>& sigma, int shortest) {
    if (pi == sigma) return;
    const genom a = genome_of(pi), b = genome_of(sigma);
    const scenario_record direct = recorder.record(a, b);
    const scenario_record& best = three.improve(improver, a, b, direct);
    const int length = static_cast<int>(best.length());
    counter.set_first(a);
    const unsigned int counted = three.length(improver, a, b, counter.count(b));
    if (!replays_to(a, b, best) || counted != best.length() || length < shortest ||
        length > shortest + 1 || (shortest <= 3 && length != shortest))
      fail(pi, sigma,
           "--improve=3 gives " + std::to_string(length) + " (counted " + std::to_string(counted) +
               "), exact " + std::to_string(shortest));
    const genom ma = genome_of(mirrored(pi)), mb = genome_of(mirrored(sigma));
    if (three.improve(improver, ma, mb, recorder.record(ma, mb)).length() != best.length())
      fail(pi, sigma, "the mirrored pair gets another length");
    if (length >= shortest && length - shortest < 3) ++excess[length - shortest];
    ++pairs;
  }

  void check(const std::vector<int>& pi, const std::vector<int>& sigma, int shortest) {
    check_test(pi, sigma, shortest);
    check_improve(pi, sigma, shortest);
  }

  double percent(int e) const { return 100.0 * excess[e] / pairs; }
};

TEST(within_three, every_order_of_up_to_six_genes_against_the_identity) {
  for (int n = 1; n <= 6; ++n) {
    const exact_distances exact(n, 2 * n);
    pair_checker checker;
    for_each_signed_permutation(
        n, [&](const std::vector<int>& t) { checker.check(identity_of(n), t, exact.of(t)); });
    EXPECT_EQ(checker.failures, 0u) << n << " genes";
    EXPECT_EQ(checker.excess[2], 0u) << n << " genes";
    if (n == 6)
      std::printf("6 genes, --improve=3: %.1f %% shortest, %.1f %% one longer\n",
                  checker.percent(0), checker.percent(1));
  }
}

// The same search from other first genomes: the relabelling and the way
// back to genes.
TEST(within_three, random_pairs_of_six_gene_orders) {
  const exact_distances exact(6, 12);
  std::mt19937 rng(29);
  pair_checker checker;
  for (int k = 0; k < 3000; ++k) {
    const std::vector<int> pi = random_signed_permutation(6, rng);
    const std::vector<int> sigma = random_signed_permutation(6, rng);
    checker.check(pi, sigma, exact.of(relabel(pi, sigma)));
  }
  EXPECT_EQ(checker.failures, 0u);
}

// Eight genes: the orders at most two steps away from the identity by a
// search of depth two; an order is three away when one step leads to it from
// one of them (every step undone from the order itself). Orders made by three
// random steps, and random orders.
TEST(within_three, eight_gene_orders_against_a_search_of_depth_three) {
  const int n = 8;
  const exact_distances near(n, 2);
  const std::vector<move> moves = all_moves(n);
  const auto distance = [&](const std::vector<int>& t) {
    const int d = near.of(t);
    if (d <= 2) return d;
    std::vector<int> before(t.size());
    for (const move& m : moves) {
      for (std::size_t p = 0; p < t.size(); ++p) before[m.source[p]] = m.sign[p] * t[p];
      if (near.of(before) <= 2) return 3;
    }
    return 4;
  };
  std::mt19937 rng(8);
  pair_checker checker;
  unsigned int at_three = 0;
  for (int k = 0; k < 1500; ++k) {
    std::vector<int> t = identity_of(n), next;
    if (k % 3 != 0) {
      for (int s = 0; s < 3; ++s) {
        apply_move(random_move(n, rng), t, next);
        t.swap(next);
      }
    } else {
      t = random_signed_permutation(n, rng);
    }
    const int d = distance(t);
    at_three += d == 3;
    checker.check_test(identity_of(n), t, d);
  }
  EXPECT_EQ(checker.failures, 0u);
  EXPECT_GT(at_three, 300u);
}

// The pure TDRL distance of a positive order of R runs is ceil(log2 R): a
// search with TDRLs alone over the positive orders of up to seven genes.
TEST(within_three, tdrl_distance_is_the_logarithm_of_the_runs) {
  for (int n = 1; n <= 7; ++n) {
    std::vector<move> tdrls;
    for (const move& m : all_moves(n))
      if (m.kind == 3) tdrls.push_back(m);
    std::vector<std::vector<int>> level{identity_of(n)}, next;
    std::vector<int> distance_by_rank;
    std::size_t states = 1;
    for (int k = 2; k <= n; ++k) states *= k;
    states <<= n;
    distance_by_rank.assign(states, -1);
    distance_by_rank[rank(identity_of(n))] = 0;
    std::vector<int> out;
    for (int d = 1; !level.empty(); ++d) {
      next.clear();
      for (const std::vector<int>& o : level)
        for (const move& m : tdrls) {
          apply_move(m, o, out);
          int& at = distance_by_rank[rank(out)];
          if (at >= 0) continue;
          at = d;
          next.push_back(out);
        }
      level.swap(next);
    }
    std::vector<int> perm = identity_of(n);
    do {
      const int runs = static_cast<int>(ascending_runs(perm));
      int log = 0;
      while ((1 << log) < runs) ++log;
      EXPECT_EQ(distance_by_rank[rank(perm)], log) << show(perm);
    } while (std::next_permutation(perm.begin(), perm.end()));
  }
}

// The memo of a collection's bounds, asked twice in both orders of the
// pairs: every answer that of the pair itself (orders repeat in the file).
TEST(within_three, pair_bounds_are_the_bounds_of_each_pair) {
  std::mt19937 rng(4);
  std::vector<std::vector<int>> orders;
  for (int k = 0; k < 6; ++k) orders.push_back(random_signed_permutation(9, rng));
  std::vector<genom> genomes;
  for (int k = 0; k < 20; ++k) genomes.push_back(genome_of(orders[rng() % orders.size()]));
  pair_bounds bounds(genomes);
  for (int pass = 0; pass < 2; ++pass)
    for (unsigned int i = 0; i < genomes.size(); ++i)
      for (unsigned int j = 0; j < genomes.size(); ++j) {
        const unsigned int a = pass == 0 ? i : j, b = pass == 0 ? j : i;
        ASSERT_EQ(bounds.of(a, b), steps_lower_bound(genomes[a], genomes[b])) << a << " " << b;
      }
}

TEST(within_three, steps_for_runs_follows_the_bound) {
  const unsigned int table[][2] = {{0, 0},  {1, 0},  {2, 1},     {3, 2},    {4, 2},
                                   {5, 3},  {8, 3},  {9, 4},     {16, 4},   {17, 5},
                                   {32, 5}, {33, 6}, {1024, 10}, {1025, 11}};
  for (const auto& row : table) EXPECT_EQ(steps_for_runs(row[0]), row[1]) << row[0] << " runs";
}

// The claim the bound's proof rests on: no signed order of n genes within
// two steps of the identity has more than 4 runs, found by a breadth-first
// search of depth two over every step of the four kinds. Returns the most
// runs met, for the caller to compare.
unsigned int most_runs_within_two_steps(int n) {
  const std::vector<move> moves = all_moves(n);
  std::vector<std::vector<int>> level{identity_of(static_cast<std::size_t>(n))};
  unsigned int most = 1;
  std::vector<int> out;
  for (int d = 1; d <= 2; ++d) {
    std::vector<std::vector<int>> next;
    for (const std::vector<int>& o : level)
      for (const move& m : moves) {
        apply_move(m, o, out);
        most = std::max(most, ascending_runs(out));
        if (d == 1) next.push_back(out);
      }
    level.swap(next);
  }
  return most;
}

// From four genes on, two TDRLs reach orders of 4 runs (4 3 2 1 among them):
// the search meets the limit itself.
void check_two_step_runs(int n) {
  const unsigned int most = most_runs_within_two_steps(n);
  EXPECT_LE(most, 4u) << n << " genes";
  if (n >= 4) {
    EXPECT_EQ(most, 4u) << n << " genes";
  }
}

TEST(within_three, two_steps_leave_at_most_four_runs_up_to_six_genes) {
  for (int n = 1; n <= 6; ++n) check_two_step_runs(n);
}

// Every pair of at most six genes: the bound never above the exact
// distance, and the bound of a pair the same as that of its mirror image.
TEST(within_three, the_run_bound_is_never_above_the_distance) {
  for (int n = 1; n <= 6; ++n) {
    const exact_distances exact(n, 2 * n);
    unsigned int failures = 0, tight = 0;
    for_each_signed_permutation(n, [&](const std::vector<int>& t) {
      const int d = exact.of(t);
      const unsigned int bound = steps_lower_bound(t);
      const unsigned int mirror_bound =
          steps_lower_bound(genome_of(mirrored(identity_of(n))), genome_of(mirrored(t)));
      tight += static_cast<int>(bound) == d;
      if ((static_cast<int>(bound) > d || bound != mirror_bound) && ++failures <= 10)
        ADD_FAILURE() << show(t) << ": bound " << bound << ", distance " << d;
    });
    EXPECT_EQ(failures, 0u) << n << " genes";
    EXPECT_GT(tight, 0u) << n << " genes";
  }
}

// The claims of the bound's proof: from the identity one step leaves at most
// two runs; a TDRL at most doubles them; an inversion adds at most two; a
// transposition or an inverse transposition at most three.
void check_run_claims(const move& m, const std::vector<int>& before, unsigned int& failures) {
  std::vector<int> after;
  apply_move(m, before, after);
  const unsigned int r = ascending_runs(before), s = ascending_runs(after);
  const unsigned int most = r == 1 && before == identity_of(before.size()) ? 2
                            : m.kind == 3                                  ? 2 * r
                            : m.kind == 0                                  ? r + 2
                                                                           : r + 3;
  if (s > most && ++failures <= 10)
    ADD_FAILURE() << show(before) << " -> " << show(after) << " (kind " << m.kind << "): " << r
                  << " runs became " << s;
}

TEST(within_three, every_step_on_every_order_of_up_to_six_genes_keeps_the_run_bound) {
  unsigned int failures = 0;
  for (int n = 1; n <= 6; ++n) {
    const std::vector<move> moves = all_moves(n);
    for_each_signed_permutation(n, [&](const std::vector<int>& x) {
      for (const move& m : moves) check_run_claims(m, x, failures);
    });
  }
  EXPECT_EQ(failures, 0u);
}

TEST(within_three, random_steps_on_long_orders_keep_the_run_bound) {
  std::mt19937 rng(12);
  unsigned int failures = 0;
  for (int n = 12; n <= 40; ++n)
    for (int k = 0; k < 2000; ++k) {
      const move m = random_move(n, rng);
      check_run_claims(m, k % 4 == 0 ? identity_of(n) : random_signed_permutation(n, rng),
                       failures);
    }
  EXPECT_EQ(failures, 0u);
}

#ifdef MORVEL_SLOW_TESTS
// Built with -DMORVEL_SLOW_TESTS=ON (minutes).
TEST(within_three, every_seven_gene_order_against_the_identity) {
  const exact_distances exact(7, 7);
  pair_checker checker;
  for_each_signed_permutation(
      7, [&](const std::vector<int>& t) { checker.check(identity_of(7), t, exact.of(t)); });
  EXPECT_EQ(checker.failures, 0u);
  EXPECT_EQ(checker.excess[2], 0u);
  EXPECT_GE(checker.percent(0), 90.0);
  std::printf(
      "7 genes, --improve=3: %.1f %% shortest, %.1f %% one longer, "
      "%.1f %% two longer\n",
      checker.percent(0), checker.percent(1), checker.percent(2));
}

TEST(within_three, two_steps_leave_at_most_four_runs_up_to_eight_genes) {
  for (int n = 7; n <= 8; ++n) check_two_step_runs(n);
}

TEST(within_three, every_step_on_every_seven_gene_order_keeps_the_run_bound) {
  unsigned int failures = 0;
  const std::vector<move> moves = all_moves(7);
  for_each_signed_permutation(7, [&](const std::vector<int>& x) {
    for (const move& m : moves) check_run_claims(m, x, failures);
  });
  EXPECT_EQ(failures, 0u);
}
#endif  // MORVEL_SLOW_TESTS

}  // namespace
