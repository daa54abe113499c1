// Tests of the TDRL measures (chain count, distance, keep-vector normal form)
// and of the permutation algebra beside them (multiply, oplus).

#include "tdl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <map>
#include <numeric>
#include <queue>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "genom.h"
#include "capture.h"
#include "morvel_lib.h"
#include "permutations.h"

using namespace morvel::model;

namespace {

genom make(const std::vector<int>& v, std::vector<std::string>* names = nullptr) {
  return genom(v, 0, names, 1);
}

std::string genes_string(const std::vector<int>& v) {
  std::string s;
  for (int x : v) s += std::to_string(x) + " ";
  return s;
}

std::vector<bool> keep_vector(const std::string& s) {
  std::vector<bool> keep;
  for (char c : s) keep.push_back(c == 'T');
  return keep;
}

// Smallest k with 2^k >= count, in integers.
unsigned int ceil_log2(unsigned int count) {
  unsigned int k = 0;
  while ((1ull << k) < count) ++k;
  return k;
}

// Lets a fatal end be observed in-process so that both streams can be
// compared; the death tests check the real exit status.

}  // namespace

// ======================================================== tdrl_chaincnt

struct pair_row {
  std::vector<int> g, h;
  unsigned int chains, distance;
};

void PrintTo(const pair_row& row, std::ostream* os) {
  *os << "g = " << genes_string(row.g) << "h = " << genes_string(row.h);
}

class TdrlMeasures : public ::testing::TestWithParam<pair_row> {};

TEST_P(TdrlMeasures, ChainCountAndDistance) {
  const pair_row& row = GetParam();
  EXPECT_EQ(tdrl_chaincnt(make(row.g), make(row.h)), row.chains);
  EXPECT_EQ(tdrl_distance(make(row.g), make(row.h)), row.distance);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, TdrlMeasures,
    ::testing::Values(pair_row{{1, 2, 3, 4}, {1, 3, 2, 4}, 2, 1},
                      pair_row{{1, 2, 3, 4}, {4, 3, 2, 1}, 4, 2},
                      pair_row{{1, 2, 3, 4}, {1, 2, 3, 4}, 1, 0}, pair_row{{1}, {1}, 1, 0},
                      // Chains are counted by position in g, not by gene number.
                      pair_row{{3, 1, 2}, {1, 2, 3}, 2, 1}, pair_row{{3, 1, 2}, {3, 1, 2}, 1, 0},
                      pair_row{{2, 4, 1, 3}, {1, 3, 2, 4}, 2, 1},
                      // Equal signs are no conflict, reversed genes included.
                      pair_row{{-2, 1}, {1, -2}, 2, 1}, pair_row{{-1, 2}, {-1, 2}, 1, 0},
                      pair_row{{-3, -2, -1}, {-1, -2, -3}, 3, 2},
                      // Three chains and more: the ceiling of the base-2 logarithm.
                      pair_row{{1, 2, 3, 4, 5}, {5, 4, 3, 2, 1}, 5, 3},
                      pair_row{{1, 2, 3, 4, 5, 6, 7, 8}, {8, 7, 6, 5, 4, 3, 2, 1}, 8, 3},
                      pair_row{{1, 2, 3, 4, 5, 6, 7, 8, 9}, {9, 8, 7, 6, 5, 4, 3, 2, 1}, 9, 4},
                      // A sign conflict, at the first position or later, even where the
                      // chain count would otherwise be 1.
                      pair_row{{1, 2}, {-1, 2}, TDRL_SIGN_CONFLICT, TDRL_SIGN_CONFLICT},
                      pair_row{{-1, 2}, {1, 2}, TDRL_SIGN_CONFLICT, TDRL_SIGN_CONFLICT},
                      pair_row{{1, 2, 3}, {1, -2, 3}, TDRL_SIGN_CONFLICT, TDRL_SIGN_CONFLICT},
                      pair_row{{1, 2, 3}, {3, 2, -1}, TDRL_SIGN_CONFLICT, TDRL_SIGN_CONFLICT}));

TEST(TdrlMeasuresConstant, SignConflictIsAllBitsSet) {
  EXPECT_EQ(TDRL_SIGN_CONFLICT, 4294967295u);
  EXPECT_EQ(tdrl_distance(make({1, 2}), make({-1, 2})), 4294967295u);
}

TEST(TdrlDistance, CeilingOfLogarithmOfTheChainCount) {
  // The reversed order of n genes has n chains relative to the identity.
  for (int n = 1; n <= 70; ++n) {
    std::vector<int> forward(n), backward(n);
    std::iota(forward.begin(), forward.end(), 1);
    std::reverse_copy(forward.begin(), forward.end(), backward.begin());
    SCOPED_TRACE(n);
    EXPECT_EQ(tdrl_chaincnt(make(forward), make(backward)), static_cast<unsigned int>(n));
    EXPECT_EQ(tdrl_distance(make(forward), make(backward)), ceil_log2(n));
  }
}

// Where single precision rounds the logarithm: log2(2^21 + 1) is 21 in a
// float, and 2^24 + 1 is 2^24 itself. The count stays exact.
TEST(TdrlDistance, ExactForChainCountsPastSinglePrecision) {
  for (unsigned int n : {(1u << 21) + 1, (1u << 24) + 1}) {
    std::vector<int> forward(n), backward(n);
    std::iota(forward.begin(), forward.end(), 1);
    std::reverse_copy(forward.begin(), forward.end(), backward.begin());
    SCOPED_TRACE(n);
    EXPECT_EQ(tdrl_distance(make(forward), make(backward)), ceil_log2(n));
  }
}

namespace {
// Every gene order one TDRL away from `v`: for each keep vector over the whole
// order, the kept-first genes in order, then the kept-second genes in order.
std::vector<std::vector<int>> tdrl_neighbours(const std::vector<int>& v) {
  const std::size_t n = v.size();
  std::vector<std::vector<int>> result;
  for (unsigned int mask = 0; mask < (1u << n); ++mask) {
    std::vector<int> next;
    for (std::size_t i = 0; i < n; ++i)
      if (mask & (1u << i)) next.push_back(v[i]);
    for (std::size_t i = 0; i < n; ++i)
      if (!(mask & (1u << i))) next.push_back(v[i]);
    result.push_back(std::move(next));
  }
  return result;
}

// Least number of TDRLs from `start` to every gene order of its genes.
std::map<std::vector<int>, unsigned int> tdrl_bfs(const std::vector<int>& start) {
  std::map<std::vector<int>, unsigned int> dist{{start, 0}};
  std::queue<std::vector<int>> todo;
  todo.push(start);
  while (!todo.empty()) {
    const std::vector<int> v = todo.front();
    todo.pop();
    for (std::vector<int>& next : tdrl_neighbours(v))
      if (dist.emplace(next, dist[v] + 1).second) todo.push(std::move(next));
  }
  return dist;
}
}  // namespace

TEST(TdrlDistance, AgreesWithBreadthFirstSearch) {
  std::mt19937 rng(5);
  for (int n = 1; n <= 6; ++n) {
    std::vector<std::vector<int>> starts;
    std::vector<int> id(n);
    std::iota(id.begin(), id.end(), 1);
    starts.push_back(id);
    for (int k = 0; k < 3; ++k) {
      std::vector<int> s = id;
      std::shuffle(s.begin(), s.end(), rng);
      starts.push_back(s);
    }
    unsigned int factorial = 1;
    for (int k = 2; k <= n; ++k) factorial *= k;
    for (const std::vector<int>& start : starts) {
      const auto dist = tdrl_bfs(start);
      ASSERT_EQ(dist.size(), factorial) << "every order of the genes is reachable";
      for (const auto& [h, d] : dist)
        ASSERT_EQ(tdrl_distance(make(start), make(h)), d)
            << "g = " << genes_string(start) << "h = " << genes_string(h);
    }
  }
}

// ================================================================ is_tdl

struct is_tdl_row {
  std::string keep;
  unsigned int s, e;
  bool expected;
};

void PrintTo(const is_tdl_row& row, std::ostream* os) {
  *os << row.keep << " [" << row.s << ", " << row.e << "]";
}

class IsTdl : public ::testing::TestWithParam<is_tdl_row> {};

TEST_P(IsTdl, CountsFalseTrueChanges) {
  const is_tdl_row& row = GetParam();
  EXPECT_EQ(is_tdl(keep_vector(row.keep), row.s, row.e), row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, IsTdl,
    ::testing::Values(is_tdl_row{"TTFTFF", 2, 4, false}, is_tdl_row{"FTFT", 0, 4, true},
                      // the pair at i = e is still inspected
                      is_tdl_row{"FTFT", 0, 2, true}, is_tdl_row{"FTFT", 0, 1, false},
                      is_tdl_row{"FTFT", 1, 3, false}, is_tdl_row{"FTFT", 2, 2, false},
                      is_tdl_row{"TFTFTF", 1, 4, true}, is_tdl_row{"TFTFTF", 1, 3, true},
                      is_tdl_row{"TFTFTF", 2, 4, false}, is_tdl_row{"FFTTFFTT", 0, 7, true},
                      is_tdl_row{"FFTTFFTT", 3, 7, false}, is_tdl_row{"TTTTFFFF", 0, 7, false},
                      is_tdl_row{"FFFFTTTT", 0, 7, false},
                      // an end of -1 passed as unsigned reaches to the end of the vector
                      is_tdl_row{"FTFT", 0, 4294967295u, true},
                      // fewer than two entries
                      is_tdl_row{"", 0, 0, false}, is_tdl_row{"T", 0, 5, false},
                      is_tdl_row{"F", 0, 0, false}));

// ======================================================== tdl_normalform

struct normalform_row {
  std::string keep;
  int start, end;
};

void PrintTo(const normalform_row& row, std::ostream* os) { *os << "\"" << row.keep << "\""; }

class TdlNormalform : public ::testing::TestWithParam<normalform_row> {};

TEST_P(TdlNormalform, FirstFalseAndOnePastLastTrue) {
  const normalform_row& row = GetParam();
  int start = 12345, end = 12345;
  tdl_normalform(keep_vector(row.keep), start, end);
  EXPECT_EQ(start, row.start);
  EXPECT_EQ(end, row.end);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, TdlNormalform,
    ::testing::Values(normalform_row{"TTFTFF", 2, 4}, normalform_row{"TTT", 3, 3},
                      normalform_row{"FF", 0, -1}, normalform_row{"", 0, -1},
                      normalform_row{"TFTFTF", 1, 5}, normalform_row{"FTF", 0, 2},
                      normalform_row{"TTFF", 2, 2}, normalform_row{"FFTT", 0, 4},
                      normalform_row{"T", 1, 1}, normalform_row{"F", 0, -1}));

// ================================================= permutation algebra

TEST(PermutationAlgebraMultiply, Examples) {
  EXPECT_EQ(multiply(make({3, 1, 2}), make({2, 3, 1})), make({1, 2, 3}));
  EXPECT_EQ(multiply(make({-1, 2}), make({-2, 1})), make({-2, -1}));
  EXPECT_EQ(multiply(make({2, 3, 1}), make({3, 1, 2})), make({1, 2, 3}));
  EXPECT_EQ(multiply(make({1, -2, 3}), make({-3, 2, 1})), make({-3, -2, 1}));
  EXPECT_EQ(multiply(make({}), make({})), make({}));
}

TEST(PermutationAlgebraMultiply, ProductTakesFlagAndNameTableOfSigma) {
  std::vector<std::string> pi_names{"INVALID_GENE_0", "x", "y", "z"};
  std::vector<std::string> sigma_names{"INVALID_GENE_0", "a", "b", "c"};
  const genom pi = make({3, 1, 2}, &pi_names);
  const genom sigma = make({2, 3, 1}, &sigma_names);
  const genom product = multiply(pi, sigma);
  EXPECT_EQ(product.get_nmap(), &sigma_names);
  EXPECT_EQ(product.getCircular(), 0);

  // A circular sigma gives a circular product; the product's order is the
  // composition itself, installed after the flag and not normalised.
  const genom circular_sigma(std::vector<int>{1, 3, 2}, 1, nullptr, 1);
  const genom circular_product = multiply(make({2, 3, 1}), circular_sigma);
  EXPECT_NE(circular_product.getCircular(), 0);
  EXPECT_EQ(circular_product, make({2, 1, 3}));
}

TEST(PermutationAlgebraMultiply, SignedInverseTimesPermutationIsIdentity) {
  std::mt19937 rng(31);
  for (int round = 0; round < 300; ++round) {
    const int n = 1 + static_cast<int>(rng() % 15);
    const std::vector<int> p = random_signed_permutation(n, rng);
    // For each gene y, its 1-based position in p, negated when y is reversed.
    std::vector<int> inverse(n);
    for (int i = 0; i < n; ++i) inverse[std::abs(p[i]) - 1] = p[i] < 0 ? -(i + 1) : i + 1;
    std::vector<int> id(n);
    std::iota(id.begin(), id.end(), 1);
    EXPECT_EQ(multiply(make(inverse), make(p)), make(id)) << genes_string(p);
    // The identity is neutral on both sides.
    EXPECT_EQ(multiply(make(p), make(id)), make(p)) << genes_string(p);
    EXPECT_EQ(multiply(make(id), make(p)), make(p)) << genes_string(p);
  }
}

TEST(PermutationAlgebraMultiply, SizeMismatchMessage) {
  const outcome o = run_captured([] { multiply(make({1, 2}), make({1, 2, 3})); });
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "ERROR: pi and sigma do not have the same size! ---> exiting!\n");
  EXPECT_EQ(o.out, "");
}

TEST(PermutationAlgebraMultiplyDeathTest, SizeMismatchEndsWithStatusOne) {
  EXPECT_EXIT(multiply(make({1, 2, 3}), make({1})), ::testing::ExitedWithCode(1),
              "^ERROR: pi and sigma do not have the same size! ---> exiting!\n$");
}

TEST(PermutationAlgebraOplus, UnionWithTheFormerResult) {
  struct row {
    std::set<int> result, first, second, expected;
  };
  const std::vector<row> rows{
      {{5}, {1, 3}, {3, 4}, {1, 3, 4, 5}}, {{}, {}, {}, {}},         {{2}, {}, {}, {2}},
      {{}, {-1, 7}, {}, {-1, 7}},          {{}, {}, {2, 9}, {2, 9}}, {{1, 2}, {2}, {1}, {1, 2}},
  };
  for (row r : rows) {
    const std::set<int> first = r.first, second = r.second;
    oplus(r.result, r.first, r.second);
    EXPECT_EQ(r.result, r.expected);
    EXPECT_EQ(r.first, first);
    EXPECT_EQ(r.second, second);
  }
}
