#ifndef MORVEL_TREE_TAXONOMY_TREE_H
#define MORVEL_TREE_TAXONOMY_TREE_H

#include <string>
#include <vector>

#include "tree/phylo_tree.h"

namespace morvel::tree {

// What the taxonomy knows of one genome: its name (the leaf's label), its
// organism (the species, or whatever the record names) and its lineage as a
// GenBank record writes it ("Eukaryota; Metazoa; Chordata; ... Myotis.").
struct taxon_path {
  std::string name;
  std::string organism;
  std::string lineage;
};

// The taxa of a lineage, from the broadest: split at ';', blanks around
// each taxon and the closing '.' removed, empty taxa dropped.
std::vector<std::string> lineage_taxa(const std::string& lineage);

// The tree of the genomes' taxonomy: one leaf per genome, in the order
// given, below one internal node per taxon that groups at least two of the
// genomes, labelled by the taxon (the organism counts as the last taxon, so
// that genomes of one species hang from it). A chain of taxa that all group
// the same genomes is one node, labelled by its narrowest taxon; a genome
// hangs from the narrowest taxon it shares with another genome. Children
// keep the order of their first genome; nodes may have many children. The
// root is the narrowest taxon every genome shares, or an unlabelled node when
// they share none.
phylo_tree taxonomy_tree(const std::vector<taxon_path>& genomes);

}  // namespace morvel::tree

#endif  // MORVEL_TREE_TAXONOMY_TREE_H
