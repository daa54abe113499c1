#ifndef MORVEL_SCENARIO_GENE_ORDER_IDS_H
#define MORVEL_SCENARIO_GENE_ORDER_IDS_H

#include <vector>

#include "genom.h"

namespace morvel::scenario {

// Numbers the distinct gene orders of a file in the order of their first
// genome: genomes with equal orders get the same number. Collections often
// hold one order many times (a thousand vertebrates share one mitochondrial
// order); a pair's result depends only on its two orders, and whether they
// are equal is then one comparison instead of a comparison gene by gene.
class gene_order_ids {
 public:
  explicit gene_order_ids(const std::vector<genom>& genomes);

  unsigned int of(unsigned int genome) const { return id_[genome]; }
  bool same(unsigned int a, unsigned int b) const { return id_[a] == id_[b]; }
  // The number of distinct orders.
  unsigned int count() const { return count_; }

 private:
  std::vector<unsigned int> id_;
  unsigned int count_ = 0;
};

}  // namespace morvel::scenario

#endif  // MORVEL_SCENARIO_GENE_ORDER_IDS_H
