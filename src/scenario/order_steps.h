#ifndef MORVEL_SCENARIO_ORDER_STEPS_H
#define MORVEL_SCENARIO_ORDER_STEPS_H

#include <cstddef>
#include <vector>

#include "genom.h"
#include "scenario/scenario_record.h"

// The orders and steps that the exact tests of within_three and within_four
// share (the notation is in within_three.cpp): signed orders of 1..k, steps
// on 0-based positions, an order's scenario starting from the identity.
namespace morvel::scenario::order_steps {

using order = std::vector<int>;

// An X step on positions (0-based): an inversion of [first, last), or the
// exchange of [first, middle) and [middle, last) with the left block
// (left_inverted) or the right one inverted.
struct x_step {
  enum class what : unsigned char { inversion, left_inverted, right_inverted };
  what kind = what::inversion;
  int first = 0, middle = 0, last = 0;
};

// Calls `f` with every X step on k positions until it returns true.
template <class F>
bool any_x_step(int k, F f) {
  x_step s;
  for (s.first = 0; s.first < k; ++s.first)
    for (s.last = s.first + 1; s.last <= k; ++s.last) {
      s.kind = x_step::what::inversion;
      if (f(s)) return true;
      for (s.middle = s.first + 1; s.middle < s.last; ++s.middle) {
        s.kind = x_step::what::left_inverted;
        if (f(s)) return true;
        s.kind = x_step::what::right_inverted;
        if (f(s)) return true;
      }
    }
  return false;
}

// -1 for a negative value, else 1.
int sign(int v);

// `v` after the step `s`, into `out`.
void apply(const order& v, const x_step& s, order& out);

// The ascending runs of `v` (0 for an empty order).
unsigned int runs_of(const order& v);

// Whether no value of `v` is negative.
bool all_positive(const order& v);

// The breakpoints of `v` framed by 0 and k + 1.
int breakpoints(const order& v);

// Whether `v` is 1..k.
bool is_identity(const order& v);

// The identity 1..k.
order identity_of(std::size_t k);

// `t` in the positions of `x`: the order whose scenario from the identity
// is the scenario from x to t.
void relabel(const order& x, const order& t, order& out);

// The inverse of relabel: the order a scenario of `m` (from the identity)
// reaches from x.
order compose(const order& x, const order& m);

// A positive order of ceil(R/2) runs from which one T step gives the
// positive order `v` of R runs (see TTT in within_three.cpp).
order halve(const order& v);

// The words of one and two steps (T a TDRL or nothing, X an inversion or an
// inverse transposition): whether `v` is one of them from the identity.
bool in_t(const order& v);

bool in_x(const order& v);  // one X step

// TT, TX, XT, XX, and one of TT, TX, XT (the first step x of XT inverts
// the positions of the negative values, an interval of values); `mid` gets
// the order between the two steps.
bool in_tt(const order& v, order& mid);
bool in_tx(const order& v, order& mid);

bool in_xt(const order& v, order& mid);

bool in_xx(const order& v, order& mid);

bool in_two_without_xx(const order& v, order& mid);

// The strips of sigma read in pi's positions (maximal stretches where each
// value is the one before plus one), 1 for an empty pair.
unsigned int strips_of(const genom& pi, const genom& sigma);

// The mirror image of `t`: reversed, every value v replaced by
// sign(v) (k + 1 - |v|).
order mirror_of(const order& t);

// The order of the strips of t, one value per strip (see "Strips" in
// within_three.cpp),
// and the way back.
class strips {
 public:
  void contract(const order& t);
  const order& contracted() const { return contracted_; }
  // An order of the contracted values written out in the labels of t.
  void expand(const order& o, order& out) const;

 private:
  order contracted_;
  std::vector<int> low_, length_;  // by contracted value - 1
};

// Writes the step between two gene orders (signed gene numbers) into a
// record, in the form the recorder gives it, so that the replay applies it.
class step_writer {
 public:
  // False when `b` is not one step from `a`.
  bool append(scenario_record& record, const order& a, const order& b);

 private:
  bool append_t(scenario_record& record, const order& a, const order& b);
  bool append_x(scenario_record& record, const order& a, const order& b);
  void push(scenario_record& record, model::event_kind kind);
  void take(const order& a, int from, int to, std::vector<int>& genes) const;

  std::vector<int> a_, b_, lead_, position_;
  std::vector<unsigned char> keep_;
};

// The record of a scenario from `pi` to `sigma` given by the orders it passes
// through, in the labels of the pair's order t (sigma in pi's positions):
// path[0] is the identity, the last one t. Replayed before it is handed out;
// a step that is not one of the model's, or a record that does not end in
// sigma, is a fatal internal error naming `what` (as "at most three steps").
class path_recorder {
 public:
  const scenario_record& record(const genom& pi, const genom& sigma, const std::vector<order>& path,
                                const char* what);

 private:
  step_writer writer_;
  scenario_replay replay_;
  scenario_record record_;
  order genes_, previous_;
};

}  // namespace morvel::scenario::order_steps

#endif  // MORVEL_SCENARIO_ORDER_STEPS_H
