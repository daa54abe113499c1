// The pair loop: slices of the first index, and what observers see. Whatever
// the thread count, observers are called one at a time in pair order with
// the pair's length, and with a record exactly when the plan makes them.
// Failures on any thread end the run after exactly the lines before them.
#include "run/pair_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "morvel_lib.h"
#include "scenario/pair_text.h"

using namespace morvel::model;

using namespace morvel::scenario;

using namespace morvel::run;

namespace {

TEST(ShardRange, SlicesAreContiguousNearlyEqualAndCoverEverything) {
  for (unsigned int count : {0u, 1u, 2u, 5u, 7u, 100u, 1592u}) {
    for (unsigned int m : {1u, 2u, 3u, 7u, 8u, 1000u}) {
      unsigned int expected_begin = 0;
      for (unsigned int k = 1; k <= m; ++k) {
        const auto [begin, end] = shard_range(count, k, m);
        EXPECT_EQ(begin, expected_begin) << count << " genomes, shard " << k << "/" << m;
        EXPECT_LE(begin, end);
        // Nearly equal: sizes differ by at most one.
        EXPECT_LE(end - begin, count / m + 1);
        EXPECT_GE(end - begin, count / m);
        expected_begin = end;
      }
      EXPECT_EQ(expected_begin, count) << count << " genomes in " << m << " shards";
    }
  }
}

TEST(ShardRange, SmallExamples) {
  EXPECT_EQ(shard_range(10, 1, 3), std::make_pair(0u, 3u));
  EXPECT_EQ(shard_range(10, 2, 3), std::make_pair(3u, 6u));
  EXPECT_EQ(shard_range(10, 3, 3), std::make_pair(6u, 10u));
  EXPECT_EQ(shard_range(2, 2, 4), std::make_pair(0u, 1u));
}

struct seen {
  unsigned int i, j, length;
  bool has_scenario;
  bool operator==(const seen& o) const {
    return std::tie(i, j, length, has_scenario) == std::tie(o.i, o.j, o.length, o.has_scenario);
  }
};

// Notes every call, and whether one began while another was still running.
class recorder : public pair_observer {
 public:
  void pair_done(const pair_outcome& p) override {
    if (inside_.fetch_add(1) != 0) overlapped = true;
    calls.push_back({p.i, p.j, p.length, p.record != nullptr});
    if (p.record != nullptr && p.record->length() != p.length) overlapped = true;
    std::this_thread::yield();  // gives an overlapping call its chance
    inside_.fetch_sub(1);
  }
  std::vector<seen> calls;
  bool overlapped = false;

 private:
  std::atomic<int> inside_{0};
};

class PairLoop : public ::testing::Test {
 protected:
  void SetUp() override { make_genomes(9); }

  void make_genomes(int count) {
    genomes.clear();
    names.clear();
    std::mt19937 rng(3);
    nmap.assign(1, "INVALID_GENE_0");
    for (int k = 0; k <= 12; ++k) nmap.push_back("g" + std::to_string(k));
    std::vector<int> order(12);
    for (int k = 0; k < 12; ++k) order[k] = k + 1;
    for (int g = 0; g < count; ++g) {
      if (g != 4) {  // genome 4 repeats genome 3: an equal pair
        std::shuffle(order.begin(), order.end(), rng);
        for (int& x : order)
          if (rng() % 4 == 0) x = -x;
      }
      genomes.emplace_back(order, 0, &nmap, 1);
      names.push_back("n" + std::to_string(g));
    }
  }

  std::vector<seen> run(unsigned int threads, bool distance, bool keep, unsigned int begin,
                        unsigned int end, std::string* out,
                        run_status::ending expected = run_status::ending::done) {
    recorder r;
    pair_loop loop;
    loop.genomes = &genomes;
    loop.names = &names;
    loop.plan.lines = distance ? pair_lines::distance : pair_lines::blocks;
    loop.plan.records = !distance || keep;
    loop.threads = threads;
    loop.first_begin = begin;
    loop.first_end = end;
    loop.observers.push_back(&r);
    ::testing::internal::CaptureStdout();
    last_status = run_pairs(loop);
    std::cout.flush();
    *out = ::testing::internal::GetCapturedStdout();
    EXPECT_FALSE(r.overlapped) << threads << " threads";
    EXPECT_EQ(last_status.how, expected) << threads << " threads";
    return r.calls;
  }

  run_status last_status;

  std::vector<std::string> nmap;
  std::vector<genom> genomes;
  std::vector<std::string> names;
};

TEST_F(PairLoop, ObserversSeeEveryPairInOrderWithItsLength) {
  for (bool distance : {false, true}) {
    std::string out;
    const std::vector<seen> calls = run(1, distance, false, 0, 9, &out);
    ASSERT_EQ(calls.size(), 9u * 8u);
    std::size_t k = 0;
    for (unsigned int i = 0; i < 9; ++i) {
      for (unsigned int j = 0; j < 9; ++j) {
        if (i == j) continue;
        const seen& s = calls[k++];
        EXPECT_EQ(s.i, i);
        EXPECT_EQ(s.j, j);
        const bool equal = genomes[i] == genomes[j];
        unsigned int length = 0;
        if (!equal) {
          rrrmt* raw = nullptr;
          sort_by_4type(genomes[i], genomes[j], raw);
          std::unique_ptr<rrrmt> scenario(raw);
          length = scenario->length(1);
        }
        EXPECT_EQ(s.length, length) << i << " " << j;
        // Records are made in the default mode only, never for equal pairs.
        EXPECT_EQ(s.has_scenario, !distance && !equal) << i << " " << j;
      }
    }
  }
}

TEST_F(PairLoop, ThreadsChangeNeitherOutputNorObservations) {
  for (bool distance : {false, true}) {
    std::string single_out;
    const std::vector<seen> single = run(1, distance, false, 0, 9, &single_out);
    for (unsigned int threads : {2u, 3u, 8u}) {
      std::string out;
      EXPECT_EQ(run(threads, distance, false, 0, 9, &out), single) << threads << " threads";
      EXPECT_EQ(out, single_out) << threads << " threads";
    }
  }
}

// Enough pairs that the threads hand out many batches and reuse their
// buffers many times over, in both modes.
TEST_F(PairLoop, ManyPairsOnManyThreadsKeepTheirOrder) {
  make_genomes(130);
  const unsigned int count = static_cast<unsigned int>(genomes.size());
  for (bool distance : {false, true}) {
    std::string single_out;
    const std::vector<seen> single = run(1, distance, false, 0, count, &single_out);
    ASSERT_EQ(single.size(), count * (count - 1u));
    for (unsigned int threads : {2u, 3u, 8u}) {
      std::string out;
      EXPECT_EQ(run(threads, distance, false, 0, count, &out), single) << threads << " threads";
      EXPECT_EQ(out, single_out) << threads << " threads";
    }
  }
}

TEST_F(PairLoop, RecordsReachObserversInDistanceModeWhenPlanned) {
  std::string counted_out, kept_out;
  const std::vector<seen> counted = run(2, true, false, 0, 9, &counted_out);
  const std::vector<seen> kept = run(2, true, true, 0, 9, &kept_out);
  ASSERT_EQ(kept.size(), counted.size());
  EXPECT_EQ(kept_out, counted_out);
  for (std::size_t k = 0; k < kept.size(); ++k) {
    EXPECT_EQ(kept[k].length, counted[k].length);
    EXPECT_FALSE(counted[k].has_scenario);
    EXPECT_EQ(kept[k].has_scenario, kept[k].length > 0);
  }
}

TEST_F(PairLoop, SliceOfFirstIndicesOnly) {
  std::string out;
  const std::vector<seen> calls = run(2, true, false, 3, 5, &out);
  ASSERT_EQ(calls.size(), 2u * 8u);
  EXPECT_EQ(calls.front().i, 3u);
  EXPECT_EQ(calls.front().j, 0u);
  EXPECT_EQ(calls.back().i, 4u);
  EXPECT_EQ(calls.back().j, 8u);
  // Genome 4 repeats genome 3: their pairs have length 0 and a 0 line.
  EXPECT_EQ(calls[3].j, 4u);
  EXPECT_EQ(calls[3].length, 0u);
  EXPECT_NE(out.find("n3\tn4\t0\n"), std::string::npos);
}

// Repeated gene orders share one computed length per ordered pair of orders;
// every pair must still get the length of its own two genomes, on any number
// of threads.
TEST_F(PairLoop, RepeatedOrdersGetTheLengthsOfTheirOwnPairs) {
  // One TDRL leads from the identity to the second order, but no single
  // rearrangement leads back: the two directions differ in length, so a
  // table that mixed them up would show.
  std::vector<genom> distinct(genomes.begin(), genomes.begin() + 4);
  distinct[0] = genom(std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 0, &nmap, 1);
  distinct[1] = genom(std::vector<int>{1, 3, 5, 7, 9, 11, 2, 4, 6, 8, 10, 12}, 0, &nmap, 1);
  for (int k : {0, 1}) {
    rrrmt* raw = nullptr;
    sort_by_4type(distinct[k], distinct[1 - k], raw);
    std::unique_ptr<rrrmt> scenario(raw);
    if (k == 0)
      ASSERT_EQ(scenario->length(1), 1u);
    else
      ASSERT_GT(scenario->length(1), 1u);
  }
  genomes.clear();
  names.clear();
  for (int copy = 0; copy < 3; ++copy) {
    for (int k = 0; k < 4; ++k) {
      genomes.push_back(distinct[(k + copy) % 4]);
      names.push_back("r" + std::to_string(copy) + "_" + std::to_string(k));
    }
  }
  const unsigned int count = static_cast<unsigned int>(genomes.size());
  for (unsigned int threads : {1u, 2u}) {
    std::string out;
    const std::vector<seen> calls = run(threads, true, false, 0, count, &out);
    ASSERT_EQ(calls.size(), count * (count - 1));
    for (const seen& s : calls) {
      unsigned int length = 0;
      if (genomes[s.i] != genomes[s.j]) {
        rrrmt* raw = nullptr;
        sort_by_4type(genomes[s.i], genomes[s.j], raw);
        std::unique_ptr<rrrmt> scenario(raw);
        length = scenario->length(1);
      }
      EXPECT_EQ(s.length, length) << s.i << " " << s.j << ", " << threads << " threads";
    }
  }
}

// The lines a plain run writes for pairs [0, k) of the 9-genome fixture.
std::string first_pairs(const std::string& all, const std::vector<genom>& genomes,
                        const std::vector<std::string>& names, unsigned int k) {
  std::string text;
  scenario_recorder rec;
  scenario_block_writer blocks(genomes[0].get_nmap());
  unsigned int p = 0;
  for (unsigned int i = 0; i < genomes.size() && p < k; ++i)
    for (unsigned int j = 0; j < genomes.size() && p < k; ++j) {
      if (i == j) continue;
      if (genomes[i] == genomes[j])
        append_equality_lines(text, names[i], names[j]);
      else
        blocks.append(text, names[i], names[j], genomes[i], genomes[j],
                      rec.record(genomes[i], genomes[j]));
      ++p;
    }
  EXPECT_EQ(all.compare(0, text.size(), text), 0);
  return text;
}

// A pair that fails (test hook) ends the run: every line before it is
// written, none after it, on one thread and on several; a failed replay
// keeps its own block, which ends in the failure message.
TEST_F(PairLoop, FailingPairEndsTheRunAfterExactlyTheLinesBeforeIt) {
  std::string all;
  run(1, false, false, 0, 9, &all);
  for (unsigned int threads : {1u, 2u, 3u}) {
    for (unsigned int k : {0u, 1u, 17u, 71u}) {
      set_pair_failure_for_tests(k, "internal");
      std::string out;
      const std::vector<seen> calls =
          run(threads, false, false, 0, 9, &out, run_status::ending::fatal);
      EXPECT_EQ(out, first_pairs(all, genomes, names, k)) << threads << " threads, pair " << k;
      EXPECT_EQ(calls.size(), k);
      EXPECT_EQ(last_status.message, "internal error: failure of pair " + std::to_string(k + 1) +
                                         " injected for a test");
      EXPECT_FALSE(last_status.on_stdout);

      // None of the chosen pairs is one of equal orders (27 and 35 are).
      set_pair_failure_for_tests(k, "replay");
      run(threads, false, false, 0, 9, &out, run_status::ending::replay_failed);
      const std::string before = first_pairs(all, genomes, names, k);
      ASSERT_EQ(out.compare(0, before.size(), before), 0) << threads << " threads, pair " << k;
      const std::string failed = out.substr(before.size());
      EXPECT_EQ(failed.rfind("\n\n"), failed.size() - 2);
      EXPECT_NE(failed.find("\nERROR: Scenario does not transform "), std::string::npos) << failed;
      EXPECT_EQ(failed.find(" --> "), failed.rfind(" --> ")) << "one block only: " << failed;
    }
  }
  set_pair_failure_for_tests(static_cast<std::uint64_t>(-1), "");
}

// An observer that throws ends the run like a failing pair.
struct throwing_observer : pair_observer {
  unsigned int calls = 0;
  void pair_done(const pair_outcome&) override {
    if (++calls == 5) throw std::runtime_error("cannot keep up");
  }
};

TEST_F(PairLoop, ObserverFailureEndsTheRun) {
  for (unsigned int threads : {1u, 2u}) {
    throwing_observer o;
    pair_loop loop;
    loop.genomes = &genomes;
    loop.names = &names;
    loop.plan = {pair_lines::distance, false};
    loop.threads = threads;
    loop.first_end = 9;
    loop.observers.push_back(&o);
    ::testing::internal::CaptureStdout();
    const run_status status = run_pairs(loop);
    std::cout.flush();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(status.how, run_status::ending::fatal);
    EXPECT_EQ(status.message, "morvel: cannot keep up");
    EXPECT_EQ(o.calls, 5u);
    // The lines of the fifth pair are out (observers come after the lines).
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 5) << out;
  }
}

// A failed replay has written its own message; an observer that fails on
// the same pair (one that replays the record too) does not replace it.
struct always_throwing_observer : pair_observer {
  void pair_done(const pair_outcome&) override { throw std::runtime_error("replay failed"); }
};

TEST_F(PairLoop, FailedReplayOutranksAnObserverFailingOnTheSamePair) {
  always_throwing_observer o;
  pair_loop loop;
  loop.genomes = &genomes;
  loop.names = &names;
  loop.first_end = 9;
  loop.observers.push_back(&o);
  set_pair_failure_for_tests(0, "replay");
  ::testing::internal::CaptureStdout();
  const run_status status = run_pairs(loop);
  std::cout.flush();
  const std::string out = ::testing::internal::GetCapturedStdout();
  set_pair_failure_for_tests(static_cast<std::uint64_t>(-1), "");
  EXPECT_EQ(status.how, run_status::ending::replay_failed);
  EXPECT_NE(out.find("ERROR: Scenario does not transform "), std::string::npos) << out;
}

// Collects the kind counts the observers see (empty when none).
struct kinds_observer : pair_observer {
  void pair_done(const pair_outcome& p) override {
    seen.push_back(p.kinds != nullptr ? std::vector<unsigned int>(p.kinds->begin(), p.kinds->end())
                                      : std::vector<unsigned int>());
    lengths.push_back(p.length);
  }
  std::vector<std::vector<unsigned int>> seen;
  std::vector<unsigned int> lengths;
};

// The steps of each kind reach the observers when the plan asks for them,
// counted (through the memo of repeated orders, on one thread or two) or
// taken from records, and equal those of the pair's record; never otherwise.
TEST_F(PairLoop, KindsReachObserversWhenPlanned) {
  // 30 genomes of 5 distinct orders: the counting road keeps a memo.
  std::vector<genom> distinct(genomes.begin(), genomes.begin() + 3);
  distinct.push_back(genomes[5]);
  distinct.push_back(genomes[6]);
  genomes.clear();
  names.clear();
  for (int k = 0; k < 30; ++k) {
    genomes.push_back(distinct[(k * 7) % 5]);
    names.push_back("m" + std::to_string(k));
  }
  scenario_recorder rec;
  std::vector<std::vector<unsigned int>> expected;
  for (unsigned int i = 0; i < 30; ++i)
    for (unsigned int j = 0; j < 30; ++j) {
      if (i == j) continue;
      const std::array<unsigned int, 4> k = genomes[i] == genomes[j]
                                                ? std::array<unsigned int, 4>{}
                                                : rec.record(genomes[i], genomes[j]).kind_counts();
      expected.emplace_back(k.begin(), k.end());
    }
  const run_plan plans[] = {{pair_lines::distance, false, true},
                            {pair_lines::distance, true, true},
                            {pair_lines::blocks, true, true},
                            {pair_lines::none, false, true},
                            {pair_lines::distance, false, false}};
  for (const run_plan& plan : plans) {
    for (unsigned int threads : {1u, 2u}) {
      kinds_observer o;
      pair_loop loop;
      loop.genomes = &genomes;
      loop.names = &names;
      loop.plan = plan;
      loop.threads = threads;
      loop.first_end = 30;
      loop.observers.push_back(&o);
      ::testing::internal::CaptureStdout();
      EXPECT_EQ(run_pairs(loop).how, run_status::ending::done);
      std::cout.flush();
      ::testing::internal::GetCapturedStdout();
      const std::string what = "records " + std::to_string(plan.records) + ", kinds " +
                               std::to_string(plan.kinds) + ", " + std::to_string(threads) +
                               " threads";
      ASSERT_EQ(o.seen.size(), expected.size()) << what;
      for (std::size_t p = 0; p < expected.size(); ++p) {
        if (!plan.kinds) {
          EXPECT_TRUE(o.seen[p].empty()) << what;
          continue;
        }
        EXPECT_EQ(o.seen[p], expected[p]) << what << ", pair " << p;
        unsigned int sum = 0;
        for (unsigned int c : o.seen[p]) sum += c;
        EXPECT_EQ(o.lengths[p], sum) << what << ", pair " << p;
      }
    }
  }
}

// A stop request (a signal) ends the loop between pairs.
TEST_F(PairLoop, StopRequestEndsTheLoop) {
  std::atomic<bool> stop{true};
  for (unsigned int threads : {1u, 2u}) {
    recorder r;
    pair_loop loop;
    loop.genomes = &genomes;
    loop.names = &names;
    loop.plan = {pair_lines::distance, false};
    loop.threads = threads;
    loop.first_end = 9;
    loop.stop = &stop;
    loop.observers.push_back(&r);
    ::testing::internal::CaptureStdout();
    const run_status status = run_pairs(loop);
    std::cout.flush();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(status.how, run_status::ending::stopped);
    EXPECT_TRUE(r.calls.empty());
  }
}

}  // namespace
