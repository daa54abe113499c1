#ifndef MORVEL_TESTS_PERMUTATIONS_H
#define MORVEL_TESTS_PERMUTATIONS_H

// Signed permutations of 1..n for the tests: every one of them, or a random
// one.

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

// An order as text for failure messages: "(1 -3 2)".
inline std::string show(const std::vector<int>& v) {
  std::ostringstream out;
  out << "(";
  for (std::size_t i = 0; i < v.size(); ++i) out << (i ? " " : "") << v[i];
  out << ")";
  return out.str();
}

// A random order of 1..n, each value negative with probability one half.
inline std::vector<int> random_signed_permutation(unsigned int n, std::mt19937& rng) {
  std::vector<int> v(n);
  std::iota(v.begin(), v.end(), 1);
  std::shuffle(v.begin(), v.end(), rng);
  for (int& x : v)
    if (rng() % 2) x = -x;
  return v;
}

// Calls `visit` with every signed permutation of 1..n: each sign pattern of
// each order.
template <class Visit>
void for_each_signed_permutation(unsigned int n, Visit visit) {
  std::vector<int> perm(n);
  std::iota(perm.begin(), perm.end(), 1);
  do {
    for (unsigned int mask = 0; mask < (1u << n); ++mask) {
      std::vector<int> v(perm);
      for (unsigned int i = 0; i < n; ++i)
        if (mask & (1u << i)) v[i] = -v[i];
      visit(v);
    }
  } while (std::next_permutation(perm.begin(), perm.end()));
}

#endif  // MORVEL_TESTS_PERMUTATIONS_H
