#ifndef MORVEL_TREE_RANDOM_TREE_H
#define MORVEL_TREE_RANDOM_TREE_H

#include <cstdint>

#include "tree/phylo_tree.h"

namespace morvel::tree {

// A pseudo-random source that gives the same numbers for a seed on every
// platform and library (xoshiro256**, seeded through splitmix64): the
// standard distributions differ between library versions, so nothing here
// uses them.
class random_source {
 public:
  explicit random_source(std::uint64_t seed);
  std::uint64_t next();
  // Uniform in [0, bound), bound > 0, without modulo bias.
  std::uint64_t below(std::uint64_t bound);
  // Uniform in [0, 1), on a grid of 2^-53.
  double unit();

 private:
  std::uint64_t state_[4];
};

// A random rooted binary tree with `leaves` (>= 2) leaves, grown as a Yule
// process: from a cherry, a leaf picked uniformly splits into two until
// there are enough. Leaves are named t1, t2, ... in the order they are
// written; internal nodes have no label. Every branch has a length drawn
// uniformly from (0, 2), so that its mean is 1 and a rate per unit of
// length is also a mean per branch.
phylo_tree random_tree(int leaves, random_source& random);

}  // namespace morvel::tree

#endif  // MORVEL_TREE_RANDOM_TREE_H
