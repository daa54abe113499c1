#ifndef MORVEL_OUTPUTS_HISTORY_SOURCE_H
#define MORVEL_OUTPUTS_HISTORY_SOURCE_H

#include <string>
#include <vector>

#include "genom.h"
#include "history/lineage_history.h"
#include "outputs/phylip.h"
#include "scenario/pair_scenario.h"
#include "tree/taxonomy_tree.h"

namespace morvel::outputs {

// What --ancestors and its companions ask for.
struct ancestors_request {
  // "taxonomy", "distance", or the path of a Newick file.
  std::string tree;
  std::vector<std::string> outgroup;  // leaf names; empty: none given
  bool prune = false;                 // leaves without a genome and genomes without a leaf go
  scenario::search_level level = scenario::search_level::procedure;
  phylip_mode distance_fold = phylip_mode::mean;  // the distance tree's matrix, as --newick's
  std::string input;                              // the gene-order file, for messages
};

// The tree of a request before the history: read from the Newick file, made
// from the lineages (`lineages`, one per genome, by position), or joined
// from the lengths of every pair at the request's level; rooted by the
// outgroup when one is given (at its midpoint for the distance tree
// otherwise); its leaves matched to `names` and, with `prune`, cut down to
// those that match. Leaf labels are genome names. False, with one line for
// the user in `error`, for every fault a user can make: a tree file that
// cannot be read or is no Newick text, duplicate leaves, a leaf without a
// genome or a genome without a leaf (without `prune`), fewer than two
// genomes in the tree, an unrooted tree without an outgroup, an outgroup
// that is no leaf, no lineage at all for the taxonomy. `notes` gets lines
// for standard error that are no error (what pruning left out).
bool ancestors_tree(const ancestors_request& request, const std::vector<genom>& genomes,
                    const std::vector<std::string>& names,
                    const std::vector<tree::taxon_path>& lineages, tree::phylo_tree& out,
                    std::vector<std::string>& notes, std::string& error);

// ancestors_tree, then the inferred history of the genomes' orders on it
// (history::infer_history at the request's level). `gene_names` is the
// genomes' gene-name table.
bool infer_ancestors(const ancestors_request& request, const std::vector<genom>& genomes,
                     const std::vector<std::string>& names,
                     const std::vector<std::string>& gene_names,
                     const std::vector<tree::taxon_path>& lineages, history::lineage_history& out,
                     std::vector<std::string>& notes, std::string& error);

}  // namespace morvel::outputs

#endif  // MORVEL_OUTPUTS_HISTORY_SOURCE_H
