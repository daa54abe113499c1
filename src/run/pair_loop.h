#ifndef MORVEL_RUN_PAIR_LOOP_H
#define MORVEL_RUN_PAIR_LOOP_H

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "genom.h"
#include "run/pair_observer.h"
#include "scenario/search_level.h"

namespace morvel::run {

// Which lines the loop writes to standard output for each pair.
enum class pair_lines {
  none,      // nothing: every output is an observer's (a matrix, say)
  distance,  // "A<TAB>B<TAB>length"
  blocks,    // the default mode's scenario blocks and equality lines
};

// What a run computes for each pair, decided once from the command line
// (plan_run in outputs/output_set.h). A pair is either counted (only its
// length, the fastest road) or recorded (its whole scenario, as a
// scenario_record); blocks always need the record. `kinds` adds the number of
// steps of each kind (pair_outcome::kinds): taken from the record when there
// is one, else counted by kind, which costs more than the length alone but
// far less than a record.
struct run_plan {
  pair_lines lines = pair_lines::blocks;
  bool records = true;
  bool kinds = false;
  // How hard every pair's scenario is searched (scenario/search_level.h), on
  // both roads; a counted length is still a function of the two orders.
  scenario::search_level level = scenario::search_level::procedure;
};

// The all-pairs loop: every ordered pair (i, j) of distinct positions with i
// in [first_begin, first_end) and j over all genomes, outer index first; or a
// list of pairs chosen by the user.
struct pair_loop {
  const std::vector<genom>* genomes = nullptr;
  const std::vector<std::string>* names = nullptr;
  run_plan plan;
  // Computing threads (0: one per core); 1 computes on the calling thread.
  // The output is the same, byte for byte, for every number.
  unsigned int threads = 1;
  unsigned int first_begin = 0;
  unsigned int first_end = 0;
  // When set, exactly these pairs (i, j), i != j, in this order, in place of
  // the slice [first_begin, first_end).
  const std::vector<std::pair<unsigned int, unsigned int>>* selected = nullptr;
  // Called one at a time, in pair order, after the pair's lines.
  std::vector<pair_observer*> observers;
  // Set (by a signal handler, say) to stop the loop after the pairs written.
  const std::atomic<bool>* stop = nullptr;
};

// How a run of the loop ended. On every failure the lines of all pairs before
// the failing one are written, and none after it.
struct run_status {
  enum class ending {
    done,           // every pair handled
    replay_failed,  // a block ended in its failure message (written)
    fatal,          // a fatal error: `message`, for the stream `on_stdout` says
    write_failed,   // standard output failed (see standard_output_error())
    stopped,        // `stop` was set
  };
  ending how = ending::done;
  std::string message;
  bool on_stdout = false;
};

// Runs the loop on the calling thread and `threads - 1` more. Never ends the
// program: every failure on any thread, an observer's included, is returned
// for the caller (the main thread) to act on. Threads that cannot be created
// are done without, with one note on standard error. Bounded memory: no
// thread computes more than a fixed number of pairs ahead of the output.
run_status run_pairs(const pair_loop& loop);

// First indices [begin, end) of slice `k` (1-based) of `m` contiguous, nearly
// equal slices of `count` genomes; the slices of k = 1..m cover 0..count-1 in
// order. Requires 1 <= k <= m.
std::pair<unsigned int, unsigned int> shard_range(unsigned int count, unsigned int k,
                                                  unsigned int m);

// Test hook: makes the computation of pair number `index` (0-based, in loop
// order) fail as `how` says ("replay" or "internal"). Read once from the
// environment variable MORVEL_TEST_FAIL_PAIR ("INDEX:HOW") by the program.
void set_pair_failure_for_tests(std::uint64_t index, const std::string& how);

}  // namespace morvel::run

#endif  // MORVEL_RUN_PAIR_LOOP_H
