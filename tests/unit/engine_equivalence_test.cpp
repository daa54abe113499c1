// The greedy sort reports its steps to a consumer: one builds the
// rearrangement objects, the other (the distance mode's) only counts. Both
// must see the same steps, so on every signed permutation of up to 7 genes the
// count must equal the number of objects built and the length of the pairwise
// scenario, and the objects must still lead back from the identity.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "genom.h"
#include "morvel_lib.h"
#include "permutations.h"
#include "rearrangements.h"
#include "scenario/scenario_record.h"

using namespace morvel::model;

using namespace morvel::scenario;

namespace {

struct owned {
  std::vector<rrrmt*> v;
  ~owned() {
    for (rrrmt* r : v) delete r;
  }
};

// The length of the pairwise scenario from pi to sigma; 0 for equal genomes.
unsigned int scenario_length(const genom& pi, const genom& sigma) {
  rrrmt* raw = nullptr;
  sort_by_4type(pi, sigma, raw);
  const std::unique_ptr<rrrmt> scenario(raw);
  return scenario ? scenario->length(1) : 0u;
}

TEST(EngineEquivalence, CountingMatchesTheBuiltStepsOnEverySignedPermutation) {
  for (unsigned int n = 0; n <= 7; ++n) {
    unsigned int failures = 0;
    for_each_signed_permutation(n, [&](const std::vector<int>& v) {
      if (failures > 5) return;
      const genom g(v, 0, nullptr, 1);
      owned steps;
      sort_by_4type(g, steps.v);
      unsigned int length = 0;
      for (const rrrmt* r : steps.v) length += r->length(1);
      // The objects, undone from last to first on the identity, give g back:
      // the count is compared with steps that really sort g.
      genom rebuilt(static_cast<int>(n), 0, false);
      for (std::size_t k = steps.v.size(); k-- > 0;) steps.v[k]->apply(rebuilt);
      const unsigned int counted = count_by_4type(g);
      if (counted != steps.v.size() || counted != length || rebuilt != g) {
        ++failures;
        ADD_FAILURE() << show(v) << ": counted " << counted << ", built " << steps.v.size()
                      << " steps of total length " << length;
      }
    });
  }
}

// The pairwise counter relabels by itself (no multiply, no inverse genome) and
// keeps its scratch space and first genome between calls; it must agree with
// the scenario of the pairwise sort for every second genome of a row (up to 6
// genes: the relabelling, not the greedy rules, is what is new here).
TEST(EngineEquivalence, PairwiseCounterMatchesTheScenarioLength) {
  std::mt19937 rng(7);
  for (unsigned int n = 1; n <= 6; ++n) {
    const std::vector<int> first = random_signed_permutation(n, rng);
    const genom pi(first, 0, nullptr, 1);
    step_counter counter;
    counter.set_first(pi);
    unsigned int failures = 0;
    for_each_signed_permutation(n, [&](const std::vector<int>& v) {
      if (failures > 5) return;
      const genom sigma(v, 0, nullptr, 1);
      const unsigned int expected = scenario_length(pi, sigma);
      const unsigned int counted = counter.count(sigma);
      if (counted != expected) {
        ++failures;
        ADD_FAILURE() << show(first) << " -> " << show(v) << ": counted " << counted
                      << ", scenario length " << expected;
      }
    });
  }
}

// Long pairs: the counter's scratch space is reused across sizes, and a genome
// is relabelled against the right first genome after set_first. Every other
// pair is related (a few inversions apart), so that long strips and few runs
// occur as they do in real data.
TEST(EngineEquivalence, CounterReusedAcrossFirstGenomesAndSizes) {
  std::mt19937 rng(11);
  step_counter counter;
  for (int round = 0; round < 400; ++round) {
    const unsigned int n = 1 + rng() % 300;
    const std::vector<int> a = random_signed_permutation(n, rng);
    std::vector<int> b = a;
    if (round % 2 == 0) {
      std::shuffle(b.begin(), b.end(), rng);
      for (int& x : b)
        if (rng() % 2) x = -x;
    } else {
      for (unsigned int k = rng() % 5; k > 0; --k) {
        unsigned int i = rng() % n, j = rng() % n;
        if (i > j) std::swap(i, j);
        std::reverse(b.begin() + i, b.begin() + j + 1);
        for (unsigned int x = i; x <= j; ++x) b[x] = -b[x];
      }
    }
    const genom pi(a, 0, nullptr, 1), sigma(b, 0, nullptr, 1);
    counter.set_first(pi);
    EXPECT_EQ(counter.count(sigma), scenario_length(pi, sigma)) << "n = " << n;
    EXPECT_EQ(counter.count(pi), 0u);
  }
}

// The counter finishes most sorts by reasoning about run ends and the
// negative values instead of taking the steps; related pairs of every event
// type and size reach each of its cases (no negative values, a one-step
// finish left to the step-by-step procedure, a last run whose negative
// values are or are not consecutive).
void random_event(std::vector<int>& g, std::mt19937& rng) {
  const std::size_t n = g.size();
  std::size_t cut[3] = {rng() % (n + 1), rng() % (n + 1), rng() % (n + 1)};
  std::sort(cut, cut + 3);
  auto invert = [&](std::size_t from, std::size_t to) {
    std::reverse(g.begin() + from, g.begin() + to);
    for (std::size_t x = from; x < to; ++x) g[x] = -g[x];
  };
  switch (rng() % 4) {
    case 0:
      invert(cut[0], cut[2]);
      break;
    case 1:
      std::rotate(g.begin() + cut[0], g.begin() + cut[1], g.begin() + cut[2]);
      break;
    case 2:
      invert(cut[0], cut[1]);
      std::rotate(g.begin() + cut[0], g.begin() + cut[1], g.begin() + cut[2]);
      break;
    default: {
      std::vector<int> kept, lost;
      for (std::size_t x = cut[0]; x < cut[2]; ++x) (rng() % 2 ? kept : lost).push_back(g[x]);
      kept.insert(kept.end(), lost.begin(), lost.end());
      std::copy(kept.begin(), kept.end(), g.begin() + cut[0]);
    }
  }
}

TEST(EngineEquivalence, CounterMatchesTheScenarioOnRelatedPairs) {
  std::mt19937 rng(23);
  step_counter counter;
  unsigned int failures = 0;
  for (int round = 0; round < 20000 && failures <= 5; ++round) {
    const unsigned int n = 2 + rng() % 90;
    std::vector<int> a(n);
    std::iota(a.begin(), a.end(), 1);
    for (unsigned int k = rng() % 8; k > 0; --k) random_event(a, rng);
    std::vector<int> b(a);
    for (unsigned int k = 1 + rng() % 6; k > 0; --k) random_event(b, rng);
    const genom pi(a, 0, nullptr, 1), sigma(b, 0, nullptr, 1);
    counter.set_first(pi);
    const unsigned int expected = scenario_length(pi, sigma);
    const unsigned int counted = counter.count(sigma);
    if (counted != expected) {
      ++failures;
      ADD_FAILURE() << show(a) << " -> " << show(b) << ": counted " << counted
                    << ", scenario length " << expected;
    }
  }
}

// Counting by kind follows TDRL chains on run ends and sets of magnitudes
// instead of taking the steps (up to 64 genes; beyond, step by step); its
// counts must be those of the recorded scenario, kind by kind: every pair of
// a random first genome with every signed permutation up to 6 genes, and
// related and unrelated pairs on both sides of 64 genes.
std::string show_kinds(const std::array<unsigned int, 4>& k) {
  return "I " + std::to_string(k[0]) + ", T " + std::to_string(k[1]) + ", iT " +
         std::to_string(k[2]) + ", tdrl " + std::to_string(k[3]);
}

bool kinds_match_record(step_counter& counter, scenario_recorder& recorder, const genom& pi,
                        const genom& sigma) {
  std::array<unsigned int, 4> counted{};
  counter.set_first(pi);
  const unsigned int length = counter.count_kinds(sigma, counted);
  const scenario_record& record = recorder.record(pi, sigma);
  const std::array<unsigned int, 4> expected = record.kind_counts();
  if (counted == expected && length == record.length()) return true;
  ADD_FAILURE() << show(pi.getChromosom()) << " -> " << show(sigma.getChromosom()) << ": counted "
                << show_kinds(counted) << " (length " << length << "), recorded "
                << show_kinds(expected);
  return false;
}

TEST(EngineEquivalence, CountsByKindMatchTheRecordOnEverySmallPair) {
  std::mt19937 rng(5);
  step_counter counter;
  scenario_recorder recorder;
  for (unsigned int n = 1; n <= 6; ++n) {
    for (int first = 0; first < 2; ++first) {
      std::vector<int> a(n);
      std::iota(a.begin(), a.end(), 1);
      if (first == 1) a = random_signed_permutation(n, rng);
      const genom pi(a, 0, nullptr, 1);
      unsigned int failures = 0;
      for_each_signed_permutation(n, [&](const std::vector<int>& v) {
        if (failures <= 5 && !kinds_match_record(counter, recorder, pi, genom(v, 0, nullptr, 1)))
          ++failures;
      });
    }
  }
}

TEST(EngineEquivalence, CountsByKindMatchTheRecordOnLargerPairs) {
  std::mt19937 rng(29);
  step_counter counter;
  scenario_recorder recorder;
  unsigned int failures = 0;
  for (int round = 0; round < 20000 && failures <= 5; ++round) {
    // Sizes around the 64 genes of one word of magnitudes, and far above.
    const unsigned int n = round % 10 == 0 ? 65 + rng() % 200 : 2 + rng() % 70;
    std::vector<int> a(n);
    std::iota(a.begin(), a.end(), 1);
    for (unsigned int k = rng() % 8; k > 0; --k) random_event(a, rng);
    std::vector<int> b = round % 3 == 0 ? random_signed_permutation(n, rng) : a;
    if (round % 3 != 0)
      for (unsigned int k = 1 + rng() % 6; k > 0; --k) random_event(b, rng);
    if (!kinds_match_record(counter, recorder, genom(a, 0, nullptr, 1), genom(b, 0, nullptr, 1)))
      ++failures;
  }
}

// The kinds again, now against the rearrangement objects themselves: sigma
// relabelled so that pi is the identity (genom.h's relabelling, not the
// counter's own) and sorted by the object-building sort, whose TDRL objects
// decide by themselves whether they are transpositions or nothing. The
// pairs cover the counter's shortcuts: every sign density from none
// negative (TDRL chains to the identity) to all, 37 genes as in animal
// mitochondria, the largest sizes with sets of one word and just above.
std::array<unsigned int, 4> kinds_of_built_steps(const genom& pi, const genom& sigma) {
  std::vector<int> positions, relabelled;
  signed_positions(pi, positions);
  relabelled_order(positions, sigma, relabelled);
  owned steps;
  sort_by_4type(genom(relabelled, 0, nullptr, 1), steps.v);
  std::array<unsigned int, 4> kinds{};
  // An empty TDRL becomes an empty scenario, which is no single event.
  for (const rrrmt* r : steps.v)
    if (const auto* event = dynamic_cast<const single_event*>(r))
      ++kinds[static_cast<std::size_t>(event->kind())];
  return kinds;
}

TEST(EngineEquivalence, CountsByKindMatchTheBuiltObjects) {
  std::mt19937 rng(41);
  step_counter counter;
  const unsigned int sizes[] = {5, 13, 37, 37, 37, 50, 63, 64, 65, 90};
  const unsigned int negative_in_ten[] = {0, 1, 5, 9, 10};
  unsigned int failures = 0;
  for (int round = 0; round < 6000 && failures <= 5; ++round) {
    const unsigned int n = sizes[rng() % std::size(sizes)];
    const std::vector<int> a = random_signed_permutation(n, rng);
    std::vector<int> b(a);
    if (round % 2 == 0) {
      for (unsigned int k = 1 + rng() % 12; k > 0; --k) random_event(b, rng);
    } else {
      std::shuffle(b.begin(), b.end(), rng);
      const unsigned int negative = negative_in_ten[rng() % std::size(negative_in_ten)];
      // b's signs relative to a's: the relabelled order's values are
      // negative where the two differ.
      for (std::size_t x = 0; x < n; ++x) {
        const int same = std::abs(b[x]);
        const bool flip = rng() % 10 < negative;
        const bool a_reversed = std::find(a.begin(), a.end(), -same) != a.end();
        b[x] = a_reversed != flip ? -same : same;
      }
    }
    const genom pi(a, 0, nullptr, 1), sigma(b, 0, nullptr, 1);
    counter.set_first(pi);
    std::array<unsigned int, 4> counted{};
    const unsigned int length = counter.count_kinds(sigma, counted);
    const std::array<unsigned int, 4> built = kinds_of_built_steps(pi, sigma);
    if (counted != built || length != counter.count(sigma)) {
      ++failures;
      ADD_FAILURE() << show(a) << " -> " << show(b) << ": counted " << show_kinds(counted)
                    << " (length " << length << "), built " << show_kinds(built);
    }
  }
}

TEST(EngineEquivalenceDeathTest, CounterRejectsGenomesOfDifferentSizes) {
  const genom pi(std::vector<int>{1, 2, 3}, 0, nullptr, 1);
  const genom sigma(std::vector<int>{2, 1}, 0, nullptr, 1);
  EXPECT_EXIT(
      {
        step_counter counter;
        counter.set_first(pi);
        counter.count(sigma);
      },
      ::testing::ExitedWithCode(1),
      "^ERROR: genomes do not have the same length:   1   2   3 <->   2   1! ---> exiting!\n$");
}

}  // namespace
