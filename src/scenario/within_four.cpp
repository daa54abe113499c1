#include "scenario/within_four.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>
#include <unordered_map>

#include "scenario/order_steps.h"

namespace morvel::scenario {

using namespace order_steps;

// Why the test is exact. Notation, the families T and X, strips, runs and
// the rules (B1)-(B4) are those of within_three.cpp. The test is asked only
// about orders t that the three-step test put at four or more; a scenario
// of four steps is then one of the sixteen words over {T, X} of length four
// (a word with fewer real steps would be within three). The words are
// decided on the order of the strips of t, of k values.
//
// - Runs first: four steps leave at most 16 runs (d >= ceil(log2 R)), of t
//   and of its mirror image; more proves five or more.
// - TTTT: a T step changes no sign, and T^4 reaches exactly the positive
//   orders of at most 16 runs (as TTT in within_three.cpp: halving the runs
//   four times). So a positive t passing the run test is TTTT.
// - X first (XTTT ... XXXX, eight words): every X step y is tried as the
//   first one, x = y(id); the rest turns x into t, which is the scenario of
//   t relabelled in x's positions, at most three steps: the three-step test
//   decides it exactly. The run bound of three steps (8 runs, of the order
//   and its mirror) skips most y without the test.
// - X last (TTTX, TTXX, TXTX, TXXX): every X step y is tried as the last one
//   undone, s = y(t), and s is tested for three steps. X steps are their own
//   inverses as a family, so this meets every scenario that ends in X.
//   An X step changes the runs by at most 3 either way (B2), so a t of
//   more than 8 + 3 runs (or its mirror) ends in no X.
// - TTXT and TXTT: the chain programme of TXT (within_three.cpp), with the
//   T steps on either side of X doubled. T^2 from the identity reaches
//   exactly the orders that sort the genes by (label, gene) for a label in
//   0..3 (an order of at most 4 runs labels each gene by its run; any
//   labelling gives at most 4 runs), so TTXT gives each gene one of four
//   labels instead of a bit, and the keys label (k + 1) + g cut by the X
//   step behave as before. T^2 at the end needs t to split into at most four
//   consecutive stretches each ascending in the middle order (t in the
//   middle order's labels has at most 4 runs), so TXTT asks the programme,
//   over the same states, for the fewest stretches rather than for a prefix
//   and a suffix. Both stay exact for the reason TXT is: each gene's place
//   in the middle order depends on its own label only, the inverted block
//   holds exactly the negative genes of t (T steps change no sign), and
//   whether two neighbours of t ascend there depends on their two labels.
//   TTX leaves at most 4 + 3 runs (B2), so TTXT at most 14 (B1), of t and
//   of its mirror.
// - TXXT: no programme is known here. Up to txxt_genes values every first T
//   step (a copy bit per value) is tried, and the rest, XXT from it, is
//   decided as within_three.cpp decides XT after each first X step. Above
//   that two necessary conditions refute the word, else it stays undecided:
//   * runs: TX leaves at most 4 runs (B4), X adds at most 3 (B2), T at most
//     doubles them (B1): 14 at most, of t and of its mirror;
//   * the split: the last T step writes the genes of its copy 0 first, a
//     prefix P of t, then the others, the suffix S. Restricted to the genes
//     of P (B3) the scenario keeps at most its three first steps, for the
//     last one keeps the order of genes of one copy; so P alone, relabelled,
//     is within three steps of the identity, and so is S. Some split point
//     (0 < |P| < k: else the last step does nothing) must pass both.
// The test answers "five or more" only when every word is refuted.

namespace {

// The chain programme for TXT with doubled T steps (see TTXT and TXTT).
// Keys: gene g with label b has key b (k + 1) + g; the first steps' order
// sorts the genes by key.
class chain_search {
 public:
  // Whether t is (T^a) X (T^b) with 2^a = `labels` and 2^b = `stretches`;
  // if so `first` gets the order after the T^a steps and `middle` the one
  // after X.
  bool find(const order& t, int labels, int stretches, order& first, order& middle);

 private:
  int key(int gene, int label) const { return label * (k_ + 1) + gene; }
  bool fits(int lo, int hi) const;
  bool try_cuts(int h0, int h1, int h2, x_step::what kind);
  long place(int p, int label) const;
  bool fewest_stretches();
  void build(order& first, order& middle);

  const order* t_ = nullptr;
  int k_ = 0, labels_ = 2, stretches_ = 2, top_ = 0;
  int h0_ = 0, h1_ = 0, h2_ = 0;
  x_step::what kind_ = x_step::what::inversion;
  std::vector<unsigned char> negative_;  // by gene
  std::vector<int> ends_;
  std::vector<long>
      sort_key_;             // by labels p + b: the gene's place in the middle order, -1 if barred
  std::vector<int> fewest_;  // by labels p + b: fewest stretches of t[0..p] with t[p] at label b
  std::vector<unsigned char> label_;  // by gene, once found
  std::vector<std::pair<long, int>> placed_;
};

constexpr int unreachable = 1 << 20;

// Whether every gene can be in the key interval [lo, hi) exactly when it is
// negative in t, with one of its labels.
bool chain_search::fits(int lo, int hi) const {
  for (int g = 1; g <= k_; ++g) {
    bool some = false;
    for (int b = 0; b < labels_ && !some; ++b) {
      const int x = key(g, b);
      some = (lo <= x && x < hi) == (negative_[static_cast<std::size_t>(g)] != 0);
    }
    if (!some) return false;
  }
  return true;
}

bool chain_search::find(const order& t, int labels, int stretches, order& first, order& middle) {
  t_ = &t;
  k_ = static_cast<int>(t.size());
  labels_ = labels;
  stretches_ = stretches;
  top_ = labels * (k_ + 1);
  negative_.assign(static_cast<std::size_t>(k_) + 1, 0);
  ends_.clear();
  for (int v : t)
    if (v < 0) {
      negative_[static_cast<std::size_t>(-v)] = 1;
      for (int b = 0; b < labels; ++b) ends_.push_back(key(-v, b));
    }
  if (ends_.empty()) return false;
  std::sort(ends_.begin(), ends_.end());
  using what = x_step::what;
  for (int lo : ends_)
    for (int last : ends_) {
      const int hi = last + 1;
      if (lo >= hi || !fits(lo, hi)) continue;
      bool found = try_cuts(lo, hi, hi, what::inversion);
      for (int h2 = hi + 1; !found && h2 <= top_; ++h2)
        found = try_cuts(lo, hi, h2, what::left_inverted);
      for (int h0 = 1; !found && h0 < lo; ++h0) found = try_cuts(h0, lo, hi, what::right_inverted);
      if (found) {
        build(first, middle);
        return true;
      }
    }
  return false;
}

// The zones of keys as in within_three.cpp's TXT: [.., h0), [h0, h1),
// [h1, h2), [h2, ..). -1 when the label puts the gene in or out of the
// inverted block against its sign in t.
long chain_search::place(int p, int label) const {
  const int v = (*t_)[static_cast<std::size_t>(p)];
  const int x = key(std::abs(v), label);
  const int zone = x < h0_ ? 0 : x < h1_ ? 1 : x < h2_ ? 2 : 3;
  const bool inverted = zone == (kind_ == x_step::what::right_inverted ? 2 : 1);
  if (inverted != (v < 0)) return -1;
  static const int exchanged[4] = {0, 2, 1, 3};
  const int rank = kind_ == x_step::what::inversion ? zone : exchanged[zone];
  return static_cast<long>(rank) * 2 * top_ + (inverted ? top_ - x : x);
}

bool chain_search::try_cuts(int h0, int h1, int h2, x_step::what kind) {
  h0_ = h0;
  h1_ = h1;
  h2_ = h2;
  kind_ = kind;
  sort_key_.resize(static_cast<std::size_t>(k_ * labels_));
  for (int p = 0; p < k_; ++p)
    for (int b = 0; b < labels_; ++b)
      sort_key_[static_cast<std::size_t>(p * labels_ + b)] = place(p, b);
  return fewest_stretches();
}

// The programme: fewest_[p][b] is the fewest stretches, each ascending in
// the middle order, that cover t[0..p] with t[p] at label b; a neighbour
// that does not ascend starts a new stretch.
bool chain_search::fewest_stretches() {
  const std::size_t labels = static_cast<std::size_t>(labels_);
  fewest_.assign(static_cast<std::size_t>(k_) * labels, unreachable);
  for (std::size_t b = 0; b < labels; ++b)
    if (sort_key_[b] >= 0) fewest_[b] = 1;
  for (std::size_t p = 1; p < static_cast<std::size_t>(k_); ++p) {
    int best = unreachable;
    for (std::size_t b = 0; b < labels; ++b) {
      const long z = sort_key_[p * labels + b];
      if (z < 0) continue;
      int least = unreachable;
      for (std::size_t c = 0; c < labels; ++c) {
        const int before = fewest_[(p - 1) * labels + c];
        if (before == unreachable) continue;
        least = std::min(least, before + (sort_key_[(p - 1) * labels + c] < z ? 0 : 1));
      }
      fewest_[p * labels + b] = least;
      best = std::min(best, least);
    }
    if (best > stretches_) return false;
  }
  const auto last = fewest_.end() - static_cast<long>(labels);
  return *std::min_element(last, fewest_.end()) <= stretches_;
}

// Labels for every gene back from the last one, then the two orders.
void chain_search::build(order& first, order& middle) {
  const std::size_t labels = static_cast<std::size_t>(labels_), k = static_cast<std::size_t>(k_);
  const order& t = *t_;
  label_.assign(k + 1, 0);
  const auto last = fewest_.end() - static_cast<long>(labels);
  std::size_t b = static_cast<std::size_t>(std::min_element(last, fewest_.end()) - last);
  for (std::size_t p = k - 1;; --p) {
    label_[static_cast<std::size_t>(std::abs(t[p]))] = static_cast<unsigned char>(b);
    if (p == 0) break;
    const long z = sort_key_[p * labels + b];
    std::size_t c = 0;
    for (; c < labels; ++c) {
      const int before = fewest_[(p - 1) * labels + c];
      if (before != unreachable &&
          before + (sort_key_[(p - 1) * labels + c] < z ? 0 : 1) == fewest_[p * labels + b])
        break;
    }
    b = c;
  }
  first.clear();
  for (std::size_t lab = 0; lab < labels; ++lab)
    for (int g = 1; g <= k_; ++g)
      if (label_[static_cast<std::size_t>(g)] == lab) first.push_back(g);
  placed_.clear();
  for (std::size_t p = 0; p < k; ++p)
    placed_.emplace_back(sort_key_[p * labels + label_[static_cast<std::size_t>(std::abs(t[p]))]],
                         t[p]);
  std::sort(placed_.begin(), placed_.end());
  middle.clear();
  for (const auto& e : placed_) middle.push_back(e.second);
}

// Whether `v` and its mirror image have at most `runs` runs each (the
// mirror's runs counted as bound_counter does in within_three.cpp).
bool runs_at_most(const order& v, unsigned int runs) {
  if (v.empty()) return true;
  const unsigned int own = runs_of(v);
  const unsigned int mirror = own + (v.back() > 0) - (v.front() > 0);
  return own <= runs && mirror <= runs;
}

// The sixteen words of four steps for an order the three-step test put at
// four or more; path() holds the orders from the identity to t when one
// fits.
class word_search {
 public:
  static constexpr int txxt_genes = 10;
  enum class answer { found, refuted, undecided };

  answer decide(const order& t, within_three& three);
  const std::vector<order>& path() const { return path_; }

 private:
  bool tttt(const order& t);
  bool x_first(const order& t, within_three& three);
  bool x_last(const order& t, within_three& three);
  bool chains(const order& t);
  answer txxt(const order& t, within_three& three);
  bool txxt_from(const order& t, const order& a);
  bool some_split(const order& t, within_three& three);
  void relabel_into(const order& x, const order& t, order& out);
  void restrict_to(const order& t, std::size_t from, std::size_t to);

  std::vector<order> path_, three_path_;
  order id_, s_, x_, u_, a_, m_, mid_;
  chain_search chain_;
  std::vector<int> sorted_, position_;
};

word_search::answer word_search::decide(const order& t, within_three& three) {
  id_ = identity_of(t.size());
  if (!runs_at_most(t, 16)) return answer::refuted;
  if (tttt(t) || x_first(t, three) || x_last(t, three) || chains(t)) return answer::found;
  return txxt(t, three);
}

bool word_search::tttt(const order& t) {
  if (!all_positive(t)) return false;
  path_.assign(5, t);
  for (std::size_t s = 4; s-- > 1;) path_[s] = halve(path_[s + 1]);
  path_[0] = id_;
  return true;
}

bool word_search::x_first(const order& t, within_three& three) {
  return any_x_step(static_cast<int>(t.size()), [&](const x_step& y) {
    apply(id_, y, x_);
    relabel_into(x_, t, s_);
    if (!runs_at_most(s_, 8) || !three.path_to(s_, three_path_)) return false;
    path_.assign(1, id_);
    for (const order& o : three_path_) path_.push_back(compose(x_, o));
    return true;
  });
}

// relabel() without allocating: it runs for every X step.
void word_search::relabel_into(const order& x, const order& t, order& out) {
  position_.resize(x.size() + 1);
  for (std::size_t q = 0; q < x.size(); ++q)
    position_[static_cast<std::size_t>(std::abs(x[q]))] = sign(x[q]) * static_cast<int>(q + 1);
  out.resize(t.size());
  for (std::size_t p = 0; p < t.size(); ++p)
    out[p] = sign(t[p]) * position_[static_cast<std::size_t>(std::abs(t[p]))];
}

bool word_search::x_last(const order& t, within_three& three) {
  if (!runs_at_most(t, 8 + 3)) return false;
  return any_x_step(static_cast<int>(t.size()), [&](const x_step& y) {
    apply(t, y, s_);
    if (!runs_at_most(s_, 8) || !three.path_to(s_, path_)) return false;
    path_.push_back(t);
    return true;
  });
}

bool word_search::chains(const order& t) {
  if (runs_at_most(t, 2 * (4 + 3)) && chain_.find(t, 4, 2, a_, m_)) {  // TTXT
    path_ = {id_, halve(a_), a_, m_, t};
    return true;
  }
  if (chain_.find(t, 2, 4, a_, m_)) {  // TXTT
    relabel(m_, t, s_);
    path_ = {id_, a_, m_, compose(m_, halve(s_)), t};
    return true;
  }
  return false;
}

word_search::answer word_search::txxt(const order& t, within_three& three) {
  const int k = static_cast<int>(t.size());
  if (k <= txxt_genes) {
    // Every copy bit pattern but the two that leave the identity.
    for (unsigned long bits = 1; bits + 1 < (1ul << k); ++bits) {
      a_.clear();
      for (int c = 0; c < 2; ++c)
        for (int g = 1; g <= k; ++g)
          if (((bits >> (g - 1)) & 1) == static_cast<unsigned long>(c)) a_.push_back(g);
      if (txxt_from(t, a_)) return answer::found;
    }
    return answer::refuted;
  }
  if (!runs_at_most(t, 14) || !some_split(t, three)) return answer::refuted;
  return answer::undecided;
}

// XXT from the order `a` of the first T step to t: every first X step, then
// XT for the rest.
bool word_search::txxt_from(const order& t, const order& a) {
  relabel(a, t, s_);
  return any_x_step(static_cast<int>(t.size()), [&](const x_step& y) {
    apply(id_, y, x_);
    relabel(x_, s_, u_);
    if (!in_xt(u_, mid_)) return false;
    path_ = {id_, a, compose(a, x_), compose(a, compose(x_, mid_)), t};
    return true;
  });
}

// The values t[from..to) relabelled 1..to - from in the order of their
// genes, signs kept, into s_.
void word_search::restrict_to(const order& t, std::size_t from, std::size_t to) {
  sorted_.clear();
  for (std::size_t p = from; p < to; ++p) sorted_.push_back(std::abs(t[p]));
  std::sort(sorted_.begin(), sorted_.end());
  s_.clear();
  for (std::size_t p = from; p < to; ++p) {
    const int rank = static_cast<int>(
        std::lower_bound(sorted_.begin(), sorted_.end(), std::abs(t[p])) - sorted_.begin() + 1);
    s_.push_back(sign(t[p]) * rank);
  }
}

bool word_search::some_split(const order& t, within_three& three) {
  for (std::size_t p = 1; p < t.size(); ++p) {
    restrict_to(t, 0, p);
    if (three.distance(s_) > 3) continue;
    restrict_to(t, p, t.size());
    if (three.distance(s_) <= 3) return true;
  }
  return false;
}

// The verdicts of the pairs searched in this process, by the order of
// their strips: the table and JSON writers ask for the bound of a pair that
// a computing thread searched a moment ago. A spin lock, not a mutex: the
// report page's core has no threads library, and a lookup is short.
class verdict_memo {
 public:
  static verdict_memo& shared() {
    static verdict_memo memo;
    return memo;
  }

  bool find(const order& t, unsigned int& verdict) {
    const std::string key = key_of(t);
    lock();
    const auto at = known_.find(key);
    const bool found = at != known_.end();
    if (found) verdict = at->second;
    unlock();
    return found;
  }

  void put(const order& t, unsigned int verdict) {
    const std::string key = key_of(t);
    lock();
    if (known_.size() < capacity) known_.emplace(key, static_cast<unsigned char>(verdict));
    unlock();
  }

 private:
  // About 64 MB for 37-gene pairs; beyond, verdicts are computed again.
  static constexpr std::size_t capacity = 1 << 19;
  static std::string key_of(const order& t) {
    return std::string(reinterpret_cast<const char*>(t.data()), t.size() * sizeof(int));
  }
  void lock() {
    while (busy_.test_and_set(std::memory_order_acquire)) {
    }
  }
  void unlock() { busy_.clear(std::memory_order_release); }

  std::atomic_flag busy_ = ATOMIC_FLAG_INIT;
  std::unordered_map<std::string, unsigned char> known_;
};

}  // namespace

struct within_four::scratch {
  within_three three;
  word_search words;
  strips contraction;
  path_recorder recorder;
  order t;
  std::vector<order> path;
};

within_four::within_four() : scratch_(new scratch) {}
within_four::~within_four() = default;

unsigned int within_four::distance(const std::vector<int>& t) {
  if (steps_lower_bound(t) > 4) return five_or_more;
  const unsigned int three = scratch_->three.distance(t);
  return three <= 3 ? three : decided(t);
}

// distance() for an order more than three steps away.
unsigned int within_four::decided(const std::vector<int>& t) {
  scratch& w = *scratch_;
  w.contraction.contract(t);
  const order& k = w.contraction.contracted();
  unsigned int verdict = undecided;
  switch (w.words.decide(k, w.three)) {
    case word_search::answer::found:
      verdict = 4;
      break;
    case word_search::answer::refuted:
      verdict = five_or_more;
      break;
    case word_search::answer::undecided:
      break;
  }
  verdict_memo::shared().put(k, verdict);
  return verdict;
}

const scenario_record* within_four::four_steps(const genom& pi, const genom& sigma) {
  scratch& w = *scratch_;
  relabel(pi.getChromosom(), sigma.getChromosom(), w.t);
  if (distance(w.t) != 4) return nullptr;
  const std::vector<order>& found = w.words.path();
  w.path.resize(found.size());
  for (std::size_t s = 0; s < found.size(); ++s) w.contraction.expand(found[s], w.path[s]);
  return &w.recorder.record(pi, sigma, w.path, "four steps");
}

bool within_four::searches(const genom& pi, const genom& sigma) {
  return strips_of(pi, sigma) <= max_strips;
}

unsigned int within_four::verdict(const genom& pi, const genom& sigma) {
  order t;
  relabel(pi.getChromosom(), sigma.getChromosom(), t);
  if (steps_lower_bound(t) > 4) return five_or_more;
  strips contraction;
  contraction.contract(t);
  unsigned int known = undecided;
  if (verdict_memo::shared().find(contraction.contracted(), known)) return known;
  within_four test;
  return test.distance(t);
}

const scenario_record& within_four::improve(within_three& three, improve_search& improver,
                                            const genom& pi, const genom& sigma,
                                            const scenario_record& direct) {
  const scenario_record& best = three.improve(improver, pi, sigma, direct);
  if (best.length() <= 4 || !searches(pi, sigma)) return best;
  const scenario_record* four = four_steps(pi, sigma);
  return four != nullptr ? *four : best;
}

unsigned int within_four::length(within_three& three, improve_search& improver, const genom& pi,
                                 const genom& sigma, unsigned int direct_length) {
  const unsigned int best = three.length(improver, pi, sigma, direct_length);
  if (best <= 4 || !searches(pi, sigma)) return best;
  return four_steps(pi, sigma) != nullptr ? 4 : best;
}

}  // namespace morvel::scenario
