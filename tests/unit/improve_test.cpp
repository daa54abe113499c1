// The --improve search against an exact breadth-first search over signed
// permutations: no scenario is shorter than a shortest one, none gets longer,
// one that does not get shorter stays the procedure's own (a tie keeps it),
// every pair exactly two steps apart gets two, the counting road agrees with
// the recorded scenarios, and every scenario replays to its second genome.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "genom.h"
#include "io.h"
#include "morvel_lib.h"
#include "exact_search.h"
#include "record_checks.h"
#include "permutations.h"
#include "scenario/scenario_record.h"
#include "scenario/improve.h"

using namespace morvel::model;

using namespace morvel::scenario;

namespace {

using namespace exact_search;
using namespace record_checks;

// Built once: both six-gene tests use it.
const exact_distances& six_gene_distances() {
  static const exact_distances exact(6, 6);
  return exact;
}

// Whether two records hold the same steps with the same gene sets.
bool same_record(const scenario_record& a, const scenario_record& b) {
  if (a.genes != b.genes || a.steps.size() != b.steps.size()) return false;
  for (std::size_t s = 0; s < a.steps.size(); ++s) {
    const scenario_record::step &x = a.steps[s], &y = b.steps[s];
    if (x.kind != y.kind || x.begin != y.begin || x.middle != y.middle || x.end != y.end ||
        x.lead_end != y.lead_end)
      return false;
  }
  return true;
}

// Shares of scenarios 0, 1 and 2 steps longer than a shortest one.
struct excess_shares {
  std::uint64_t counts[3] = {0, 0, 0};
  std::uint64_t total = 0;
  void add(std::size_t length, int shortest) {
    ++counts[length - static_cast<std::size_t>(shortest)];
    ++total;
  }
  double percent(int excess) const { return 100.0 * counts[excess] / total; }
};

// Everything checked for one pair, with the exact distance `shortest`.
struct pair_checker {
  scenario_recorder recorder;
  step_counter counter;
  improve_search improver;
  excess_shares direct, strand, both;
  unsigned int failures = 0;

  void check(const std::vector<int>& pi_order, const std::vector<int>& sigma_order, int shortest) {
    if (failures > 10) return;
    const genom pi = genome_of(pi_order), sigma = genome_of(sigma_order);
    const scenario_record own = recorder.record(pi, sigma);
    const scenario_record& mirror = improver.other_strand(pi, sigma, own);
    const std::size_t mirror_length = mirror.length();
    // On a tie the direct scenario stays, as it is.
    const bool tie_keeps_direct = mirror_length < own.length() || same_record(mirror, own);
    const scenario_record& best = improver.improve(pi, sigma, own);
    counter.set_first(pi);
    const unsigned int counted = improver.length(pi, sigma, counter.count(sigma));
    const std::string what = show(pi_order) + " -> " + show(sigma_order);
    const bool ok = own.length() >= static_cast<std::size_t>(shortest) &&
                    best.length() >= static_cast<std::size_t>(shortest) &&
                    best.length() <= mirror_length && mirror_length <= own.length() &&
                    tie_keeps_direct && (best.length() < own.length() || same_record(best, own)) &&
                    counted == best.length() && replays_to(pi, sigma, best) &&
                    (shortest != 2 || best.length() == 2) && (shortest != 1 || own.length() == 1);
    if (!ok) {
      ++failures;
      ADD_FAILURE() << what << ": shortest " << shortest << ", procedure " << own.length()
                    << ", other strand " << mirror_length << ", --improve " << best.length()
                    << " (counted " << counted << "), replays " << replays_to(pi, sigma, best);
      return;
    }
    direct.add(own.length(), shortest);
    strand.add(mirror_length, shortest);
    both.add(best.length(), shortest);
  }

  // Checks every order of `genes` genes but the identity, against it.
  void check_every_order(unsigned int genes, const exact_distances& exact) {
    const std::vector<int> identity = identity_of(genes);
    for_each_signed_permutation(genes, [&](const std::vector<int>& t) {
      if (t != identity) check(identity, t, exact.of(t));
    });
  }

  // The shares of shortest, one and two longer scenarios, for the record.
  void print_shares(int genes) const {
    std::printf(
        "%d genes, %llu orders: shortest / one / two longer: procedure %.1f / %.1f / %.1f %%, "
        "other strand %.1f / %.1f / %.1f %%, --improve %.1f / %.1f / %.1f %%\n",
        genes, static_cast<unsigned long long>(direct.total), direct.percent(0), direct.percent(1),
        direct.percent(2), strand.percent(0), strand.percent(1), strand.percent(2), both.percent(0),
        both.percent(1), both.percent(2));
  }
};

TEST(improve, every_six_gene_order_against_the_identity) {
  const exact_distances& exact = six_gene_distances();
  pair_checker checker;
  checker.check_every_order(6, exact);
  ASSERT_EQ(checker.failures, 0u);
  // The procedure alone: 35.7 % shortest, 57.4 % one longer, 6.9 % two.
  EXPECT_NEAR(checker.direct.percent(0), 35.7, 0.05);
  EXPECT_NEAR(checker.direct.percent(1), 57.4, 0.05);
  EXPECT_NEAR(checker.direct.percent(2), 6.9, 0.05);
  // With the other strand: 42.7 % shortest, 2.8 % two longer.
  EXPECT_NEAR(checker.strand.percent(0), 42.7, 0.05);
  EXPECT_NEAR(checker.strand.percent(2), 2.8, 0.05);
  // Both improvements: 48.9 % shortest, 1.0 % two longer.
  EXPECT_NEAR(checker.both.percent(0), 48.9, 0.05);
  EXPECT_NEAR(checker.both.percent(2), 1.0, 0.05);
  checker.print_shares(6);
}

// The same for every smaller gene set, where the strips and the search
// meet their edge cases (a single strip, a stretch of the whole order).
TEST(improve, every_order_of_fewer_genes_against_the_identity) {
  for (int n = 1; n <= 5; ++n) {
    SCOPED_TRACE(std::to_string(n) + " genes");
    const exact_distances exact(n, 2 * n);
    pair_checker checker;
    checker.check_every_order(static_cast<unsigned int>(n), exact);
    EXPECT_EQ(checker.failures, 0u);
    std::uint64_t orders = std::uint64_t{1} << n;
    for (int k = 2; k <= n; ++k) orders *= static_cast<std::uint64_t>(k);
    EXPECT_EQ(checker.both.total, orders - 1);
  }
}

TEST(improve, random_pairs_of_six_gene_orders) {
  const exact_distances& exact = six_gene_distances();
  pair_checker checker;
  std::mt19937 rng(61);
  for (int k = 0; k < 20000; ++k) {
    const std::vector<int> pi = random_signed_permutation(6, rng);
    const std::vector<int> sigma = random_signed_permutation(6, rng);
    if (pi != sigma) checker.check(pi, sigma, exact.of(relabel(pi, sigma)));
  }
  EXPECT_EQ(checker.failures, 0u);
  EXPECT_GT(checker.both.total, 19000u);
}

// The orders at most two steps from the identity, found by applying every
// move to every order one move away.
class within_two_steps {
 public:
  explicit within_two_steps(int n) {
    const std::vector<move> moves = all_moves(n);
    std::vector<int> identity = identity_of(static_cast<std::size_t>(n)), one, two;
    for (const move& m : moves) {
      apply_move(m, identity, one);
      if (one == identity) continue;
      first_.push_back(rank(one));
      for (const move& m2 : moves) {
        apply_move(m2, one, two);
        second_.push_back(rank(two));
      }
    }
    for (auto* v : {&first_, &second_}) {
      std::sort(v->begin(), v->end());
      v->erase(std::unique(v->begin(), v->end()), v->end());
    }
  }
  // 1 or 2 for an order that far from the identity, 0 for the identity or
  // farther ones (callers skip the identity).
  int distance(const std::vector<int>& t) const {
    const std::size_t r = rank(t);
    if (std::binary_search(first_.begin(), first_.end(), r)) return 1;
    return std::binary_search(second_.begin(), second_.end(), r) ? 2 : 0;
  }

 private:
  std::vector<std::size_t> first_, second_;
};

TEST(improve, seven_gene_orders_two_steps_apart_get_two) {
  const within_two_steps near(7);
  scenario_recorder recorder;
  step_counter counter;
  improve_search improver;
  const genom identity = genome_of(identity_of(7));
  counter.set_first(identity);
  std::mt19937 rng(7);
  unsigned int failures = 0, near_pairs = 0;
  for (int k = 0; k < 30000 && failures < 10; ++k) {
    const std::vector<int> t = random_signed_permutation(7, rng);
    if (t == identity.getChromosom()) continue;
    const genom sigma = genome_of(t);
    const scenario_record own = recorder.record(identity, sigma);
    const scenario_record& best = improver.improve(identity, sigma, own);
    const int d = near.distance(t);
    near_pairs += d != 0;
    const bool ok = best.length() <= own.length() && replays_to(identity, sigma, best) &&
                    improver.length(identity, sigma, counter.count(sigma)) == best.length() &&
                    (d == 0 || best.length() == static_cast<std::size_t>(d));
    if (!ok) {
      ++failures;
      ADD_FAILURE() << show(t) << ": within two steps " << d << ", procedure " << own.length()
                    << ", --improve " << best.length();
    }
  }
  EXPECT_EQ(failures, 0u);
  EXPECT_GT(near_pairs, 1000u);
}

// On long genomes no exhaustive search is possible, but an order made by two
// random steps is at most two steps away: whenever the procedure gives more
// on both strands, the search must find two.
TEST(improve, two_random_steps_on_long_genomes_give_two) {
  std::mt19937 rng(37);
  scenario_recorder recorder;
  improve_search improver;
  unsigned int searched = 0, failures = 0;
  for (int k = 0; k < 40000 && failures < 10; ++k) {
    const int n = std::uniform_int_distribution<int>(8, 40)(rng);
    const std::vector<int> identity = identity_of(static_cast<std::size_t>(n));
    std::vector<int> one, t;
    apply_move(random_move(n, rng), identity, one);
    apply_move(random_move(n, rng), one, t);
    if (t == identity) continue;
    const genom pi = genome_of(identity), sigma = genome_of(t);
    const scenario_record own = recorder.record(pi, sigma);
    const std::size_t mirrored = improver.other_strand(pi, sigma, own).length();
    const scenario_record& best = improver.improve(pi, sigma, own);
    searched += mirrored > 2;
    if (best.length() > 2 || !replays_to(pi, sigma, best)) {
      ++failures;
      ADD_FAILURE() << show(t) << ": procedure " << own.length() << ", --improve " << best.length();
    }
  }
  EXPECT_EQ(failures, 0u);
  EXPECT_GT(searched, 100u);
}

// A record written by hand: kind, first set, second set, first block.
struct hand_step {
  event_kind kind;
  std::vector<int> first, second, lead;
};

scenario_record record_of(const std::vector<hand_step>& steps) {
  scenario_record r;
  for (const hand_step& h : steps) {
    scenario_record::step s{h.kind, static_cast<unsigned int>(r.genes.size()), 0, 0, 0};
    r.genes.insert(r.genes.end(), h.first.begin(), h.first.end());
    s.middle = static_cast<unsigned int>(r.genes.size());
    r.genes.insert(r.genes.end(), h.second.begin(), h.second.end());
    s.end = static_cast<unsigned int>(r.genes.size());
    r.genes.insert(r.genes.end(), h.lead.begin(), h.lead.end());
    s.lead_end = static_cast<unsigned int>(r.genes.size());
    r.steps.push_back(s);
  }
  return r;
}

std::vector<hand_step> steps_of(const scenario_record& r) {
  std::vector<hand_step> out;
  for (const scenario_record::step& s : r.steps) {
    const auto part = [&](unsigned int b, unsigned int e) {
      std::vector<int> v(r.genes.begin() + b, r.genes.begin() + e);
      std::sort(v.begin(), v.end());
      return v;
    };
    out.push_back(
        {s.kind, part(s.begin, s.middle), part(s.middle, s.end), part(s.end, s.lead_end)});
  }
  return out;
}

struct mirror_case {
  const char* name;
  std::vector<int> pi;           // the first genome as given
  std::vector<hand_step> there;  // a scenario of the mirrored pair
  std::vector<hand_step> here;   // what it must become
};

// Worked out by hand. On the other strand pi = 1 2 3 4 5 reads
// -5 -4 -3 -2 -1.
TEST(improve, other_strand_steps_map_back_by_hand) {
  using k = event_kind;
  const std::vector<mirror_case> cases = {
      // -5 [-4 -3] -2 -1 -> -5 3 4 -2 -1; here 1 2 [3 4] 5 -> 1 2 -4 -3 5.
      {"inversion",
       {1, 2, 3, 4, 5},
       {{k::inversion, {3, 4}, {}, {}}},
       {{k::inversion, {3, 4}, {}, {}}}},
      // -5 [-4] [-3 -2] -1 -> -5 -3 -2 -4 -1; here 1 [2 3] [4] 5 -> 1 4 2 3 5.
      {"transposition",
       {1, 2, 3, 4, 5},
       {{k::transposition, {2, 3}, {4}, {}}},
       {{k::transposition, {2, 3}, {4}, {}}}},
      // -5 [-4 -3] [-2] -1 -> -5 -2 3 4 -1: {3,4} inverted behind {2}; here
      // 1 [2] [3 4] 5 -> 1 -4 -3 2 5: {3,4} inverted, now before {2}.
      {"inverse transposition",
       {1, 2, 3, 4, 5},
       {{k::inverse_transposition, {3, 4}, {2}, {}}},
       {{k::inverse_transposition, {3, 4}, {2}, {}}}},
      // -5 [-4 -3 -2 -1], keeping {1, 3} first (first block {4}):
      // -5 -3 -1 -4 -2. Here 1 2 3 4 5 -> 2 4 1 3 5: {2, 4} first, and the
      // stretch here begins with 1, the first block of the second set {1, 3}.
      {"tdrl", {1, 2, 3, 4, 5}, {{k::tdrl, {1, 3}, {2, 4}, {4}}}, {{k::tdrl, {2, 4}, {1, 3}, {1}}}},
      // On -1 3 -2 5 4 read backwards (-4 -5 2 -3 1), keep {5, 3} of
      // [-4 -5 2 -3] (first block {4}): -5 -3 -4 2 1. Here the stretch
      // 3 -2 5 4 becomes -2 4 3 5: {2, 4} first, first block {3}.
      {"tdrl on a mixed order",
       {-1, 3, -2, 5, 4},
       {{k::tdrl, {3, 5}, {2, 4}, {4}}},
       {{k::tdrl, {2, 4}, {3, 5}, {3}}}},
      // On -6 [-5 -4 -3 -2 -1], keep {4, 2, 1} (first block {5}):
      // -6 -4 -2 -1 -5 -3. Here [1 2 3 4 5] 6 -> 3 5 1 2 4 6, and the
      // stretch begins with two kept genes there: first block {1, 2}.
      {"tdrl with a first block of two",
       {1, 2, 3, 4, 5, 6},
       {{k::tdrl, {1, 2, 4}, {3, 5}, {5}}},
       {{k::tdrl, {3, 5}, {1, 2, 4}, {1, 2}}}},
      // -5 -4 -3 -2 -1 -> -5 -4 -3 1 2, then of [-4 -3 1 2] keep {3, 2}
      // (first block {4}): -5 -3 2 -4 1. Here -2 -1 3 4 5 -> -1 4 -2 3 5.
      {"inversion then tdrl",
       {1, 2, 3, 4, 5},
       {{k::inversion, {1, 2}, {}, {}}, {k::tdrl, {2, 3}, {1, 4}, {4}}},
       {{k::inversion, {1, 2}, {}, {}}, {k::tdrl, {1, 4}, {2, 3}, {2}}}},
  };
  for (const mirror_case& c : cases) {
    SCOPED_TRACE(c.name);
    const genom pi = genome_of(c.pi);
    const scenario_record there = record_of(c.there);
    // The pair the scenario stands for, on the other strand and here.
    scenario_replay replay;
    replay.start(other_strand_of(pi).getChromosom());
    for (const scenario_record::step& s : there.steps) ASSERT_TRUE(replay.apply(there, s));
    const genom sigma = other_strand_of(genome_of(replay.order()));
    scenario_record here;
    ASSERT_TRUE(map_from_other_strand(pi, there, here));
    const std::vector<hand_step> got = steps_of(here);
    ASSERT_EQ(got.size(), c.here.size());
    for (std::size_t s = 0; s < got.size(); ++s) {
      EXPECT_EQ(got[s].kind, c.here[s].kind);
      EXPECT_EQ(got[s].first, c.here[s].first);
      EXPECT_EQ(got[s].second, c.here[s].second);
      EXPECT_EQ(got[s].lead, c.here[s].lead);
    }
    EXPECT_TRUE(replays_to(pi, sigma, here));
  }
}

// A TDRL that does not begin with its first block: on -5 [-4 -3 -2 -1] the
// replay puts {2, 3} first (-5 -3 -2 -4 -1), so gene 1, last, stays where it
// was. Read back, its stretch 1 2 3 4 begins with gene 1, which stays, and no
// first block of the set {2, 3} can make the replay put {1, 4} first. The
// recorder never makes such a step (it starts every TDRL with its first
// block); the mapping refuses it.
TEST(improve, other_strand_tdrl_outside_the_normal_form_is_refused) {
  const scenario_record there = record_of({{event_kind::tdrl, {1, 3}, {2, 4}, {4}}});
  const genom pi = genome_of({1, 2, 3, 4, 5});
  scenario_record here;
  EXPECT_FALSE(
      map_from_other_strand(pi, record_of({{event_kind::tdrl, {1, 4}, {2, 3}, {3}}}), here));
  EXPECT_TRUE(map_from_other_strand(pi, there, here));
}

// Every single rearrangement on up to seven genes, made on the other strand as
// the recorder makes it there (one step: the procedure finds one wherever one
// suffices), maps back to one step of the same kind that replays to the pair,
// from the identity and from an order that is not.
TEST(improve, every_single_step_maps_back_from_the_other_strand) {
  scenario_recorder recorder;
  std::mt19937 rng(5);
  unsigned int failures = 0, tdrls = 0;
  for (int n = 1; n <= 7; ++n) {
    const std::vector<move> moves = all_moves(n);
    for (const std::vector<int>& start :
         {identity_of(static_cast<std::size_t>(n)), random_signed_permutation(n, rng)}) {
      const genom pi = genome_of(start);
      for (const move& m : moves) {
        std::vector<int> after;
        apply_move(m, start, after);
        if (after == start) continue;
        const genom sigma = genome_of(after);
        const scenario_record there = recorder.record(other_strand_of(pi), other_strand_of(sigma));
        scenario_record here;
        const bool ok = there.length() == 1 && map_from_other_strand(pi, there, here) &&
                        here.length() == 1 && here.steps[0].kind == there.steps[0].kind &&
                        replays_to(pi, sigma, here);
        tdrls += there.steps[0].kind == event_kind::tdrl;
        if (!ok && ++failures < 10)
          ADD_FAILURE() << show(start) << " -> " << show(after) << ": steps there "
                        << there.length();
      }
    }
  }
  EXPECT_EQ(failures, 0u);
  EXPECT_GT(tdrls, 50u);
}

// The 168 distinct mitochondrial gene orders, all pairs: the other strand
// alone shortens 1,038 of the 28,056 scenarios and the sum of all lengths
// falls from 167,363 to 166,325; the counting road agrees with the records.
TEST(improve, mitochondrial_orders) {
  std::vector<genom> genomes;
  std::vector<std::string> names, nmap;
  read_genomes(std::string(MORVEL_TEST_DATA) + "/mitozoa/mitozoa_37genes_unique.txt", genomes,
               names, 0, nmap, false, false, 1);
  ASSERT_EQ(genomes.size(), 168u);
  scenario_recorder recorder;
  step_counter counter;
  improve_search improver;
  std::uint64_t pairs = 0, direct_sum = 0, strand_sum = 0, both_sum = 0, strand_shorter = 0,
                two_steps = 0;
  unsigned int failures = 0;
  for (std::size_t i = 0; i < genomes.size(); ++i) {
    counter.set_first(genomes[i]);
    for (std::size_t j = 0; j < genomes.size(); ++j) {
      if (i == j) continue;
      const scenario_record own = recorder.record(genomes[i], genomes[j]);
      const std::size_t strand = improver.other_strand(genomes[i], genomes[j], own).length();
      const scenario_record& best = improver.improve(genomes[i], genomes[j], own);
      const unsigned int counted =
          improver.length(genomes[i], genomes[j], counter.count(genomes[j]));
      if ((counted != best.length() || !replays_to(genomes[i], genomes[j], best)) &&
          ++failures < 10)
        ADD_FAILURE() << names[i] << " -> " << names[j];
      ++pairs;
      direct_sum += own.length();
      strand_sum += strand;
      both_sum += best.length();
      strand_shorter += strand < own.length();
      two_steps += best.length() == 2 && strand > 2;
    }
  }
  EXPECT_EQ(failures, 0u);
  EXPECT_EQ(pairs, 28056u);
  EXPECT_EQ(direct_sum, 167363u);
  EXPECT_EQ(strand_sum, 166325u);
  EXPECT_EQ(strand_shorter, 1038u);
  EXPECT_LE(both_sum, strand_sum);
  std::printf(
      "mitochondrial orders: %llu pairs, sum of lengths %llu, other strand %llu "
      "(%llu shorter), --improve %llu (%llu more get two steps)\n",
      static_cast<unsigned long long>(pairs), static_cast<unsigned long long>(direct_sum),
      static_cast<unsigned long long>(strand_sum), static_cast<unsigned long long>(strand_shorter),
      static_cast<unsigned long long>(both_sum), static_cast<unsigned long long>(two_steps));
}

#ifdef MORVEL_SLOW_TESTS
// Every seven-gene order against the exact search (about a minute): built
// with -DMORVEL_SLOW_TESTS=ON.
TEST(improve, every_seven_gene_order_against_the_identity) {
  const exact_distances exact(7, 7);
  pair_checker checker;
  checker.check_every_order(7, exact);
  EXPECT_EQ(checker.failures, 0u);
  // The README's figures: 35.2 % shortest from the procedure, 43.1 % with the
  // other strand, 44.8 % with both (two longer: 8.5 %, then 3.2 %).
  EXPECT_NEAR(checker.direct.percent(0), 35.2, 0.05);
  EXPECT_NEAR(checker.direct.percent(2), 8.5, 0.05);
  EXPECT_NEAR(checker.strand.percent(0), 43.1, 0.05);
  EXPECT_NEAR(checker.both.percent(0), 44.8, 0.05);
  EXPECT_NEAR(checker.both.percent(2), 3.2, 0.05);
  checker.print_shares(7);
}
#endif  // MORVEL_SLOW_TESTS

}  // namespace
