#include "outputs/pair_outputs.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

#include "helpers.h"

namespace {
[[noreturn]] void report_failure(const std::string& path, int err) {
  fatal(std::cerr, "morvel: cannot write the report to " + path +
                       (err != 0 ? std::string(": ") + std::strerror(err) : std::string()));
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
  plan.records = plan.lines == pair_lines::blocks;
  return plan;
}

pair_outputs::pair_outputs(const options& opts, const std::vector<genom>& genomes,
                           const std::vector<std::string>& names, unsigned int first_begin,
                           unsigned int first_end)
    : opts_(opts),
      genomes_(genomes),
      names_(names),
      progress_(std::cerr,
                static_cast<unsigned long long>(first_end - first_begin) *
                    (genomes.empty() ? 0 : genomes.size() - 1),
                progress_wanted(opts.progress, isatty(STDERR_FILENO) == 1,
                                isatty(STDOUT_FILENO) == 1),
                opts.progress == progress_choice::on ? 0.0 : auto_delay) {
  if (opts.phylip) lengths_.assign(genomes.size() * genomes.size(), 0);
  if (!opts.report_file.empty()) {
    errno = 0;
    report_file_.open(opts.report_file, std::ios::out | std::ios::trunc | std::ios::binary);
    if (!report_file_) report_failure(opts.report_file, errno);
    report_.reset(
        new report_builder(genomes, names, opts.filename, first_begin, first_end));
    if (opts.shards > 1)
      report_->add_note("This report covers slice " + std::to_string(opts.shard) + " of " +
                        std::to_string(opts.shards) + " (--shard): the pairs whose first genome "
                        "is one of genomes " + std::to_string(first_begin + 1) + " to " +
                        std::to_string(first_end) + " of the file.");
  }
}

void pair_outputs::pair_done(const pair_outcome& pair) {
  if (!lengths_.empty())
    lengths_[static_cast<std::size_t>(pair.i) * genomes_.size() + pair.j] = pair.length;
  if (report_) report_->add_pair(pair);
  progress_.update(++done_);
}

void pair_outputs::finish() {
  progress_.finish();
  if (opts_.phylip) write_phylip(std::cout, names_, lengths_, opts_.phylip_kind);
  if (report_) {
    errno = 0;
    report_->write(report_file_);
    report_file_.close();
    if (!report_file_) report_failure(opts_.report_file, errno);
  }
}
