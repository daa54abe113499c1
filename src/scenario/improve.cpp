#include "scenario/improve.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>

#include "fatal.h"

namespace morvel::scenario {

// Why a pair can be searched for a two-step scenario at all.
//
// Notation. The first genome's positions label the genes, so the first
// genome is the identity 1..n and the second the signed order t (the
// procedure's own relabelling). A scenario turns the identity into t; each
// step acts on positions. A *descent* of an order is a place where a value is
// followed by a smaller one (signed values); an order of d descents is made
// of d + 1 ascending *runs*. A *breakpoint* is a place, the two ends
// included (the order framed by 0 and n + 1), where a value v is not followed
// by v + 1. A *strip* is a maximal stretch without a breakpoint inside.
//
// Facts used below, each checked against an exhaustive search in the tests.
//
// (F1) A step that is not a TDRL (an inversion, a transposition or an inverse
//      transposition) cuts the order at two or three places and keeps
//      everything between them: inside an inverted block the pair (a, b)
//      becomes (-b, -a), an ascent stays an ascent, a descent a descent, an
//      adjacency (v, v + 1) an adjacency. So it changes at most three
//      descents and at most three breakpoints, all at its cuts.
// (F2) Any single step from the identity leaves at most one descent: a TDRL
//      or a transposition leaves two ascending positive runs, an inversion
//      A (-B) C and an inverse transposition A C (-B) D or A (-C) B D leave a
//      descent only before the inverted block (-B reads ascending). An
//      inversion leaves two breakpoints, an inverse transposition three.
// (F3) A TDRL writes the genes of a stretch as two subsequences, one after
//      the other. Its result is two subsequences of the order it acted on,
//      one after the other, each with at most as many descents as that order.
//      It changes no sign.
//
// Rules.
//
// (R1) Two steps apart means at most five ascending runs. If the last step
//      is not a TDRL, by (F2) and (F1) at most 1 + 3 descents; if it is one
//      and the first is not, by (F2) and (F3) at most 1 + 1 + 1; two TDRLs
//      give 1 + 1 + 1 as well. So an order of six or more runs is ruled out
//      without any search; on real data most pairs end here.
// (R2) Strips can be contracted. Deleting a gene from every order of a
//      scenario leaves a scenario of the same kinds of steps or fewer (a step
//      may lose all its genes, an inverse transposition may become an
//      inversion, a TDRL a transposition). Conversely, when two genes g, g+1
//      stand side by side in the second genome, a scenario of the order with
//      g+1 deleted becomes one of the full order by writing g+1 glued behind
//      g (in g's orientation) in every order: a step moves, inverts or keeps
//      the pair as one gene. So t is two steps apart exactly when the order
//      of its strips, each counted as one gene, is, and every step then cuts
//      only at breakpoints of the pair. The search runs on that contracted
//      order, of k strips.
// (R3) The procedure already gives at most two steps for a positive order of
//      at most four runs (each TDRL step merges runs in pairs) and one step
//      where one suffices. Two TDRLs, or a transposition followed by a TDRL,
//      leave a positive order of at most four runs (F3), so neither needs a
//      search. What is left:
//   (a) the last step is not a TDRL and the middle order is one step from the
//       identity by an inversion or an inverse transposition: by (F1) and
//       (F2) the pair has at most six breakpoints, so k <= 7 and every such
//       last step is tried (a few hundred);
//   (b) the last step is not a TDRL and the middle order x is positive with
//       one descent at most (a TDRL or a transposition from the identity).
//       When t has negative values, the last step inverts exactly them, so
//       they must fill one stretch, and the step is that inversion or one of
//       the O(k) inverse transpositions of it with a neighbouring block. When
//       t has none, the last step is a transposition and t has at most four
//       runs, the procedure's case: it turns P U V Q into P V U Q, and x's
//       one descent, unless it lies at a cut, lies inside one block; the
//       blocks before it ascend in x's first run, those after it in the
//       second, so one of the three new neighbours joins two pieces of one
//       run in their order (the descent inside P, V or Q: P then V; inside
//       U: U then Q), which is no descent.
//   (c) the last step is a TDRL and the first an inversion or an inverse
//       transposition: the TDRL changes no sign, so the negative values of t
//       are exactly the inverted block, which must hold consecutive values;
//       that fixes the first step up to where the block goes, O(k)
//       candidates, each checked in O(k).
//   Every candidate is checked exactly, so the search finds a two-step
//   scenario whenever one exists.

namespace {

// A step acting on the positions (0-based) of an order.
struct position_step {
  model::event_kind kind = model::event_kind::inversion;
  // An inversion inverts [first, last); the others act on the adjacent blocks
  // [first, middle) and [middle, last).
  int first = 0, middle = 0, last = 0;
  bool invert_left = false;  // an inverse transposition's inverted block
  // A TDRL's genes kept in the first copy, per position of the whole order:
  // they come first, then the others, each in their order.
  std::vector<unsigned char> keep;
};

void invert(std::vector<int>& order, int from, int to) {
  std::reverse(order.begin() + from, order.begin() + to);
  for (int p = from; p < to; ++p) order[p] = -order[p];
}

void apply(std::vector<int>& order, const position_step& s, std::vector<int>& buffer) {
  switch (s.kind) {
    case model::event_kind::inversion:
      invert(order, s.first, s.last);
      return;
    case model::event_kind::inverse_transposition:
      if (s.invert_left)
        invert(order, s.first, s.middle);
      else
        invert(order, s.middle, s.last);
      break;
    case model::event_kind::transposition:
      break;
    case model::event_kind::tdrl: {
      buffer.clear();
      for (std::size_t p = 0; p < order.size(); ++p)
        if (s.keep[p] != 0) buffer.push_back(order[p]);
      for (std::size_t p = 0; p < order.size(); ++p)
        if (s.keep[p] == 0) buffer.push_back(order[p]);
      order.swap(buffer);
      return;
    }
  }
  std::rotate(order.begin() + s.first, order.begin() + s.middle, order.begin() + s.last);
}

// The step that turns the result of `s` back into the order `s` acted on.
position_step undo(const position_step& s) {
  position_step u = s;
  if (s.kind == model::event_kind::inversion) return u;
  // The blocks changed places, so the split moves; an inverse transposition
  // inverts the same block back, which now stands on the other side.
  u.middle = s.first + (s.last - s.middle);
  u.invert_left = !s.invert_left;
  return u;
}

// A TDRL from the identity that gives the positive order `x` of at most two
// runs: the genes of its first run are kept in the first copy.
position_step tdrl_giving(const std::vector<int>& x) {
  position_step s;
  s.kind = model::event_kind::tdrl;
  s.keep.assign(x.size(), 0);
  for (std::size_t p = 0; p < x.size() && (p == 0 || x[p - 1] < x[p]); ++p)
    s.keep[static_cast<std::size_t>(x[p] - 1)] = 1;
  return s;
}

bool is_strip(const std::vector<int>& x, int from, int to) {
  for (int p = from + 1; p < to; ++p)
    if (x[p] != x[p - 1] + 1) return false;
  return true;
}

// Whether the order `x` (not the identity) is one step from the identity
// 1..k; if so, `s` is that step, acting on the identity.
bool step_from_identity(const std::vector<int>& x, position_step& s) {
  const int k = static_cast<int>(x.size());
  int p = 0, q = k - 1;
  while (p < k && x[p] == p + 1) ++p;
  if (p == k) return false;
  while (x[q] == q + 1) --q;
  bool positive = true;
  unsigned int descents = 0;
  for (int i = p; i <= q; ++i) {
    positive = positive && x[i] > 0;
    descents += static_cast<unsigned int>(i > p && x[i - 1] > x[i]);
  }
  if (positive) {
    if (descents > 1) return false;
    s = tdrl_giving(x);
    return true;
  }
  s.keep.clear();
  // The stretch p..q is either one inverted block, or two strips of which
  // one is inverted, together holding exactly the values p+1 .. q+1.
  if (x[p] == -(q + 1) && is_strip(x, p, q + 1)) {
    s.kind = model::event_kind::inversion;
    s.first = p;
    s.last = q + 1;
    return true;
  }
  int split = p + 1;
  while (split <= q && x[split] == x[split - 1] + 1) ++split;
  if (split > q || !is_strip(x, split, q + 1) || (x[p] > 0) == (x[split] > 0)) return false;
  s.kind = model::event_kind::inverse_transposition;
  s.first = p;
  s.last = q + 1;
  if (x[p] > 0) {
    // A C (-B) D: B, the values before C, went behind C inverted.
    const int b = q + 1 - split;
    s.middle = p + b;
    s.invert_left = true;
    return x[p] == p + b + 1 && x[split] == -(p + b);
  }
  // A (-C) B D: C, the values behind B, went before B inverted.
  const int b = q + 1 - split;
  s.middle = p + b;
  s.invert_left = false;
  return x[split] == p + 1 && x[p] == -(q + 1);
}

// Finds two steps that turn the identity into an order of labels, when there
// are two, on the contracted order of its strips (R2), and writes them back
// on the full order.
class two_step_finder {
 public:
  // Whether `t` (a signed order of 1..n, not the identity, that the
  // procedure does not sort in one or two steps) is two steps from the
  // identity. If so, first() turns the identity into middle(), and second()
  // turns middle() into `t`.
  bool find(const std::vector<int>& t);
  const position_step& first() const { return first_; }
  const position_step& second() const { return second_; }
  const std::vector<int>& middle() const { return middle_; }

 private:
  void contract(const std::vector<int>& t);
  bool search();
  bool last_steps_that_are_not_tdrls();
  bool inversion_of_the_negatives_last();
  bool tdrl_last();
  bool try_undoing(const position_step& back);
  bool try_tdrl_after(const position_step& first);
  void expand_order(const std::vector<int>& contracted, std::vector<int>& out) const;
  position_step expand_step(const position_step& s, const std::vector<int>& before) const;

  std::vector<int> contracted_;                  // t, one value per strip
  std::vector<int> strip_low_, strip_length_;    // by contracted value
  std::vector<int> trial_, positions_, buffer_;  // scratch
  std::vector<int> identity_;
  position_step first_, second_;
  std::vector<int> middle_;
};

void two_step_finder::contract(const std::vector<int>& t) {
  const int n = static_cast<int>(t.size());
  // by_low[m]: 1 + the strip whose smallest magnitude is m, or 0.
  std::vector<int>& by_low = buffer_;
  by_low.assign(static_cast<std::size_t>(n) + 1, 0);
  std::vector<int>& starts = positions_;
  starts.clear();
  for (int p = 0; p < n; ++p)
    if (p == 0 || t[p] != t[p - 1] + 1) starts.push_back(p);
  const int k = static_cast<int>(starts.size());
  for (int s = 0; s < k; ++s) {
    const int end = s + 1 < k ? starts[s + 1] : n;
    by_low[std::min(std::abs(t[starts[s]]), std::abs(t[end - 1]))] = s + 1;
  }
  contracted_.resize(static_cast<std::size_t>(k));
  strip_low_.assign(static_cast<std::size_t>(k) + 1, 0);
  strip_length_.assign(static_cast<std::size_t>(k) + 1, 0);
  int rank = 0;
  for (int m = 1; m <= n; ++m) {
    if (by_low[m] == 0) continue;
    const int s = by_low[m] - 1;
    const int end = s + 1 < k ? starts[s + 1] : n;
    ++rank;
    contracted_[s] = t[starts[s]] > 0 ? rank : -rank;
    strip_low_[rank] = m;
    strip_length_[rank] = end - starts[s];
  }
  identity_.resize(static_cast<std::size_t>(k));
  for (int v = 0; v < k; ++v) identity_[v] = v + 1;
}

void two_step_finder::expand_order(const std::vector<int>& contracted,
                                   std::vector<int>& out) const {
  out.clear();
  for (int v : contracted) {
    const int e = std::abs(v), low = strip_low_[e], len = strip_length_[e];
    for (int d = 0; d < len; ++d) out.push_back(v > 0 ? low + d : -(low + len - 1 - d));
  }
}

position_step two_step_finder::expand_step(const position_step& s,
                                           const std::vector<int>& before) const {
  std::vector<int> offset(before.size() + 1, 0);
  for (std::size_t p = 0; p < before.size(); ++p)
    offset[p + 1] = offset[p] + strip_length_[std::abs(before[p])];
  position_step e = s;
  if (s.kind != model::event_kind::tdrl) {
    e.first = offset[s.first];
    e.middle = s.kind == model::event_kind::inversion ? e.first : offset[s.middle];
    e.last = offset[s.last];
  } else {
    e.keep.clear();
    for (std::size_t p = 0; p < before.size(); ++p)
      e.keep.insert(e.keep.end(), static_cast<std::size_t>(strip_length_[std::abs(before[p])]),
                    s.keep[p]);
  }
  return e;
}

bool two_step_finder::find(const std::vector<int>& t) {
  unsigned int descents = 0;
  for (std::size_t p = 1; p < t.size(); ++p) descents += static_cast<unsigned int>(t[p - 1] > t[p]);
  if (descents >= 5) return false;  // R1
  contract(t);
  if (!search()) return false;
  // first_ and second_ act on the contracted identity and the contracted
  // middle order, trial_ holds the latter.
  const std::vector<int> contracted_middle = trial_;
  second_ = expand_step(second_, contracted_middle);
  first_ = expand_step(first_, identity_);
  expand_order(contracted_middle, middle_);
  return true;
}

// Whether `back`, applied to the contracted order, leaves an order one step
// from the identity; if so that step is first_, the order trial_, and
// second_ the step from it to the contracted order (undoing `back`).
bool two_step_finder::try_undoing(const position_step& back) {
  trial_ = contracted_;
  apply(trial_, back, buffer_);
  if (!step_from_identity(trial_, first_)) return false;
  second_ = undo(back);
  return true;
}

bool two_step_finder::search() {
  const int k = static_cast<int>(contracted_.size());
  int framed_breakpoints = 0, negatives = 0;
  for (int p = 0; p <= k; ++p) {
    const int before = p == 0 ? 0 : contracted_[p - 1];
    const int after = p == k ? k + 1 : contracted_[p];
    framed_breakpoints += static_cast<int>(after != before + 1);
    if (p < k) negatives += static_cast<int>(contracted_[p] < 0);
  }
  if (framed_breakpoints <= 6) {
    if (last_steps_that_are_not_tdrls()) return true;  // R3 (a) and (b)
  } else if (negatives > 0 && inversion_of_the_negatives_last()) {
    return true;  // R3 (b)
  }
  return negatives > 0 && tdrl_last();  // R3 (c)
}

// R3 (a) and (b) on a contracted order of at most seven values: every
// inversion, transposition and inverse transposition, undone, as the last
// step.
bool two_step_finder::last_steps_that_are_not_tdrls() {
  const int k = static_cast<int>(contracted_.size());
  position_step s;
  for (int i = 0; i < k; ++i) {
    for (int l = i + 1; l <= k; ++l) {
      s.kind = model::event_kind::inversion;
      s.first = i;
      s.last = l;
      if (try_undoing(s)) return true;
      for (int m = i + 1; m < l; ++m) {
        s.middle = m;
        s.kind = model::event_kind::transposition;
        if (try_undoing(s)) return true;
        s.kind = model::event_kind::inverse_transposition;
        for (bool left : {true, false}) {
          s.invert_left = left;
          if (try_undoing(s)) return true;
        }
      }
    }
  }
  return false;
}

// R3 (b) with negative values: undone, the last step inverts exactly them.
bool two_step_finder::inversion_of_the_negatives_last() {
  const int k = static_cast<int>(contracted_.size());
  int lo = 0;
  while (contracted_[lo] > 0) ++lo;
  int hi = lo;
  while (hi < k && contracted_[hi] < 0) ++hi;
  for (int p = hi; p < k; ++p)
    if (contracted_[p] < 0) return false;
  position_step s;
  s.kind = model::event_kind::inversion;
  s.first = lo;
  s.last = hi;
  if (try_undoing(s)) return true;
  // Or inverts them and moves them past the block before or after them.
  s.kind = model::event_kind::inverse_transposition;
  s.invert_left = false;
  s.middle = lo;
  s.last = hi;
  for (s.first = 0; s.first < lo; ++s.first)
    if (try_undoing(s)) return true;
  s.invert_left = true;
  s.first = lo;
  s.middle = hi;
  for (s.last = hi + 1; s.last <= k; ++s.last)
    if (try_undoing(s)) return true;
  return false;
}

// R3 (c): the first step inverts the block of the negative values (which
// must be consecutive) and maybe moves it; the last is a TDRL.
bool two_step_finder::tdrl_last() {
  const int k = static_cast<int>(contracted_.size());
  int low = k + 1, high = 0, count = 0;
  for (int v : contracted_) {
    if (v > 0) continue;
    low = std::min(low, -v);
    high = std::max(high, -v);
    ++count;
  }
  if (high - low + 1 != count) return false;
  const int b0 = low - 1, b1 = high;  // the block's positions [b0, b1) in the identity
  position_step s;
  s.kind = model::event_kind::inversion;
  s.first = b0;
  s.last = b1;
  if (try_tdrl_after(s)) return true;
  s.kind = model::event_kind::inverse_transposition;
  s.invert_left = true;
  s.first = b0;
  s.middle = b1;
  for (s.last = b1 + 1; s.last <= k; ++s.last)
    if (try_tdrl_after(s)) return true;
  s.invert_left = false;
  s.middle = b0;
  s.last = b1;
  for (s.first = 0; s.first < b0; ++s.first)
    if (try_tdrl_after(s)) return true;
  return false;
}

// Whether one TDRL turns `first` applied to the identity into the contracted
// order: every value in the same orientation, and the positions it had read
// in the contracted order's sequence ascending in at most two runs (F3).
bool two_step_finder::try_tdrl_after(const position_step& first) {
  const int k = static_cast<int>(contracted_.size());
  trial_ = identity_;
  apply(trial_, first, buffer_);
  positions_.assign(static_cast<std::size_t>(k) + 1, 0);
  for (int p = 0; p < k; ++p) positions_[std::abs(trial_[p])] = trial_[p] > 0 ? p : -1 - p;
  unsigned int descents = 0;
  int previous = -1;
  for (int p = 0; p < k; ++p) {
    const int v = contracted_[p];
    const int at = positions_[std::abs(v)];
    if ((at >= 0) != (v > 0)) return false;
    const int position = at >= 0 ? at : -1 - at;
    descents += static_cast<unsigned int>(previous > position);
    if (descents > 1) return false;
    previous = position;
  }
  if (descents == 0) return false;  // the same order: one step would do
  // The values of the first run are kept in the first copy.
  first_ = first;
  second_.kind = model::event_kind::tdrl;
  second_.keep.assign(static_cast<std::size_t>(k), 0);
  previous = -1;
  for (int p = 0; p < k; ++p) {
    const int at = positions_[std::abs(contracted_[p])];
    const int position = at >= 0 ? at : -1 - at;
    if (previous > position) break;
    second_.keep[static_cast<std::size_t>(position)] = 1;
    previous = position;
  }
  return true;
}

// Turns position steps into a record: each step's gene sets from the order of
// labels it acts on (label x stands for the gene at position x - 1 of pi).
class record_writer {
 public:
  void append(scenario_record& record, const std::vector<int>& before, const position_step& s,
              const genom& pi);

 private:
  int gene(const genom& pi, int label) const { return std::abs(pi[std::abs(label) - 1]); }
  void take(const genom& pi, const std::vector<int>& order, int from, int to,
            std::vector<int>& genes) const;
  std::vector<int> a_, b_, lead_;
};

void record_writer::take(const genom& pi, const std::vector<int>& order, int from, int to,
                         std::vector<int>& genes) const {
  genes.clear();
  for (int p = from; p < to; ++p) genes.push_back(gene(pi, order[p]));
  std::sort(genes.begin(), genes.end());
}

void record_writer::append(scenario_record& record, const std::vector<int>& before,
                           const position_step& s, const genom& pi) {
  model::event_kind kind = model::event_kind::inversion;
  lead_.clear();
  b_.clear();
  switch (s.kind) {
    case model::event_kind::inversion:
      take(pi, before, s.first, s.last, a_);
      break;
    case model::event_kind::transposition:
    case model::event_kind::inverse_transposition: {
      const bool left_first = s.kind == model::event_kind::transposition || s.invert_left;
      take(pi, before, s.first, s.middle, left_first ? a_ : b_);
      take(pi, before, s.middle, s.last, left_first ? b_ : a_);
      kind = s.kind == model::event_kind::transposition ? model::event_kind::transposition
                                                        : model::event_kind::inverse_transposition;
      break;
    }
    case model::event_kind::tdrl: {
      // As the procedure records a TDRL: from the first gene not kept to the
      // last one kept (the genes outside stay where they are); a transposition
      // when the kept genes form one block there.
      const int n = static_cast<int>(before.size());
      int from = 0, to = n;
      while (from < n && s.keep[from] != 0) ++from;
      while (to > from && s.keep[to - 1] == 0) --to;
      if (from >= to) return;  // no gene moves
      int lead = from;
      while (s.keep[lead] == 0) ++lead;
      int changes = 0;
      a_.clear();
      for (int p = from; p < to; ++p) {
        changes += static_cast<int>(p > from && s.keep[p - 1] == 0 && s.keep[p] != 0);
        (s.keep[p] != 0 ? a_ : b_).push_back(gene(pi, before[p]));
      }
      std::sort(a_.begin(), a_.end());
      std::sort(b_.begin(), b_.end());
      if (changes >= 2) {
        kind = model::event_kind::tdrl;
        for (int p = from; p < lead; ++p) lead_.push_back(gene(pi, before[p]));
      } else {
        kind = model::event_kind::transposition;
      }
      break;
    }
  }
  record.append_step(kind, a_, b_, lead_);
}

// Maps a scenario of the other strand back, replaying it as it goes: a TDRL
// needs the order it acts on.
class strand_mapper {
 public:
  bool map(const genom& pi, const scenario_record& mirrored, scenario_record& out);

 private:
  bool map_tdrl(const scenario_record& mirrored, const scenario_record::step& s,
                scenario_record& out);
  scenario_replay replay_;
  std::vector<char> mark_;  // per gene
  std::vector<int> position_;
};

bool strand_mapper::map(const genom& pi, const scenario_record& mirrored, scenario_record& out) {
  out.clear();
  out.genes.reserve(mirrored.genes.size());
  replay_.start(pi.getChromosom());
  mark_.assign(static_cast<std::size_t>(pi.size()) + 1, 0);
  for (const scenario_record::step& s : mirrored.steps) {
    if (s.kind == model::event_kind::tdrl) {
      if (!map_tdrl(mirrored, s, out)) return false;
    } else {
      // The same gene sets in the same roles.
      const unsigned int shift = static_cast<unsigned int>(out.genes.size()) - s.begin;
      out.genes.insert(out.genes.end(), mirrored.genes.begin() + s.begin,
                       mirrored.genes.begin() + s.end);
      out.steps.push_back(
          {s.kind, s.begin + shift, s.middle + shift, s.end + shift, s.end + shift});
    }
    if (!replay_.apply(out, out.steps.back())) return false;
  }
  return true;
}

// On the other strand the TDRL's stretch is read backwards: the set that the
// replay there puts first (decided by the gene that begins its stretch there,
// which ends it here) comes last here. So that set becomes the second, and
// its genes that begin the stretch here become the first block, which makes
// the replay here put the other set first.
bool strand_mapper::map_tdrl(const scenario_record& mirrored, const scenario_record::step& s,
                             scenario_record& out) {
  const std::vector<int>& order = replay_.order();
  const int* genes = mirrored.genes.data();
  const std::size_t n = order.size();
  position_.assign(n + 1, 0);
  for (std::size_t p = 0; p < n; ++p)
    position_[static_cast<std::size_t>(std::abs(order[p]))] = static_cast<int>(p);
  int lo = static_cast<int>(n), hi = -1;
  for (unsigned int g = s.begin; g < s.end; ++g) {
    if (genes[g] < 1 || static_cast<std::size_t>(genes[g]) > n) return false;
    lo = std::min(lo, position_[static_cast<std::size_t>(genes[g])]);
    hi = std::max(hi, position_[static_cast<std::size_t>(genes[g])]);
  }
  if (hi < lo) return false;
  for (unsigned int g = s.end; g < s.lead_end; ++g) mark_[static_cast<std::size_t>(genes[g])] = 1;
  const bool kept_first_there =
      model::tdrl_leading_set(mark_[static_cast<std::size_t>(std::abs(order[hi]))] != 0) == 0;
  for (unsigned int g = s.end; g < s.lead_end; ++g) mark_[static_cast<std::size_t>(genes[g])] = 0;
  // first there: [fb, fe); the other: [ob, oe)
  const unsigned int fb = kept_first_there ? s.begin : s.middle;
  const unsigned int fe = kept_first_there ? s.middle : s.end;
  const unsigned int ob = kept_first_there ? s.middle : s.begin;
  const unsigned int oe = kept_first_there ? s.end : s.middle;
  scenario_record::step m{model::event_kind::tdrl, static_cast<unsigned int>(out.genes.size()), 0,
                          0, 0};
  out.genes.insert(out.genes.end(), genes + ob, genes + oe);
  m.middle = static_cast<unsigned int>(out.genes.size());
  out.genes.insert(out.genes.end(), genes + fb, genes + fe);
  m.end = static_cast<unsigned int>(out.genes.size());
  for (unsigned int g = fb; g < fe; ++g) mark_[static_cast<std::size_t>(genes[g])] = 1;
  for (int p = lo; p <= hi && mark_[static_cast<std::size_t>(std::abs(order[p]))] != 0; ++p)
    out.genes.push_back(std::abs(order[p]));
  for (unsigned int g = fb; g < fe; ++g) mark_[static_cast<std::size_t>(genes[g])] = 0;
  m.lead_end = static_cast<unsigned int>(out.genes.size());
  out.steps.push_back(m);
  // The recorder's TDRLs span from a gene that moves to a gene that moves
  // (their normal form), so the stretch here begins with a gene of the set
  // that goes last there; otherwise no first block could make the replay
  // here put the other set first.
  return m.lead_end > m.end;
}

void mirror_into(const genom& g, genom& out) {
  const unsigned int n = g.size();
  if (out.size() != n) out.setChromosom(std::vector<int>(n));
  for (unsigned int x = 0; x < n; ++x) out[x] = -g[n - 1 - x];
}

}  // namespace

genom other_strand_of(const genom& g) {
  genom m(g);
  mirror_into(g, m);
  return m;
}

bool map_from_other_strand(const genom& pi, const scenario_record& mirrored, scenario_record& out) {
  strand_mapper mapper;
  return mapper.map(pi, mirrored, out);
}

struct improve_search::scratch {
  scenario_recorder recorder;
  strand_mapper mapper;
  scenario_record mapped;
  scenario_record two;
  record_writer writer;
  two_step_finder finder;
  model::step_counter counter;
  genom mirror_first, mirror_second;
  // The counting road's own copy: the counter keeps its first genome.
  genom counted_mirror;
  std::vector<int> counted_first;  // the gene order counted_mirror was made of
  std::vector<int> relabelled;     // sigma in the labels of pi
  std::vector<int> position;       // entry g: signed 1-based position of gene g in pi
  std::vector<int> identity;

  void relabel(const genom& pi, const genom& sigma) {
    model::signed_positions(pi, position);
    model::relabelled_order(position, sigma, relabelled);
  }
};

improve_search::improve_search() : scratch_(new scratch) {}
improve_search::~improve_search() = default;

// A scenario of one or two steps is never replaced: one step is the least
// for different orders, and when the procedure needs two the pair is not one
// step apart (the procedure finds one step wherever one suffices), so
// neither strand nor a two-step search can do better.
constexpr std::size_t least_to_improve = 3;

const scenario_record& improve_search::other_strand(const genom& pi, const genom& sigma,
                                                    const scenario_record& direct) {
  if (direct.length() < least_to_improve) return direct;
  scratch& w = *scratch_;
  mirror_into(pi, w.mirror_first);
  mirror_into(sigma, w.mirror_second);
  const scenario_record& mirrored = w.recorder.record(w.mirror_first, w.mirror_second);
  if (mirrored.length() >= direct.length()) return direct;
  if (!w.mapper.map(pi, mirrored, w.mapped))
    model::fatal(std::cerr,
                 "morvel: internal error: the other strand's scenario does not map back");
  return w.mapped;
}

const scenario_record* improve_search::two_steps(const genom& pi, const genom& sigma) {
  scratch& w = *scratch_;
  w.relabel(pi, sigma);
  if (!w.finder.find(w.relabelled)) return nullptr;
  w.two.clear();
  w.identity.resize(pi.size());
  for (std::size_t x = 0; x < w.identity.size(); ++x) w.identity[x] = static_cast<int>(x) + 1;
  w.writer.append(w.two, w.identity, w.finder.first(), pi);
  w.writer.append(w.two, w.finder.middle(), w.finder.second(), pi);
  return &w.two;
}

const scenario_record& improve_search::improve(const genom& pi, const genom& sigma,
                                               const scenario_record& direct) {
  const scenario_record& best = other_strand(pi, sigma, direct);
  if (best.length() < least_to_improve) return best;
  const scenario_record* two = two_steps(pi, sigma);
  return two != nullptr ? *two : best;
}

unsigned int improve_search::length(const genom& pi, const genom& sigma,
                                    unsigned int direct_length) {
  if (direct_length < least_to_improve) return direct_length;
  scratch& w = *scratch_;
  // The first genome changes once per row of the pair loop.
  if (w.counted_first != pi.getChromosom() || w.counted_mirror.size() != pi.size()) {
    w.counted_first = pi.getChromosom();
    mirror_into(pi, w.counted_mirror);
    w.counter.set_first(w.counted_mirror);
  }
  mirror_into(sigma, w.mirror_second);
  const unsigned int best = std::min(direct_length, w.counter.count(w.mirror_second));
  if (best < least_to_improve) return best;
  w.relabel(pi, sigma);
  return w.finder.find(w.relabelled) ? 2 : best;
}

}  // namespace morvel::scenario
