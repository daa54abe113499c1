#ifndef MORVEL_OUTPUTS_PAIR_OUTPUTS_H
#define MORVEL_OUTPUTS_PAIR_OUTPUTS_H

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "genom.h"
#include "options.h"
#include "outputs/json_writer.h"
#include "outputs/report.h"
#include "outputs/table_writer.h"
#include "run/pair_loop.h"
#include "run/progress.h"

// What a run computes for each pair and which lines it writes, from the
// command line: the one place where this is decided.
//   -d            distance lines, counted
//   default mode  blocks, recorded
//   --phylip      no lines, counted (the matrix is written at the end)
//   --report      adds records, so that every figure is drawn from its pair's
//                 own record
//   --json        adds records: every step and the order after it
//   --table       adds the steps of each kind, counted with the length where
//                 the run only counts
run_plan plan_run(const options& opts);

// What a run produces besides (or instead of) the pair lines: the HTML report
// of --report, the table of --table, the JSON Lines of --json, the matrix of
// --phylip and the progress line. It watches the pair loop as an observer and
// writes its results when the loop is done.
class pair_outputs : public pair_observer {
 public:
  // Opens every output file at once, so that a path that cannot be written
  // fails before any pair is computed. The genomes and names must outlive
  // this object; pairs come for first indices in [first_begin, first_end).
  pair_outputs(const options& opts, const std::vector<genom>& genomes,
               const std::vector<std::string>& names, unsigned int first_begin,
               unsigned int first_end);

  // A write to the table or the JSON file that fails ends the run: it
  // throws, with the file and the reason.
  void pair_done(const pair_outcome& pair) override;

  // After the loop: closes the progress line, writes the matrix to standard
  // output, the report to its file and what the table and the JSON file
  // still hold (a failed write ends the program).
  void finish();

 private:
  const options& opts_;
  const std::vector<genom>& genomes_;
  const std::vector<std::string>& names_;
  std::vector<unsigned int> lengths_;  // for --phylip: row-major, all pairs
  std::unique_ptr<report_builder> report_;
  std::ofstream report_file_;
  std::ofstream table_file_;
  std::unique_ptr<table_writer> table_;
  std::ofstream json_file_;
  std::unique_ptr<json_writer> json_;
  progress_meter progress_;
  unsigned long long done_ = 0;
};

#endif  // MORVEL_OUTPUTS_PAIR_OUTPUTS_H
