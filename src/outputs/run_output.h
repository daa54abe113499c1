#ifndef MORVEL_OUTPUTS_RUN_OUTPUT_H
#define MORVEL_OUTPUTS_RUN_OUTPUT_H

#include <memory>
#include <string>
#include <vector>

#include "genom.h"
#include "outputs/length_matrix.h"
#include "outputs/output_request.h"
#include "run/pair_observer.h"

namespace morvel::outputs {

// One output that observes the pairs of a run: the matrix, the tree, the
// report, the lengths table, the JSON Lines, the progress line. Its life:
//   built from a request and a plan (output_registration::make), then
//   pair_done() for every pair (see pair_observer for when and how), then
//   finish_lines() after the last pair's lines: what goes to the standard
//     streams (the matrix, the progress line's end);
//   finish(), once standard output is known to be whole: the output made
//     whole (a file written out and closed, not yet under its name);
//   then commit() (into place) or abandon() (after a stop request: the
//     output leaves no trace).
// A failed write during pair_done() throws (the pair loop ends the run with
// its message); in the later steps it ends the program.
class run_output : public run::pair_observer {
 public:
  void pair_done(const run::pair_outcome&) override {}
  virtual void finish_lines() {}
  virtual void finish() {}
  virtual void commit() {}
  virtual void abandon() {}
};

// What every output of a run may read besides the request: the genomes and
// names (parallel, in file order; they and the gene-name table outlive the
// outputs), how many pairs the loop hands over, the slice of first genomes
// [first_begin, first_end), and the lengths of every ordered pair, gathered
// once for all outputs that need them (null unless one does).
struct output_context {
  const std::vector<genom>& genomes;
  const std::vector<std::string>& names;
  unsigned long long pairs;
  unsigned int first_begin;
  unsigned int first_end;
  const length_matrix* lengths;
};

// What an output needs from the pair loop.
struct output_needs {
  bool records = false;     // each pair's scenario (pair_outcome::record)
  bool kinds = false;       // each pair's steps of each kind (pair_outcome::kinds)
  bool every_pair = false;  // the length of every ordered pair (output_context::lengths)
  // Bytes a cell of the every-pair matrix costs this output beyond the
  // shared lengths (length_matrix), for the refusal of a matrix larger than
  // the machine's memory.
  unsigned int bytes_per_cell = 0;
  // The output replaces the pair lines on standard output (the matrix).
  bool replaces_lines = false;
};

// How an output's option takes its value.
enum class option_value {
  file,     // a file name, never empty: --report FILE, --report=FILE
  variant,  // nothing, one of `choices` after `=`, or the next word when it
            // is no option: --phylip, --phylip=min, --phylip min
};

// The command-line option that asks for an output. The driver builds its
// option table, and the completion its lists, from these.
struct output_option {
  const char* name;  // without the dashes: "report"
  option_value value;
  const char* placeholder;  // the value, as the manual and README show it: "FILE"
  const char* help;         // one line: what it writes, as the README says it
  const char* choices;      // the fixed values, space-separated ("" for a file)
  // Puts the option's value (null when it has none) into the request;
  // returns the message refusing it, empty when it is taken.
  std::string (*take)(const char* value, output_request& request);
};

// The `take` of an option that names a file: the path goes to the request's
// member `path`, and no value is refused (the driver refuses an empty one).
template <std::string output_request::*path>
std::string take_path(const char* value, output_request& request) {
  request.*path = value;
  return {};
}

// Where the request keeps the path of a file output: its member `path`.
template <std::string output_request::*path>
const std::string& path_of(const output_request& request) {
  return request.*path;
}

// One kind of output: adding a format is one writer and one entry in the
// table of output_registrations(). What an output cannot be combined with
// follows from its needs (see refused_combination in output_set.h).
struct output_registration {
  // The option that asks for it; its name is null for an output without an
  // option of its own (the progress line, which --progress and --quiet tune).
  output_option option;
  // An output written to a file: the path the request gives it (empty:
  // not asked for). Null for the outputs on the standard streams.
  const std::string& (*path)(const output_request& request);
  // An output on the standard streams: whether the request asks for it.
  // Null for the outputs written to a file.
  bool (*wanted)(const output_request& request);
  output_needs needs;
  std::unique_ptr<run_output> (*make)(const output_request& request, const output_context& context);
};

// Every kind of output, in the order a run builds, feeds and finishes them.
const std::vector<output_registration>& output_registrations();

}  // namespace morvel::outputs

#endif  // MORVEL_OUTPUTS_RUN_OUTPUT_H
