#ifndef MORVEL_MORVEL_H
#define MORVEL_MORVEL_H

#include <ostream>
#include <string>
#include <vector>

#include "genom.h"
#include "phylip.h"
#include "progress.h"
#include "rearrangements.h"

// What the command line asks for.
struct options {
  std::string filename;         // -f / --file
  bool print_distance = false;  // -d / --distance
  // --circular=GENE: every genome is rotated (and mirrored where needed) to
  // begin with GENE in forward orientation before any comparison.
  bool circular = false;
  std::string circular_gene;
  // --threads N: pairs computed on N threads (0: one per core); the output
  // does not depend on it.
  unsigned int threads = 1;
  // --shard K/M: only the K-th of M contiguous slices of the first genome
  // index (1 <= K <= M); 1/1 is the whole loop.
  unsigned int shard = 1;
  unsigned int shards = 1;
  // --report FILE: the HTML page of all pairs is written to FILE as well.
  std::string report_file;
  // --phylip[=min|max|mean]: the distance matrix instead of the pair lines.
  bool phylip = false;
  phylip_mode phylip_kind = phylip_mode::directional;
  // --progress / --quiet: the progress line on standard error; the last wins.
  progress_choice progress = progress_choice::automatic;
  // --merge FILE (repeatable): no pair is computed; the lengths are read from
  // these outputs of --shard runs, in this order (see outputs/merge.h).
  std::vector<std::string> merge_files;
};

// The largest --threads value accepted.
constexpr unsigned int max_threads = 1024;

// Watches the pair loop (see pairs.h), for consumers that add to the pair
// lines or replace them: an HTML page of all scenarios, a distance matrix, a
// progress line.
//
// pair_done() is called once for every ordered pair (i, j) the run handles
// (0-based positions in the file; a shard sees only its slice), in pair order
// and one call at a time (each call happens before the next, so an observer
// needs no lock), whatever --threads says, after the pair's lines have been
// written. With more than one thread the calls may come from any of the
// computing threads, the calling one included. `length` is the number of
// rearrangements (0 for equal gene orders). `scenario` is the pair's ordered
// scenario (from genome i to genome j) when one was built: always in the
// default mode, in the distance mode only when the loop was asked to keep
// scenarios; null for equal gene orders and for pairs that were only counted.
// The scenario belongs to the loop and is destroyed after the call: clone it
// or copy what is needed. An observer must not write to standard output
// unless the pair lines are switched off.
class pair_observer {
 public:
  virtual ~pair_observer() = default;
  virtual void pair_done(unsigned int i, unsigned int j, unsigned int length,
                         const rrrmt* scenario) = 0;
};

// Parses the command line into `fname` and `print_distance`; the help option,
// an unknown option or a missing argument end the program with the usage text;
// an empty --circular gene ends it with a message of its own.
void getoptions(int argc, char** argv, std::string& fname, bool& print_distance);
void getoptions(int argc, char** argv, options& opts);

// Writes the usage text to standard error and ends the program with status 1.
[[noreturn]] void usage();

// Default mode for one pair of different genomes: the heading, the start
// order, every single event of `scenario` with the order after it, an empty
// line. Ends the program with status 1 when the replay does not reach `to`.
void report_scenario(std::ostream& out, const std::string& from_name,
                     const std::string& to_name, const genom& from, const genom& to,
                     rrrmt& scenario);

// The same as report_scenario, but returns false after writing the error
// message instead of ending the program, so that a caller can first write
// what must stand before it.
bool write_scenario(std::ostream& out, const std::string& from_name,
                    const std::string& to_name, const genom& from, const genom& to,
                    rrrmt& scenario);

// Handles the ordered pair (i, j) of distinct positions in either mode.
void report_pair(std::ostream& out, unsigned int i, unsigned int j,
                 const std::vector<genom>& genomes, const std::vector<std::string>& names,
                 bool print_distance);

// The whole program; returns its exit status.
int morvel_main(int argc, char** argv);

#endif  // MORVEL_MORVEL_H
