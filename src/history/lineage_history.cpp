#include "history/lineage_history.h"

#include <unordered_set>

namespace morvel::history {

std::size_t lineage_history::total_events() const {
  std::size_t total = 0;
  for (const scenario::scenario_record& record : branch) total += record.length();
  return total;
}

namespace {

std::string plain_name(const tree::phylo_tree& tree, int node) {
  const tree::tree_node& n = tree.nodes[node];
  if (!n.label.empty() || n.children.empty()) return n.label;
  int first = node, last = node;
  while (!tree.is_leaf(first)) first = tree.nodes[first].children.front();
  while (!tree.is_leaf(last)) last = tree.nodes[last].children.back();
  return tree.nodes[first].label + ".." + tree.nodes[last].label;
}

}  // namespace

std::vector<std::string> node_names_of(const tree::phylo_tree& tree) {
  std::vector<std::string> names(tree.nodes.size());
  std::unordered_set<std::string> taken;
  // Leaves keep their genome names: the orders written for them must read
  // back under the names of the genomes.
  for (std::size_t node = 0; node < tree.nodes.size(); ++node)
    if (tree.nodes[node].children.empty()) {
      names[node] = tree.nodes[node].label;
      taken.insert(names[node]);
    }
  for (int node : tree.preorder()) {
    if (tree.is_leaf(node)) continue;
    const std::string base = plain_name(tree, node);
    std::string name = base;
    // The suffix counts on from 2 past every name already given, whether a
    // node was given it or written it so itself.
    for (int repeat = 2; !taken.insert(name).second; ++repeat)
      name = base + "#" + std::to_string(repeat);
    names[node] = name;
  }
  return names;
}

}  // namespace morvel::history
