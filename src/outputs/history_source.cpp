/*
 * Builds the tree --ancestors asks for and infers the lineage history on it. ancestors_tree takes
 * the tree from the lineages, from neighbour joining of pairwise scenario lengths, or from a
 * Newick file. It then matches leaves to genome names, pruning when asked, and roots the tree by
 * the outgroup or, for the distance tree, at its midpoint. Each step puts a user fault into
 * `error` as one line and stops the chain. infer_ancestors then gives each leaf its genome's gene
 * order and hands the tree to history::infer_history.
 */
#include "outputs/history_source.h"

#include <unordered_map>

#include "history/infer_history.h"
#include "inputs/tree_file.h"
#include "outputs/nj_tree.h"
#include "scenario/gene_order_ids.h"
#include "tree/rooting.h"

namespace morvel::outputs {

namespace {

std::string quoted(const std::string& name) { return "'" + name + "'"; }

// The neighbour-joining tree as --newick makes it, as a tree of nodes: the
// base (unrooted, with up to three branches) is the root.
tree::phylo_tree distance_tree(const ancestors_request& request, const std::vector<genom>& genomes,
                               const std::vector<std::string>& names) {
  const std::size_t n = genomes.size();
  const scenario::gene_order_ids ids(genomes);
  // Each pair of distinct orders is computed once.
  std::vector<unsigned int> by_orders(static_cast<std::size_t>(ids.count()) * ids.count(), 0);
  // The first genome that holds each order stands in for every genome with that order.
  std::vector<int> first_of(ids.count(), -1);
  for (std::size_t g = 0; g < n; ++g)
    if (first_of[ids.of(static_cast<unsigned int>(g))] < 0)
      first_of[ids.of(static_cast<unsigned int>(g))] = static_cast<int>(g);
  scenario::pair_scenario scenarios(request.level);
  for (unsigned int a = 0; a < ids.count(); ++a)
    for (unsigned int b = 0; b < ids.count(); ++b)
      if (a != b)
        by_orders[static_cast<std::size_t>(a) * ids.count() + b] =
            scenarios.length(genomes[first_of[a]], genomes[first_of[b]]);
  // Expanded back to an n by n matrix over genomes through each genome's order id, so two genomes
  // with equal orders are 0 apart.
  std::vector<unsigned int> lengths(n * n, 0);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j)
      lengths[i * n + j] =
          by_orders[static_cast<std::size_t>(ids.of(static_cast<unsigned int>(i))) * ids.count() +
                    ids.of(static_cast<unsigned int>(j))];
  // Leaves of joined are numbered as genomes, so node < joined.leaves is genome `node`, and the
  // last node is the base.
  const nj_tree joined = neighbour_joining(symmetric_lengths(lengths, n, request.distance_fold), n);
  tree::phylo_tree out;
  if (joined.children.empty()) return out;
  // Node by node from the base, keeping the order of the joins' members.
  std::vector<std::pair<std::size_t, int>> stack{{joined.children.size() - 1, -1}};
  // A node's branch length is recorded while its parent is visited, so it is set before the node
  // is popped and added.
  std::vector<double> length_of(joined.children.size(), 0);
  while (!stack.empty()) {
    const auto [node, parent] = stack.back();
    stack.pop_back();
    const int made = out.add_node(parent, node < joined.leaves ? names[node] : "");
    // The base gets no length.
    if (parent >= 0) {
      out.nodes[made].length = length_of[node];
      out.nodes[made].has_length = true;
    }
    const auto& branches = joined.children[node];
    // Children are pushed in reverse, so the first child is popped and added first and the joins'
    // order is kept.
    for (auto b = branches.rbegin(); b != branches.rend(); ++b) {
      length_of[b->node] = b->length;
      stack.emplace_back(b->node, made);
    }
  }
  return out;
}

bool taxonomy(const ancestors_request& request, const std::vector<std::string>& names,
              const std::vector<tree::taxon_path>& lineages, tree::phylo_tree& out,
              std::string& error) {
  bool any = false;
  for (const tree::taxon_path& path : lineages) any = any || !path.lineage.empty();
  // Refused when no genome has a lineage, or when there is not one lineage per name. Otherwise a
  // single non-empty lineage is enough.
  if (!any || lineages.size() != names.size()) {
    error = "morvel: --ancestors=taxonomy needs the lineages of the genomes, and " + request.input +
            " gives none (GenBank records give them under ORGANISM)";
    return false;
  }
  out = tree::taxonomy_tree(lineages);
  return true;
}

bool user_tree(const ancestors_request& request, tree::phylo_tree& out, bool& rooted,
               std::string& error) {
  tree::newick_reading read;
  if (!inputs::read_tree_file(request.tree, read, error)) return false;
  out = std::move(read.tree);
  // `rooted` tells root_tree whether the tree as read needs an outgroup.
  rooted = read.rooted;
  return true;
}

// Matches leaves to genomes; with prune, keeps only leaves that match.
bool match_leaves(const ancestors_request& request, const std::vector<std::string>& names,
                  const std::string& tree_name, tree::phylo_tree& t,
                  std::vector<std::string>& notes, std::string& error) {
  // Duplicates are refused first, so each label below names a single leaf.
  const std::vector<std::string> twice = tree::duplicate_leaves(t);
  if (!twice.empty()) {
    error = "morvel: " + tree_name + " has the leaf " + quoted(twice.front()) + " more than once";
    return false;
  }
  std::unordered_map<std::string, int> genome_of;
  // emplace keeps the first genome of a repeated name.
  for (std::size_t g = 0; g < names.size(); ++g) genome_of.emplace(names[g], static_cast<int>(g));
  std::vector<bool> keep(t.nodes.size(), true), in_tree(names.size(), false);
  std::size_t pruned = 0;
  // Without prune, the first leaf that names no genome is an error. With prune, that leaf is
  // marked to be dropped and counted.
  for (int leaf : t.leaves_below(t.root)) {
    auto found = genome_of.find(t.nodes[leaf].label);
    if (found != genome_of.end()) {
      in_tree[found->second] = true;
      continue;
    }
    if (!request.prune) {
      error = "morvel: the leaf " + quoted(t.nodes[leaf].label) + " of " + tree_name +
              " names no genome of " + request.input +
              " (--ancestors-prune leaves such leaves out)";
      return false;
    }
    keep[leaf] = false;
    ++pruned;
  }
  std::size_t outside = 0;
  // A genome without a leaf is an error without prune and is only counted with it, since it simply
  // has no leaf in the history.
  for (std::size_t g = 0; g < names.size(); ++g) {
    if (in_tree[g]) continue;
    if (!request.prune) {
      error = "morvel: the genome " + quoted(names[g]) + " of " + request.input +
              " is no leaf of " + tree_name +
              " (--ancestors-prune leaves such genomes out of the history)";
      return false;
    }
    ++outside;
  }
  // The note is added whenever prune is set, even when both counts are 0. The tree is rebuilt only
  // when a leaf was dropped.
  if (request.prune) {
    notes.push_back("morvel: --ancestors-prune: " + std::to_string(pruned) + " leaves of " +
                    tree_name + " pruned (no genome), " + std::to_string(outside) +
                    " genomes left out of the history (no leaf)");
    if (pruned > 0) t = tree::pruned_to(t, keep);
  }
  // Checked after pruning, so a tree cut down below two matching leaves is refused.
  if (t.root < 0 || t.leaves_below(t.root).size() < 2) {
    error = "morvel: " + tree_name + " holds fewer than two genomes of " + request.input;
    return false;
  }
  return true;
}

bool root_tree(const ancestors_request& request, const std::string& tree_name, bool rooted,
               tree::phylo_tree& t, std::string& error) {
  // Without an outgroup, the distance tree is rooted at its midpoint. A tree marked rooted, which
  // includes the taxonomy tree, stays as it is. An unrooted file is refused.
  if (request.outgroup.empty()) {
    if (request.tree == "distance") {
      t = tree::rooted_at_midpoint(t);
      return true;
    }
    if (rooted) return true;
    error = "morvel: " + tree_name +
            " is unrooted: name its outgroup with --ancestors-outgroup=NAME[,NAME...], or write "
            "the tree rooted";
    return false;
  }
  std::unordered_map<std::string, int> leaf_of;
  for (int leaf : t.leaves_below(t.root)) leaf_of.emplace(t.nodes[leaf].label, leaf);
  std::vector<int> outgroup;
  for (const std::string& name : request.outgroup) {
    auto found = leaf_of.find(name);
    if (found == leaf_of.end()) {
      error = "morvel: --ancestors-outgroup: " + quoted(name) + " is no leaf of " + tree_name;
      return false;
    }
    outgroup.push_back(found->second);
  }
  // Counts are compared, so a repeated outgroup name counts twice. For example, {A, A} in a tree
  // with leaves A and B is refused.
  if (outgroup.size() >= leaf_of.size()) {
    error =
        "morvel: --ancestors-outgroup names every leaf of " + tree_name + "; it must leave one out";
    return false;
  }
  t = tree::rooted_by_outgroup(t, outgroup).tree;
  return true;
}

}  // namespace

bool ancestors_tree(const ancestors_request& request, const std::vector<genom>& genomes,
                    const std::vector<std::string>& names,
                    const std::vector<tree::taxon_path>& lineages, tree::phylo_tree& out,
                    std::vector<std::string>& notes, std::string& error) {
  // `rooted` starts true, so the taxonomy tree counts as rooted. Only the distance tree sets it
  // false, and a file sets it as read.
  bool rooted = true;
  std::string tree_name;
  if (request.tree == "taxonomy") {
    tree_name = "the taxonomy tree";
    if (!taxonomy(request, names, lineages, out, error)) return false;
  } else if (request.tree == "distance") {
    tree_name = "the distance tree";
    out = distance_tree(request, genomes, names);
    rooted = false;
  } else {
    tree_name = "the tree in " + request.tree;
    if (!user_tree(request, out, rooted, error)) return false;
  }
  // Rooting comes after matching, so outgroup names are looked up among the leaves left after
  // pruning.
  return match_leaves(request, names, tree_name, out, notes, error) &&
         root_tree(request, tree_name, rooted, out, error);
}

bool infer_ancestors(const ancestors_request& request, const std::vector<genom>& genomes,
                     const std::vector<std::string>& names,
                     const std::vector<std::string>& gene_names,
                     const std::vector<tree::taxon_path>& lineages, history::lineage_history& out,
                     std::vector<std::string>& notes, std::string& error) {
  tree::phylo_tree t;
  if (!ancestors_tree(request, genomes, names, lineages, t, notes, error)) return false;
  std::unordered_map<std::string, int> genome_of;
  for (std::size_t g = 0; g < names.size(); ++g) genome_of.emplace(names[g], static_cast<int>(g));
  // One order per node, indexed by node number. Only leaves get one, and inner nodes keep an empty
  // order.
  std::vector<std::vector<int>> leaf_orders(t.nodes.size());
  for (int leaf : t.leaves_below(t.root))
    leaf_orders[leaf] = genomes[genome_of.at(t.nodes[leaf].label)].getChromosom();
  out = history::infer_history(t, leaf_orders, gene_names, request.level);
  return true;
}

}  // namespace morvel::outputs
