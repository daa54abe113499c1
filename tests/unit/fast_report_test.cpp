// The block text written straight from the recorded sorting steps must be the
// one the scenario objects give, byte for byte: every event type, the
// transposition a TDRL can become, set order, gene names and the padded
// numbers of a genome without names.
#include "fast_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "genom.h"
#include "morvel.h"
#include "morvel_lib.h"
#include "pairs.h"
#include "rearrangements.h"

namespace {

// Names whose alphabetical order is not the order of the gene numbers, of
// different lengths, so that sorting by name or a fixed width would show.
// With `long_names` some names are longer than the writer's fixed slots.
std::vector<std::string> name_table(int n, bool long_names = false) {
  std::vector<std::string> nmap{"INVALID_GENE_0"};
  for (int k = 1; k <= n; ++k)
    nmap.push_back(std::string(static_cast<std::size_t>(k % 3 + 1), 'a' + (n - k) % 26) +
                   (long_names && k % 2 == 0 ? "_of_a_much_longer_name_" : "") +
                   std::to_string(k));
  return nmap;
}

std::string object_text(const genom& from, const genom& to) {
  rrrmt* raw = nullptr;
  sort_by_4type(from, to, raw);
  std::unique_ptr<rrrmt> scenario(raw);
  std::ostringstream out;
  report_scenario(out, "A", "B", from, to, *scenario);
  return out.str();
}

class FastReport : public ::testing::Test {
 protected:
  // Compares both texts and the length for one pair of different genomes.
  void check(const genom& from, const genom& to) {
    std::string fast = "kept ";
    ASSERT_TRUE(writer.append(fast, "A", "B", from, to)) << from << " -> " << to;
    ASSERT_EQ(fast, "kept " + object_text(from, to)) << from << " -> " << to;
    rrrmt* raw = nullptr;
    sort_by_4type(from, to, raw);
    std::unique_ptr<rrrmt> scenario(raw);
    EXPECT_EQ(writer.steps(), scenario->length(1));
    ++checked;
  }

  scenario_text_writer writer;
  unsigned long checked = 0;
};

TEST_F(FastReport, EverySignedPermutationUpToSixGenes) {
  for (int n = 1; n <= 6; ++n) {
    std::vector<std::string> nmap = name_table(n);
    for (bool named : {false, true}) {
      std::vector<std::string>* table = named ? &nmap : nullptr;
      std::vector<int> identity(static_cast<std::size_t>(n));
      std::iota(identity.begin(), identity.end(), 1);
      const genom from(identity, 0, table, 1);
      std::vector<int> perm = identity;
      do {
        for (unsigned int signs = 0; signs < (1u << n); ++signs) {
          std::vector<int> p = perm;
          for (int k = 0; k < n; ++k)
            if ((signs >> k) & 1u) p[static_cast<std::size_t>(k)] = -p[static_cast<std::size_t>(k)];
          if (p == identity) continue;
          check(from, genom(p, 0, table, 1));
        }
      } while (std::next_permutation(perm.begin(), perm.end()));
    }
  }
  // 2 * sum over n of (n! 2^n - 1)
  EXPECT_EQ(checked, 2ul * (1 + 7 + 47 + 383 + 3839 + 46079));
}

TEST_F(FastReport, RandomPairsOfManySizes) {
  std::mt19937 rng(11);
  // Up to 40 genes, and a few sizes past 63, where gene sets are ordered by
  // a comparison sort instead of a bit mask.
  std::vector<int> sizes(39);
  std::iota(sizes.begin(), sizes.end(), 2);
  sizes.insert(sizes.end(), {63, 64, 65, 100});
  for (int n : sizes) {
    std::vector<std::string> nmap = name_table(n);
    std::vector<std::string> long_nmap = name_table(n, true);
    for (int trial = 0; trial < 60; ++trial) {
      std::vector<std::string>* tables[] = {&nmap, nullptr, &long_nmap};
      std::vector<std::string>* table = tables[trial % 3];
      std::vector<int> a(static_cast<std::size_t>(n)), b;
      std::iota(a.begin(), a.end(), 1);
      std::shuffle(a.begin(), a.end(), rng);
      for (int& x : a)
        if (rng() % 3 == 0) x = -x;
      b = a;
      // Few changes as well as many: near genomes end in one-step finishes.
      if (trial % 4 == 0) {
        std::reverse(b.begin() + 1, b.begin() + 1 + static_cast<long>(rng() % (n - 1)));
        for (int& x : b)
          if (rng() % 8 == 0) x = -x;
      } else {
        std::shuffle(b.begin(), b.end(), rng);
        for (int& x : b)
          if (rng() % 2 == 0) x = -x;
      }
      if (a == b) continue;
      check(genom(a, 0, table, 1), genom(b, 0, table, 1));
    }
  }
  EXPECT_GT(checked, 2000ul);
}

// The pair loop writes the same lines whether it builds the scenarios for its
// observers or writes the blocks straight from the steps, with one thread or
// several; without scenarios observers get none but the same lengths.
struct length_recorder : pair_observer {
  std::vector<unsigned int> lengths;
  bool saw_scenario = false;
  void pair_done(unsigned int, unsigned int, unsigned int length, const rrrmt* s) override {
    lengths.push_back(length);
    saw_scenario = saw_scenario || s != nullptr;
  }
};

TEST(FastReportLoop, SameLinesWithAndWithoutScenarioObjects) {
  std::vector<std::string> nmap = name_table(15);
  std::mt19937 rng(5);
  std::vector<genom> genomes;
  std::vector<std::string> names;
  std::vector<int> order(15);
  std::iota(order.begin(), order.end(), 1);
  for (int g = 0; g < 7; ++g) {
    if (g != 3) {  // genome 3 repeats genome 2: an equal pair
      std::shuffle(order.begin(), order.end(), rng);
      for (int& x : order)
        if (rng() % 4 == 0) x = -x;
    }
    genomes.emplace_back(order, 0, &nmap, 1);
    names.push_back("n" + std::to_string(g));
  }
  const auto run = [&](bool need, unsigned int threads, length_recorder& r) {
    pair_loop loop;
    loop.genomes = &genomes;
    loop.names = &names;
    loop.observers_need_scenarios = need;
    loop.threads = threads;
    loop.first_end = static_cast<unsigned int>(genomes.size());
    loop.observers.push_back(&r);
    ::testing::internal::CaptureStdout();
    run_pairs(loop);
    return ::testing::internal::GetCapturedStdout();
  };
  length_recorder with_objects;
  const std::string expected = run(true, 1, with_objects);
  EXPECT_TRUE(with_objects.saw_scenario);
  EXPECT_NE(expected.find("n2 = n3\n\n"), std::string::npos);
  for (unsigned int threads : {1u, 3u}) {
    length_recorder direct;
    EXPECT_EQ(run(false, threads, direct), expected) << threads << " threads";
    EXPECT_EQ(direct.lengths, with_objects.lengths);
    EXPECT_FALSE(direct.saw_scenario);
  }
}

}  // namespace
