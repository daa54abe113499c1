#ifndef MORVEL_OPTIONS_H
#define MORVEL_OPTIONS_H

#include <string>
#include <vector>

#include "inputs/gene_choice.h"
#include "inputs/gene_vocabulary.h"
#include "outputs/history_source.h"
#include "outputs/phylip.h"
#include "outputs/report/report_limits.h"
#include "run/progress.h"
#include "scenario/search_level.h"

namespace morvel::cli {

// What the command line asks for. Filled by getoptions (morvel.h); read by
// the driver and by the outputs it sets up (outputs/pair_outputs.h).
struct options {
  std::string filename;         // -f / --file
  bool print_distance = false;  // -d / --distance
  // --circular=GENE: every genome is rotated (and mirrored where needed) to
  // begin with GENE in forward orientation before any comparison.
  bool circular = false;
  std::string circular_gene;
  // --threads N: pairs computed on N threads (0: one per core); the output
  // does not depend on it.
  unsigned int threads = 1;
  // --shard K/M: only the K-th of M contiguous slices of the first genome
  // index (1 <= K <= M); 1/1 is the whole loop.
  unsigned int shard = 1;
  unsigned int shards = 1;
  // --report FILE: the HTML page of all pairs is written to FILE as well.
  std::string report_file;
  // --lengths FILE: a tab-separated table of every pair (lengths and steps of
  // each kind) is written to FILE as well.
  std::string lengths_file;
  // --json FILE: every pair's scenario, as JSON Lines, is written to FILE as
  // well.
  std::string json_file;
  // --phylip[=min|max|mean]: the distance matrix instead of the pair lines.
  bool phylip = false;
  outputs::phylip_mode phylip_kind = outputs::phylip_mode::directional;
  // --progress / --quiet: the progress line on standard error; the last wins.
  run::progress_choice progress = run::progress_choice::automatic;
  // --newick FILE: the neighbour-joining tree in Newick format, built from the
  // symmetric matrix that --newick-matrix chooses (min, max or mean).
  std::string newick_file;
  outputs::phylip_mode newick_kind = outputs::phylip_mode::mean;
  bool newick_kind_chosen = false;  // --newick-matrix given
  // --only NAME (repeatable): only the pairs with a genome of that name as
  // first or second genome. --pairs FILE: exactly the pairs listed there.
  std::vector<std::string> only;
  std::string pairs_file;
  // --merge FILE (repeatable): no pair is computed; the lengths are read from
  // these outputs of --shard runs, in this order (see inputs/merge.h).
  std::vector<std::string> merge_files;

  // Whether the outputs need the length of every ordered pair.
  bool needs_every_pair() const { return phylip || !newick_file.empty(); }
  // Whether the user chose the pairs (--only or --pairs).
  bool selects_pairs() const { return !only.empty() || !pairs_file.empty(); }
  // --improve[=N]: more time for shorter scenarios (scenario/search_level.h).
  scenario::search_level level = scenario::search_level::procedure;
  // --input-format=genbank|gff3|text: the format of -f, instead of telling
  // it from the content. --names=organism: annotated records named by
  // organism and accession instead of the accession alone.
  morvel::inputs::format_choice input_format = morvel::inputs::format_choice::detect;
  morvel::inputs::genome_naming genome_names = morvel::inputs::genome_naming::accession;
  // --genes=common, --leave-out-genes PATTERN, --leave-out-genome NAME
  // (repeatable): the genes and genomes compared (inputs/gene_choice.h).
  morvel::inputs::gene_choice choice;
  // --gene-vocabulary KIND: the vocabulary of every record, on text too;
  // --gene-names FILE: the user's synonyms (inputs/gene_vocabulary.h).
  bool vocabulary_chosen = false;
  morvel::inputs::vocabulary_kind vocabulary = morvel::inputs::vocabulary_kind::as_written;
  std::string synonyms_file;
  // --write-compared FILE: the gene orders as compared, in the text format.
  std::string compared_file;
  // --lineages FILE: each genome's lineage, by name (inputs/lineages.h).
  std::string lineages_file;
  // --genomes FILE: one row per compared genome (outputs/genomes_writer.h).
  std::string genomes_file;
  // --ancestors=taxonomy|distance|FILE, --ancestors-outgroup=NAME[,NAME...],
  // --ancestors-prune: the history of the gene orders on a tree
  // (outputs/history_source.h; its tree is empty when not asked), written to
  // the files of --events, --events-json, --ancestors-orders and
  // --ancestors-tree.
  outputs::ancestors_request ancestors;
  std::string events_file;
  std::string events_json_file;
  std::string ancestors_orders_file;
  std::string ancestors_tree_file;
  // What a --report page may hold: the defaults, which test hooks narrow.
  outputs::report_limits report = {};
};

// The largest --threads value accepted.
constexpr unsigned int max_threads = 1024;

}  // namespace morvel::cli

#endif  // MORVEL_OPTIONS_H
