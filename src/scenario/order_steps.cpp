/*
 * Signed gene orders are handled here as vectors of labels, mostly in the coordinates relabel
 * gives: sigma's genes numbered by their positions in pi, so that the target becomes the identity.
 * The membership tests ask whether an order is one step (in_t, in_x) or two steps (in_tt, in_tx,
 * in_xt, in_xx) from the identity, where a T step keeps every sign and an X step is one of apply's
 * block inversions. The two-step tests hand back the order between the steps as `mid`. strips
 * contracts runs of consecutive labels into single labels and expands them again. path_recorder
 * turns a path of orders into a scenario_record through step_writer, one step per consecutive
 * pair, then replays it from pi and stops with a fatal error unless the replay ends at sigma.
 */
#include "scenario/order_steps.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <string>

#include "fatal.h"

namespace morvel::scenario::order_steps {

// Zero counts as positive; labels are never zero, since relabel and compose index by label.
int sign(int v) { return v < 0 ? -1 : 1; }

// Only positions first..last-1 change. With v = 1 2 3 4, first 0, middle 2 and last 4, inversion
// gives -4 -3 -2 -1, left_inverted gives 3 4 -2 -1 (left block inverted, moved right), and
// right_inverted gives -4 -3 1 2.
void apply(const order& v, const x_step& s, order& out) {
  out = v;
  int p = s.first;
  switch (s.kind) {
    case x_step::what::inversion:
      for (int q = s.last - 1; q >= s.first; --q) out[p++] = -v[q];
      return;
    case x_step::what::left_inverted:
      for (int q = s.middle; q < s.last; ++q) out[p++] = v[q];
      for (int q = s.middle - 1; q >= s.first; --q) out[p++] = -v[q];
      return;
    case x_step::what::right_inverted:
      for (int q = s.last - 1; q >= s.middle; --q) out[p++] = -v[q];
      for (int q = s.first; q < s.middle; ++q) out[p++] = v[q];
      return;
  }
}

// One plus the descents: 3 4 1 2 has two runs, the identity one, an empty order none.
unsigned int runs_of(const order& v) {
  if (v.empty()) return 0;
  unsigned int r = 1;
  for (std::size_t p = 1; p < v.size(); ++p) r += static_cast<unsigned int>(v[p - 1] > v[p]);
  return r;
}

bool all_positive(const order& v) {
  return std::all_of(v.begin(), v.end(), [](int x) { return x > 0; });
}

// Frames v with 0 in front and k+1 behind, then counts neighbour pairs that are not x, x+1; the
// identity has none and 2 1 has three. A block reversed with its signs flipped keeps its inner
// pairs (a, a+1 becomes -(a+1), -a), so one apply step changes only the pairs at its cut points.
int breakpoints(const order& v) {
  const int k = static_cast<int>(v.size());
  int b = 0;
  for (int p = 0; p <= k; ++p) {
    const int before = p == 0 ? 0 : v[p - 1];
    const int after = p == k ? k + 1 : v[p];
    b += static_cast<int>(after != before + 1);
  }
  return b;
}

bool is_identity(const order& v) {
  for (std::size_t p = 0; p < v.size(); ++p)
    if (v[p] != static_cast<int>(p) + 1) return false;
  return true;
}

order identity_of(std::size_t k) {
  order v(k);
  for (std::size_t p = 0; p < k; ++p) v[p] = static_cast<int>(p) + 1;
  return v;
}

// Each gene of t becomes its 1-based position in x, signed by the product of its signs in t and x.
// With x = 3 -1 2 and t = 1 2 3, out is -2 3 1, and x == t gives the identity. Every label of t
// must occur in x.
void relabel(const order& x, const order& t, order& out) {
  order position(x.size() + 1);
  for (std::size_t q = 0; q < x.size(); ++q)
    position[static_cast<std::size_t>(std::abs(x[q]))] = sign(x[q]) * static_cast<int>(q + 1);
  out.resize(t.size());
  for (std::size_t p = 0; p < t.size(); ++p)
    out[p] = sign(t[p]) * position[static_cast<std::size_t>(std::abs(t[p]))];
}

// The inverse of relabel: compose(x, relabel(x, t)) is t, and compose(x, identity) is x.
order compose(const order& x, const order& m) {
  order out(m.size());
  for (std::size_t p = 0; p < m.size(); ++p)
    out[p] = sign(m[p]) * x[static_cast<std::size_t>(std::abs(m[p]) - 1)];
  return out;
}

// Splits v at its descents into r runs and joins run i with run i + ceil(r/2), each pair sorted.
// For 4 2 3 1, with runs [4] [2 3] [1], the result is 1 4 2 3. At most four runs give at most two
// sorted segments.
order halve(const order& v) {
  std::vector<std::size_t> starts;
  for (std::size_t p = 0; p < v.size(); ++p)
    if (p == 0 || v[p - 1] > v[p]) starts.push_back(p);
  starts.push_back(v.size());
  const std::size_t runs = starts.size() - 1, half = (runs + 1) / 2;
  order out;
  for (std::size_t i = 0; i < half; ++i) {
    const std::size_t from = out.size();
    out.insert(out.end(), v.begin() + static_cast<long>(starts[i]),
               v.begin() + static_cast<long>(starts[i + 1]));
    if (half + i < runs)
      out.insert(out.end(), v.begin() + static_cast<long>(starts[half + i]),
                 v.begin() + static_cast<long>(starts[half + i + 1]));
    std::sort(out.begin() + static_cast<long>(from), out.end());
  }
  return out;
}

// No sign changed and at most two ascending runs.
bool in_t(const order& v) { return all_positive(v) && runs_of(v) <= 2; }

// mid is written only when the test passes.
bool in_tt(const order& v, order& mid) {
  if (!all_positive(v) || runs_of(v) > 4) return false;
  mid = halve(v);
  return true;
}

// Calls `f` with s, for every X step whose result is `v` and that inverted
// exactly the negative genes of v, with s the order it acted on.
template <class F>
bool undo_inverting_the_negatives(const order& v, F f) {
  const int k = static_cast<int>(v.size());
  int i = 0;
  while (i < k && v[i] > 0) ++i;
  // Without a negative gene, no X step can have produced v.
  if (i == k) return false;
  int j = i;
  while (j < k && v[j] < 0) ++j;
  // The negatives must form the single stretch i..j-1, the block that was inverted.
  for (int p = j; p < k; ++p)
    if (v[p] < 0) return false;
  order s;
  x_step undo{x_step::what::inversion, i, i, j};
  apply(v, undo, s);
  if (f(s)) return true;
  // v = A C (-B) D: the inverted block goes back before C.
  undo.kind = x_step::what::right_inverted;
  undo.middle = i;
  // Tries every nonempty C in front of the stretch.
  for (undo.first = 0; undo.first < i; ++undo.first) {
    apply(v, undo, s);
    if (f(s)) return true;
  }
  // v = A (-C) B D: it goes back behind B.
  undo = x_step{x_step::what::left_inverted, i, j, j};
  // Tries every nonempty B behind the stretch.
  for (undo.last = j + 1; undo.last <= k; ++undo.last) {
    apply(v, undo, s);
    if (f(s)) return true;
  }
  return false;
}

bool in_x(const order& v) { return undo_inverting_the_negatives(v, is_identity); }

bool in_tx(const order& v, order& mid) {
  return undo_inverting_the_negatives(v, [&](const order& s) {
    if (!in_t(s)) return false;
    mid = s;
    return true;
  });
}

// XT: the first step x inverts the positions of the negative values, which
// must be an interval of values; `mid` gets x applied to the identity.
bool in_xt(const order& v, order& mid) {
  const int k = static_cast<int>(v.size());
  int low = k + 1, high = 0, count = 0;
  for (int x : v)
    if (x < 0) {
      low = std::min(low, -x);
      high = std::max(high, -x);
      ++count;
    }
  // The negatives' labels must be consecutive values low..high; -3 -4 gives low 3 and high 4. No
  // negatives, or a gap, rules XT out.
  if (count == 0 || high - low + 1 != count) return false;
  const order id = identity_of(v.size());
  order x, s;
  // x is the candidate first step applied to the identity; v, rewritten in x's coordinates, must
  // then be one T step away.
  const auto works = [&](const x_step& step) {
    apply(id, step, x);
    relabel(x, v, s);
    if (!in_t(s)) return false;
    mid = x;
    return true;
  };
  // Candidates: the label block low..high inverted in place, moved right past each later block, or
  // moved left in front of each earlier one.
  if (works({x_step::what::inversion, low - 1, low - 1, high})) return true;
  for (int last = high + 1; last <= k; ++last)
    if (works({x_step::what::left_inverted, low - 1, high, last})) return true;
  for (int first = 0; first < low - 1; ++first)
    if (works({x_step::what::right_inverted, first, low - 1, high})) return true;
  return false;
}

bool in_xx(const order& v, order& mid) {
  // One apply step changes at most three neighbour pairs, so two X steps from the identity leave
  // at most six breakpoints and the middle order at most three. Both bounds cut candidates before
  // in_x runs.
  if (breakpoints(v) > 6) return false;
  order s;
  return any_x_step(static_cast<int>(v.size()), [&](const x_step& y) {
    apply(v, y, s);
    if (breakpoints(s) > 3 || !in_x(s)) return false;
    mid = s;
    return true;
  });
}

// Stops at the first passing test, and that test sets mid.
bool in_two_without_xx(const order& v, order& mid) {
  return in_tt(v, mid) || in_tx(v, mid) || in_xt(v, mid);
}

// Strips are maximal stretches in which each label is one more than the one before. They are
// ranked by lowest label: t = 4 5 -3 -2 1 has strips [4 5] [-3 -2] [1], giving contracted_ 3 -2 1,
// low_ 1 2 4 and length_ 1 2 2.
void strips::contract(const order& t) {
  std::vector<std::size_t> starts;
  for (std::size_t p = 0; p < t.size(); ++p)
    if (p == 0 || t[p] != t[p - 1] + 1) starts.push_back(p);
  starts.push_back(t.size());
  const std::size_t k = starts.size() - 1;
  std::vector<std::pair<int, std::size_t>> by_low(k);  // (lowest label, strip)
  for (std::size_t s = 0; s < k; ++s)
    by_low[s] = {std::min(std::abs(t[starts[s]]), std::abs(t[starts[s + 1] - 1])), s};
  std::sort(by_low.begin(), by_low.end());
  contracted_.assign(k, 0);
  low_.assign(k, 0);
  length_.assign(k, 0);
  for (std::size_t r = 0; r < k; ++r) {
    const std::size_t s = by_low[r].second;
    contracted_[s] = sign(t[starts[s]]) * static_cast<int>(r + 1);
    low_[r] = by_low[r].first;
    length_[r] = static_cast<int>(starts[s + 1] - starts[s]);
  }
}

// Undoes contract: rank r becomes low_[r] upward, or -(low_[r]+length_[r]-1) upward when negative,
// so expanding contracted_ gives t back.
void strips::expand(const order& o, order& out) const {
  out.clear();
  for (int v : o) {
    const std::size_t r = static_cast<std::size_t>(std::abs(v) - 1);
    for (int i = 0; i < length_[r]; ++i)
      out.push_back(v > 0 ? low_[r] + i : -(low_[r] + length_[r] - 1 - i));
  }
}

// Unlike breakpoints, the ends are not framed.
unsigned int strips_of(const genom& pi, const genom& sigma) {
  order t;
  relabel(pi.getChromosom(), sigma.getChromosom(), t);
  unsigned int strips = 1;
  for (std::size_t p = 1; p < t.size(); ++p) strips += t[p] != t[p - 1] + 1;
  return strips;
}

// Reverses t and maps label i to n+1-i while keeping each sign. On the other strand position q
// becomes n-1-q, and the sign flips of both genomes cancel in relabel's product. Example: 2 -1 3
// gives 1 -3 2.
order mirror_of(const order& t) {
  const int n = static_cast<int>(t.size());
  order m(t.size());
  for (int x = 0; x < n; ++x) {
    const int v = t[static_cast<std::size_t>(n - 1 - x)];
    m[static_cast<std::size_t>(x)] = sign(v) * (n + 1 - std::abs(v));
  }
  return m;
}

// Records keep gene sets as sorted absolute labels.
void step_writer::take(const order& a, int from, int to, std::vector<int>& genes) const {
  genes.clear();
  for (int p = from; p < to; ++p) genes.push_back(std::abs(a[static_cast<std::size_t>(p)]));
  std::sort(genes.begin(), genes.end());
}

void step_writer::push(scenario_record& record, model::event_kind kind) {
  record.append_step(kind, a_, b_, lead_);
}

bool step_writer::append(scenario_record& record, const order& a, const order& b) {
  if (a.size() != b.size()) return false;
  // A T step keeps every gene's sign, an X step changes some.
  position_.assign(a.size() + 1, 0);
  for (int v : a) position_[static_cast<std::size_t>(std::abs(v))] = sign(v);
  bool same_signs = true;
  for (int v : b)
    same_signs = same_signs && position_[static_cast<std::size_t>(std::abs(v))] == sign(v);
  return same_signs ? append_t(record, a, b) : append_x(record, a, b);
}

// A T step: the genes of b's first run (in a's positions) are kept in the
// first copy. Recorded as the recorder records a TDRL: its stretch runs from
// the first gene not kept to the last one kept; a transposition when the kept
// genes there form one block.
bool step_writer::append_t(scenario_record& record, const order& a, const order& b) {
  const int n = static_cast<int>(a.size());
  position_.assign(a.size() + 1, 0);
  for (int p = 0; p < n; ++p) position_[static_cast<std::size_t>(std::abs(a[p]))] = p;
  keep_.assign(a.size(), 0);
  int p = 0, previous = -1, descents = 0;
  // keep_ marks the positions in a of b's genes before b's first descent in a's positions. For a =
  // 1 2 3 4 5 and b = 1 4 2 3 5, the positions are 0 3 1 2 4, with one descent and kept positions
  // 0 and 3. The stretch 1..3 then gives a_ {4} and b_ {2 3}, a transposition.
  for (int q = 0; q < n; ++q) {
    const int at = position_[static_cast<std::size_t>(std::abs(b[q]))];
    descents += static_cast<int>(at < previous);
    if (descents == 0) keep_[static_cast<std::size_t>(at)] = 1;
    previous = at;
  }
  if (descents > 1) return false;
  if (descents == 0) return true;  // the same order: no step
  // With exactly one descent, an unkept position precedes a kept one, so both loops stop inside a.
  int from = 0, to = n;
  while (keep_[static_cast<std::size_t>(from)] != 0) ++from;
  while (keep_[static_cast<std::size_t>(to - 1)] == 0) --to;
  a_.clear();
  b_.clear();
  lead_.clear();
  // The stretch starts unkept and ends kept; one kept block after its start means two blocks
  // swapped.
  int changes = 0;
  for (p = from; p < to; ++p) {
    const bool kept = keep_[static_cast<std::size_t>(p)] != 0;
    changes += static_cast<int>(p > from && kept && keep_[static_cast<std::size_t>(p - 1)] == 0);
    (kept ? a_ : b_).push_back(std::abs(a[static_cast<std::size_t>(p)]));
  }
  std::sort(a_.begin(), a_.end());
  std::sort(b_.begin(), b_.end());
  if (changes < 2) {
    push(record, model::event_kind::transposition);
    return true;
  }
  // lead_ is the first unkept block, in a's order and unsorted.
  for (p = from; keep_[static_cast<std::size_t>(p)] == 0; ++p)
    lead_.push_back(std::abs(a[static_cast<std::size_t>(p)]));
  push(record, model::event_kind::tdrl);
  return true;
}

// An X step: the stretch where a and b differ is inverted whole, or is two
// blocks exchanged with one of them inverted.
bool step_writer::append_x(scenario_record& record, const order& a, const order& b) {
  const int n = static_cast<int>(a.size());
  // append routes only orders with a changed sign here, so a and b differ and both scans stop
  // inside.
  int i = 0, j = n;
  while (a[static_cast<std::size_t>(i)] == b[static_cast<std::size_t>(i)]) ++i;
  while (a[static_cast<std::size_t>(j - 1)] == b[static_cast<std::size_t>(j - 1)]) --j;
  lead_.clear();
  order moved;
  // At m equal to i or j one block is empty, and the step becomes a plain inversion. a_ always
  // receives the inverted block and b_ the other block.
  for (int m = i; m <= j; ++m) {
    for (x_step::what kind : {x_step::what::left_inverted, x_step::what::right_inverted}) {
      if (m == i || m == j) kind = x_step::what::inversion;
      apply(a, x_step{kind, i, m, j}, moved);
      if (moved != b) continue;
      b_.clear();
      if (kind == x_step::what::inversion) {
        take(a, i, j, a_);
        push(record, model::event_kind::inversion);
        return true;
      }
      const bool left = kind == x_step::what::left_inverted;
      take(a, i, m, left ? a_ : b_);
      take(a, m, j, left ? b_ : a_);
      push(record, model::event_kind::inverse_transposition);
      return true;
    }
  }
  return false;
}

// path[0] stands for pi and is skipped. Each later order is in pi's coordinates, and compose turns
// it into genes. A step the writer rejects, or a replay not ending at sigma, is fatal. record_ is
// reused, so the reference holds until the next call.
const scenario_record& path_recorder::record(const genom& pi, const genom& sigma,
                                             const std::vector<order>& path, const char* what) {
  const std::string scenario_of = std::string("a scenario of ") + what;
  record_.clear();
  previous_ = pi.getChromosom();
  for (std::size_t s = 1; s < path.size(); ++s) {
    genes_ = compose(pi.getChromosom(), path[s]);
    if (!writer_.append(record_, previous_, genes_))
      model::fatal(std::cerr, "morvel: internal error: a step of " + scenario_of);
    previous_.swap(genes_);
  }
  replay_.start(pi.getChromosom());
  // Replay stops at the first step that does not apply; the comparison below then reports it.
  for (const scenario_record::step& s : record_.steps)
    if (!replay_.apply(record_, s)) break;
  if (replay_.order() != sigma.getChromosom())
    model::fatal(std::cerr, "morvel: internal error: " + scenario_of + " does not replay");
  return record_;
}

}  // namespace morvel::scenario::order_steps
