#ifndef MORVEL_OUTPUTS_OUTPUT_REQUEST_H
#define MORVEL_OUTPUTS_OUTPUT_REQUEST_H

#include <string>
#include <vector>

#include "history/lineage_history.h"
#include "inputs/genome_collection.h"
#include "outputs/phylip.h"
#include "outputs/report/report_limits.h"
#include "outputs/report/report_page.h"
#include "run/pair_loop.h"
#include "run/progress.h"
#include "scenario/search_level.h"

namespace morvel::outputs {

// What a run is asked to produce, in the outputs' own terms. The command-line
// driver makes one from its options, the Python module one of its own; no
// output reads the command line. An empty path asks for no such file.
struct output_request {
  // The gene-order file's path: the report's title.
  std::string input;
  // What the pair loop writes to standard output for each pair (none with
  // the matrix, which replaces the pair lines).
  run::pair_lines lines = run::pair_lines::blocks;
  // How hard every scenario is searched (--improve, scenario/search_level.h).
  scenario::search_level level = scenario::search_level::procedure;

  // The distance matrix on standard output after the pairs (--phylip).
  bool matrix = false;
  phylip_mode matrix_kind = phylip_mode::directional;
  // The HTML page (--report), and how much it may hold.
  std::string report_path;
  report_limits report = {};
  // The report's line on where the genomes came from and what was left out
  // of them (nothing when its format is empty).
  page_source source;
  // The history of --ancestors, computed once before the pairs (not owned;
  // null without --ancestors): the report page shows it too.
  const history::lineage_history* history = nullptr;
  // The neighbour-joining tree (--newick) of the symmetric matrix folded as
  // newick_kind says.
  std::string newick_path;
  phylip_mode newick_kind = phylip_mode::mean;
  // The table of lengths and steps of each kind (--lengths).
  std::string lengths_path;
  // The scenarios as JSON Lines (--json), after a line for each genome of
  // `origins` when it is not empty (json_writer::write_genomes).
  std::string json_path;
  std::vector<inputs::record_origin> origins;
  // The files made before the pairs (before_pairs_files.h): the gene orders
  // as compared (--write-compared), the genomes table (--genomes), and the
  // files of the history of --ancestors (--events, --events-json,
  // --ancestors-orders, --ancestors-tree).
  std::string compared_path;
  std::string genomes_path;
  std::string events_path;
  std::string events_json_path;
  std::string ancestors_orders_path;
  std::string ancestors_tree_path;
  // The progress line on standard error.
  run::progress_choice progress = run::progress_choice::automatic;

  // Which pairs the run covers, for the outputs that say so: slice `shard`
  // of `shards` of the first genomes, and the option that chose the pairs
  // ("--only", "--pairs"), empty when none did.
  unsigned int shard = 1;
  unsigned int shards = 1;
  std::string chosen_by;
};

}  // namespace morvel::outputs

#endif  // MORVEL_OUTPUTS_OUTPUT_REQUEST_H
