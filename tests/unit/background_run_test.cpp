// The pair loop on a thread of its own: it ends with the lengths the counter
// gives, stops when asked (from any thread, an observer's included), and
// hands a failure back instead of ending the program.
#include "run/background_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "morvel_lib.h"
#include "outputs/length_matrix.h"

using namespace morvel::model;

using namespace morvel::run;

using namespace morvel::outputs;

namespace {

using std::chrono::milliseconds;

// The loop made by counting_loop keeps only pointers to genomes and names, so these members must
// stay unchanged while any run built from them is alive.
class BackgroundRun : public ::testing::Test {
 protected:
  void make_genomes(int count, int genes) {
    std::mt19937 rng(9);
    // Slot k of nmap names gene k from 1 upward, so slot 0 is filled with a placeholder first.
    nmap.assign(1, "INVALID_GENE_0");
    for (int k = 1; k <= genes; ++k) nmap.push_back("g" + std::to_string(k));
    std::vector<int> order(static_cast<std::size_t>(genes));
    for (int k = 0; k < genes; ++k) order[static_cast<std::size_t>(k)] = k + 1;
    for (int g = 0; g < count; ++g) {
      // order is not reset between genomes: each genome shuffles the one before, and a gene
      // negated on two passes is positive again, so signs drift from genome to genome.
      std::shuffle(order.begin(), order.end(), rng);
      for (int& x : order)
        if (rng() % 3 == 0) x = -x;
      genomes.emplace_back(order, 0, &nmap, 1);
      names.push_back("n" + std::to_string(g));
    }
  }

  // Neither lines nor records are written, so the single observer is the only place a pair's
  // outcome reaches; first_end is the genome count.
  pair_loop counting_loop(unsigned int threads, pair_observer* observer) {
    pair_loop loop;
    loop.genomes = &genomes;
    loop.names = &names;
    loop.plan.lines = pair_lines::none;
    loop.plan.records = false;
    loop.threads = threads;
    loop.first_end = static_cast<unsigned int>(genomes.size());
    loop.observers.push_back(observer);
    return loop;
  }

  std::vector<std::string> nmap;
  std::vector<genom> genomes;
  std::vector<std::string> names;
};

TEST_F(BackgroundRun, EndsWithEveryLengthTheCounterGives) {
  make_genomes(12, 30);
  // Row-major i * 12 + j, counted directly with step_counter; the diagonal stays 0, and the whole
  // vector is compared, so the matrix must leave 0 for a genome against itself too.
  std::vector<unsigned int> expected(12 * 12, 0);
  step_counter counter;
  for (std::size_t i = 0; i < 12; ++i) {
    counter.set_first(genomes[i]);
    for (std::size_t j = 0; j < 12; ++j)
      if (i != j) expected[i * 12 + j] = counter.count(genomes[j]);
  }
  for (unsigned int threads : {1u, 3u}) {
    length_matrix lengths(genomes.size());
    background_run run(counting_loop(threads, &lengths));
    // Polls in 10 ms slices until wait_for reports the run finished; the same expected matrix must
    // come from 1 and from 3 threads.
    while (!run.wait_for(milliseconds(10))) {
    }
    EXPECT_EQ(run.status().how, run_status::ending::done) << threads << " threads";
    EXPECT_EQ(lengths.lengths(), expected) << threads << " threads";
  }
}

// Asks the run to stop at the pair it is told of.
class stopper : public pair_observer {
 public:
  // Atomic because the test thread stores the run after construction while pair_done may already
  // be reading it on a loop thread.
  std::atomic<background_run*> run{nullptr};
  unsigned long long seen = 0;
  void pair_done(const pair_outcome&) override {
    if (++seen != 5) return;
    // The run is made known just after it starts.
    while (run.load() == nullptr) std::this_thread::yield();
    run.load()->request_stop();
  }
};

TEST_F(BackgroundRun, StopsWhenAsked) {
  make_genomes(40, 200);
  // 40 * 39 ordered pairs of distinct genomes; seen below that shows the stop ended the run early.
  const unsigned long long total = 40 * 39;
  for (unsigned int threads : {1u, 2u}) {
    stopper observer;
    background_run run(counting_loop(threads, &observer));
    observer.run.store(&run);
    EXPECT_EQ(run.status().how, run_status::ending::stopped) << threads << " threads";
    EXPECT_GE(observer.seen, 5u);
    EXPECT_LT(observer.seen, total) << threads << " threads";
  }
}

TEST_F(BackgroundRun, DestroyedWhileRunningStopsAndReturns) {
  make_genomes(60, 500);
  length_matrix lengths(genomes.size());
  // Timed from before construction, so the bound covers starting the run and its destructor
  // stopping it.
  const auto start = std::chrono::steady_clock::now();
  { background_run run(counting_loop(2, &lengths)); }
  // Every pair would take seconds; stopping takes a few pairs at most.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST_F(BackgroundRun, HandsAFailureBack) {
  make_genomes(6, 10);
  for (unsigned int threads : {1u, 2u}) {
    // Pair index 3 is the one injected to fail, and the message reports it as pair 4; the
    // injection is cleared before the checks so a failed expectation cannot leave it set for later
    // tests.
    set_pair_failure_for_tests(3, "internal");
    length_matrix lengths(genomes.size());
    background_run run(counting_loop(threads, &lengths));
    const run_status status = run.status();
    set_pair_failure_for_tests(static_cast<std::uint64_t>(-1), "");
    EXPECT_EQ(status.how, run_status::ending::fatal) << threads << " threads";
    EXPECT_EQ(status.message, "internal error: failure of pair 4 injected for a test");
  }
}

}  // namespace
