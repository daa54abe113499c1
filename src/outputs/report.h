#ifndef MORVEL_REPORT_H
#define MORVEL_REPORT_H

#include <atomic>
#include <ostream>
#include <string>
#include <vector>

#include "genom.h"
#include "outputs/report/page_data.h"
#include "outputs/report/report_page.h"
#include "run/pair_observer.h"

namespace morvel::outputs {

// The HTML page of --report: one self-contained file (inline data, style and
// script; nothing loaded from elsewhere) with a heat map of the scenario
// lengths of all pairs, rows in the order of a tree of the genomes, from which
// every pair's scenario is drawn on demand; and summaries. The pieces live in
// outputs/report/: the page's data (page_data), its markup (html_writer,
// report_page), the pictures (png_encoder) and the script (report.js).
class report_builder {
 public:
  // `genomes` and `names` (parallel, in file order) and the gene-name table
  // the genomes point to must outlive the builder; `title` is the file's
  // path; the run covers the first genomes [first_begin, first_end);
  // `tree_fold` folds both directions of a pair for the tree (--newick-matrix).
  report_builder(const std::vector<genom>& genomes, const std::vector<std::string>& names,
                 std::string title, unsigned int first_begin, unsigned int first_end,
                 phylip_mode tree_fold = phylip_mode::mean, report_limits limits = {});

  // One pair of the loop; only its positions and length are read (the page
  // records the scenarios of distinct gene orders itself, see page_data).
  void add_pair(const run::pair_outcome& pair);

  // The page's scenarios searched at the run's level, so that they are the
  // run's own.
  void use_search_level(scenario::search_level level) { data_.use_search_level(level); }

  // A raised `flag` (a stop signal) ends the making of the page early; no
  // page is then written, as none goes into place.
  void stop_when(const std::atomic<bool>& flag) { data_.stop_when(flag); }

  // A sentence shown at the top of the page (which shard it covers, say).
  void add_note(const std::string& note);

  // The source format and what was left out, shown under the summary.
  void set_source(page_source source) { source_ = std::move(source); }
  // The history of --ancestors (not owned; null: none), drawn on the page.
  void show_history(const history::lineage_history* history) { data_.show_history(history); }

  // Records the scenarios the page holds and writes the page (nothing when
  // stopped).
  void write(std::ostream& out);

 private:
  page_data data_;
  std::string title_;
  std::vector<std::string> notes_;
  page_source source_;
};

}  // namespace morvel::outputs

#endif  // MORVEL_REPORT_H
