/*
 * Checks the seeded random generator and the random tree builder. The raw output of random_source
 * must match known values for seed 42, and below and unit must stay in range and spread evenly.
 * random_tree must build a binary tree whose leaves, from left to right, are named t1 to tn and
 * whose branch lengths lie between 0 and 2. The same seed must give the same tree, and four-leaf
 * trees must be balanced as often as the Yule process expects.
 */
#include "tree/random_tree.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tree/newick.h"

namespace {

using morvel::tree::random_source;
using morvel::tree::random_tree;

TEST(random_source, follows_the_published_generator) {
  // From a separate implementation of splitmix64 and xoshiro256** written
  // from their published descriptions (tests/tools/xoshiro_reference.py).
  random_source random(42);
  // Fixed values pin the exact stream, so any change to seeding or to the generator shows here
  // before it silently changes every seeded tree.
  EXPECT_EQ(random.next(), 0x15780b2e0c2ec716ULL);
  EXPECT_EQ(random.next(), 0x6104d9866d113a7eULL);
  EXPECT_EQ(random.next(), 0xae17533239e499a1ULL);
}

TEST(random_source, below_is_uniform_and_in_range) {
  random_source random(7);
  for (std::uint64_t bound : {1ULL, 2ULL, 3ULL, 10ULL, 37ULL}) {
    std::vector<int> counts(bound, 0);
    // 20000 draws per possible value; with p = 1/bound the binomial deviation sqrt(20000 * (1 -
    // p)) is at most about 141, so 800 is more than five deviations, and bound 1 must give exactly
    // 20000 zeros.
    const int draws = 20000 * static_cast<int>(bound);
    for (int draw = 0; draw < draws; ++draw) {
      const std::uint64_t x = random.below(bound);
      ASSERT_LT(x, bound);
      ++counts[x];
    }
    // Each count is binomial around 20000 with a deviation near 141.
    for (int count : counts) EXPECT_NEAR(count, 20000, 800) << "bound " << bound;
  }
  for (int draw = 0; draw < 10000; ++draw) {
    // unit must be at least 0 and strictly below 1.
    const double u = random.unit();
    ASSERT_GE(u, 0.0);
    ASSERT_LT(u, 1.0);
  }
}

TEST(random_tree, binary_with_named_leaves_and_lengths_in_range) {
  for (int leaves : {2, 3, 5, 50, 200}) {
    random_source random(static_cast<std::uint64_t>(leaves));
    const auto tree = random_tree(leaves, random);
    const auto tips = tree.leaves_below(tree.root);
    ASSERT_EQ(tips.size(), static_cast<std::size_t>(leaves));
    // A binary tree with n leaves has n - 1 inner nodes, so 2n - 1 nodes in all: 5 leaves give 9.
    EXPECT_EQ(tree.nodes.size(), static_cast<std::size_t>(2 * leaves - 1));
    for (std::size_t k = 0; k < tips.size(); ++k)
      EXPECT_EQ(tree.nodes[static_cast<std::size_t>(tips[k])].label, "t" + std::to_string(k + 1));
    for (std::size_t node = 0; node < tree.nodes.size(); ++node) {
      const auto& n = tree.nodes[node];
      if (!n.children.empty()) {
        EXPECT_EQ(n.children.size(), 2u);
      }
      // The root has no branch above it, so it is skipped before the length checks.
      if (static_cast<int>(node) == tree.root) continue;
      EXPECT_TRUE(n.has_length);
      EXPECT_GT(n.length, 0.0);
      EXPECT_LT(n.length, 2.0);
    }
  }
}

TEST(random_tree, the_same_seed_gives_the_same_tree) {
  // The neighbouring seed must give a different tree, so the seed really reaches the shape or the
  // lengths.
  random_source first(2026), second(2026), other(2027);
  const std::string a = morvel::tree::write_newick(random_tree(30, first), true);
  EXPECT_EQ(a, morvel::tree::write_newick(random_tree(30, second), true));
  EXPECT_NE(a, morvel::tree::write_newick(random_tree(30, other), true));
}

TEST(random_tree, four_leaves_are_balanced_a_third_of_the_time) {
  // Under the Yule process the second split hits the other cherry leaf with
  // probability 1/3 (two of the three leaves lie on the same side).
  random_source random(11);
  const int trees = 30000;
  int balanced = 0;
  for (int k = 0; k < trees; ++k) {
    const auto tree = random_tree(4, random);
    const auto& top = tree.nodes[static_cast<std::size_t>(tree.root)].children;
    // A four-leaf root splits 2 + 2 or 1 + 3, so a first child with two leaves means a balanced
    // tree; with 30000 trees the standard error is about 0.0027, making 0.015 more than five
    // errors.
    if (tree.leaves_below(top[0]).size() == 2) ++balanced;
  }
  EXPECT_NEAR(static_cast<double>(balanced) / trees, 1.0 / 3, 0.015);
}

}  // namespace
