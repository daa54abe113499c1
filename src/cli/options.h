#ifndef MORVEL_OPTIONS_H
#define MORVEL_OPTIONS_H

#include <string>
#include <vector>

#include "inputs/gene_choice.h"
#include "inputs/gene_vocabulary.h"
#include "outputs/history_source.h"
#include "outputs/output_request.h"
#include "scenario/search_level.h"

namespace morvel::cli {

// What the command line asks for. Filled by getoptions (morvel.h); read by
// the driver, which makes the outputs' request from it (make_request).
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
  // What the outputs are asked for, as far as options say it: the options
  // of the registered outputs (--report, --phylip, --newick, --lengths,
  // --json, see outputs/run_output.h) and of the files written before the
  // pairs (outputs/before_pairs_files.h) fill it, and so do --progress,
  // --quiet and --newick-matrix; make_request adds the rest.
  outputs::output_request outputs;
  bool newick_kind_chosen = false;  // --newick-matrix given
  // --only NAME (repeatable): only the pairs with a genome of that name as
  // first or second genome. --pairs FILE: exactly the pairs listed there.
  std::vector<std::string> only;
  std::string pairs_file;
  // --merge FILE (repeatable): no pair is computed; the lengths are read from
  // these outputs of --shard runs, in this order (see inputs/merge.h).
  std::vector<std::string> merge_files;

  // Whether the user chose the pairs (--only or --pairs).
  bool selects_pairs() const { return !only.empty() || !pairs_file.empty(); }
  // --improve[=N]: more time for shorter scenarios (scenario/search_level.h).
  scenario::search_level level = scenario::search_level::procedure;
  // --input-format=genbank|gff3|text: the format of -f, instead of telling
  // it from the content. --names=organism: annotated records named by
  // organism and accession instead of the accession alone.
  morvel::inputs::format_choice input_format;  // nothing: told from the content
  morvel::inputs::genome_naming genome_names = morvel::inputs::genome_naming::accession;
  // --genes=common, --leave-out-genes PATTERN, --leave-out-genome NAME
  // (repeatable): the genes and genomes compared (inputs/gene_choice.h).
  morvel::inputs::gene_choice choice;
  // --gene-vocabulary KIND: the vocabulary of every record, on text too;
  // --gene-names FILE: the user's synonyms (inputs/gene_vocabulary.h).
  bool vocabulary_chosen = false;
  morvel::inputs::vocabulary_kind vocabulary = morvel::inputs::vocabulary_kind::as_written;
  std::string synonyms_file;
  // --lineages FILE: each genome's lineage, by name (inputs/lineages.h).
  std::string lineages_file;
  // --ancestors=taxonomy|distance|FILE, --ancestors-outgroup=NAME[,NAME...],
  // --ancestors-prune: the history of the gene orders on a tree
  // (outputs/history_source.h; its tree is empty when not asked), written to
  // the files of --events, --events-json, --ancestors-orders and
  // --ancestors-tree (their paths are in `outputs`).
  outputs::ancestors_request ancestors;
};

// The largest --threads value accepted.
constexpr unsigned int max_threads = 1024;

}  // namespace morvel::cli

#endif  // MORVEL_OPTIONS_H
