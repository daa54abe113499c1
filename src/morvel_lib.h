#ifndef MORVEL_MORVEL_LIB_H
#define MORVEL_MORVEL_LIB_H

#include <set>
#include <vector>

#include "genom.h"
#include "rearrangements.h"

// Sorts `g`, a signed permutation of 1..n, to the identity with inversions,
// inverse transpositions and TDRLs (transpositions where a TDRL moves one
// block). Appends the chosen steps to `rrrmts`, each a new object the caller
// owns; read backwards, they turn the identity into `g`. Nothing for the
// identity.
void sort_by_4type(genom g, std::vector<rrrmt*>& rrrmts);

// Sets `scenario` to a new ordered scenario (owned by the caller) whose single
// events, applied in order to `pi`, give `sigma`. Leaves `scenario` untouched
// when the two are equal; fatal error when their sizes differ.
void sort_by_4type(genom pi, genom sigma, rrrmt*& scenario);

// The composition: position x holds sign(sigma[x]) * pi[|sigma[x]| - 1]; the
// product carries the flag and gene-name table of sigma. Fatal error when the
// sizes differ.
genom multiply(genom pi, genom sigma);

// Inserts every value of `first` and `second` into `result`.
void oplus(std::set<int>& result, std::set<int> first, std::set<int> second);

#endif  // MORVEL_MORVEL_LIB_H
