// Orders from the adjacencies most of a few orders share: the centre of
// three one-event neighbours comes back, every result is a signed
// permutation of the genes, and the caps' adjacencies are kept.

#include "history/adjacency_median.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <utility>
#include <vector>

#include "permutations.h"

namespace {

using morvel::history::majority_adjacency_orders;
using order = std::vector<int>;

std::vector<order> medians_of(const std::vector<order>& orders) {
  std::vector<const order*> pointers;
  for (const order& o : orders) pointers.push_back(&o);
  return majority_adjacency_orders(pointers);
}

bool is_signed_permutation(const order& o, std::size_t genes) {
  std::vector<int> seen(genes + 1, 0);
  for (int g : o) {
    if (g == 0 || static_cast<std::size_t>(std::abs(g)) > genes) return false;
    ++seen[static_cast<std::size_t>(std::abs(g))];
  }
  return o.size() == genes &&
         std::count(seen.begin() + 1, seen.end(), 1) == static_cast<long>(genes);
}

TEST(MajorityAdjacencyOrders, GivesBackTheCentreOfOneEventNeighbours) {
  struct median_case {
    const char* what;
    std::vector<order> orders;
    order centre;  // every result
  };
  const order identity = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  // Each event breaks adjacencies of the centre that the others keep.
  const std::vector<median_case> cases = {
      {"three equal orders", {identity, identity, identity}, identity},
      {"an inversion, a transposition and a TDRL away",
       {{1, -3, -2, 4, 5, 6, 7, 8, 9, 10},
        {1, 2, 3, 4, 6, 5, 7, 8, 9, 10},
        {1, 2, 3, 4, 5, 6, 7, 9, 8, 10}},
       identity},
      {"transpositions at both ends",
       {{2, 3, 1, 4, 5, 6, 7, 8, 9, 10},
        {1, 2, 3, 4, 5, 6, 7, 10, 8, 9},
        {1, 2, 3, 4, 6, 7, 5, 8, 9, 10}},
       identity},
      {"inversions of the first and the last gene and an inverse transposition",
       {{-1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
        {1, 2, 3, 4, 5, 6, 7, 8, 9, -10},
        {1, 2, 3, -6, -5, 4, 7, 8, 9, 10}},
       identity},
      {"one order alone", {{3, -1, 2}}, {3, -1, 2}},
      {"two orders in five: the three others win",
       {identity,
        {10, 9, 8, 7, 6, 5, 4, 3, 2, 1},
        identity,
        {2, 1, 4, 3, 6, 5, 8, 7, 10, 9},
        identity},
       identity},
  };
  for (const median_case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<order> made = medians_of(c.orders);
    ASSERT_EQ(made.size(), c.orders.size());
    for (const order& m : made) EXPECT_EQ(m, c.centre);
  }
  EXPECT_TRUE(majority_adjacency_orders({}).empty());
}

// The adjacencies of a linear order of `genes` genes, the left cap written
// genes + 1 and the right cap genes + 2 (an order read backwards swaps the
// caps): (a b) and (-b -a) are one adjacency, kept as the smaller pair.
std::vector<std::pair<int, int>> adjacencies(const order& o, int genes) {
  std::vector<std::pair<int, int>> found;
  for (std::size_t i = 0; i <= o.size(); ++i) {
    const int a = i == 0 ? genes + 1 : o[i - 1], b = i == o.size() ? genes + 2 : o[i];
    found.push_back(std::min(std::make_pair(a, b), std::make_pair(-b, -a)));
  }
  std::sort(found.begin(), found.end());
  return found;
}

// Whether the adjacencies, as links between genes and caps, close a cycle.
bool close_a_cycle(const std::vector<std::pair<int, int>>& links, int genes) {
  std::vector<int> root(static_cast<std::size_t>(genes) + 3);
  for (std::size_t k = 0; k < root.size(); ++k) root[k] = static_cast<int>(k);
  auto find = [&](int k) {
    while (root[k] != k) k = root[k] = root[root[k]];
    return k;
  };
  for (const auto& [a, b] : links) {
    const int x = find(std::abs(a)), y = find(std::abs(b));
    if (x == y) return true;
    root[x] = y;
  }
  return false;
}

TEST(MajorityAdjacencyOrders, AlwaysASignedPermutationKeepingEveryMajorityAdjacency) {
  std::mt19937 rng(33);
  unsigned int without_cycle = 0;
  for (unsigned int k = 0; k < 400; ++k) {
    const unsigned int genes = 1 + k % 10;
    // Near copies of one order, so that many adjacencies have a majority.
    const order centre = random_signed_permutation(genes, rng);
    std::vector<order> orders;
    for (unsigned int o = 0; o < 3 + k % 3; ++o) {
      order near = centre;
      if (rng() % 2 == 0) near = random_signed_permutation(genes, rng);
      orders.push_back(near);
    }
    std::vector<std::pair<int, int>> all, majority;
    for (const order& o : orders) {
      const auto own = adjacencies(o, static_cast<int>(genes));
      all.insert(all.end(), own.begin(), own.end());
    }
    std::sort(all.begin(), all.end());
    for (const auto& adjacency : all)
      if (2 * static_cast<std::size_t>(std::count(all.begin(), all.end(), adjacency)) >
              orders.size() &&
          (majority.empty() || majority.back() != adjacency))
        majority.push_back(adjacency);
    const bool cycle = close_a_cycle(majority, static_cast<int>(genes));
    without_cycle += cycle ? 0 : 1;
    for (const order& m : medians_of(orders)) {
      ASSERT_TRUE(is_signed_permutation(m, genes)) << "case " << k;
      if (cycle) continue;
      const auto kept = adjacencies(m, static_cast<int>(genes));
      for (const auto& adjacency : majority)
        EXPECT_TRUE(std::binary_search(kept.begin(), kept.end(), adjacency))
            << "case " << k << ": adjacency (" << adjacency.first << " " << adjacency.second
            << ") lost";
    }
  }
  EXPECT_GT(without_cycle, 200u);  // the check above ran on most cases
}

}  // namespace
