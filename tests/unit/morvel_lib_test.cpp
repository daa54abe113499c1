// The sorting engine: the recorded steps of the one-genome sort, read
// backwards, must rebuild the input from the identity, and the pairwise
// scenario must replay from the first genome to the second. Most checks below
// use those two oracles over exhaustive or random inputs; the fixed traces pin
// down which event the greedy rules pick in the small cases.
#include "morvel_lib.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numeric>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "genom.h"
#include "rearrangements.h"
#include "permutations.h"

using namespace morvel::model;

namespace {

using sets = std::vector<std::set<int>>;

genom make(const std::vector<int>& order, std::vector<std::string>* names = nullptr) {
  return genom(order, 0, names, 1);
}

genom identity(int n) { return genom(n, 0, false); }

std::string show(const genom& g) {
  std::ostringstream out;
  out << "(";
  for (unsigned int i = 0; i < g.size(); ++i) out << (i ? " " : "") << g[i];
  out << ")";
  return out.str();
}

// Owns the rearrangements a test collects.
struct owned {
  std::vector<rrrmt*> v;
  owned() = default;
  owned(const owned&) = delete;
  owned& operator=(const owned&) = delete;
  ~owned() { clear(); }
  void clear() {
    for (rrrmt* r : v) delete r;
    v.clear();
  }
};

sets gene_sets_of(const rrrmt* r) {
  const auto* e = dynamic_cast<const morvel::model::single_event*>(r);
  return e ? e->gene_sets() : sets{};
}

// The identity with the recorded steps applied last to first.
genom rebuild_from_identity(unsigned int n, const std::vector<rrrmt*>& steps) {
  genom g = identity(static_cast<int>(n));
  for (auto it = steps.rbegin(); it != steps.rend(); ++it) (*it)->apply(g);
  return g;
}

// Smallest k with 2^k >= m.
unsigned int ceil_log2(unsigned int m) {
  unsigned int k = 0;
  while ((1u << k) < m) ++k;
  return k;
}

// The single events of `scenario`, applied in order to `from`.
genom replay(const genom& from, rrrmt& scenario, unsigned int* steps = nullptr) {
  owned events;
  scenario.getrrrmt(events.v, 3);
  genom g(from);
  for (const rrrmt* r : events.v) r->apply(g);
  if (steps) *steps = static_cast<unsigned int>(events.v.size());
  return g;
}

// A random signed permutation of 1..n.
// ------------------------------------------------------------ one genome

struct trace_case {
  const char* name;
  std::vector<int> input;
  int type;  // of the one recorded event
  sets genes;
};

TEST(SortByFourTypes, SmallInputsRecordTheExpectedSingleEvent) {
  const std::vector<trace_case> cases = {
      // The prefix inversion: one strip only, so no inverse transposition.
      {"(-1)", {-1}, 7, {{1}}},
      // Two ascending runs, nothing negative: the TDRL step moves one block,
      // so it is recorded as a transposition.
      {"(2 1)", {2, 1}, 2, {{1}, {2}}},
      // The inversion of -1 alone does not sort; the inverse transposition
      // that inverts it and moves it in front of 2 does.
      {"(2 -1)", {2, -1}, 8, {{1}, {2}}},
      // 3 follows the negative prefix, not 1: plain inversion of the prefix.
      {"(-2 -1 3)", {-2, -1, 3}, 7, {{1, 2}}},
      // -3 followed by 1 2: inverted and moved behind 2 in one step.
      {"(-3 1 2)", {-3, 1, 2}, 8, {{3}, {1, 2}}},
      // R0 = {3}, R1 = {1, 2}: merged into (1 2 3), one block moves back.
      {"(3 1 2)", {3, 1, 2}, 2, {{1, 2}, {3}}},
  };
  for (const trace_case& c : cases) {
    SCOPED_TRACE(c.name);
    owned steps;
    sort_by_4type(make(c.input), steps.v);
    ASSERT_EQ(steps.v.size(), 1u);
    EXPECT_EQ(steps.v[0]->type(), c.type);
    EXPECT_EQ(gene_sets_of(steps.v[0]), c.genes);
    EXPECT_EQ(rebuild_from_identity(c.input.size(), steps.v), make(c.input));
  }
}

TEST(SortByFourTypes, IdentityRecordsNothing) {
  for (int n = 0; n <= 5; ++n) {
    owned steps;
    sort_by_4type(identity(n), steps.v);
    EXPECT_TRUE(steps.v.empty()) << "size " << n;
  }
}

TEST(SortByFourTypes, AppendsWithoutClearingTheCallersList) {
  owned steps;
  rrrmt* earlier = new emptyscen();
  steps.v.push_back(earlier);
  sort_by_4type(make({2, 1}), steps.v);
  ASSERT_EQ(steps.v.size(), 2u);
  EXPECT_EQ(steps.v[0], earlier);
  EXPECT_EQ(steps.v[1]->type(), 2);
}

TEST(SortByFourTypesDeathTest, PrefixThatCannotBeMovedEndsTheProgram) {
  // Not a permutation: the negative prefix -5 is followed by 1 2, but 4 (the
  // value that should end the stretch it is moved behind) is missing.
  EXPECT_EXIT(
      {
        std::vector<rrrmt*> steps;
        sort_by_4type(make({-5, 1, 2}), steps);
      },
      ::testing::ExitedWithCode(1), "^End of second interval not found ---> exiting!\n$");
}

// Every signed permutation of up to 6 genes (46,080 of size 6): the steps lead
// back from the identity, their number stays within ceil(log2 m) + 2, and a
// pairwise scenario from a random genome to it replays.
TEST(SortByFourTypes, EverySignedPermutationUpToSixGenes) {
  std::mt19937 rng(20240611);
  for (unsigned int n = 1; n <= 6; ++n) {
    unsigned int failures = 0;
    for_each_signed_permutation(n, [&](const std::vector<int>& order) {
      if (failures > 5) return;
      const genom g = make(order);
      owned steps;
      sort_by_4type(g, steps.v);
      const unsigned int bound = ceil_log2(g.max_inc_substrings()) + 2;
      const bool rebuilt = rebuild_from_identity(n, steps.v) == g;
      const bool short_enough = steps.v.size() <= bound;

      const genom pi = make(random_signed_permutation(n, rng));
      bool replays = true;
      if (pi != g) {
        rrrmt* raw = nullptr;
        sort_by_4type(pi, g, raw);
        std::unique_ptr<rrrmt> scenario(raw);
        replays = scenario && replay(pi, *scenario) == g;
      }
      if (!rebuilt || !short_enough || !replays) {
        ++failures;
        ADD_FAILURE() << show(g) << ": rebuilt " << rebuilt << ", " << steps.v.size()
                      << " steps (bound " << bound << "), scenario from " << show(pi) << " replays "
                      << replays;
      }
    });
  }
}

// Genomes without negative genes are sorted by TDRL steps alone (each
// possibly recorded as a transposition), at most ceil(log2 m) of them.
TEST(SortByFourTypes, UnsignedPermutationsNeedOnlyTdrlSteps) {
  for (unsigned int n = 1; n <= 7; ++n) {
    std::vector<int> v(n);
    std::iota(v.begin(), v.end(), 1);
    do {
      const genom g = make(v);
      owned steps;
      sort_by_4type(g, steps.v);
      EXPECT_LE(steps.v.size(), ceil_log2(g.max_inc_substrings())) << show(g);
      for (const rrrmt* r : steps.v)
        EXPECT_TRUE(r->type() == 3 || r->type() == 2) << show(g) << " type " << r->type();
    } while (std::next_permutation(v.begin(), v.end()));
  }
}

// ------------------------------------------- single rearrangements, 1..8 genes

enum class kind { inversion, transposition, inverse_transposition, tdrl };

const char* kind_name(kind k) {
  switch (k) {
    case kind::inversion:
      return "inversion";
    case kind::transposition:
      return "transposition";
    case kind::inverse_transposition:
      return "inverse transposition";
    case kind::tdrl:
      return "tdrl";
  }
  return "?";
}

std::vector<int> inverted(std::vector<int> block) {
  std::reverse(block.begin(), block.end());
  for (int& x : block) x = -x;
  return block;
}

// One positional rearrangement, written as the function that performs it on
// any gene order of the size it was made for.
struct single_rearrangement {
  kind what;
  std::string where;
  std::function<std::vector<int>(const std::vector<int>&)> on;
};

std::vector<int> cat(std::initializer_list<std::vector<int>> parts) {
  std::vector<int> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

std::vector<int> slice(const std::vector<int>& v, unsigned int from, unsigned int to) {
  return std::vector<int>(v.begin() + from, v.begin() + to);
}

// Every inversion, transposition of adjacent blocks, inverse transposition
// (either block inverted and moved over the other) and order-changing TDRL of
// n genes.
std::vector<single_rearrangement> all_single_rearrangements(unsigned int n) {
  std::vector<single_rearrangement> all;
  for (unsigned int i = 0; i < n; ++i)
    for (unsigned int j = i + 1; j <= n; ++j)
      all.push_back({kind::inversion, "[" + std::to_string(i) + "," + std::to_string(j) + ")",
                     [i, j](const std::vector<int>& v) {
                       return cat({slice(v, 0, i), inverted(slice(v, i, j)),
                                   slice(v, j, static_cast<unsigned int>(v.size()))});
                     }});
  for (unsigned int i = 0; i < n; ++i)
    for (unsigned int j = i + 1; j < n; ++j)
      for (unsigned int k = j + 1; k <= n; ++k) {
        const std::string where = "[" + std::to_string(i) + "," + std::to_string(j) + ")[" +
                                  std::to_string(j) + "," + std::to_string(k) + ")";
        // A = [i, j), B = [j, k).
        auto split = [i, j, k](const std::vector<int>& v) {
          return std::vector<std::vector<int>>{slice(v, 0, i), slice(v, i, j), slice(v, j, k),
                                               slice(v, k, static_cast<unsigned int>(v.size()))};
        };
        all.push_back({kind::transposition, where, [split](const std::vector<int>& v) {
                         auto p = split(v);
                         return cat({p[0], p[2], p[1], p[3]});
                       }});
        all.push_back({kind::inverse_transposition, where + " A inverted, moved right",
                       [split](const std::vector<int>& v) {
                         auto p = split(v);
                         return cat({p[0], p[2], inverted(p[1]), p[3]});
                       }});
        all.push_back({kind::inverse_transposition, where + " B inverted, moved left",
                       [split](const std::vector<int>& v) {
                         auto p = split(v);
                         return cat({p[0], inverted(p[2]), p[1], p[3]});
                       }});
      }
  // A keep vector over all positions covers every TDRL: genes kept in the
  // first copy come first, then those kept in the second, each in old order.
  for (unsigned int mask = 0; mask < (1u << n); ++mask) {
    auto tdrl_of = [mask](const std::vector<int>& v) {
      std::vector<int> first, second;
      for (unsigned int p = 0; p < v.size(); ++p)
        ((mask >> p) & 1u ? first : second).push_back(v[p]);
      return cat({first, second});
    };
    std::vector<int> id(n);
    std::iota(id.begin(), id.end(), 1);
    if (tdrl_of(id) == id) continue;  // changes nothing
    std::string keep;
    for (unsigned int p = 0; p < n; ++p) keep += (mask >> p) & 1u ? 'F' : 'S';
    all.push_back({kind::tdrl, "keep " + keep, tdrl_of});
  }
  return all;
}

TEST(SortByFourTypes, SingleRearrangementOfTheIdentityTakesOneStep) {
  for (unsigned int n = 1; n <= 8; ++n) {
    std::vector<int> id(n);
    std::iota(id.begin(), id.end(), 1);
    for (const single_rearrangement& r : all_single_rearrangements(n)) {
      const genom g = make(r.on(id));
      SCOPED_TRACE(std::string(kind_name(r.what)) + " " + r.where + " -> " + show(g));
      owned steps;
      sort_by_4type(g, steps.v);
      ASSERT_EQ(steps.v.size(), 1u);
      genom back(g);
      if (r.what != kind::tdrl) {
        // Inversions and both kinds of transposition undo themselves.
        steps.v[0]->apply(back);
        EXPECT_EQ(back, identity(static_cast<int>(n)));
      }
      EXPECT_EQ(rebuild_from_identity(n, steps.v), g);
    }
  }
}

// pi = the identity and pi = a random genome, sigma = pi rearranged once: the
// scenario is that one event and leads from pi to sigma.
TEST(PairwiseSort, SingleRearrangementGivesScenarioOfLengthOne) {
  std::mt19937 rng(7);
  for (unsigned int n = 1; n <= 8; ++n) {
    std::vector<int> id(n);
    std::iota(id.begin(), id.end(), 1);
    for (const single_rearrangement& r : all_single_rearrangements(n)) {
      for (const std::vector<int>& start : {id, random_signed_permutation(n, rng)}) {
        const genom pi = make(start);
        const genom sigma = make(r.on(start));
        SCOPED_TRACE(std::string(kind_name(r.what)) + " " + r.where + ": " + show(pi) + " -> " +
                     show(sigma));
        rrrmt* raw = nullptr;
        sort_by_4type(pi, sigma, raw);
        std::unique_ptr<rrrmt> scenario(raw);
        ASSERT_NE(scenario, nullptr);
        EXPECT_EQ(scenario->length(1), 1u);
        unsigned int steps = 0;
        EXPECT_EQ(replay(pi, *scenario, &steps), sigma);
        EXPECT_EQ(steps, 1u);
      }
    }
  }
}

// ------------------------------------------------------------ pairwise sort

class PairwiseSortText : public ::testing::Test {
 protected:
  std::vector<std::string> names{"INVALID_GENE_0", "a", "b", "c", "d"};
};

struct pairwise_case {
  const char* name;
  std::vector<int> pi, sigma;
  const char* text;  // the scenario's long form
};

TEST_F(PairwiseSortText, RelabelsTheStepsToTheGenesOfPi) {
  const std::vector<pairwise_case> cases = {
      // pi^-1 = (2 1 3), temp = (2 1 3): a transposition of the labels 1 and
      // 2, which stand for the genes b and a of pi.
      {"(2 1 3) -> (1 2 3)",
       {2, 1, 3},
       {1, 2, 3},
       "ordered[\n\ttransposition(a ,b ,)\n] complete=0\n"},
      {"(-1 2) -> (1 2)", {-1, 2}, {1, 2}, "ordered[\n\tinversion(a )\n] complete=0\n"},
      // temp = (1 3 2) relabelled through pi = (3 1 2): label 2 is gene 1 (a),
      // label 3 is gene 2 (b).
      {"(3 1 2) -> (3 2 1)",
       {3, 1, 2},
       {3, 2, 1},
       "ordered[\n\ttransposition(a ,b ,)\n] complete=0\n"},
  };
  for (const pairwise_case& c : cases) {
    SCOPED_TRACE(c.name);
    const genom pi = make(c.pi, &names);
    const genom sigma = make(c.sigma, &names);
    rrrmt* raw = nullptr;
    sort_by_4type(pi, sigma, raw);
    std::unique_ptr<rrrmt> scenario(raw);
    ASSERT_NE(scenario, nullptr);
    EXPECT_EQ(scenario->type(), 5);
    std::ostringstream text;
    text << *scenario;
    EXPECT_EQ(text.str(), c.text);
    EXPECT_EQ(replay(pi, *scenario), sigma);
  }
}

TEST_F(PairwiseSortText, EqualGenomesLeaveTheScenarioAlone) {
  emptyscen previous;
  rrrmt* scenario = &previous;
  sort_by_4type(make({2, -1, 3}, &names), make({2, -1, 3}, &names), scenario);
  EXPECT_EQ(scenario, &previous);
  rrrmt* unset = nullptr;
  sort_by_4type(genom(), genom(), unset);
  EXPECT_EQ(unset, nullptr);
}

TEST(PairwiseSortDeathTest, DifferentSizesEndTheProgramNamingBothGenomes) {
  std::vector<std::string> names{"INVALID_GENE_0", "a", "b", "c", "d"};
  EXPECT_EXIT(
      {
        rrrmt* scenario = nullptr;
        sort_by_4type(make({1, -2, 3}, &names), make({1, 2, 3, 4}, &names), scenario);
      },
      ::testing::ExitedWithCode(1),
      "^ERROR: genomes do not have the same length: a -b c <-> a b c d! ---> exiting!\n$");
  // Without a name table the genes are numbers of width 3.
  EXPECT_EXIT(
      {
        rrrmt* scenario = nullptr;
        sort_by_4type(make({2, 1}), make({1}), scenario);
      },
      ::testing::ExitedWithCode(1),
      "^ERROR: genomes do not have the same length:   2   1 <->   1! ---> exiting!\n$");
}

// ------------------------------------------------------ multiply and oplus

TEST(Multiply, ComposesSignedPermutations) {
  struct {
    std::vector<int> pi, sigma, product;
  } const cases[] = {
      {{3, 1, 2}, {2, 3, 1}, {1, 2, 3}},
      {{-1, 2}, {-2, 1}, {-2, -1}},
      {{}, {}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(multiply(make(c.pi), make(c.sigma)), make(c.product))
        << show(make(c.pi)) << " * " << show(make(c.sigma));
  }
  // The signed inverse times the genome is the identity.
  std::mt19937 rng(3);
  for (unsigned int n = 1; n <= 9; ++n) {
    const std::vector<int> p = random_signed_permutation(n, rng);
    std::vector<int> inv(n);
    for (unsigned int i = 0; i < n; ++i)
      inv[std::abs(p[i]) - 1] = p[i] < 0 ? -static_cast<int>(i + 1) : static_cast<int>(i + 1);
    EXPECT_EQ(multiply(make(inv), make(p)), identity(static_cast<int>(n))) << show(make(p));
  }
}

TEST(Multiply, CarriesTheNameTableOfSigma) {
  std::vector<std::string> names{"INVALID_GENE_0", "a", "b"};
  const genom product = multiply(make({2, 1}), make({1, 2}, &names));
  EXPECT_EQ(product.get_nmap(), &names);
}

TEST(MultiplyDeathTest, DifferentSizesEndTheProgram) {
  EXPECT_EXIT(multiply(make({1, 2}), make({1})), ::testing::ExitedWithCode(1),
              "^ERROR: pi and sigma do not have the same size! ---> exiting!\n$");
}

TEST(Oplus, AddsBothSetsToTheResult) {
  std::set<int> result{5};
  oplus(result, {1, 3}, {3, 4});
  EXPECT_EQ(result, (std::set<int>{1, 3, 4, 5}));
}

// The halves of the greedy sorting's TDRL step, around 2^24, where single
// precision stops holding every integer, and at the ends of the range.
TEST(HalvesOf, FloorAndCeilingOfHalfAroundTwoToThe24AndAtTheEnds) {
  const unsigned int t24 = 1u << 24;
  for (unsigned int m : {0u, 1u, 2u, 3u, t24 - 3, t24 - 2, t24 - 1, t24, t24 + 1, t24 + 2, t24 + 3,
                         t24 + 5, 4294967294u, 4294967295u}) {
    const halves h = halves_of(m);
    EXPECT_EQ(static_cast<unsigned long long>(h.lower) * 2 + m % 2, m) << m;
    EXPECT_EQ(h.upper, h.lower + m % 2) << m;
  }
}

// Why the halves are integers: the single-precision formula they replace
// agrees below 2^24 and breaks just above it, where m itself rounds.
TEST(HalvesOf, SinglePrecisionFormulaBreaksAboveTwoToThe24) {
  const auto by_float = [](unsigned int m) {
    const float half = static_cast<float>(m) * 0.5f;
    return halves{static_cast<unsigned int>(std::floor(half)),
                  static_cast<unsigned int>(std::ceil(half))};
  };
  const unsigned int t24 = 1u << 24;
  for (unsigned int m = t24 - 1000; m <= t24; ++m) {
    EXPECT_EQ(by_float(m).lower, halves_of(m).lower) << m;
    EXPECT_EQ(by_float(m).upper, halves_of(m).upper) << m;
  }
  // 2^24 + 1 rounds to 2^24: both halves 2^23 instead of 2^23 and 2^23 + 1.
  EXPECT_EQ(by_float(t24 + 1).upper, t24 / 2);
  EXPECT_EQ(halves_of(t24 + 1).upper, t24 / 2 + 1);
}

}  // namespace
