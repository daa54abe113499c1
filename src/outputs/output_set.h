#ifndef MORVEL_OUTPUTS_OUTPUT_SET_H
#define MORVEL_OUTPUTS_OUTPUT_SET_H

#include <memory>
#include <string>
#include <vector>

#include "genom.h"
#include "outputs/length_matrix.h"
#include "outputs/whole_file.h"
#include "outputs/output_request.h"
#include "outputs/run_output.h"
#include "run/pair_loop.h"

namespace morvel::outputs {

// What a run computes for each pair and which lines it writes, from the
// request and what its outputs need (output_registration::needs): the one
// place where this is decided.
//   lines blocks    recorded (the blocks replay the record)
//   lines distance  counted
//   lines none      counted (the matrix is written at the end)
//   --report        changes nothing: the page records the scenarios of
//                   distinct gene orders itself
//   --json          adds records: every step and the order after it
//   --lengths       adds the steps of each kind, counted with the length
//                   where the run only counts
run::run_plan plan_run(const output_request& request);

// Whether the request asks for the output `output`.
bool wanted(const output_registration& output, const output_request& request);

// Whether an output the request asks for replaces the pair lines (the
// matrix): the run then writes none.
bool replaces_pair_lines(const output_request& request);

// The first output the request asks for that needs the length of every
// ordered pair (the matrix, the tree), or null.
const output_registration* every_pair_output(const output_request& request);

// Bytes a cell of the every-pair matrix costs the outputs the request asks
// for (the shared lengths and each output's own), 0 when none needs it.
unsigned int matrix_bytes_per_cell(const output_request& request);

// What a run may be combined with that some outputs cannot run beside: a
// slice of the loop (--shard), pairs the user chose (--only, --pairs), or
// lengths read from shard outputs (--merge), which hold neither records nor
// steps of each kind.
enum class combined_with { shard, chosen_pairs, merge };

// The message refusing the first output the request asks for that cannot
// run with `other`, named in messages as `other_option` ("--shard"); empty
// when every output can.
std::string refused_combination(const output_request& request, combined_with other,
                                const std::string& other_option);

// The output files the request names, with the options that name them, in
// the order of output_registrations(), then of before_pairs_registrations().
std::vector<named_output> output_paths(const output_request& request);

// Every output a run produces besides (or instead of) the pair lines, as a
// list built from output_registrations(): it watches the pair loop as one
// observer, hands each pair to every output in turn, and takes them through
// the steps of run_output when the loop is done.
class output_set : public run::pair_observer {
 public:
  // Builds the outputs the request asks for; those with a file create it (as
  // a temporary file) at once, so that a path that cannot be written fails
  // before any pair is computed. The genomes and names must outlive this
  // object; `pairs` is how many pairs the loop will hand over,
  // `first_begin`/`first_end` the slice of a shard.
  output_set(const output_request& request, const std::vector<genom>& genomes,
             const std::vector<std::string>& names, unsigned long long pairs,
             unsigned int first_begin, unsigned int first_end);

  void pair_done(const run::pair_outcome& pair) override;

  // After the loop: what goes to the standard streams (the progress line's
  // end, the matrix).
  void finish_lines();
  // Then, once standard output is known to be whole: makes every output
  // whole and puts them into place (a failed write ends the program). After
  // a stop request none goes into place: all are abandoned, and the caller
  // ends the run by the signal.
  void write_files();

 private:
  // The lengths of every ordered pair, when an output needs them: the one
  // matrix of the run.
  std::unique_ptr<length_matrix> lengths_;
  std::vector<std::unique_ptr<run_output>> outputs_;
};

}  // namespace morvel::outputs

#endif  // MORVEL_OUTPUTS_OUTPUT_SET_H
