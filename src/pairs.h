#ifndef MORVEL_PAIRS_H
#define MORVEL_PAIRS_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "genom.h"
#include "morvel.h"

// The all-pairs loop: every ordered pair (i, j) of distinct positions with i
// in [first_begin, first_end) and j over all genomes, outer index first. In
// the default mode each pair writes its block (or the equality line), in the
// distance mode one line "name_i<TAB>name_j<TAB>length". Lines go to std::cout
// pair by pair, each pair's lines followed by a flush.
struct pair_loop {
  const std::vector<genom>* genomes = nullptr;
  const std::vector<std::string>* names = nullptr;
  bool print_distance = false;
  // False: no pair lines at all (a consumer that prints something else, a
  // distance matrix say, gets everything through the observers).
  bool write_lines = true;
  // Build the scenario objects in the distance mode too, for observers that
  // want them; the default mode always builds them.
  bool keep_scenarios = false;
  // False: in the default mode no observer needs the scenario objects, so the
  // blocks are written straight from the sorting steps (the same bytes, many
  // times faster) and observers get no scenario.
  bool observers_need_scenarios = true;
  // Computing threads; 1 computes on the calling thread. The output is the
  // same, byte for byte, for every number.
  unsigned int threads = 1;
  unsigned int first_begin = 0;
  unsigned int first_end = 0;
  // Called one at a time, in pair order, after the pair's lines.
  std::vector<pair_observer*> observers;
};

// Runs the loop. A pair whose scenario fails its replay check has its block
// and the error written after every earlier pair, then the program ends with
// status 1; otherwise returns when all pairs are done. Bounded memory: no
// thread computes more than a fixed number of pairs ahead of the output.
void run_pairs(const pair_loop& loop);

// First indices [begin, end) of slice `k` (1-based) of `m` contiguous, nearly
// equal slices of `count` genomes; the slices of k = 1..m cover 0..count-1 in
// order. Requires 1 <= k <= m.
std::pair<unsigned int, unsigned int> shard_range(unsigned int count, unsigned int k,
                                                  unsigned int m);

#endif  // MORVEL_PAIRS_H
