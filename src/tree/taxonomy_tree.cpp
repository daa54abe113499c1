#include "tree/taxonomy_tree.h"

#include <map>
#include <utility>

namespace morvel::tree {

std::vector<std::string> lineage_taxa(const std::string& lineage) {
  std::vector<std::string> taxa;
  std::size_t start = 0;
  while (start <= lineage.size()) {
    std::size_t end = lineage.find(';', start);
    if (end == std::string::npos) end = lineage.size();
    std::size_t first = lineage.find_first_not_of(" \t", start);
    std::size_t last = end;
    while (last > start && (lineage[last - 1] == ' ' || lineage[last - 1] == '\t' ||
                            (end == lineage.size() && lineage[last - 1] == '.')))
      --last;
    if (first != std::string::npos && first < last)
      taxa.push_back(lineage.substr(first, last - first));
    start = end + 1;
  }
  return taxa;
}

namespace {

// The taxa as a trie: each node a taxon below its parent taxon, with its
// members (child taxa and genomes) in order of first appearance.
struct taxon {
  std::string name;
  std::vector<std::pair<bool, int>> members;  // (is a genome, index of the genome or taxon)
  std::map<std::string, int> child_by_name;
  int genomes = 0;  // below it, at any depth
  int child_taxa = 0;
};

class taxonomy_builder {
 public:
  explicit taxonomy_builder(const std::vector<taxon_path>& genomes) : genomes_(genomes) {
    taxa_.emplace_back();
    for (std::size_t g = 0; g < genomes.size(); ++g) place(static_cast<int>(g));
  }

  phylo_tree build() {
    phylo_tree tree;
    emit(0, -1, tree);
    return tree;
  }

 private:
  void place(int genome) {
    std::vector<std::string> path = lineage_taxa(genomes_[genome].lineage);
    if (!genomes_[genome].organism.empty()) path.push_back(genomes_[genome].organism);
    int at = 0;
    ++taxa_[0].genomes;
    for (const std::string& name : path) {
      auto found = taxa_[at].child_by_name.find(name);
      int next;
      if (found != taxa_[at].child_by_name.end()) {
        next = found->second;
      } else {
        next = static_cast<int>(taxa_.size());
        taxa_.emplace_back();
        taxa_[next].name = name;
        taxa_[at].child_by_name.emplace(name, next);
        taxa_[at].members.emplace_back(false, next);
        ++taxa_[at].child_taxa;
      }
      at = next;
      ++taxa_[at].genomes;
    }
    taxa_[at].members.emplace_back(true, genome);
  }

  // Adds what taxon `t` stands for below `parent`: nothing of its own when
  // it holds one genome (the genome hangs from `parent`) or only one child
  // taxon (which groups the same genomes and is narrower).
  void emit(int t, int parent, phylo_tree& tree) {
    const taxon& here = taxa_[t];
    const bool one_taxon_only = here.child_taxa == 1 && here.members.size() == 1;
    int node = parent;
    if (here.genomes >= 2 && !one_taxon_only) node = tree.add_node(parent, here.name);
    for (const auto& [is_genome, index] : here.members) {
      if (is_genome)
        tree.add_node(node, genomes_[index].name);
      else
        emit(index, node, tree);
    }
  }

  const std::vector<taxon_path>& genomes_;
  std::vector<taxon> taxa_;  // entry 0: above every taxon, unlabelled
};

}  // namespace

phylo_tree taxonomy_tree(const std::vector<taxon_path>& genomes) {
  return taxonomy_builder(genomes).build();
}

}  // namespace morvel::tree
