#include "outputs/pair_outputs.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

#include <stdexcept>

#include "helpers.h"

namespace {
std::string cannot_write(const char* what, const std::string& path, int err) {
  return std::string("cannot write ") + what + " to " + path +
         (err != 0 ? std::string(": ") + std::strerror(err) : std::string());
}

[[noreturn]] void write_failure(const char* what, const std::string& path, int err) {
  fatal(std::cerr, "morvel: " + cannot_write(what, path, err));
}

// Opens `path` to be written from its start; a path that cannot be written
// ends the program ("morvel: cannot write WHAT to PATH: REASON").
void open_output(std::ofstream& file, const std::string& path, const char* what) {
  errno = 0;
  file.open(path, std::ios::out | std::ios::trunc | std::ios::binary);
  if (!file) write_failure(what, path, errno);
}

constexpr const char* report_what = "the report";
constexpr const char* table_what = "the table";
constexpr const char* json_what = "the JSON file";

// Writes what `writer` still holds and closes its file; a failure ends the
// program.
template <class writer>
void finish_file(writer& w, std::ofstream& file, const char* what, const std::string& path) {
  errno = 0;
  bool ok = w.finish();
  file.close();
  ok = ok && !file.fail();
  if (!ok) write_failure(what, path, errno);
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
  plan.records = plan.lines == pair_lines::blocks || !opts.report_file.empty() ||
                 !opts.json_file.empty();
  plan.kinds = !opts.table_file.empty();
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
    open_output(report_file_, opts.report_file, report_what);
    report_.reset(new report_builder(genomes, names, opts.filename));
    if (opts.shards > 1)
      report_->add_note("This report covers slice " + std::to_string(opts.shard) + " of " +
                        std::to_string(opts.shards) + " (--shard): the pairs whose first genome "
                        "is one of genomes " + std::to_string(first_begin + 1) + " to " +
                        std::to_string(first_end) + " of the file.");
  }
  if (!opts.table_file.empty()) {
    open_output(table_file_, opts.table_file, table_what);
    table_.reset(new table_writer(table_file_, names));
  }
  if (!opts.json_file.empty()) {
    open_output(json_file_, opts.json_file, json_what);
    json_.reset(new json_writer(json_file_, genomes, names));
  }
}

void pair_outputs::pair_done(const pair_outcome& pair) {
  if (!lengths_.empty())
    lengths_[static_cast<std::size_t>(pair.i) * genomes_.size() + pair.j] = pair.length;
  if (report_) report_->add_pair(pair.i, pair.j, pair.length, pair.record);
  // errno is read at once: it still holds the reason of a write just failed.
  if (table_) {
    table_->pair_done(pair);
    if (!table_->good()) throw std::runtime_error(cannot_write(table_what, opts_.table_file, errno));
  }
  if (json_) {
    json_->pair_done(pair);
    if (!json_->good()) throw std::runtime_error(cannot_write(json_what, opts_.json_file, errno));
  }
  progress_.update(++done_);
}

void pair_outputs::finish() {
  progress_.finish();
  if (opts_.phylip) write_phylip(std::cout, names_, lengths_, opts_.phylip_kind);
  if (report_) {
    errno = 0;
    report_->write(report_file_);
    report_file_.close();
    if (!report_file_) write_failure(report_what, opts_.report_file, errno);
  }
  if (table_) finish_file(*table_, table_file_, table_what, opts_.table_file);
  if (json_) finish_file(*json_, json_file_, json_what, opts_.json_file);
}
