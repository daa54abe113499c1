#ifndef MORVEL_OUTPUTS_LENGTH_MATRIX_H
#define MORVEL_OUTPUTS_LENGTH_MATRIX_H

#include <cstddef>
#include <vector>

#include "run/pair_observer.h"

namespace morvel::outputs {

// The scenario lengths of all ordered pairs of `count` genomes, gathered from
// the pair loop: row-major, lengths()[i * count + j] is the length of the
// pair (i, j) (0-based positions). Entries of pairs the loop did not handle,
// the diagonal among them, stay 0.
class length_matrix : public run::pair_observer {
 public:
  explicit length_matrix(std::size_t count) : count_(count), lengths_(count * count, 0) {}

  void pair_done(const run::pair_outcome& pair) override {
    lengths_[pair.i * count_ + pair.j] = pair.length;
  }

  std::size_t count() const { return count_; }
  const std::vector<unsigned int>& lengths() const { return lengths_; }

 private:
  std::size_t count_;
  std::vector<unsigned int> lengths_;
};

}  // namespace morvel::outputs

#endif  // MORVEL_OUTPUTS_LENGTH_MATRIX_H
