#ifndef MORVEL_MORVEL_LIB_H
#define MORVEL_MORVEL_LIB_H

#include <array>
#include <memory>
#include <set>
#include <vector>

#include "genom.h"
#include "rearrangements.h"
#include "text/gene_text.h"

namespace morvel::model {

// `count` split as evenly as possible: lower = floor(count / 2) and
// upper = ceil(count / 2), exact for every unsigned count. The greedy
// procedure's TDRL step halves the number of runs with it.
struct halves {
  unsigned int lower, upper;
};
constexpr halves halves_of(unsigned int count) { return {count / 2, count - count / 2}; }

}  // namespace morvel::model

// Sorts `g`, a signed permutation of 1..n, to the identity with inversions,
// inverse transpositions and TDRLs (transpositions where a TDRL moves one
// block). Appends the chosen steps to `rrrmts`, each a new object the caller
// owns; read backwards, they turn the identity into `g`. Nothing for the
// identity.
void sort_by_4type(genom g, std::vector<rrrmt*>& rrrmts);

namespace morvel::model {

// The number of steps sort_by_4type(g, rrrmts) would append, found by the
// same greedy procedure without building any rearrangement object.
unsigned int count_by_4type(const genom& g);

// The number of steps of the scenario that sort_by_4type(pi, sigma, scenario)
// builds, found without building it; 0 for equal genomes. Keeps its scratch
// space between calls, so that a loop over many pairs allocates nothing per
// pair. Fatal error, with the pairwise sort's message, when sizes differ.
class step_counter {
 public:
  step_counter();
  ~step_counter();
  step_counter(const step_counter&) = delete;
  step_counter& operator=(const step_counter&) = delete;
  // Makes `pi` the first genome of the following pairs; `pi` must stay alive
  // and unchanged while count() is used with it.
  void set_first(const genom& pi);
  unsigned int count(const genom& sigma);
  // The same number, and in `kinds` how many of those steps are of each kind
  // (indexed by event_kind), as the recorded scenario has them: a TDRL step
  // that amounts to a transposition is one. Slower than count(): it follows
  // every step.
  unsigned int count_kinds(const genom& sigma,
                           std::array<unsigned int, morvel::model::event_kind_count>& kinds);

 private:
  template <class Sink>
  void sort_with(const genom& sigma, Sink& sink);

  struct scratch;
  const genom* first_ = nullptr;
  std::vector<int> position_;  // entry y: signed 1-based position of gene y in pi
  std::vector<int> temp_;
  std::unique_ptr<scratch> scratch_;
};

// The steps of the scenario that sort_by_4type(pi, sigma, scenario) builds,
// recorded without building it: each step's gene sets as labels of the sorted
// order (label x stands for gene |pi[x - 1]|), in the order the steps were
// found (the scenario lists them last found first). Empty TDRLs, which the
// scenario drops, are not recorded.
struct recorded_steps {
  struct step {
    morvel::model::event_kind what;
    // The first set is labels[begin, middle), the second labels[middle, end)
    // (empty for an inversion). A TDRL's first set is its kept genes, its
    // second the others, each in the order of the merged order.
    unsigned int begin, middle, end;
    // A TDRL's first block: the first `first_block` labels of its second set.
    unsigned int first_block;
  };
  std::vector<step> steps;
  std::vector<int> labels;  // positive
};

// Records the steps for pairs of genomes; keeps its scratch space between
// calls, so that a loop over many pairs allocates little per pair.
class step_recorder {
 public:
  step_recorder();
  ~step_recorder();
  step_recorder(const step_recorder&) = delete;
  step_recorder& operator=(const step_recorder&) = delete;
  // Nothing for equal genomes; fatal error, with the pairwise sort's
  // message, when sizes differ.
  const recorded_steps& record(const genom& pi, const genom& sigma);

 private:
  struct scratch;
  std::vector<int> position_;  // entry y: signed 1-based position of gene y in pi
  std::vector<int> temp_;
  recorded_steps steps_;
  std::unique_ptr<scratch> scratch_;
};

}  // namespace morvel::model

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
