#ifndef MORVEL_OUTPUTS_REPORT_PAIR_STEPS_H
#define MORVEL_OUTPUTS_REPORT_PAIR_STEPS_H

#include <string>
#include <vector>

#include "scenario/scenario_record.h"

namespace morvel::outputs {

// The scenario of one pair as the page stores it: bytes, position-based, so
// that drawing a step needs no search.
//
//   pair  = varint(steps), then per step: head, varint(lo), sizes...
//   head  = kind (event_kind: 0 inversion, 1 transposition, 2 inverse
//           transposition, 3 tdrl) in bits 0-1, flag in bit 2
//   varint: 7 bits a byte, low bits first, high bit set on all but the last
//
// `lo` is the 0-based position, in the gene order before the step, where
// the stretch the step acts on begins. Then:
//   inversion              varint(len-1): [lo, lo+len) reversed, signs flipped
//   transposition          varint(a-1) varint(b-1): the blocks [lo, lo+a) and
//                          [lo+a, lo+a+b) exchanged
//   inverse transposition  the same two blocks; flag 0: the left block is the
//                          one inverted, 1: the right one; it is reversed
//                          (signs flipped) and the blocks exchanged
//   tdrl                   varint(len-1), then ceil(len/8) bytes: bit k (low
//                          bit first) set when the gene at lo+k is kept in the
//                          first copy; flag 1 when the genes kept in the
//                          second copy come first in the result, 0 otherwise;
//                          each copy keeps its genes' order
// The text form's gene sets follow from the genes at those positions (see
// README: an inverse transposition's inverted block first, a TDRL's first
// copy first, a transposition's set with the smaller gene first).
//
// Appends the pair's bytes for the record `record` made on the gene order
// `from` (a signed permutation of 1..n). Returns false, with `out` as it was,
// when a step cannot be replayed.
bool append_pair_steps(std::string& out, const std::vector<int>& from,
                       const scenario::scenario_record& record);

}  // namespace morvel::outputs

#endif
