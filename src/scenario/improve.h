#ifndef MORVEL_SCENARIO_IMPROVE_H
#define MORVEL_SCENARIO_IMPROVE_H

#include <memory>

#include "genom.h"
#include "scenario/scenario_record.h"

namespace morvel::scenario {

// Shorter scenarios for a pair, at some extra cost (the --improve option).
// The greedy procedure's scenarios are at most two steps longer than a
// shortest one; two improvements close part of that gap:
//
// - The other strand. The procedure also sorts the mirrored pair: both
//   genomes read from the other strand (order reversed, every sign flipped).
//   Its scenario, mapped back onto the genomes as given, turns the first into
//   the second just as well; the shorter of the two is kept, the direct one
//   on a tie.
// - Two steps where two suffice. A pair whose best scenario still has three
//   or more steps is checked for being exactly two steps apart; if it is, a
//   two-step scenario replaces it. Most pairs are ruled out at once (see
//   improve.cpp).
//
// A pair one step apart always gets one step from the procedure, on either
// strand, so a scenario of one or two steps is never replaced.
//
// Keeps its scratch space between calls: one per thread.
class improve_search {
 public:
  improve_search();
  ~improve_search();
  improve_search(const improve_search&) = delete;
  improve_search& operator=(const improve_search&) = delete;

  // The best scenario from `pi` to `sigma` (different gene orders of one gene
  // set): `direct` itself, the record of sort_by_4type(pi, sigma, ...), or a
  // shorter one held here (valid until the next call). Never longer than
  // `direct`.
  const scenario_record& improve(const genom& pi, const genom& sigma,
                                 const scenario_record& direct);

  // The length of improve(pi, sigma, direct) for a `direct` of
  // `direct_length` steps, found without recording any scenario.
  unsigned int length(const genom& pi, const genom& sigma, unsigned int direct_length);

  // The first improvement alone: `direct`, or the other strand's scenario
  // mapped back when it is shorter (held here, valid until the next call).
  const scenario_record& other_strand(const genom& pi, const genom& sigma,
                                      const scenario_record& direct);

  // The second improvement alone: a two-step scenario (held here, valid until
  // the next call) when `pi` and `sigma` are two steps apart; null otherwise.
  // Exact for the pairs the procedure sorts in three or more steps: null then
  // means that no two-step scenario exists. (Pairs it sorts in fewer may or
  // may not get one.)
  const scenario_record* two_steps(const genom& pi, const genom& sigma);

 private:
  struct scratch;
  std::unique_ptr<scratch> scratch_;
};

// The genome read from the other strand: order reversed, every sign flipped;
// flag and gene-name table as `g`.
genom other_strand_of(const genom& g);

// Maps `mirrored`, a scenario from other_strand_of(pi) to other_strand_of(sigma)
// as the recorder makes them, onto `pi`: `out` turns `pi` into `sigma` with the
// same number of steps of the same kinds. An inversion, a transposition and
// an inverse transposition keep their gene sets (mirrored, the inverted block
// of an inverse transposition is still the one inverted, and moves to the
// other side of the same block); a TDRL's two sets change roles, since the
// set that comes first on one strand comes last on the other, and its first
// block becomes the genes of its new second set that begin its stretch in
// `pi`'s replay. False, with `out` undefined, when a step does not apply.
bool map_from_other_strand(const genom& pi, const scenario_record& mirrored, scenario_record& out);

}  // namespace morvel::scenario

#endif  // MORVEL_SCENARIO_IMPROVE_H
