#include "outputs/pair_outputs.h"

#include <unistd.h>

#include <iostream>

#include "outputs/nj_tree.h"
#include "outputs/phylip.h"

namespace {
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
  plan.records = plan.lines == pair_lines::blocks || !opts.report_file.empty();
  return plan;
}

std::vector<named_output> output_paths(const options& opts) {
  std::vector<named_output> paths;
  if (!opts.report_file.empty()) paths.push_back({"--report", opts.report_file});
  if (!opts.tree_file.empty()) paths.push_back({"--tree", opts.tree_file});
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
    report_.reset(new report_builder(genomes, names, opts.filename));
    if (opts.shards > 1)
      report_->add_note("This report covers slice " + std::to_string(opts.shard) + " of " +
                        std::to_string(opts.shards) + " (--shard): the pairs whose first genome "
                        "is one of genomes " + std::to_string(first_begin + 1) + " to " +
                        std::to_string(first_end) + " of the file.");
    if (opts.selects_pairs())
      report_->add_note("This report covers the " + std::to_string(pairs) +
                        " pairs chosen with " +
                        (opts.pairs_file.empty() ? "--query" : "--pairs") + ".");
  }
  if (!opts.tree_file.empty()) tree_file_.reset(new output_file(opts.tree_file, "tree"));
}

void pair_outputs::pair_done(const pair_outcome& pair) {
  if (!lengths_.empty())
    lengths_[static_cast<std::size_t>(pair.i) * genomes_.size() + pair.j] = pair.length;
  if (report_) report_->add_pair(pair.i, pair.j, pair.length, pair.record);
  progress_.update(++done_);
}

void pair_outputs::write_tree() {
  const std::size_t n = genomes_.size();
  const nj_tree tree = neighbour_joining(symmetric_lengths(lengths_, n, opts_.tree_kind), n);
  tree_file_->stream() << write_newick(tree, names_);
  tree_file_->commit();
}

void pair_outputs::finish_lines() {
  progress_.finish();
  if (opts_.phylip) write_phylip(std::cout, names_, lengths_, opts_.phylip_kind);
}

void pair_outputs::write_files() {
  if (tree_file_) write_tree();
  if (report_) {
    report_->write(report_file_->stream());
    report_file_->commit();
  }
}
