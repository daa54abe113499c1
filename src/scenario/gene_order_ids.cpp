/*
 * Gives each genome a number for its gene order, counting distinct orders in order of first
 * appearance. Genomes are grouped by a hash of their gene values. Within a group, a genome is
 * compared with == against the first genome of each order already seen, so a hash collision never
 * merges two different orders.
 */
#include "scenario/gene_order_ids.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

namespace morvel::scenario {

namespace {
std::uint64_t hash(const genom& g) {
  std::uint64_t h = 1469598103934665603ull;
  for (int v : g.getChromosom()) h = (h ^ static_cast<std::uint32_t>(v)) * 1099511628211ull;
  return h;
}
}  // namespace

gene_order_ids::gene_order_ids(const std::vector<genom>& genomes) : id_(genomes.size()) {
  // The first genome of each order, by the hash of the order.
  std::unordered_map<std::uint64_t, std::vector<unsigned int>> firsts;
  for (std::size_t g = 0; g < genomes.size(); ++g) {
    std::vector<unsigned int>& same_hash = firsts[hash(genomes[g])];
    const auto equal = std::find_if(same_hash.begin(), same_hash.end(),
                                    [&](unsigned int f) { return genomes[f] == genomes[g]; });
    // Orders A, B, A get 0, 1, 0, and count() is 2.
    if (equal != same_hash.end()) {
      id_[g] = id_[*equal];
      continue;
    }
    id_[g] = count_++;
    same_hash.push_back(static_cast<unsigned int>(g));
  }
}

}  // namespace morvel::scenario
