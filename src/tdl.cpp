/*
 * Measures TDRL structure between two gene orders and reads keep vectors. tdrl_chaincnt looks each
 * gene of h up in g's inverse table and starts a new chain whenever its position in g falls below
 * the previous one; tdrl_distance turns that chain count into a number of TDRLs.
 */
#include "tdl.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

unsigned int tdrl_chaincnt(const genom& g, const genom& h) {
  if (g.size() == 0 || h.size() < g.size()) return 0;
  const std::vector<int> table = g.inverse(true);
  // Position of gene |y| in g; -1 when g does not hold it.
  const auto pos = [&table](int y) -> long long {
    const std::size_t gene = static_cast<std::size_t>(std::abs(y));
    if (gene >= table.size() || table[gene] == INT_MAX) return -1;
    return std::llabs(table[gene]);
  };
  // A gene missing from g (p = -1) also yields false, so it is reported as a sign conflict.
  const auto same_sign = [&](unsigned int i, long long p) { return p >= 0 && g[p] == h[i]; };

  long long previous = pos(h[0]);
  if (!same_sign(0, previous)) return morvel::model::TDRL_SIGN_CONFLICT;
  unsigned int cc = 1;
  for (unsigned int i = 1; i < g.size(); ++i) {
    const long long p = pos(h[i]);
    if (!same_sign(i, p)) return morvel::model::TDRL_SIGN_CONFLICT;
    // Example: g = 1 2 3 4, h = 3 4 1 2 gives positions 2, 3, 0, 1: one fall, two chains, one
    // TDRL.
    if (p < previous) ++cc;
    previous = p;
  }
  return cc;
}

unsigned int tdrl_distance(const genom& g, const genom& h) {
  const unsigned int cc = tdrl_chaincnt(g, h);
  if (cc == morvel::model::TDRL_SIGN_CONFLICT) return morvel::model::TDRL_SIGN_CONFLICT;
  if (cc == 0) return 0;
  // ceil(log2(cc)) is the bit length of cc - 1. In integers: the logarithm
  // in single precision rounds down from 2^21 + 1 chains on (to 21).
  unsigned int distance = 0;
  // cc = 5: rest 4 has three bits, distance 3; cc = 4: rest 3 has two bits, distance 2.
  for (unsigned int rest = cc - 1; rest != 0; rest >>= 1) ++distance;
  return distance;
}

bool is_tdl(const std::vector<bool>& tdl, unsigned int s, unsigned int e) {
  bool seen_one = false;
  for (std::size_t i = s; i + 1 < tdl.size() && i <= e; ++i) {
    if (!tdl[i] && tdl[i + 1]) {
      if (seen_one) return true;
      seen_one = true;
    }
  }
  return false;
}

void tdl_normalform(const std::vector<bool>& tdrl, int& start, int& end) {
  end = -1;
  start = static_cast<int>(tdrl.size());
  for (std::size_t i = 0; i < tdrl.size(); ++i) {
    const int pos = static_cast<int>(i);
    if (!tdrl[i])
      start = std::min(start, pos);
    else
      end = std::max(end, pos + 1);
  }
}
