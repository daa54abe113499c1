// The default mode's block of a pair, written from its record, must be the
// one the scenario objects give, byte for byte: every event type, the
// transposition a TDRL can become, set order, gene names and the padded
// numbers of a genome without names. Then the lines of hand-checked pairs and
// the failure message of a scenario that does not lead to the second genome.
#include "scenario/pair_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "genom.h"
#include "morvel_lib.h"
#include "rearrangements.h"
#include "scenario/scenario_record.h"

using namespace morvel::model;

using namespace morvel::scenario;

namespace {

// Names whose alphabetical order is not the order of the gene numbers, of
// different lengths, so that sorting by name or a fixed width would show.
// With `long_names` some names are longer than the writer's fixed slots.
std::vector<std::string> name_table(int n, bool long_names = false) {
  std::vector<std::string> nmap{"INVALID_GENE_0"};
  for (int k = 1; k <= n; ++k)
    nmap.push_back(std::string(static_cast<std::size_t>(k % 3 + 1), 'a' + (n - k) % 26) +
                   (long_names && k % 2 == 0 ? "_of_a_much_longer_name_" : "") + std::to_string(k));
  return nmap;
}

// The reference: the block as the scenario objects give it, each event
// applied by the object itself and written by its operator<<.
std::string object_text(const genom& from, const genom& to) {
  rrrmt* raw = nullptr;
  sort_by_4type(from, to, raw);
  std::unique_ptr<rrrmt> scenario(raw);
  std::vector<rrrmt*> events;
  scenario->getrrrmt(events, 3);
  std::ostringstream out;
  genom current(from);
  out << "A --> B:\n" << current << "\n";
  for (rrrmt* r : events) {
    out << "\t" << *r;
    r->apply(current);
    out << current << "\n";
    delete r;
  }
  out << "\n";
  EXPECT_TRUE(current == to) << from << " -> " << to;
  return out.str();
}

class RecordText : public ::testing::Test {
 protected:
  // Compares both texts and the length for one pair of different genomes.
  void check(const genom& from, const genom& to) {
    const scenario_record& record = recorder.record(from, to);
    scenario_block_writer writer(from.get_nmap());
    std::string text = "kept ";
    ASSERT_TRUE(writer.append(text, "A", "B", from, to, record)) << from << " -> " << to;
    ASSERT_EQ(text, "kept " + object_text(from, to)) << from << " -> " << to;
    rrrmt* raw = nullptr;
    sort_by_4type(from, to, raw);
    std::unique_ptr<rrrmt> scenario(raw);
    EXPECT_EQ(record.length(), scenario->length(1));
    ++checked;
  }

  scenario_recorder recorder;
  unsigned long checked = 0;
};

TEST_F(RecordText, EverySignedPermutationUpToSixGenes) {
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

TEST_F(RecordText, RandomPairsOfManySizes) {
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

class PairLines : public ::testing::Test {
 protected:
  std::vector<std::string> nmap{"INVALID_GENE_0", "a", "b", "c", "d"};
  genom g(const std::vector<int>& order) { return genom(order, 0, &nmap, 1); }

  std::string block(const genom& from, const genom& to) {
    std::string text;
    scenario_block_writer writer(&nmap);
    EXPECT_TRUE(writer.append(text, "A", "B", from, to, recorder.record(from, to)));
    return text;
  }
  scenario_recorder recorder;
};

TEST_F(PairLines, OneInversionBothWays) {
  EXPECT_EQ(block(g({1, 2, 3}), g({-1, 2, 3})),
            "A --> B:\n"
            "a b c\n"
            "\tinversion(a )\n"
            "-a b c\n"
            "\n");
  EXPECT_EQ(block(g({-1, 2, 3}), g({1, 2, 3})),
            "A --> B:\n"
            "-a b c\n"
            "\tinversion(a )\n"
            "a b c\n"
            "\n");
}

TEST_F(PairLines, EqualityAndDistanceLines) {
  std::string text;
  append_equality_lines(text, "A", "B");
  append_distance_line(text, "B", "A", 0);
  append_distance_line(text, "x y", "z", 1234567);
  EXPECT_EQ(text, "A = B\n\nB\tA\t0\nx y\tz\t1234567\n");
}

// a b c d -> a b -c -d: the engine finds an inverse transposition and two
// transpositions (worked out by hand from the sorting rules).
TEST_F(PairLines, ThreeStepBlock) {
  EXPECT_EQ(block(g({1, 2, 3, 4}), g({1, 2, -3, -4})),
            "A --> B:\n"
            "a b c d\n"
            "\tinverse transposition(c d ,a b ,)\n"
            "-d -c a b\n"
            "\ttransposition(a b ,c ,)\n"
            "-d a b -c\n"
            "\ttransposition(a b c ,d ,)\n"
            "a b -c -d\n"
            "\n");
}

// A record that does not lead from a b c to -a b c (it inverts b): its block,
// then the failure message with the whole scenario, as the ordered scenario
// object writes itself.
TEST_F(PairLines, WrongScenarioIsReportedAfterItsBlock) {
  scenario_record wrong;
  wrong.genes = {2};
  wrong.steps.push_back({event_kind::inversion, 0, 1, 1, 1});
  std::string text;
  scenario_block_writer writer(&nmap);
  EXPECT_FALSE(writer.append(text, "A", "B", g({1, 2, 3}), g({-1, 2, 3}), wrong));
  EXPECT_EQ(text,
            "A --> B:\n"
            "a b c\n"
            "\tinversion(b )\n"
            "a -b c\n"
            "\n"
            "ERROR: Scenario does not transform a b c into -a b c---> exiting!\n"
            "ordered[\n"
            "\tinversion(b )\n"
            "] complete=0\n"
            "\n");
  // The object form of the same scenario writes the same text.
  rev step(1, 1, g({1, 2, 3}));
  std::ostringstream objects;
  objects << ordered(std::vector<rrrmt*>{&step}, false);
  EXPECT_NE(text.find(objects.str()), std::string::npos) << objects.str();
}

// Sets that are not one stretch cannot be applied: the block ends at that
// step and the failure follows.
TEST_F(PairLines, StepThatCannotBeAppliedEndsTheBlock) {
  scenario_record wrong;
  wrong.genes = {1, 3, 2};
  wrong.steps.push_back({event_kind::inversion, 0, 2, 2, 2});
  wrong.steps.push_back({event_kind::inversion, 2, 3, 3, 3});
  std::string text;
  scenario_block_writer writer(&nmap);
  EXPECT_FALSE(writer.append(text, "A", "B", g({1, 2, 3}), g({-1, 2, 3}), wrong));
  EXPECT_EQ(text,
            "A --> B:\n"
            "a b c\n"
            "\tinversion(a c )\n"
            "\n"
            "ERROR: Scenario does not transform a b c into -a b c---> exiting!\n"
            "ordered[\n"
            "\tinversion(a c )\n"
            ",\tinversion(b )\n"
            "] complete=0\n"
            "\n");
}

}  // namespace
