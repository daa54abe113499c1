#include "scenario/within_three.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>

#include "fatal.h"
#include "scenario/order_steps.h"

namespace morvel::scenario {

using namespace order_steps;

// Why the test is exact.
//
// Notation as in improve.cpp: the order t is the second genome in the labels
// of the first, a scenario turns the identity 1..k into t, and every step
// acts on positions. The steps fall into two families:
// - T, the TDRLs: every position gets a copy bit, and the genes of copy 0
//   come first, then those of copy 1, each in their order. Transpositions and
//   the identity are TDRLs. A T step changes no sign; its result is two
//   subsequences of the order it acted on, one after the other.
// - X, inversions and inverse transpositions. The inverse of an X step is an
//   X step. Every X step inverts one block of positions, which holds exactly
//   the genes whose sign it changes.
// A scenario of at most three steps is one of the words over {T, X} of
// length three (a shorter one is a word with identity T steps). Each is
// decided exactly below; distance() tries lengths 0, 1, 2, 3 in turn.
//
// Strips. A strip is a maximal stretch where each value is the one before
// plus one (signed: -5 -4 is the strip of 4 5 inverted). By rule (R2) of
// improve.cpp, t and the order of its strips, one value per strip, are
// equally far from the identity, and a scenario of one becomes a scenario of
// the other with steps of the same families (a step may vanish, which only
// shortens it). Every word below is decided on that contracted order, of k
// values.
//
// Runs (the lower bound). R(x) is the number of ascending runs of a signed
// order x (one more than its descents, x[p] > x[p + 1]).
// (B1) A T step at most doubles R: each of its two subsequences has at most
//      R runs.
// (B2) An inversion adds at most 2 runs, a transposition or an inverse
//      transposition at most 3: inside a moved or inverted block each pair of
//      neighbours stays an ascent or a descent ((a, b) becomes (-b, -a), and
//      a < b exactly when -b < -a), so only the two or three places where the
//      step cuts change. For R >= 3 both are at most 2R.
// (B3) Restriction. Keep a set G of genes and drop the others from every
//      order of a scenario from the identity (relabelling G as 1..|G| in
//      value order, signs kept). The identity stays the identity, and each
//      step becomes a step or nothing: an inversion inverts the kept genes of
//      its block; a transposition exchanges the kept genes of its two blocks
//      (nothing when either holds none); an inverse transposition does the
//      same with one block inverted (an inversion when the other holds none);
//      a TDRL keeps its copy bits. Two genes next to each other in an order
//      stay next to each other in its restriction, and signed values compare
//      as before, so every descent between two kept genes survives.
// (B4) Two steps from the identity leave at most 4 runs. Else some order two
//      steps away has 4 descents, made by at most 8 genes; restricted to
//      them (B3) it is at most two steps from the identity and still has 4
//      descents. An exhaustive search finds no signed order of at most 8
//      genes within two steps of the identity with more than 4 runs (a test
//      repeats it), so none exists.
// So after d steps R <= 2^d: d = 0 and 1 by (B1) and (B2) from R = 1 (one
// run, then at most 2), d = 2 by (B4), and each later step at most doubles
// R >= 3 by (B1) and (B2); d >= ceil(log2 R). Mirroring both genomes (the
// order reversed, every sign flipped) is a symmetry of the model, so the
// bound holds for the mirrored pair too. For words: every word of two leaves
// <= 4 runs, every word of three <= 8.
//
// Breakpoints (framed by 0 and k + 1): the identity has none, an X step
// changes at most three of them (it cuts at three places at most and keeps
// every adjacency inside its blocks).
//
// The words.
// - TTT: t positive with at most 8 runs. T^d reaches exactly the positive
//   orders of at most 2^d runs: (B1) gives "at most", and an order of R runs
//   is one T step from the order made by merging its run i with its run
//   ceil(R/2) + i for every i, which has ceil(R/2) runs and holds both
//   halves of the runs as subsequences in their order (halve()).
// - X last (TTX, TXX, XTX): every X step y is tried as the last one undone,
//   s = y(t), and s is tested for TT, TX and XT.
//   * TX: the last step inverted exactly the negative genes of s, so they
//     fill one block of positions; the X step is the inversion of that block
//     or an inverse transposition of it with a neighbouring block, O(k)
//     candidates, each undone and tested for T.
//   * XT: T changes no sign, so the negative genes are those the first step
//     inverted, a block of positions of the identity: an interval of values.
//     Again O(k) candidates for the first step x; t relabelled in x's
//     positions must then be T.
// - X first (XTT, XXT): every X step x is tried as the first one; the rest of
//   the scenario turns x into t, which is the scenario of t relabelled in
//   x's positions, tested for TT and XT.
// - TXT: the first T step gives each gene g a copy bit c, and the order it
//   makes sorts the genes by the key (c, g). The X step cuts that order at
//   two or three places, so each of its blocks is an interval of keys, and a
//   gene's block depends only on its own bit. The inverted block holds
//   exactly the negative genes of t, so its ends are the keys of negative
//   genes (4 |N|^2 choices); the other block's far end is any key (O(k)).
//   With the cuts fixed, the last T step needs t to be a prefix and a suffix
//   each ascending in the middle order. Whether two neighbours of t ascend
//   there depends on their two bits only, and each gene's sign rules out the
//   bits that would put it in or out of the inverted block wrongly. So a
//   dynamic programme over t with two states (the bit of the current gene)
//   finds the longest feasible prefix and the longest feasible suffix; they
//   suffice exactly when together they hold all k genes. O(k^4) at worst.
// - XXX: breakpoints: t has at most 9, and undoing the last step leaves at
//   most 6, the next at most 3; every X step is tried at each level with
//   those bounds.

namespace {

// TXT (see above). Keys: gene g with copy bit b has key b (k + 1) + g, so
// keys run from 1 to 2k + 1 and the first step's order sorts by key.
class txt_search {
 public:
  // Whether t is TXT; if so x1 and x2 get the orders after the first and
  // the second step.
  bool find(const order& t, order& x1, order& x2);

 private:
  int key(int gene, int bit) const { return bit * (k_ + 1) + gene; }
  bool fits(int lo, int hi) const;
  bool try_cuts(int h0, int h1, int h2, x_step::what kind);
  void place(int p, int bit, bool& allowed, long& sort_key) const;
  bool prefix_and_suffix();
  void choose_bits();
  void build(order& x1, order& x2);

  const order* t_ = nullptr;
  int k_ = 0;
  int h0_ = 0, h1_ = 0, h2_ = 0;
  x_step::what kind_ = x_step::what::inversion;
  std::vector<unsigned char> negative_;  // by gene
  std::vector<unsigned char> allowed_;   // by position p: bit b allowed when (allowed_[p] >> b) & 1
  std::vector<long> sort_key_;           // by 2 p + b: the gene's place in the middle order
  std::vector<unsigned char> prefix_, suffix_;  // feasible bits, as allowed_
  std::vector<unsigned char> bit_;              // by gene, once found
  int prefix_length_ = 0;
};

// Whether every gene can be in the key interval [lo, hi) exactly when it is
// negative in t, with one of its bits.
bool txt_search::fits(int lo, int hi) const {
  for (int g = 1; g <= k_; ++g) {
    bool some = false;
    for (int b = 0; b < 2 && !some; ++b) {
      const int x = key(g, b);
      some = (lo <= x && x < hi) == (negative_[static_cast<std::size_t>(g)] != 0);
    }
    if (!some) return false;
  }
  return true;
}

bool txt_search::find(const order& t, order& x1, order& x2) {
  t_ = &t;
  k_ = static_cast<int>(t.size());
  negative_.assign(static_cast<std::size_t>(k_) + 1, 0);
  std::vector<int> ends;
  for (int v : t)
    if (v < 0) {
      negative_[static_cast<std::size_t>(-v)] = 1;
      ends.push_back(key(-v, 0));
      ends.push_back(key(-v, 1));
    }
  if (ends.empty()) return false;
  std::sort(ends.begin(), ends.end());
  using what = x_step::what;
  for (int lo : ends)
    for (int last : ends) {
      const int hi = last + 1;
      if (lo >= hi || !fits(lo, hi)) continue;
      bool found = try_cuts(lo, hi, hi, what::inversion);
      for (int h2 = hi + 1; !found && h2 <= 2 * k_ + 2; ++h2)
        found = try_cuts(lo, hi, h2, what::left_inverted);
      for (int h0 = 1; !found && h0 < lo; ++h0) found = try_cuts(h0, lo, hi, what::right_inverted);
      if (found) {
        build(x1, x2);
        return true;
      }
    }
  return false;
}

// The zones of keys: [.., h0), [h0, h1), [h1, h2), [h2, ..); the X step
// inverts the second (inversion, left_inverted) or the third, and exchanges
// the two (left_inverted, right_inverted).
void txt_search::place(int p, int bit, bool& allowed, long& sort_key) const {
  const int v = (*t_)[static_cast<std::size_t>(p)];
  const int x = key(std::abs(v), bit);
  const int zone = x < h0_ ? 0 : x < h1_ ? 1 : x < h2_ ? 2 : 3;
  const bool inverted = zone == (kind_ == x_step::what::right_inverted ? 2 : 1);
  allowed = inverted == (v < 0);
  static const int exchanged[4] = {0, 2, 1, 3};
  const int rank = kind_ == x_step::what::inversion ? zone : exchanged[zone];
  sort_key = static_cast<long>(rank) * 4 * (k_ + 1) + (inverted ? 2 * (k_ + 1) - x : x);
}

bool txt_search::try_cuts(int h0, int h1, int h2, x_step::what kind) {
  h0_ = h0;
  h1_ = h1;
  h2_ = h2;
  kind_ = kind;
  const std::size_t k = static_cast<std::size_t>(k_);
  allowed_.assign(k, 0);
  sort_key_.resize(2 * k);
  for (int p = 0; p < k_; ++p)
    for (int b = 0; b < 2; ++b) {
      bool ok = false;
      place(p, b, ok, sort_key_[static_cast<std::size_t>(2 * p + b)]);
      allowed_[static_cast<std::size_t>(p)] |= static_cast<unsigned char>(ok ? 1 << b : 0);
    }
  return prefix_and_suffix();
}

// The two-state programme: prefix_[p] holds the bits of t[p] that end an
// ascending (in the middle order) feasible prefix t[0..p]; suffix_[p] those
// that begin an ascending feasible suffix t[p..k).
bool txt_search::prefix_and_suffix() {
  const std::size_t k = static_cast<std::size_t>(k_);
  const auto step = [&](std::size_t from, unsigned char from_bits, std::size_t to, bool forward) {
    unsigned char bits = 0;
    for (int b = 0; b < 2; ++b) {
      if (((allowed_[to] >> b) & 1) == 0) continue;
      for (int c = 0; c < 2; ++c) {
        if (((from_bits >> c) & 1) == 0) continue;
        const long a = sort_key_[2 * from + static_cast<std::size_t>(c)];
        const long z = sort_key_[2 * to + static_cast<std::size_t>(b)];
        if (forward ? a < z : z < a) bits |= static_cast<unsigned char>(1 << b);
      }
    }
    return bits;
  };
  prefix_.assign(k, 0);
  prefix_[0] = allowed_[0];
  std::size_t length = prefix_[0] != 0 ? 1 : 0;
  while (length > 0 && length < k) {
    prefix_[length] = step(length - 1, prefix_[length - 1], length, true);
    if (prefix_[length] == 0) break;
    ++length;
  }
  prefix_length_ = static_cast<int>(length);
  suffix_.assign(k, 0);
  if (length == k) return true;
  suffix_[k - 1] = allowed_[k - 1];
  for (std::size_t p = k - 1; p > length && suffix_[p] != 0; --p)
    suffix_[p - 1] = step(p, suffix_[p], p - 1, false);
  return suffix_[length] != 0;
}

// Bits for every gene from the programme's tables: the prefix backwards from
// its last gene, the suffix forwards from its first.
void txt_search::choose_bits() {
  const order& t = *t_;
  const std::size_t k = t.size(), split = static_cast<std::size_t>(prefix_length_);
  bit_.assign(k + 1, 0);
  const auto lowest = [](unsigned char bits) { return (bits & 1) != 0 ? 0 : 1; };
  const auto gene = [&](std::size_t p) { return static_cast<std::size_t>(std::abs(t[p])); };
  if (split > 0) {
    int b = lowest(prefix_[split - 1]);
    bit_[gene(split - 1)] = static_cast<unsigned char>(b);
    for (std::size_t p = split - 1; p > 0; --p) {
      int c = 0;
      while (((prefix_[p - 1] >> c) & 1) == 0 ||
             sort_key_[2 * (p - 1) + static_cast<std::size_t>(c)] >=
                 sort_key_[2 * p + static_cast<std::size_t>(b)])
        ++c;
      bit_[gene(p - 1)] = static_cast<unsigned char>(b = c);
    }
  }
  if (split == k) return;
  int b = lowest(suffix_[split]);
  bit_[gene(split)] = static_cast<unsigned char>(b);
  for (std::size_t p = split + 1; p < k; ++p) {
    int c = 0;
    while (((suffix_[p] >> c) & 1) == 0 || sort_key_[2 * p + static_cast<std::size_t>(c)] <=
                                               sort_key_[2 * (p - 1) + static_cast<std::size_t>(b)])
      ++c;
    bit_[gene(p)] = static_cast<unsigned char>(b = c);
  }
}

void txt_search::build(order& x1, order& x2) {
  choose_bits();
  x1.clear();
  for (int b = 0; b < 2; ++b)
    for (int g = 1; g <= k_; ++g)
      if (bit_[static_cast<std::size_t>(g)] == b) x1.push_back(g);
  std::vector<std::pair<long, int>> placed;
  for (int p = 0; p < k_; ++p) {
    const int v = (*t_)[static_cast<std::size_t>(p)];
    const int b = bit_[static_cast<std::size_t>(std::abs(v))];
    placed.emplace_back(sort_key_[static_cast<std::size_t>(2 * p + b)], v);
  }
  std::sort(placed.begin(), placed.end());
  x2.clear();
  for (const auto& e : placed) x2.push_back(e.second);
}

// The words of up to three steps, tried in order of length; path() holds the
// orders from the identity to t, one per step and the two ends.
class word_search {
 public:
  unsigned int distance(const order& t);
  const std::vector<order>& path() const { return path_; }

 private:
  bool one(const order& t);
  bool two(const order& t);
  bool three(const order& t);
  bool x_last(const order& t);
  bool x_first(const order& t);
  bool xxx(const order& t);
  void set_path(const order& t, std::initializer_list<const order*> middle);

  std::vector<order> path_;
  order id_, mid_, s_, x1_, x2_;
  txt_search txt_;
};

void word_search::set_path(const order& t, std::initializer_list<const order*> middle) {
  path_.clear();
  path_.push_back(id_);
  for (const order* o : middle) path_.push_back(*o);
  path_.push_back(t);
}

unsigned int word_search::distance(const order& t) {
  id_ = identity_of(t.size());
  if (is_identity(t)) {
    set_path(t, {});
    path_.pop_back();
    return 0;
  }
  if (one(t)) return 1;
  if (two(t)) return 2;
  return three(t) ? 3 : 4;
}

bool word_search::one(const order& t) {
  if (!in_t(t) && !in_x(t)) return false;
  set_path(t, {});
  return true;
}

bool word_search::two(const order& t) {
  if (!in_two_without_xx(t, mid_) && !in_xx(t, mid_)) return false;
  set_path(t, {&mid_});
  return true;
}

// within_three::distance() has ruled out every t of more than 8 runs (the
// run bound; contracting the strips keeps the runs).
bool word_search::three(const order& t) {
  if (all_positive(t)) {  // TTT
    x2_ = halve(t);
    x1_ = halve(x2_);
    set_path(t, {&x1_, &x2_});
    return true;
  }
  if (txt_.find(t, x1_, x2_)) {
    set_path(t, {&x1_, &x2_});
    return true;
  }
  return x_last(t) || x_first(t) || xxx(t);
}

// TTX, TXX, XTX: s is t with its last step undone.
bool word_search::x_last(const order& t) {
  return any_x_step(static_cast<int>(t.size()), [&](const x_step& y) {
    apply(t, y, s_);
    if (runs_of(s_) > 4 || !in_two_without_xx(s_, mid_)) return false;
    set_path(t, {&mid_, &s_});
    return true;
  });
}

// XTT, XXT: x1 is the first step's order, s the rest of t's scenario from
// the identity.
bool word_search::x_first(const order& t) {
  return any_x_step(static_cast<int>(t.size()), [&](const x_step& y) {
    apply(id_, y, x1_);
    relabel(x1_, t, s_);
    if (runs_of(s_) > 4 || (!in_tt(s_, mid_) && !in_xt(s_, mid_))) return false;
    x2_ = compose(x1_, mid_);
    set_path(t, {&x1_, &x2_});
    return true;
  });
}

bool word_search::xxx(const order& t) {
  if (breakpoints(t) > 9) return false;
  return any_x_step(static_cast<int>(t.size()), [&](const x_step& y) {
    apply(t, y, s_);
    if (breakpoints(s_) > 6 || !in_xx(s_, mid_)) return false;
    set_path(t, {&mid_, &s_});
    return true;
  });
}

}  // namespace

unsigned int ascending_runs(const std::vector<int>& order) { return runs_of(order); }

unsigned int steps_for_runs(unsigned int runs) {
  unsigned int steps = 0;
  for (unsigned long reach = 1; reach < runs; reach *= 2) ++steps;
  return steps;
}

unsigned int steps_lower_bound(const std::vector<int>& t) {
  if (is_identity(t)) return 0;
  const unsigned int bound =
      std::max(steps_for_runs(runs_of(t)), steps_for_runs(runs_of(mirror_of(t))));
  return std::max(bound, 1u);
}

unsigned int steps_lower_bound(const genom& pi, const genom& sigma) {
  bound_counter counter;
  counter.set_first(pi);
  return counter.of(sigma);
}

pair_bounds::pair_bounds(const std::vector<genom>& genomes) : genomes_(genomes), ids_(genomes) {
  const std::size_t m = ids_.count();
  if (m <= memo_orders) memo_.assign(m * m, 0);
}

unsigned int pair_bounds::of(unsigned int i, unsigned int j) {
  if (memo_.empty()) return counted(i, j);
  unsigned char& known = memo_[static_cast<std::size_t>(ids_.of(i)) * ids_.count() + ids_.of(j)];
  // A bound is below 255: each step at least doubles the runs it allows.
  if (known == 0) known = static_cast<unsigned char>(1 + counted(i, j));
  return known - 1u;
}

// The loops ask row by row: the first genome's positions change once a row.
unsigned int pair_bounds::counted(unsigned int i, unsigned int j) {
  if (first_ != i) {
    counter_.set_first(genomes_[i]);
    first_ = i;
  }
  return counter_.of(genomes_[j]);
}

// The mirror image of the order t (sigma in pi's positions) has at x the
// value m(v) = sign(v) (n + 1 - |v|) of the value v at n - 1 - x, so its
// descents are the pairs of neighbours u, v of t (u first) with m(v) > m(u).
// m reverses the order of the values of one sign and keeps every positive
// value above every negative one. So two neighbours of one sign make a
// descent of the mirror exactly when they make one of t; a positive u before
// a negative v makes one of t only, a negative u before a positive v one of
// the mirror only. Along t the signs change from + to - and from - to + in
// turn, so the mirror has R(t) + [t ends positive] - [t starts positive]
// runs, and one pass over t counts both.
void bound_counter::set_first(const genom& pi) {
  const int n = static_cast<int>(pi.size());
  value_of_.assign(2 * static_cast<std::size_t>(n) + 1, 0);
  for (int q = 0; q < n; ++q) {
    const int gene = pi[static_cast<std::size_t>(q)];
    value_of_[static_cast<std::size_t>(n + gene)] = q + 1;
    value_of_[static_cast<std::size_t>(n - gene)] = -(q + 1);
  }
}

unsigned int bound_counter::of(const genom& sigma) const {
  const std::size_t n = sigma.size();
  if (n == 0) return 0;
  const int* gene = sigma.getChromosom().data();
  const int* value = value_of_.data() + n;  // by signed gene
  const int first = value[gene[0]];
  int previous = first;
  unsigned int runs = 1;
  for (std::size_t p = 1; p < n; ++p) {
    const int v = value[gene[p]];
    runs += static_cast<unsigned int>(previous > v);
    previous = v;
  }
  // One ascending run that starts positive is the identity.
  if (runs == 1 && first > 0) return 0;
  const unsigned int mirror_runs = runs + (previous > 0) - (first > 0);
  return std::max({steps_for_runs(runs), steps_for_runs(mirror_runs), 1u});
}

struct within_three::scratch {
  word_search words;
  strips contraction;
  path_recorder recorder;
  order t;
  std::vector<order> path;
};

within_three::within_three() : scratch_(new scratch) {}
within_three::~within_three() = default;

unsigned int within_three::distance(const std::vector<int>& t) {
  if (steps_lower_bound(t) > 3) return 4;
  scratch& w = *scratch_;
  w.contraction.contract(t);
  return w.words.distance(w.contraction.contracted());
}

bool within_three::path_to(const std::vector<int>& t, std::vector<std::vector<int>>& path) {
  if (distance(t) > 3) return false;
  scratch& w = *scratch_;
  const std::vector<order>& found = w.words.path();
  path.resize(found.size());
  for (std::size_t s = 0; s < found.size(); ++s) w.contraction.expand(found[s], path[s]);
  return true;
}

const scenario_record* within_three::scenario(const genom& pi, const genom& sigma) {
  scratch& w = *scratch_;
  relabel(pi.getChromosom(), sigma.getChromosom(), w.t);
  if (!path_to(w.t, w.path)) return nullptr;
  return &w.recorder.record(pi, sigma, w.path, "at most three steps");
}

bool within_three::searches(const genom& pi, const genom& sigma) {
  return strips_of(pi, sigma) <= max_strips;
}

// scenario(), for the pairs not too long to search (see max_strips).
const scenario_record* within_three::three_steps(const genom& pi, const genom& sigma) {
  return searches(pi, sigma) ? scenario(pi, sigma) : nullptr;
}

const scenario_record& within_three::improve(improve_search& improver, const genom& pi,
                                             const genom& sigma, const scenario_record& direct) {
  const scenario_record& best = improver.improve(pi, sigma, direct);
  if (best.length() <= 3) return best;
  const scenario_record* three = three_steps(pi, sigma);
  return three != nullptr && three->length() < best.length() ? *three : best;
}

unsigned int within_three::length(improve_search& improver, const genom& pi, const genom& sigma,
                                  unsigned int direct_length) {
  const unsigned int best = improver.length(pi, sigma, direct_length);
  if (best <= 3) return best;
  const scenario_record* three = three_steps(pi, sigma);
  return three != nullptr ? std::min(best, static_cast<unsigned int>(three->length())) : best;
}

}  // namespace morvel::scenario
