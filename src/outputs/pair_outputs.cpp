#include "outputs/pair_outputs.h"

#include <unistd.h>

#include <cstring>
#include <iostream>
#include <stdexcept>

#include "outputs/nj_tree.h"
#include "outputs/phylip.h"
#include "run/interrupts.h"

namespace {
// A writer fed by the pair loop whose file failed: the loop ends the run with
// this message (see pair_observer).
[[noreturn]] void lost(const output_file& file) {
  throw std::runtime_error("cannot write the " + file.what() + " to " + file.path() +
                           (file.error() != 0 ? std::string(": ") + std::strerror(file.error())
                                              : std::string()));
}

// The progress line waits this long before it shows automatically, so that
// runs too short to need it leave the terminal alone.
constexpr double auto_delay = 1.0;
}  // namespace

run_plan plan_run(const options& opts) {
  run_plan plan;
  if (opts.phylip)
    plan.lines = pair_lines::none;
  else
    plan.lines = opts.print_distance ? pair_lines::distance : pair_lines::blocks;
  // --report needs no records from the loop: recording all 2.5 million pairs
  // of 1,592 mitochondrial genomes took 3 s of CPU against 0.2 s for
  // counting them, while their 168 distinct gene orders make only 28,056
  // scenarios, which the report records itself, each once (page_data).
  plan.records = plan.lines == pair_lines::blocks || !opts.json_file.empty();
  plan.kinds = !opts.table_file.empty();
  plan.shorter = opts.shorter;
  plan.three_steps = opts.three_steps;
  // The kinds of an improved scenario come from its record.
  if (plan.kinds && plan.shorter) plan.records = true;
  return plan;
}

std::vector<named_output> output_paths(const options& opts) {
  std::vector<named_output> paths;
  if (!opts.report_file.empty()) paths.push_back({"--report", opts.report_file});
  if (!opts.tree_file.empty()) paths.push_back({"--newick", opts.tree_file});
  if (!opts.table_file.empty()) paths.push_back({"--lengths", opts.table_file});
  if (!opts.json_file.empty()) paths.push_back({"--json", opts.json_file});
  return paths;
}

pair_outputs::pair_outputs(const options& opts, const std::vector<genom>& genomes,
                           const std::vector<std::string>& names, unsigned long long pairs,
                           unsigned int first_begin, unsigned int first_end)
    : opts_(opts),
      genomes_(genomes),
      names_(names),
      progress_(std::cerr, pairs,
                progress_wanted(opts.progress, isatty(STDERR_FILENO) == 1,
                                isatty(STDOUT_FILENO) == 1),
                opts.progress == progress_choice::on ? 0.0 : auto_delay) {
  if (opts.needs_every_pair()) lengths_.assign(genomes.size() * genomes.size(), 0);
  if (!opts.report_file.empty()) {
    report_file_.reset(new output_file(opts.report_file, "report"));
    report_.reset(new report_builder(genomes, names, opts.filename, first_begin, first_end,
                                     opts.tree_kind, opts.report));
    if (opts.three_steps)
      report_->use_three_step_scenarios();
    else if (opts.shorter)
      report_->use_shorter_scenarios();
    report_->stop_when(stop_flag());
    if (opts.shards > 1)
      report_->add_note("This report covers slice " + std::to_string(opts.shard) + " of " +
                        std::to_string(opts.shards) + " (--shard): the pairs whose first genome "
                        "is one of genomes " + std::to_string(first_begin + 1) + " to " +
                        std::to_string(first_end) + " of the file.");
    if (opts.selects_pairs())
      report_->add_note("This report covers the " + std::to_string(pairs) +
                        " pairs chosen with " +
                        (opts.pairs_file.empty() ? "--only" : "--pairs") + ".");
  }
  if (!opts.tree_file.empty()) tree_file_.reset(new output_file(opts.tree_file, "tree"));
  if (!opts.table_file.empty()) {
    table_file_.reset(new output_file(opts.table_file, "table"));
    table_.reset(new table_writer(table_file_->stream(), names, genomes));
  }
  if (!opts.json_file.empty()) {
    json_file_.reset(new output_file(opts.json_file, "JSON file"));
    const unsigned int exact_up_to = opts.three_steps ? 3 : opts.shorter ? 2 : 0;
    json_.reset(new json_writer(json_file_->stream(), genomes, names, exact_up_to));
  }
}

void pair_outputs::pair_done(const pair_outcome& pair) {
  if (!lengths_.empty())
    lengths_[static_cast<std::size_t>(pair.i) * genomes_.size() + pair.j] = pair.length;
  if (report_) report_->add_pair(pair);
  if (table_) {
    table_->pair_done(pair);
    if (!table_->good()) lost(*table_file_);
  }
  if (json_) {
    json_->pair_done(pair);
    if (!json_->good()) lost(*json_file_);
  }
  progress_.update(++done_);
}

void pair_outputs::write_tree() {
  const std::size_t n = genomes_.size();
  const nj_tree tree = neighbour_joining(symmetric_lengths(lengths_, n, opts_.tree_kind), n);
  tree_file_->stream() << write_newick(tree, names_);
}

void pair_outputs::finish_lines() {
  progress_.finish();
  if (opts_.phylip) write_phylip(std::cout, names_, lengths_, opts_.phylip_kind);
}

void pair_outputs::write_files() {
  if (tree_file_) write_tree();
  if (report_) report_->write(report_file_->stream());
  if (table_) table_->finish();
  if (json_) json_->finish();
  // Making a page or a tree may take minutes; a stop signal meanwhile must
  // leave every earlier file where it stood, not some replaced and some
  // not. So all are made whole first, and then only the renames remain.
  output_file* const files[] = {tree_file_.get(), report_file_.get(), table_file_.get(),
                                json_file_.get()};
  for (output_file* file : files)
    if (file != nullptr) file->complete();
  if (stop_flag().load()) return;
  for (output_file* file : files)
    if (file != nullptr) file->commit();
}
