// The outputs of a run behind run_output, and the table that registers them
// (output_registrations). Each writer stays a plain class over a stream,
// tested on its own; the classes here only tie it to its file and to the
// steps of a run.

#include <unistd.h>

#include <cstring>
#include <iostream>
#include <stdexcept>

#include "outputs/json_writer.h"
#include "outputs/nj_tree.h"
#include "outputs/whole_file.h"
#include "outputs/run_output.h"
#include "outputs/phylip.h"
#include "outputs/report.h"
#include "outputs/lengths_writer.h"
#include "run/interrupts.h"

namespace morvel::outputs {

namespace {
// An output written to a file named by an option: whole or not at all (see
// whole_file).
class file_backed_output : public run_output {
 public:
  file_backed_output(const std::string& path, const char* what)
      : file_(new whole_file(path, what)) {}
  void finish() override {
    write_rest(file_->stream());
    file_->complete();
  }
  void commit() override { file_->commit(); }
  // The temporary file goes with the object.
  void abandon() override { file_.reset(); }

 protected:
  // After the last pair: what the file still lacks.
  virtual void write_rest(std::ostream& out) = 0;
  std::ostream& stream() { return file_->stream(); }
  // A writer fed by the pair loop whose file failed: the loop ends the run
  // with this message (see pair_observer).
  [[noreturn]] void lost() const {
    throw std::runtime_error(
        "cannot write the " + file_->what() + " to " + file_->path() +
        (file_->error() != 0 ? std::string(": ") + std::strerror(file_->error()) : std::string()));
  }

 private:
  std::unique_ptr<whole_file> file_;
};

// --report: the HTML page.
class report_output : public file_backed_output {
 public:
  report_output(const output_request& request, const output_context& context)
      : file_backed_output(request.report_path, "report"),
        report_(context.genomes, context.names, request.input, context.first_begin,
                context.first_end, request.newick_kind, request.report) {
    report_.use_search_level(request.level);
    report_.set_source(request.source);
    report_.show_history(request.history);
    report_.stop_when(run::stop_flag());
    if (request.shards > 1)
      report_.add_note("This report covers slice " + std::to_string(request.shard) + " of " +
                       std::to_string(request.shards) +
                       " (--shard): the pairs whose first "
                       "genome is one of genomes " +
                       std::to_string(context.first_begin + 1) + " to " +
                       std::to_string(context.first_end) + " of the file.");
    if (!request.chosen_by.empty())
      report_.add_note("This report covers the " + std::to_string(context.pairs) +
                       " pairs chosen with " + request.chosen_by + ".");
  }
  void pair_done(const run::pair_outcome& pair) override { report_.add_pair(pair); }

 private:
  void write_rest(std::ostream& out) override { report_.write(out); }
  report_builder report_;
};

// --newick: the neighbour-joining tree of every pair's length.
class newick_output : public file_backed_output {
 public:
  newick_output(const output_request& request, const output_context& context)
      : file_backed_output(request.newick_path, "tree"),
        names_(context.names),
        lengths_(*context.lengths),
        kind_(request.newick_kind) {}

 private:
  void write_rest(std::ostream& out) override {
    const std::size_t n = lengths_.count();
    out << write_newick(neighbour_joining(symmetric_lengths(lengths_.lengths(), n, kind_), n),
                        names_);
  }
  const std::vector<std::string>& names_;
  const length_matrix& lengths_;
  phylip_mode kind_;
};

// --lengths: the table of lengths and steps of each kind.
class lengths_output : public file_backed_output {
 public:
  lengths_output(const output_request& request, const output_context& context)
      : file_backed_output(request.lengths_path, "table"),
        lengths_(stream(), context.names, context.genomes, request.level) {}
  void pair_done(const run::pair_outcome& pair) override {
    lengths_.pair_done(pair);
    if (!lengths_.good()) lost();
  }

 private:
  void write_rest(std::ostream&) override { lengths_.finish(); }
  lengths_writer lengths_;
};

// --json: every pair's scenario as JSON Lines.
class json_output : public file_backed_output {
 public:
  json_output(const output_request& request, const output_context& context)
      : file_backed_output(request.json_path, "JSON file"),
        json_(stream(), context.genomes, context.names, request.level) {
    if (!request.origins.empty()) json_.write_genomes(request.origins);
  }
  void pair_done(const run::pair_outcome& pair) override {
    json_.pair_done(pair);
    if (!json_.good()) lost();
  }

 private:
  void write_rest(std::ostream&) override { json_.finish(); }
  json_writer json_;
};

// --phylip: the matrix on standard output, after the pairs.
class matrix_output : public run_output {
 public:
  matrix_output(const output_request& request, const output_context& context)
      : names_(context.names), lengths_(*context.lengths), kind_(request.matrix_kind) {}
  void finish_lines() override { write_phylip(std::cout, names_, lengths_.lengths(), kind_); }

 private:
  const std::vector<std::string>& names_;
  const length_matrix& lengths_;
  phylip_mode kind_;
};

// The progress line on standard error.
class progress_output : public run_output {
 public:
  progress_output(const output_request& request, const output_context& context)
      : progress_(std::cerr, context.pairs,
                  run::progress_wanted(request.progress, isatty(STDERR_FILENO) == 1,
                                       isatty(STDOUT_FILENO) == 1),
                  request.progress == run::progress_choice::on ? 0.0 : auto_delay) {}
  void pair_done(const run::pair_outcome&) override { progress_.update(++done_); }
  void finish_lines() override { progress_.finish(); }

 private:
  // The line waits this long before it shows automatically, so that runs too
  // short to need it leave the terminal alone.
  static constexpr double auto_delay = 1.0;
  run::progress_meter progress_;
  unsigned long long done_ = 0;
};

template <class Output>
std::unique_ptr<run_output> make(const output_request& request, const output_context& context) {
  return std::unique_ptr<run_output>(new Output(request, context));
}

// --phylip alone is the directional matrix; a variant given but misspelt is
// refused rather than silently ignored.
std::string take_matrix(const char* value, output_request& request) {
  request.matrix = true;
  request.matrix_kind = phylip_mode::directional;
  if (value == nullptr || parse_phylip_mode(value, request.matrix_kind)) return {};
  return std::string("morvel: --phylip expects min, max or mean, got '") + value + "'";
}

constexpr output_option no_option = {nullptr, option_value::file, "", "", "", nullptr};
}  // namespace

const std::vector<output_registration>& output_registrations() {
  // The order is the order of the messages about paths and files (report
  // first), of the refusals (the matrix before the tree, the table before
  // the JSON Lines) and of the ends of the standard streams (the progress
  // line's end before the matrix).
  static const std::vector<output_registration> table = {
      {no_option, nullptr, [](const output_request&) { return true; }, {}, make<progress_output>},
      {{"phylip", option_value::variant, "min|max|mean",
        "print the distance matrix in PHYLIP's square format instead of the pair lines",
        "min max mean", take_matrix},
       nullptr,
       [](const output_request& r) { return r.matrix; },
       {false, false, true, 0, true},
       make<matrix_output>},
      {{"report", option_value::file, "HTML",
        "also write an HTML page to the file HTML: a heat map of all pairs in tree order, from "
        "which every pair's scenario is drawn on a click",
        "", take_path<&output_request::report_path>},
       path_of<&output_request::report_path>,
       nullptr,
       {},
       make<report_output>},
      // The tree's symmetric matrix of doubles and its working copy.
      {{"newick", option_value::file, "FILE",
        "also write the neighbour-joining tree of the genomes in Newick format to FILE", "",
        take_path<&output_request::newick_path>},
       path_of<&output_request::newick_path>,
       nullptr,
       {false, false, true, 2 * 8, false},
       make<newick_output>},
      {{"lengths", option_value::file, "TSV",
        "also write a tab-separated table of every pair (length, steps of each kind, lower "
        "bound) to the file TSV",
        "", take_path<&output_request::lengths_path>},
       path_of<&output_request::lengths_path>,
       nullptr,
       {false, true, false, 0, false},
       make<lengths_output>},
      {{"json", option_value::file, "JSONL",
        "also write every pair's scenario as JSON Lines to the file JSONL", "",
        take_path<&output_request::json_path>},
       path_of<&output_request::json_path>,
       nullptr,
       {true, false, false, 0, false},
       make<json_output>},
  };
  return table;
}

}  // namespace morvel::outputs
