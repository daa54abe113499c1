#ifndef MORVEL_HISTORY_ADJACENCY_MEDIAN_H
#define MORVEL_HISTORY_ADJACENCY_MEDIAN_H

#include <vector>

namespace morvel::history {

// Orders that keep every adjacency held by more than half of `orders`
// (signed permutations of 1..n, n >= 1, read as linear with a cap at each
// end): the kept adjacencies join genes into pieces, and the pieces are laid
// out as each of `orders` in turn meets them (a piece as the first of its
// genes met there is oriented). One order per entry of `orders`, repeats
// included; none when `orders` is empty.
//
// Where a few events lead from one order to each of three others, the
// origin usually keeps the adjacencies that two of the three share, so
// these are the likely medians that no scenario between two of the three
// needs to pass through.
std::vector<std::vector<int>> majority_adjacency_orders(
    const std::vector<const std::vector<int>*>& orders);

}  // namespace morvel::history

#endif  // MORVEL_HISTORY_ADJACENCY_MEDIAN_H
