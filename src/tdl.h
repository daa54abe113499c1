#ifndef MORVEL_TDL_H
#define MORVEL_TDL_H

#include <vector>

#include "genom.h"

namespace morvel::model {

// The value that marks a sign conflict between two gene orders.
constexpr unsigned int TDRL_SIGN_CONFLICT = 4294967295u;

}  // namespace morvel::model

// Number of maximal runs of consecutive positions of `h` whose genes appear in
// increasing order of position in `g` (the ascending runs of h when g is the
// identity); TDRL_SIGN_CONFLICT when a gene has different signs in g and h.
// 0 for an empty g.
unsigned int tdrl_chaincnt(const genom& g, const genom& h);

// Number of TDRLs that separate g from h: ceil(log2(chain count)), exact for
// every count (0 for an empty g); TDRL_SIGN_CONFLICT on a sign conflict.
unsigned int tdrl_distance(const genom& g, const genom& h);

// True when at least two positions i with s <= i <= e (and i + 1 inside the
// vector) hold false followed by true: a genuine TDRL, not a transposition.
bool is_tdl(const std::vector<bool>& tdl, unsigned int s, unsigned int e);

// start: the first false entry (the size when none); end: one past the last
// true entry (-1 when none). Only [start, end) of a keep vector moves.
void tdl_normalform(const std::vector<bool>& tdrl, int& start, int& end);

#endif  // MORVEL_TDL_H
