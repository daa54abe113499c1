#ifndef MORVEL_OUTPUTS_PAIR_OUTPUTS_H
#define MORVEL_OUTPUTS_PAIR_OUTPUTS_H

#include <memory>
#include <string>
#include <vector>

#include "genom.h"
#include "options.h"
#include "outputs/json_writer.h"
#include "outputs/output_file.h"
#include "outputs/report.h"
#include "outputs/table_writer.h"
#include "run/pair_loop.h"
#include "run/progress.h"

// What a run computes for each pair and which lines it writes, from the
// command line: the one place where this is decided.
//   -d            distance lines, counted
//   default mode  blocks, recorded
//   --phylip      no lines, counted (the matrix is written at the end)
//   --report      changes nothing: the page records the scenarios of
//                 distinct gene orders itself
//   --json        adds records: every step and the order after it
//   --lengths       adds the steps of each kind, counted with the length where
//                 the run only counts
run_plan plan_run(const options& opts);

// The output files the options name, with the options that name them.
std::vector<named_output> output_paths(const options& opts);

// What a run produces besides (or instead of) the pair lines: the files of
// --report, --newick, --lengths and --json, the matrix of --phylip and the
// progress line. It watches the pair loop as an observer and writes its
// results when the loop is done.
class pair_outputs : public pair_observer {
 public:
  // Creates the output files (as temporary files) at once, so that a path
  // that cannot be written fails before any pair is computed. The genomes
  // and names must outlive this object; `pairs` is how many pairs the loop
  // will hand over, `first_begin`/`first_end` the slice of a shard.
  pair_outputs(const options& opts, const std::vector<genom>& genomes,
               const std::vector<std::string>& names, unsigned long long pairs,
               unsigned int first_begin, unsigned int first_end);

  void pair_done(const pair_outcome& pair) override;

  // The source format and what was left out, for the --report page.
  void describe_source(const page_source& source) {
    if (report_) report_->set_source(source);
  }

  // After the loop: closes the progress line and writes the matrix to
  // standard output.
  void finish_lines();
  // Then, once standard output is known to be whole: writes the files and
  // puts them into place (a failed write ends the program). After a stop
  // request none goes into place: the caller ends the run by the signal,
  // which removes their temporary files.
  void write_files();

 private:
  void write_tree();

  const options& opts_;
  const std::vector<genom>& genomes_;
  const std::vector<std::string>& names_;
  std::vector<unsigned int> lengths_;  // --phylip, --newick: row-major, all pairs
  std::unique_ptr<report_builder> report_;
  std::unique_ptr<output_file> report_file_;
  std::unique_ptr<output_file> tree_file_;
  std::unique_ptr<output_file> table_file_;
  std::unique_ptr<table_writer> table_;
  std::unique_ptr<output_file> json_file_;
  std::unique_ptr<json_writer> json_;
  progress_meter progress_;
  unsigned long long done_ = 0;
};

#endif  // MORVEL_OUTPUTS_PAIR_OUTPUTS_H
