/*
 * Implements the gene-order type and its rearrangements: constructors that can normalise a
 * circular order to begin with a chosen signed gene, position tables, the test that a gene set
 * fills one stretch, run decompositions, signed reversal, and the exchange of two adjacent blocks
 * by rotation. The gene-set forms of reverse and transpose find their positions through
 * interval(), so a set that is not one unbroken stretch makes them throw NoIntervalException. The
 * 1-based signed position table and the relabelling at the end are used by the sorting code.
 */
#include "genom.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <iomanip>
#include <iostream>

#include "fatal.h"
#include "text/gene_text.h"

genom::genom() : nmap(nullptr), circular(0) {}

genom::genom(int cnt, char c, bool inv) : nmap(nullptr), circular(c) {
  // Example: cnt 3 gives 1 2 3, or with inv -3 -2 -1, the reversed identity.
  for (int i = 1; i <= cnt; ++i) chromosom.push_back(inv ? -(cnt + 1 - i) : i);
}

genom::genom(const std::vector<int>& p, int c, std::vector<std::string>* nm, int norm_to)
    : genom(std::vector<int>(p), c, nm, norm_to) {}

genom::genom(std::vector<int>&& p, int c, std::vector<std::string>* nm, int norm_to)
    : nmap(nullptr), chromosom(std::move(p)), circular(static_cast<char>(c)) {
  if (c != 0) normalize(norm_to);
  nmap = nm;
}

void genom::setCircular(char c) {
  circular = c;
  if (c != 0) normalize(1);
}

void genom::normalize(int to) {
  if (chromosom.empty()) return;
  const int gene = std::abs(to);
  // Stays 0 when gene |to| is absent; the mirror test below then fails, because the first gene
  // cannot equal -to, and find() finds nothing, so the order is left unchanged.
  std::size_t one_pos = 0;
  for (std::size_t i = 0; i < chromosom.size(); ++i) {
    if (std::abs(chromosom[i]) == gene) {
      one_pos = i;
      break;
    }
  }
  // Example: to 1 and order 3 -1 2; -1 equals -to, so the order is mirrored to -2 1 -3 and then
  // rotated to 1 -3 -2.
  if (chromosom[one_pos] == -to) {
    std::reverse(chromosom.begin(), chromosom.end());
    for (int& v : chromosom) v = -v;
  }
  auto first = std::find(chromosom.begin(), chromosom.end(), to);
  if (first != chromosom.end()) std::rotate(chromosom.begin(), first, chromosom.end());
}

std::vector<int> genom::inverse(bool sign) const {
  int m = 0;
  for (int v : chromosom) m = std::max(m, std::abs(v));
  // Sized by the largest gene number, not the gene count, so a missing gene leaves an INT_MAX
  // entry.
  std::vector<int> table(static_cast<std::size_t>(m) + 1, INT_MAX);
  for (std::size_t i = 0; i < chromosom.size(); ++i) {
    const int pos = static_cast<int>(i);
    table[std::abs(chromosom[i])] = (sign && chromosom[i] < 0) ? -pos : pos;
  }
  return table;
}

std::pair<int, int> genom::interval(const std::set<int>& elements) const {
  if (elements.empty()) throw NoIntervalException(*this, elements);
  const std::vector<int> table = inverse(true);
  long long first = INT_MAX, second = INT_MIN;
  for (int e : elements) {
    // A gene that does not occur can never be part of a stretch.
    if (e <= 0 || static_cast<std::size_t>(e) >= table.size() || table[e] == INT_MAX)
      throw NoIntervalException(*this, elements);
    // Only the position counts for the stretch, so the sign is dropped.
    const long long pos = std::llabs(table[e]);
    first = std::min(first, pos);
    second = std::max(second, pos);
  }
  // The genes are distinct, so they fill [first, second] exactly when their count equals its
  // length; for example, genes at positions 1 and 3 give 1 != 2, and the call throws.
  if (static_cast<long long>(elements.size()) - 1 != second - first)
    throw NoIntervalException(*this, elements);
  return {static_cast<int>(first), static_cast<int>(second)};
}

namespace {
// Appends the maximal runs of `order` in which each value continues the
// previous one as `continues(previous, next)` says.
template <typename Continues>
void append_runs(const std::vector<int>& order, std::vector<std::set<int>>& deco,
                 Continues continues) {
  if (order.empty()) return;
  std::set<int> current;
  for (std::size_t i = 0; i + 1 < order.size(); ++i) {
    current.insert(order[i]);
    if (!continues(order[i], order[i + 1])) {
      deco.push_back(std::move(current));
      current.clear();
    }
  }
  // The last value always closes the final run, so a non-empty order yields at least one set.
  current.insert(order.back());
  deco.push_back(std::move(current));
}
}  // namespace

void genom::decomposition(std::vector<std::set<int>>& deco) const {
  // Example: 1 2 -3 4 splits where a value exceeds the next, giving {1,2} and {-3,4}.
  append_runs(chromosom, deco, [](int a, int b) { return !(a > b); });
}

void genom::decomposition_strict(std::vector<std::set<int>>& deco) const {
  append_runs(chromosom, deco, [](int a, int b) {
    // Widened so that a value of INT_MAX cannot overflow a + 1; -2 -1 counts as a strip, -1 -2
    // does not.
    return static_cast<long long>(b) == static_cast<long long>(a) + 1;
  });
}

unsigned int genom::max_inc_substrings() const {
  if (chromosom.empty()) return 0;
  unsigned int runs = 1;
  for (std::size_t i = 0; i + 1 < chromosom.size(); ++i)
    if (chromosom[i] > chromosom[i + 1]) ++runs;
  return runs;
}

void print_element(int e, std::ostream& out, int inv, const std::string& plus,
                   const std::vector<std::string>* nmap) {
  if (nmap != nullptr) {
    // The product is widened so that it cannot overflow; the gene is written reversed when exactly
    // one of e and inv is negative, and inv 0 writes `plus`.
    const bool reversed = static_cast<long long>(e) * inv < 0;
    out << (reversed ? std::string("-") : plus) << (*nmap)[std::abs(e)];
  } else {
    out << std::setw(3) << e;
  }
}

std::ostream& operator<<(std::ostream& out, const genom& g) {
  std::string text;
  const std::vector<int>& order = g.getChromosom();
  morvel::model::gene_text(g.get_nmap())
      .gene_order(text, order.data(), order.data() + order.size(), out.fill());
  return out << text;
}

void reverse(genom& g, int start, int end) {
  // The end position is inclusive, hence the + 1 below.
  if (end < start) std::swap(start, end);
  auto first = g.chromosom.begin() + start;
  auto last = g.chromosom.begin() + end + 1;
  std::reverse(first, last);
  // Example: 1 2 3 4 with positions 1..2 gives 1 -3 -2 4.
  for (auto it = first; it != last; ++it) *it = -*it;
}

void reverse(genom& g, const std::set<int>& elements) {
  const std::pair<int, int> range = g.interval(elements);
  reverse(g, range.first, range.second);
}

void transpose(genom& g, std::vector<unsigned int>& t) {
  std::sort(t.begin(), t.end());
  // Exchanging [t0,t1) and [t1,t2) is a rotation of [t0,t2) that brings t1 to
  // the front; both blocks keep their inner order and signs.
  auto base = g.chromosom.begin();
  // Example: 1 2 3 4 5 with t 0,2,5 gives 3 4 5 1 2.
  std::rotate(base + t[0], base + t[1], base + t[2]);
}

void transpose(genom& g, unsigned int i, unsigned int j, unsigned int k) {
  std::vector<unsigned int> t{i, j, k};
  transpose(g, t);
}

namespace {
// The inclusive position ranges of two gene sets, lower range first, and
// whether they are adjacent. Throws NoIntervalException from interval().
struct block_pair {
  std::pair<int, int> lower, higher;
  bool adjacent() const { return lower.second + 1 == higher.first; }
};

block_pair locate_blocks(const genom& g, const std::set<int>& a, const std::set<int>& b) {
  block_pair p{g.interval(a), g.interval(b)};
  // Pairs compare by start position first, so `lower` ends up as the block that starts earlier.
  if (p.higher < p.lower) std::swap(p.lower, p.higher);
  return p;
}

void exchange_blocks(genom& g, const block_pair& p) {
  // The blocks are [lower.first, lower.second + 1) and [lower.second + 1, higher.second + 1),
  // which is right only for adjacent blocks, so both callers check adjacent() first.
  transpose(g, p.lower.first, p.lower.second + 1, p.higher.second + 1);
}

void require_two_sets(std::size_t count) {
  // Under a fatal_trap this throws fatal_error instead of ending the program.
  if (count != 2)
    morvel::model::fatal(std::cerr,
                         "error: transpose called with " + std::to_string(count) + " set(s)");
}
}  // namespace

void transpose(genom& g, const std::vector<std::set<int>>& elements) {
  require_two_sets(elements.size());
  const block_pair p = locate_blocks(g, elements[0], elements[1]);
  if (p.adjacent()) {
    exchange_blocks(g, p);
    return;
  }
  // The headline goes to standard error and the sets and genome go to standard output;
  // end_program() then ends the run, or throws under a fatal_trap.
  std::cerr << "error: transpose non tandem intervals" << std::endl;
  for (const std::set<int>& s : elements) {
    std::cout << "{";
    for (int e : s) std::cout << e << " ";
    std::cout << "}" << std::endl;
  }
  std::cout << "genom " << g << std::endl;
  morvel::model::end_program(1);
}

void transpose(genom& g, const std::set<std::set<int>>& elements) {
  require_two_sets(elements.size());
  // The order of the two sets does not matter, since locate_blocks() puts the earlier range first.
  const block_pair p = locate_blocks(g, *elements.begin(), *std::next(elements.begin()));
  if (!p.adjacent()) throw NonConsecutiveIntervalsException(g, elements);
  exchange_blocks(g, p);
}

NoIntervalException::NoIntervalException(const genom&, const std::set<int>&)
    : std::runtime_error("NoIntervalException") {}
NoIntervalException::~NoIntervalException() = default;

NonConsecutiveIntervalsException::NonConsecutiveIntervalsException(const genom&,
                                                                   const std::set<std::set<int>>&)
    : std::runtime_error("NonConsecutiveIntervalsException") {}
NonConsecutiveIntervalsException::~NonConsecutiveIntervalsException() = default;

// How many genes ahead signed_positions asks for its table's line: a large
// genome's entries lie far apart, and the write would wait for each.
constexpr unsigned int fetch_ahead = 16;

void morvel::model::signed_positions(const genom& pi, std::vector<int>& table) {
  const unsigned int n = pi.size();
  table.assign(static_cast<std::size_t>(n) + 1, 0);
  for (unsigned int i = 0; i < n; ++i) {
    if (i + fetch_ahead < n) __builtin_prefetch(table.data() + std::abs(pi[i + fetch_ahead]), 1);
    // 1-based, so that the first position can also carry a sign.
    const int pos = static_cast<int>(i) + 1;
    // Example: pi = 2 -1 3 gives the table 0 -2 1 3.
    table[static_cast<std::size_t>(std::abs(pi[i]))] = pi[i] < 0 ? -pos : pos;
  }
}

void morvel::model::relabelled_order(const std::vector<int>& positions, const genom& sigma,
                                     std::vector<int>& out) {
  const std::size_t n = sigma.size();
  out.resize(n);
  for (std::size_t x = 0; x < n; ++x) {
    const int p = positions[static_cast<std::size_t>(std::abs(sigma[x]))];
    // Example: with the table 0 -2 1 3 and sigma = 1 2 3, out is -2 1 3.
    out[x] = sigma[x] < 0 ? -p : p;
  }
}
