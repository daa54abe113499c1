#ifndef MORVEL_TESTS_EXACT_SEARCH_H
#define MORVEL_TESTS_EXACT_SEARCH_H

// An exact breadth-first search over signed permutations, written
// independently of the tool: the reference the scenario searches are tested
// against.

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <numeric>
#include <random>
#include <vector>

namespace exact_search {

// One rearrangement on positions: result[p] = sign[p] * order[source[p]].
// `kind` says which: 0 an inversion, 1 a transposition, 2 an inverse
// transposition, 3 a TDRL.
struct move {
  std::vector<int> source, sign;
  int kind = 3;
};

// The identity order 1..n.
inline std::vector<int> identity_of(std::size_t n) {
  std::vector<int> v(n);
  std::iota(v.begin(), v.end(), 1);
  return v;
}

// sigma in the labels of pi (written out here, apart from the tool's own
// relabelling, so that the tests do not take it on trust): the order whose
// distance from the identity is the pair's distance.
inline std::vector<int> relabel(const std::vector<int>& pi, const std::vector<int>& sigma) {
  std::vector<int> position(pi.size() + 1);
  for (std::size_t p = 0; p < pi.size(); ++p)
    position[std::abs(pi[p])] = pi[p] < 0 ? -static_cast<int>(p + 1) : static_cast<int>(p + 1);
  std::vector<int> t(sigma.size());
  for (std::size_t x = 0; x < sigma.size(); ++x)
    t[x] = sigma[x] < 0 ? -position[std::abs(sigma[x])] : position[std::abs(sigma[x])];
  return t;
}

// Every rearrangement of the four kinds on n positions, written out
// independently of the tool: inversions of any i..j; the exchange of any two
// adjacent blocks; the same with either block inverted; and for every
// stretch i..j every one of its 2^len keep vectors, the kept genes first,
// then the others, each in their order. Some moves leave the order as it is.
inline std::vector<move> all_moves(int n) {
  std::vector<move> moves;
  const auto identity = [n] {
    move m;
    m.source.resize(n);
    std::iota(m.source.begin(), m.source.end(), 0);
    m.sign.assign(n, 1);
    return m;
  };
  for (int i = 0; i < n; ++i)
    for (int j = i; j < n; ++j) {
      move m = identity();
      m.kind = 0;
      for (int d = 0; d <= j - i; ++d) {
        m.source[i + d] = j - d;
        m.sign[i + d] = -1;
      }
      moves.push_back(m);
    }
  // Blocks [i, k) and [k, l) become [k, l) then [i, k), either one inverted.
  for (int i = 0; i < n; ++i)
    for (int k = i + 1; k < n; ++k)
      for (int l = k + 1; l <= n; ++l)
        for (int inverted = 0; inverted < 3; ++inverted) {
          move m = identity();
          m.kind = inverted == 0 ? 1 : 2;
          int p = i;
          for (int d = 0; d < l - k; ++d, ++p) {
            m.source[p] = inverted == 2 ? l - 1 - d : k + d;
            m.sign[p] = inverted == 2 ? -1 : 1;
          }
          for (int d = 0; d < k - i; ++d, ++p) {
            m.source[p] = inverted == 1 ? k - 1 - d : i + d;
            m.sign[p] = inverted == 1 ? -1 : 1;
          }
          moves.push_back(m);
        }
  for (int i = 0; i < n; ++i)
    for (int j = i; j < n; ++j) {
      const int len = j - i + 1;
      for (unsigned int keep = 0; keep < (1u << len); ++keep) {
        move m = identity();
        int p = i;
        for (int pass = 0; pass < 2; ++pass)
          for (int d = 0; d < len; ++d)
            if (((keep >> d) & 1u) == (pass == 0 ? 1u : 0u)) m.source[p++] = i + d;
        moves.push_back(m);
      }
    }
  return moves;
}

inline void apply_move(const move& m, const std::vector<int>& order, std::vector<int>& out) {
  out.resize(order.size());
  for (std::size_t p = 0; p < order.size(); ++p) out[p] = m.sign[p] * order[m.source[p]];
}

// Signed permutations of 1..n numbered 0 .. 2^n n! - 1.
inline std::size_t rank(const std::vector<int>& v) {
  const std::size_t n = v.size();
  std::size_t r = 0, signs = 0;
  for (std::size_t i = 0; i < n; ++i) {
    std::size_t smaller = 0;
    for (std::size_t j = i + 1; j < n; ++j) smaller += std::abs(v[j]) < std::abs(v[i]);
    r = r * (n - i) + smaller;
    signs = signs * 2 + (v[i] < 0);
  }
  return r * (std::size_t{1} << n) + signs;
}

inline std::vector<int> unrank(std::size_t r, int n) {
  std::size_t signs = r % (std::size_t{1} << n);
  r /= std::size_t{1} << n;
  std::vector<std::size_t> digits(n);
  for (int i = n - 1; i >= 0; --i) {
    digits[i] = r % static_cast<std::size_t>(n - i);
    r /= static_cast<std::size_t>(n - i);
  }
  std::vector<int> left(n);
  std::iota(left.begin(), left.end(), 1);
  std::vector<int> v(n);
  for (int i = 0; i < n; ++i) {
    v[i] = left[digits[i]];
    left.erase(left.begin() + static_cast<long>(digits[i]));
  }
  for (int i = n - 1; i >= 0; --i, signs /= 2)
    if (signs % 2) v[i] = -v[i];
  return v;
}

// The exact distance from the identity to every signed permutation of n
// genes, by breadth-first search; `limit` stops it after that many steps
// (farther orders keep `unreached`).
class exact_distances {
 public:
  static constexpr unsigned char unreached = 255;

  exact_distances(int n, int limit) : n_(n) {
    std::size_t states = std::size_t{1} << n;
    for (int k = 2; k <= n; ++k) states *= static_cast<std::size_t>(k);
    distance_.assign(states, unreached);
    const std::vector<move> moves = all_moves(n);
    std::vector<int> identity(n);
    std::iota(identity.begin(), identity.end(), 1);
    std::vector<std::size_t> level{rank(identity)}, next;
    distance_[level[0]] = 0;
    std::vector<int> out;
    for (int d = 1; d <= limit && !level.empty(); ++d) {
      next.clear();
      for (std::size_t r : level) {
        const std::vector<int> order = unrank(r, n);
        for (const move& m : moves) {
          apply_move(m, order, out);
          const std::size_t s = rank(out);
          if (distance_[s] != unreached) continue;
          distance_[s] = static_cast<unsigned char>(d);
          next.push_back(s);
        }
      }
      level.swap(next);
    }
  }
  int of(const std::vector<int>& order) const { return distance_[rank(order)]; }

 private:
  int n_;
  std::vector<unsigned char> distance_;
};

// A random rearrangement of the four kinds on n positions, as the moves
// above write them.
inline move random_move(int n, std::mt19937& rng) {
  const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  move m;
  m.source.resize(n);
  std::iota(m.source.begin(), m.source.end(), 0);
  m.sign.assign(n, 1);
  const int kind = pick(0, 3);
  m.kind = kind;
  if (kind == 0) {
    const int i = pick(0, n - 1), j = pick(i, n - 1);
    for (int d = 0; d <= j - i; ++d) {
      m.source[i + d] = j - d;
      m.sign[i + d] = -1;
    }
  } else if (kind == 3) {
    const int i = pick(0, n - 1), j = pick(i, n - 1);
    std::vector<int> kept, other;
    for (int p = i; p <= j; ++p) (rng() % 2 ? kept : other).push_back(p);
    kept.insert(kept.end(), other.begin(), other.end());
    std::copy(kept.begin(), kept.end(), m.source.begin() + i);
  } else {
    int c[3] = {pick(0, n), pick(0, n), pick(0, n)};
    std::sort(c, c + 3);
    if (c[0] == c[1] || c[1] == c[2]) return m;
    const int inverted = kind == 1 ? 0 : pick(1, 2);
    m.kind = inverted == 0 ? 1 : 2;
    int p = c[0];
    for (int d = 0; d < c[2] - c[1]; ++d, ++p) {
      m.source[p] = inverted == 2 ? c[2] - 1 - d : c[1] + d;
      m.sign[p] = inverted == 2 ? -1 : 1;
    }
    for (int d = 0; d < c[1] - c[0]; ++d, ++p) {
      m.source[p] = inverted == 1 ? c[1] - 1 - d : c[0] + d;
      m.sign[p] = inverted == 1 ? -1 : 1;
    }
  }
  return m;
}

}  // namespace exact_search

#endif  // MORVEL_TESTS_EXACT_SEARCH_H
