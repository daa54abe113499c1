#include "history/adjacency_median.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

// Gene extremities as numbers: the left cap 0, the right cap 1, gene g's
// tail 2g and head 2g + 1. An order read left to right walks its genes'
// extremities in pairs; each pair across a gap (caps included) is an
// adjacency.

namespace morvel::history {

namespace {

constexpr int left_cap = 0;
constexpr int right_cap = 1;
constexpr int no_partner = -1;

int tail(int gene) { return 2 * gene; }
int head(int gene) { return 2 * gene + 1; }
bool is_cap(int extremity) { return extremity < 2; }

// The extremity a signed gene shows on its left, and on its right.
int left_end(int signed_gene) { return signed_gene > 0 ? tail(signed_gene) : head(-signed_gene); }
int right_end(int signed_gene) { return signed_gene > 0 ? head(signed_gene) : tail(-signed_gene); }

std::vector<std::pair<int, int>> adjacencies(const std::vector<int>& order) {
  std::vector<std::pair<int, int>> found;
  int open = left_cap;
  for (int g : order) {
    found.emplace_back(std::min(open, left_end(g)), std::max(open, left_end(g)));
    open = right_end(g);
  }
  found.emplace_back(std::min(open, right_cap), std::max(open, right_cap));
  return found;
}

// Each extremity's partner in the adjacencies most orders hold. Two such
// adjacencies never share an extremity: each order gives an extremity one
// partner, so at most one partner has more than half the votes.
std::vector<int> majority_partners(const std::vector<const std::vector<int>*>& orders,
                                   std::size_t genes) {
  std::vector<std::pair<int, int>> all;
  for (const std::vector<int>* order : orders) {
    const std::vector<std::pair<int, int>> own = adjacencies(*order);
    all.insert(all.end(), own.begin(), own.end());
  }
  std::sort(all.begin(), all.end());
  std::vector<int> partner(2 * genes + 2, no_partner);
  for (std::size_t k = 0; k < all.size();) {
    std::size_t end = k;
    while (end < all.size() && all[end] == all[k]) ++end;
    if (2 * (end - k) > orders.size()) {
      partner[all[k].first] = all[k].second;
      partner[all[k].second] = all[k].first;
    }
    k = end;
  }
  return partner;
}

// The signed genes that kept adjacencies join one after another to the
// extremity `from` (of a placed gene or a cap), going right or left, each
// signed as it reads left to right; they are marked placed.
std::vector<int> walk(int from, bool rightwards, const std::vector<int>& partner,
                      std::vector<bool>& placed) {
  std::vector<int> genes;
  for (int at = partner[from]; at != no_partner && !is_cap(at);) {
    const int gene = at / 2;
    if (placed[gene]) break;  // a piece closed into a cycle
    placed[gene] = true;
    const bool entered_by_tail = at == tail(gene);
    const int signed_gene = entered_by_tail == rightwards ? gene : -gene;
    genes.push_back(signed_gene);
    at = partner[rightwards ? right_end(signed_gene) : left_end(signed_gene)];
  }
  return genes;
}

std::vector<int> laid_out_as(const std::vector<int>& reference, const std::vector<int>& partner) {
  std::vector<bool> placed(reference.size() + 1, false);
  // The pieces held at the caps go to the ends, whatever the reference says.
  std::vector<int> order = walk(left_cap, true, partner, placed);
  const std::vector<int> last = walk(right_cap, false, partner, placed);
  for (int g : reference) {
    if (placed[std::abs(g)]) continue;
    placed[std::abs(g)] = true;
    std::vector<int> left = walk(left_end(g), false, partner, placed);
    const std::vector<int> right = walk(right_end(g), true, partner, placed);
    order.insert(order.end(), left.rbegin(), left.rend());
    order.push_back(g);
    order.insert(order.end(), right.begin(), right.end());
  }
  order.insert(order.end(), last.rbegin(), last.rend());
  return order;
}

}  // namespace

std::vector<std::vector<int>> majority_adjacency_orders(
    const std::vector<const std::vector<int>*>& orders) {
  std::vector<std::vector<int>> made;
  if (orders.empty()) return made;
  const std::vector<int> partner = majority_partners(orders, orders.front()->size());
  for (const std::vector<int>* reference : orders) made.push_back(laid_out_as(*reference, partner));
  return made;
}

}  // namespace morvel::history
