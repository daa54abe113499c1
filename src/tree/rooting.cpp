#include "tree/rooting.h"

#include <algorithm>
#include <set>
#include <tuple>
#include <utility>

namespace morvel::tree {

namespace {

// One end of a branch seen from the other node.
struct neighbour {
  int node;
  double length;
  bool has_length;
};

// The tree without direction: each node's children as written, then its
// parent.
std::vector<std::vector<neighbour>> neighbours_of(const phylo_tree& tree) {
  std::vector<std::vector<neighbour>> out(tree.nodes.size());
  for (std::size_t v = 0; v < tree.nodes.size(); ++v)
    for (int child : tree.nodes[v].children) {
      const tree_node& c = tree.nodes[static_cast<std::size_t>(child)];
      out[v].push_back({child, c.length, c.has_length});
    }
  for (std::size_t v = 0; v < tree.nodes.size(); ++v) {
    const tree_node& n = tree.nodes[v];
    if (n.parent >= 0) out[v].push_back({n.parent, n.length, n.has_length});
  }
  return out;
}

// Where the new root goes: at `node`, or (when `far` >= 0) on the branch
// from `node` to `far`, `from_node` along it; the `node` side is written
// first.
struct root_place {
  int node;
  int far = -1;
  double from_node = 0;
};

// Hangs the unrooted tree from `place`. A node met with exactly one branch
// onward (the old root of a rooted tree) is passed through, its two
// branches joined into one.
phylo_tree hung_from(const phylo_tree& tree, const root_place& place) {
  const auto adjacent = neighbours_of(tree);
  phylo_tree out;
  // (old node, the old node it is entered from, new parent, branch length, has length)
  using visit = std::tuple<int, int, int, double, bool>;
  std::vector<visit> stack;
  if (place.far < 0) {
    stack.emplace_back(place.node, -1, -1, 0.0, false);
  } else {
    const int root = out.add_node(-1, "");
    double length = 0;
    bool has_length = false;
    for (const neighbour& n : adjacent[static_cast<std::size_t>(place.node)])
      if (n.node == place.far) std::tie(length, has_length) = std::pair(n.length, n.has_length);
    // Pushed in reverse: the node side is entered first.
    stack.emplace_back(place.far, place.node, root, length - place.from_node, has_length);
    stack.emplace_back(place.node, place.far, root, place.from_node, has_length);
  }
  while (!stack.empty()) {
    auto [node, from, parent, length, has_length] = stack.back();
    stack.pop_back();
    std::vector<neighbour> onward;
    for (const neighbour& n : adjacent[static_cast<std::size_t>(node)])
      if (n.node != from) onward.push_back(n);
    if (onward.size() == 1 && from >= 0) {
      const neighbour& next = onward.front();
      stack.emplace_back(next.node, node, parent, length + next.length,
                         has_length || next.has_length);
      continue;
    }
    const int copy = out.add_node(parent, tree.nodes[static_cast<std::size_t>(node)].label);
    if (parent >= 0) {
      out.nodes[static_cast<std::size_t>(copy)].length = length;
      out.nodes[static_cast<std::size_t>(copy)].has_length = has_length;
    }
    for (auto n = onward.rbegin(); n != onward.rend(); ++n)
      stack.emplace_back(n->node, node, copy, n->length, n->has_length);
  }
  return out;
}

// The parent of every node, and the nodes in preorder, with the tree hung
// from `start` (without building it).
std::pair<std::vector<int>, std::vector<int>> walk_from(
    const std::vector<std::vector<neighbour>>& adjacent, int start) {
  std::vector<int> parent(adjacent.size(), -1), order;
  std::vector<int> stack{start};
  std::vector<bool> seen(adjacent.size(), false);
  seen[static_cast<std::size_t>(start)] = true;
  while (!stack.empty()) {
    const int node = stack.back();
    stack.pop_back();
    order.push_back(node);
    const auto& next = adjacent[static_cast<std::size_t>(node)];
    for (auto n = next.rbegin(); n != next.rend(); ++n)
      if (!seen[static_cast<std::size_t>(n->node)]) {
        seen[static_cast<std::size_t>(n->node)] = true;
        parent[static_cast<std::size_t>(n->node)] = node;
        stack.push_back(n->node);
      }
  }
  return {parent, order};
}

double usable_length(const neighbour& n) { return n.has_length && n.length > 0 ? n.length : 0; }

const neighbour& branch_between(const std::vector<std::vector<neighbour>>& adjacent, int a, int b) {
  const auto& list = adjacent[static_cast<std::size_t>(a)];
  return *std::find_if(list.begin(), list.end(), [b](const neighbour& n) { return n.node == b; });
}

// Distances from `start` to every node, and the first leaf farthest from it.
std::pair<std::vector<double>, int> farthest_leaf(
    const phylo_tree& tree, const std::vector<std::vector<neighbour>>& adjacent, int start,
    std::vector<int>& parent) {
  std::vector<int> order;
  std::tie(parent, order) = walk_from(adjacent, start);
  std::vector<double> distance(adjacent.size(), 0);
  int best = start;
  for (int node : order) {
    const int up = parent[static_cast<std::size_t>(node)];
    if (up >= 0)
      distance[static_cast<std::size_t>(node)] = distance[static_cast<std::size_t>(up)] +
                                                 usable_length(branch_between(adjacent, node, up));
    if (tree.is_leaf(node) &&
        distance[static_cast<std::size_t>(node)] > distance[static_cast<std::size_t>(best)])
      best = node;
  }
  return {distance, best};
}

}  // namespace

rooted_tree rooted_by_outgroup(const phylo_tree& tree, const std::vector<int>& outgroup) {
  const std::set<int> members(outgroup.begin(), outgroup.end());
  const std::vector<int> leaves = tree.leaves_below(tree.root);
  const auto outside = std::find_if(leaves.begin(), leaves.end(),
                                    [&](int leaf) { return members.count(leaf) == 0; });
  if (outside == leaves.end()) return {tree, false};  // no ingroup: nothing to root by
  const auto adjacent = neighbours_of(tree);
  // Hung from a leaf outside the outgroup, the outgroup's common ancestor is
  // the deepest node above all of them.
  auto [parent, order] = walk_from(adjacent, *outside);
  std::vector<int> inside(tree.nodes.size(), 0), below(tree.nodes.size(), 0);
  for (auto node = order.rbegin(); node != order.rend(); ++node) {
    const auto v = static_cast<std::size_t>(*node);
    if (tree.is_leaf(*node) && *node != *outside) {
      below[v] += 1;
      inside[v] += static_cast<int>(members.count(*node));
    }
    if (parent[v] >= 0) {
      below[static_cast<std::size_t>(parent[v])] += below[v];
      inside[static_cast<std::size_t>(parent[v])] += inside[v];
    }
  }
  const int wanted = static_cast<int>(members.size());
  int ancestor = *outside;
  for (int node : order)
    if (inside[static_cast<std::size_t>(node)] == wanted) ancestor = node;
  rooted_tree out;
  if (below[static_cast<std::size_t>(ancestor)] == wanted) {
    const int up = parent[static_cast<std::size_t>(ancestor)];
    const neighbour& branch = branch_between(adjacent, up, ancestor);
    out.tree = hung_from(tree, {up, ancestor, branch.length / 2});
  } else {
    out.on_branch = false;
    out.tree = hung_from(tree, {ancestor});
  }
  return out;
}

phylo_tree rooted_at_midpoint(const phylo_tree& tree) {
  const auto adjacent = neighbours_of(tree);
  std::vector<int> parent;
  const int first = tree.leaves_below(tree.root).front();
  const int a = farthest_leaf(tree, adjacent, first, parent).second;
  auto [distance, b] = farthest_leaf(tree, adjacent, a, parent);
  const double half = distance[static_cast<std::size_t>(b)] / 2;
  // Climb from b towards a until the point at `half` from a is passed.
  int node = b;
  while (parent[static_cast<std::size_t>(node)] >= 0 &&
         distance[static_cast<std::size_t>(parent[static_cast<std::size_t>(node)])] >= half)
    node = parent[static_cast<std::size_t>(node)];
  const double beyond = distance[static_cast<std::size_t>(node)] - half;
  if (beyond == 0 || parent[static_cast<std::size_t>(node)] < 0) return hung_from(tree, {node});
  return hung_from(
      tree, {parent[static_cast<std::size_t>(node)], node,
             usable_length(branch_between(adjacent, node, parent[static_cast<std::size_t>(node)])) -
                 beyond});
}

phylo_tree pruned_to(const phylo_tree& tree, const std::vector<bool>& keep) {
  std::vector<int> kept_below(tree.nodes.size(), 0);
  for (int node : tree.postorder()) {
    const auto v = static_cast<std::size_t>(node);
    if (tree.is_leaf(node)) kept_below[v] = keep[v] ? 1 : 0;
    for (int child : tree.nodes[v].children)
      kept_below[v] += kept_below[static_cast<std::size_t>(child)];
  }
  phylo_tree out;
  if (tree.root < 0 || kept_below[static_cast<std::size_t>(tree.root)] == 0) return out;
  // The only child that keeps leaves, or -1 when none or several do.
  const auto single_kept_child = [&](int node) {
    int only = -1;
    for (int child : tree.nodes[static_cast<std::size_t>(node)].children)
      if (kept_below[static_cast<std::size_t>(child)] > 0) {
        if (only >= 0) return -1;
        only = child;
      }
    return only;
  };
  int root = tree.root;
  while (single_kept_child(root) >= 0) root = single_kept_child(root);
  // (old node, new parent, branch length, has length)
  std::vector<std::tuple<int, int, double, bool>> stack{{root, -1, 0.0, false}};
  while (!stack.empty()) {
    auto [node, parent, length, has_length] = stack.back();
    stack.pop_back();
    for (int only = single_kept_child(node); only >= 0; only = single_kept_child(node)) {
      const tree_node& next = tree.nodes[static_cast<std::size_t>(only)];
      length += next.length;
      has_length = has_length || next.has_length;
      node = only;
    }
    const tree_node& n = tree.nodes[static_cast<std::size_t>(node)];
    const int copy = out.add_node(parent, n.label);
    if (parent >= 0) {
      out.nodes[static_cast<std::size_t>(copy)].length = length;
      out.nodes[static_cast<std::size_t>(copy)].has_length = has_length;
    }
    for (auto child = n.children.rbegin(); child != n.children.rend(); ++child) {
      const tree_node& c = tree.nodes[static_cast<std::size_t>(*child)];
      if (kept_below[static_cast<std::size_t>(*child)] > 0)
        stack.emplace_back(*child, copy, c.length, c.has_length);
    }
  }
  return out;
}

std::vector<std::string> duplicate_leaves(const phylo_tree& tree) {
  std::set<std::string> seen, reported;
  std::vector<std::string> out;
  for (int leaf : tree.leaves_below(tree.root)) {
    const std::string& label = tree.nodes[static_cast<std::size_t>(leaf)].label;
    if (!seen.insert(label).second && reported.insert(label).second) out.push_back(label);
  }
  return out;
}

}  // namespace morvel::tree
