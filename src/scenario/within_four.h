#ifndef MORVEL_SCENARIO_WITHIN_FOUR_H
#define MORVEL_SCENARIO_WITHIN_FOUR_H

#include <memory>
#include <vector>

#include "genom.h"
#include "scenario/improve.h"
#include "scenario/scenario_record.h"
#include "scenario/within_three.h"

namespace morvel::scenario {

// The exact test for "at most four steps" (the --improve=4 option): a
// scenario of four steps wherever one exists, and a proof of five or more
// where none does, or "undecided" where a word of steps was too costly to
// decide. How each word is decided, and why, is in within_four.cpp.
//
// Orders are signed permutations of 1..n in the labels of the first genome,
// as in within_three. Keeps its scratch space between calls: one per thread.
class within_four {
 public:
  // What distance() says beyond the exact distances 0 to 4.
  static constexpr unsigned int five_or_more = 5;  // proven
  static constexpr unsigned int undecided = 255;   // more than three steps, maybe four

  within_four();
  ~within_four();
  within_four(const within_four&) = delete;
  within_four& operator=(const within_four&) = delete;

  // The fewest steps that turn the identity into `order` when that is at
  // most 4; five_or_more when every scenario has five steps or more;
  // undecided when the test could not tell four from five.
  unsigned int distance(const std::vector<int>& order);

  // A scenario of four steps from `pi` to `sigma`, when they are four steps
  // apart (not fewer: call within_three first); null otherwise. Held here,
  // valid until the next call, replayed before it is handed out.
  const scenario_record* four_steps(const genom& pi, const genom& sigma);

  // --improve=4: the scenario of `three.improve(improver, pi, sigma,
  // direct)`, or a four-step one when that has five or more steps and four
  // suffice (held here, valid until the next call). Pairs of more than
  // max_strips strips are not searched and keep the three-step level's one.
  const scenario_record& improve(within_three& three, improve_search& improver, const genom& pi,
                                 const genom& sigma, const scenario_record& direct);

  // The length of improve(three, improver, pi, sigma, direct) for a
  // `direct` of `direct_length` steps.
  unsigned int length(within_three& three, improve_search& improver, const genom& pi,
                      const genom& sigma, unsigned int direct_length);

  // The test's worst case grows about as the fifth power of the strips.
  static constexpr unsigned int max_strips = 50;

  // Whether improve() and length() search the pair: at most max_strips
  // strips.
  static bool searches(const genom& pi, const genom& sigma);

  // distance() of the pair (sigma in pi's labels) for a pair more than three
  // steps apart that searches(): remembered from the searches of this
  // process (of every thread), computed again when forgotten. So a table
  // writer learns what the pair loop's search proved without repeating it.
  static unsigned int verdict(const genom& pi, const genom& sigma);

 private:
  unsigned int decided(const std::vector<int>& order);
  struct scratch;
  std::unique_ptr<scratch> scratch_;
};

}  // namespace morvel::scenario

#endif  // MORVEL_SCENARIO_WITHIN_FOUR_H
