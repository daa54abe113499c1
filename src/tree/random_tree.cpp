#include "tree/random_tree.h"

#include <string>
#include <vector>

namespace morvel::tree {

namespace {

std::uint64_t splitmix64(std::uint64_t& x) {
  std::uint64_t z = (x += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

}  // namespace

random_source::random_source(std::uint64_t seed) {
  for (std::uint64_t& word : state_) word = splitmix64(seed);
}

std::uint64_t random_source::next() {
  const std::uint64_t result = rotl(state_[1] * 5, 7) * 9;
  const std::uint64_t t = state_[1] << 17;
  state_[2] ^= state_[0];
  state_[3] ^= state_[1];
  state_[1] ^= state_[2];
  state_[0] ^= state_[3];
  state_[2] ^= t;
  state_[3] = rotl(state_[3], 45);
  return result;
}

std::uint64_t random_source::below(std::uint64_t bound) {
  // Draws in the top part of the range that is not a whole number of
  // `bound`s are thrown away, so that every remainder is equally likely.
  const std::uint64_t limit = -bound % bound;  // 2^64 mod bound
  for (;;) {
    const std::uint64_t x = next();
    if (x >= limit) return x % bound;
  }
}

double random_source::unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

phylo_tree random_tree(int leaves, random_source& random) {
  phylo_tree tree;
  const int root = tree.add_node(-1, "");
  std::vector<int> tips{tree.add_node(root, ""), tree.add_node(root, "")};
  while (static_cast<int>(tips.size()) < leaves) {
    const std::size_t pick = random.below(tips.size());
    const int split = tips[pick];
    tips[pick] = tree.add_node(split, "");
    tips.push_back(tree.add_node(split, ""));
  }
  for (std::size_t node = 0; node < tree.nodes.size(); ++node) {
    if (static_cast<int>(node) == root) continue;
    // (0, 2): a zero length would make a branch without a chance of events.
    double length = 0;
    while (length == 0) length = 2 * random.unit();
    tree.nodes[node].length = length;
    tree.nodes[node].has_length = true;
  }
  int number = 0;
  for (int leaf : tree.leaves_below(root))
    tree.nodes[static_cast<std::size_t>(leaf)].label = "t" + std::to_string(++number);
  return tree;
}

}  // namespace morvel::tree
