/*
 * Unit tests for the genom record: signed gene orders with an optional circular flag and a shared
 * name table. Cases are either table-driven or seeded random trials checked against brute-force
 * reconstructions. Helpers at the top turn a genom into a plain vector, render it through
 * operator<< into a string, and draw random signed permutations, so each case compares plain
 * orders. Fatal paths are checked in two ways. Death tests expect exit code 1 with an exact stderr
 * text. In-process runs use captured_run, which sends both standard streams into one tagged log
 * and installs throw_program_end, so a fatal call surfaces as a caught program_end that carries
 * the status.
 */
#include "genom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <iostream>
#include <numeric>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "capture.h"
#include "fatal.h"

using namespace morvel::model;

namespace {

using order = std::vector<int>;
using gene_set = std::set<int>;
// The GenomInverse rows expect this value at index 0 and at each gene number below the largest
// that the genome lacks.
constexpr int kAbsent = INT_MAX;  // position-table entry of a gene that does not occur

// Copies the genes through operator[] so that EXPECT_EQ can compare against plain vectors and
// print readable differences.
order order_of(const genom& g) {
  order o;
  for (unsigned int i = 0; i < g.size(); ++i) o.push_back(g[i]);
  return o;
}

// Builds a linear genome without names. The norm_to of 1 has no effect, because the FromOrder rows
// show that linear orders are stored as given.
genom make(const order& o) { return genom(o, 0, nullptr, 1); }

// Output follows the rules tested in GenomText: names when a table is attached, padded numbers
// otherwise.
std::string text(const genom& g) {
  std::ostringstream out;
  out << g;
  return out.str();
}

// Index 0 is a placeholder because gene numbers index the table directly: gene 1 prints as "a" and
// gene 4 as "d".
std::vector<std::string> names_abc() { return {"INVALID_GENE_0", "a", "b", "c", "d"}; }

// A random signed permutation of 1..n.
order random_signed(std::mt19937& rng, int n) {
  // iota fills 1..n and shuffle permutes them, so each absolute value 1..n occurs exactly once.
  // The interval and transpose brute forces rely on that.
  order o(static_cast<std::size_t>(n));
  std::iota(o.begin(), o.end(), 1);
  std::shuffle(o.begin(), o.end(), rng);
  for (int& v : o)
    if (rng() % 2 == 0) v = -v;
  return o;
}

// ---- fatal paths observed in-process ----------------------------------------

class captured_run {
 public:
  // log_ is declared before out_ and err_, so it is constructed before the two tag_bufs that write
  // into it. The "out: " and "err: " prefixes keep the interleaving of both streams visible in one
  // string.
  captured_run() : out_(log_, "out: "), err_(log_, "err: ") {
    old_out_ = std::cout.rdbuf(&out_);
    old_err_ = std::cerr.rdbuf(&err_);
    // A fatal call then throws program_end instead of ending the process, and the tests catch it.
    old_handler_ = set_exit_handler(throw_program_end);
  }
  // Restores both streams and the previous handler, so later tests print and exit normally again.
  ~captured_run() {
    std::cout.rdbuf(old_out_);
    std::cerr.rdbuf(old_err_);
    set_exit_handler(old_handler_);
  }
  // The string dies with the object, so callers copy it before the enclosing scope closes.
  const std::string& log() const { return log_; }

 private:
  std::string log_;
  tag_buf out_, err_;
  std::streambuf* old_out_;
  std::streambuf* old_err_;
  exit_handler old_handler_;
};

// ---- the record --------------------------------------------------------------

TEST(GenomConstruct, FromCount) {
  // cnt genes numbered 1..cnt. With inv set, the order is reversed and negated, so 4 becomes -4,
  // -3, -2, -1.
  struct row {
    int cnt;
    char c;
    bool inv;
    order expected;
  };
  const std::vector<row> rows = {
      {0, 0, false, {}},
      {0, 0, true, {}},
      {1, 0, false, {1}},
      {1, 0, true, {-1}},
      {4, 0, false, {1, 2, 3, 4}},
      {4, 0, true, {-4, -3, -2, -1}},
      // A circular flag given here never normalises: -4..-1 would otherwise be
      // mirrored to begin with gene 1.
      {4, 1, true, {-4, -3, -2, -1}},
  };
  for (const row& r : rows) {
    const genom g(r.cnt, r.c, r.inv);
    EXPECT_EQ(order_of(g), r.expected) << r.cnt << " " << r.inv;
    EXPECT_EQ(g.size(), r.expected.size());
    EXPECT_EQ(g.getCircular(), r.c);
    // The count constructor never attaches a name table.
    EXPECT_EQ(g.get_nmap(), nullptr);
  }
}

TEST(GenomConstruct, DefaultIsEmptyLinearWithoutNames) {
  const genom g;
  EXPECT_EQ(g.size(), 0u);
  EXPECT_EQ(g.getCircular(), 0);
  EXPECT_EQ(g.get_nmap(), nullptr);
  // A default genome compares equal to one built from a count of 0.
  EXPECT_TRUE(g == genom(0, 0, false));
  EXPECT_FALSE(g != genom(0, 0, false));
  EXPECT_EQ(text(g), "");
}

TEST(GenomConstruct, FromOrder) {
  std::vector<std::string> nm = names_abc();
  struct row {
    order p;
    int c;
    int norm_to;
    order expected;
  };
  // Row 3 traced: gene 1 appears as -1, so the circle is read mirrored. {3, -1, 2} reversed is {2,
  // -1, 3}, negated gives {-2, 1, -3}, and rotating it to start at 1 gives {1, -3, -2}.
  const std::vector<row> rows = {
      {{3, -1, 2}, 0, 1, {3, -1, 2}},   // linear: stored as given
      {{2, 3, 1}, 0, 2, {2, 3, 1}},     // linear: norm_to is ignored
      {{3, -1, 2}, 1, 1, {1, -3, -2}},  // circular: mirrored, then rotated
      {{1, 2, 3}, 1, 2, {2, 3, 1}},     // circular: rotated only
      {{1, 2, 3}, 1, 5, {1, 2, 3}},     // circular, no gene 5: unchanged
      {{}, 0, 1, {}},
  };
  for (const row& r : rows) {
    // Both constructor overloads, copying and moving the order, must produce the same record. The
    // loop below checks each.
    const genom from_lvalue(r.p, r.c, &nm, r.norm_to);
    const genom from_rvalue(order(r.p), r.c, &nm, r.norm_to);
    for (const genom* g : {&from_lvalue, &from_rvalue}) {
      EXPECT_EQ(order_of(*g), r.expected) << "c=" << r.c << " to=" << r.norm_to;
      EXPECT_EQ(g->getCircular(), static_cast<char>(r.c));
      // Pointer identity shows that the table is referenced, not duplicated.
      EXPECT_EQ(g->get_nmap(), &nm);  // shared, not copied
    }
  }
  // The flag is stored as a char, whatever non-zero value it has.
  EXPECT_EQ(genom(order{1, 2}, 5, nullptr, 1).getCircular(), 5);
}

TEST(GenomRecord, AccessorsAndMutators) {
  std::vector<std::string> nm = names_abc();
  genom g(order{1, -2, 3}, 0, &nm, 1);
  EXPECT_EQ(g.size(), 3u);
  const genom& cg = g;
  EXPECT_EQ(cg[1], -2);
  // The non-const operator[] yields a writable element, and the change is visible through the
  // const alias.
  g[1] = 2;
  EXPECT_EQ(cg[1], 2);
  g.push_back(-4);
  EXPECT_EQ(order_of(g), (order{1, 2, 3, -4}));

  g.setCircular(0);
  // setChromosom replaces the whole order. With the flag at 0, {4, 3} is kept as given.
  g.setChromosom({4, 3});
  EXPECT_EQ(order_of(g), (order{4, 3}));  // no normalisation for a linear genome
  EXPECT_EQ(g.get_nmap(), &nm);
  EXPECT_EQ(g.getCircular(), 0);

  std::vector<std::string> other{"INVALID_GENE_0", "x"};
  // set_nmap only swaps the pointer. nullptr is accepted and switches printing to numbers.
  g.set_nmap(&other);
  EXPECT_EQ(g.get_nmap(), &other);
  g.set_nmap(nullptr);
  EXPECT_EQ(g.get_nmap(), nullptr);
}

TEST(GenomRecord, CopiesShareTheNameTableButNotTheOrder) {
  std::vector<std::string> nm = names_abc();
  genom a(order{1, 2, 3}, 0, &nm, 1);
  // A copy gets its own gene order but the same table pointer, so writing to b leaves a intact.
  genom b(a);
  b[0] = -1;
  EXPECT_EQ(order_of(a), (order{1, 2, 3}));
  EXPECT_EQ(b.get_nmap(), &nm);
  genom c;
  c = a;
  c.push_back(4);
  EXPECT_EQ(a.size(), 3u);
  EXPECT_EQ(c.get_nmap(), &nm);
  // b holds -1, 2, 3, so the renamed gene 1 prints as "-renamed".
  nm[1] = "renamed";  // the table is shared, so every copy prints the new name
  EXPECT_EQ(text(b), "-renamed b c");
}

// Equality looks only at the gene order: the differing tables and the circular flag of c do not
// matter.
TEST(GenomRecord, EqualityComparesGeneOrdersOnly) {
  std::vector<std::string> n1 = names_abc(), n2 = names_abc();
  const genom a(order{1, -2, 3}, 0, &n1, 1);
  genom b(order{1, -2, 3}, 0, &n2, 1);
  b.setCircular(0);
  genom c(order{1, -2, 3}, 0, nullptr, 1);
  // A non-zero flag set after construction keeps 1, -2, 3 (it begins with 1).
  c.setCircular(1);
  EXPECT_TRUE(a == b);
  EXPECT_TRUE(a == c);
  EXPECT_FALSE(a != c);

  // Each candidate differs from 1, -2, 3 in one sign or in the order of its genes.
  for (const order& other : {order{1, 2, 3}, order{-1, -2, 3}, order{3, -2, 1}}) {
    EXPECT_FALSE(a == make(other)) << text(make(other));
    EXPECT_TRUE(a != make(other)) << text(make(other));
  }
}

// With names, a reversed gene gets a '-' before its name and a forward gene gets nothing. Without
// names, each gene fills a field of width 3, and wider numbers print in full. Genes are separated
// by one space. The empty name traced: "" for 4, a space, "-" for -4, a space, then "cox1".
TEST(GenomText, Table) {
  std::vector<std::string> nm = names_abc();
  std::vector<std::string> long_names{"INVALID_GENE_0", "cox1", "trnL2", "-odd", ""};
  struct row {
    const char* label;
    order o;
    const std::vector<std::string>* names;
    std::string expected;
  };
  const std::vector<row> rows = {
      {"names, mixed signs", {1, -3, 2}, &nm, "a -c b"},
      {"names, all reversed", {-2, -1}, &nm, "-b -a"},
      {"names never show a plus", {1}, &nm, "a"},
      {"a name that begins with a minus", {3, -3}, &long_names, "-odd --odd"},
      {"the empty name", {4, -4, 1}, &long_names, " - cox1"},
      {"numbers of width 3", {1, -2, 10}, nullptr, "  1  -2  10"},
      {"a wider number in full", {-100}, nullptr, "-100"},
      {"four digits", {1234, 5}, nullptr, "1234   5"},
      {"gene 7", {7}, nullptr, "  7"},
      {"gene -7", {-7}, nullptr, " -7"},
      {"empty with names", {}, &nm, ""},
      {"empty without names", {}, nullptr, ""},
  };
  for (const row& r : rows) {
    // The constructor takes a non-const table pointer, while the rows hold const ones.
    genom g(r.o, 0, const_cast<std::vector<std::string>*>(r.names), 1);
    EXPECT_EQ(text(g), r.expected) << r.label;
  }
}

// 7 is padded to "**7" with the stream's fill character, and -12 exactly fills the width. The
// trailing 5 prints unpadded, which shows the width was not left set.
TEST(GenomText, PadsWithTheStreamFillAndLeavesNoWidthBehind) {
  std::ostringstream out;
  out.fill('*');
  out << make({7, -12}) << "|" << 5;
  EXPECT_EQ(out.str(), "**7 -12|5");
}

TEST(GenomText, ReturnsTheStream) {
  std::ostringstream out;
  // Returning the same stream allows chained output.
  std::ostream& r = out << make({1});
  EXPECT_EQ(&r, &out);
}

// With names, the printed sign is the sign of e times inv: 2 with inv -1 gives "-b", and -2 with
// -1 gives "+b". inv 0 counts as forward, so 3 gives "+c". The plus text goes before each forward
// name. Without names, neither inv nor plus has an effect, and the number fills width 3.
TEST(PrintElement, Table) {
  const std::vector<std::string> nm = names_abc();
  struct row {
    int e;
    int inv;
    std::string plus;
    const std::vector<std::string>* names;
    std::string expected;
  };
  const std::vector<row> rows = {
      {2, 1, "+", &nm, "+b"},
      {-2, 1, "+", &nm, "-b"},
      {2, -1, "+", &nm, "-b"},
      {-2, -1, "+", &nm, "+b"},
      {2, 1, "", &nm, "b"},
      {3, 0, "+", &nm, "+c"},
      {1, 1, "plus:", &nm, "plus:a"},
      {5, 1, "+", nullptr, "  5"},  // the sign rule and `plus` are
                                    // for names only
      {5, -1, "+", nullptr, "  5"},
      {-5, 1, "", nullptr, " -5"},
      {1234, 1, "", nullptr, "1234"},
  };
  for (const row& r : rows) {
    std::ostringstream out;
    print_element(r.e, out, r.inv, r.plus, r.names);
    EXPECT_EQ(out.str(), r.expected) << r.e << " inv " << r.inv;
  }
}

TEST(GenomNormalize, Table) {
  struct row {
    order o;
    int to;
    order expected;
  };
  // Traced: {1, 2, 3} to -1 needs gene 1 reversed, so the circle is mirrored to {-3, -2, -1} and
  // rotated to {-1, -3, -2}. {1, -2, 3} to 2 mirrors to {-3, 2, -1} and rotates to {2, -1, -3}.
  // Target 5 is absent, so the order is unchanged.
  const std::vector<row> rows = {
      {{3, -1, 2}, 1, {1, -3, -2}},  {{1, 2, 3}, 2, {2, 3, 1}},    {{1, 2, 3}, 5, {1, 2, 3}},
      {{2, 3, 1}, 1, {1, 2, 3}},     {{1, 2, 3}, 1, {1, 2, 3}},    {{1, 2, 3}, -1, {-1, -3, -2}},
      {{1, 2, 3}, -2, {-2, -1, -3}}, {{1, -2, 3}, 2, {2, -1, -3}}, {{-1}, 1, {1}},
  };
  for (const row& r : rows) {
    genom g = make(r.o);
    g.normalize(r.to);
    EXPECT_EQ(order_of(g), r.expected) << text(make(r.o)) << " to " << r.to;
  }
}

// Normalisation only ever rotates, or mirrors and rotates, the circle.
TEST(GenomNormalize, RandomCirclesBeginWithTheTarget) {
  std::mt19937 rng(11);
  for (int trial = 0; trial < 300; ++trial) {
    // n lies in 1..8, and the target's absolute value lies in 1..n with a random sign, so the
    // target gene is always present in one orientation.
    const int n = 1 + static_cast<int>(rng() % 8);
    const order o = random_signed(rng, n);
    const int to = (1 + static_cast<int>(rng() % n)) * (rng() % 2 ? 1 : -1);
    genom g = make(o);
    g.normalize(to);
    const order got = order_of(g);
    // ASSERT stops the test at the first wrong start, since the rotation check below would only
    // repeat the failure.
    ASSERT_EQ(got.front(), to) << text(make(o)) << " to " << to;
    // The mirror image is the order reversed with every sign flipped. The result must be some
    // rotation of either the order or its mirror.
    order mirrored(o.rbegin(), o.rend());
    for (int& v : mirrored) v = -v;
    bool is_rotation = false;
    for (const order& base : {o, mirrored}) {
      for (int s = 0; s < n; ++s) {
        order rot(base);
        std::rotate(rot.begin(), rot.begin() + s, rot.end());
        is_rotation |= rot == got;
      }
    }
    EXPECT_TRUE(is_rotation) << text(make(o)) << " to " << to << " gave " << text(g);
  }
}

TEST(GenomRecord, SetCircular) {
  genom g = make({3, -1, 2});
  g.setCircular(0);
  EXPECT_EQ(order_of(g), (order{3, -1, 2}));
  EXPECT_EQ(g.getCircular(), 0);
  // A non-zero flag normalises toward gene 1, as in the FromOrder trace. Setting 0 earlier left
  // the order alone.
  g.setCircular(1);
  EXPECT_EQ(order_of(g), (order{1, -3, -2}));
  EXPECT_EQ(g.getCircular(), 1);

  genom h = make({2, 3, 1});
  // Any non-zero value is stored as given and still normalises: {2, 3, 1} becomes {1, 2, 3}.
  h.setCircular(7);
  EXPECT_EQ(order_of(h), (order{1, 2, 3}));
  EXPECT_EQ(h.getCircular(), 7);
}

// ---- genome operations ------------------------------------------------------

TEST(GenomInverse, Table) {
  struct row {
    order o;
    bool sign;
    order expected;
  };
  // Entry |gene| holds the gene's position. With sign true, a reversed gene's position is negated:
  // -3 at position 1 gives -1. The table runs up to the largest gene, so {3} has 4 entries and
  // {-4, 1} has 5.
  const std::vector<row> rows = {
      {{2, -3, 1}, true, {kAbsent, 2, 0, -1}},
      {{2, -3, 1}, false, {kAbsent, 2, 0, 1}},
      {{-1, 2}, true, {kAbsent, 0, 1}},  // a reversed gene at position 0 is 0
      {{}, true, {kAbsent}},
      {{3}, true, {kAbsent, kAbsent, kAbsent, 0}},
      {{-4, 1}, true, {kAbsent, 1, kAbsent, kAbsent, 0}},
  };
  for (const row& r : rows)
    EXPECT_EQ(make(r.o).inverse(r.sign), r.expected) << text(make(r.o)) << " " << r.sign;
}

// interval returns the first and last positions of the stretch holding exactly the given genes,
// matched by absolute value.
TEST(GenomInterval, Table) {
  const genom g = make({1, 3, 2, 4});
  EXPECT_EQ(g.interval({2, 3}), std::make_pair(1, 2));
  EXPECT_EQ(g.interval({1, 2, 3, 4}), std::make_pair(0, 3));
  EXPECT_EQ(g.interval({4}), std::make_pair(3, 3));
  EXPECT_EQ(make({-1, -3, 2}).interval({1, 3}), std::make_pair(0, 1));
  // Genes 1 and 4 span positions 0..3, but that stretch also holds 3 and 2. Genes 1 and 2 at
  // positions 0 and 2 have 3 between them. An empty set also throws.
  EXPECT_THROW(g.interval({1, 4}), NoIntervalException);
  EXPECT_THROW(g.interval({1, 2}), NoIntervalException);
  EXPECT_THROW(g.interval({}), NoIntervalException);
}

// interval() against a brute force: the gene set is returned exactly when
// some stretch of positions holds precisely those genes.
TEST(GenomInterval, AgreesWithBruteForceOnEverySubset) {
  std::mt19937 rng(5);
  for (int trial = 0; trial < 60; ++trial) {
    const int n = 1 + static_cast<int>(rng() % 7);
    const genom g = make(random_signed(rng, n));
    // Bit k of mask selects gene k+1. With n at most 7, every subset is tried, up to 128 of them,
    // including the empty set at mask 0.
    for (unsigned mask = 0; mask < (1u << n); ++mask) {
      gene_set genes;
      for (int k = 0; k < n; ++k)
        if (mask & (1u << k)) genes.insert(k + 1);
      bool found = false;
      std::pair<int, int> stretch;
      // The genes are distinct, so at most one stretch can match a nonempty set, and stopping at
      // the first match is enough. Because i <= j, no stretch is empty, so mask 0 always expects
      // the throw.
      for (int i = 0; i < n && !found; ++i) {
        for (int j = i; j < n && !found; ++j) {
          gene_set here;
          for (int p = i; p <= j; ++p) here.insert(std::abs(g[static_cast<unsigned>(p)]));
          if (here == genes) {
            found = true;
            stretch = {i, j};
          }
        }
      }
      if (found) {
        EXPECT_EQ(g.interval(genes), stretch) << text(g) << " mask " << mask;
      } else {
        EXPECT_THROW(g.interval(genes), NoIntervalException) << text(g) << " mask " << mask;
      }
    }
  }
}

TEST(GenomReverse, Positions) {
  struct row {
    order o;
    int start, end;
    order expected;
  };
  // The stretch is inclusive, and the bounds may come in either order: {1, 2, 3, 4} over 1..2
  // gives {1, -3, -2, 4}. A one-position stretch only flips that gene's sign.
  const std::vector<row> rows = {
      {{1, 2, 3, 4}, 1, 2, {1, -3, -2, 4}},
      {{1, 2, 3, 4}, 2, 1, {1, -3, -2, 4}},
      {{1, 2, 3}, 0, 2, {-3, -2, -1}},
      {{1, 2, 3}, 2, 0, {-3, -2, -1}},
      {{1, 2, 3}, 1, 1, {1, -2, 3}},
      {{1, -2, 3}, 1, 1, {1, 2, 3}},
      {{-1, 4, -2, 3, 5}, 1, 3, {-1, -3, 2, -4, 5}},
  };
  for (const row& r : rows) {
    genom g = make(r.o);
    reverse(g, r.start, r.end);
    EXPECT_EQ(order_of(g), r.expected) << text(make(r.o)) << " " << r.start << ".." << r.end;
  }
}

TEST(GenomReverse, GeneSets) {
  genom g = make({1, 2, 3, 4});
  // The gene-set form reverses the stretch found for those genes, so it throws the same exception
  // as interval.
  reverse(g, gene_set{2, 3});
  EXPECT_EQ(order_of(g), (order{1, -3, -2, 4}));
  reverse(g, gene_set{1});
  EXPECT_EQ(order_of(g), (order{-1, -3, -2, 4}));
  EXPECT_THROW(reverse(g, gene_set{1, 4}), NoIntervalException);
  EXPECT_EQ(order_of(g), (order{-1, -3, -2, 4}));  // unchanged by the throw
  EXPECT_THROW(reverse(g, gene_set{}), NoIntervalException);
}

// Brute force: the stretch start..end read backwards with flipped signs; an
// inversion applied twice, by positions or by its gene set, restores the genome.
TEST(GenomReverse, RandomAgainstBruteForceAndSelfInverse) {
  std::mt19937 rng(17);
  for (int trial = 0; trial < 500; ++trial) {
    const int n = 1 + static_cast<int>(rng() % 10);
    const order o = random_signed(rng, n);
    // s and e are drawn independently, so s > e is common and exercises the swapped-bounds case.
    int s = static_cast<int>(rng() % n), e = static_cast<int>(rng() % n);
    order expected(o);
    const int lo = std::min(s, e), hi = std::max(s, e);
    // The element at k comes from the mirrored index, negated: with lo 1 and hi 3, expected[1] is
    // -o[3].
    for (int k = lo; k <= hi; ++k) expected[k] = -o[lo + hi - k];

    genom g = make(o);
    reverse(g, s, e);
    ASSERT_EQ(order_of(g), expected) << text(make(o)) << " " << s << ".." << e;
    // Reversing the same stretch with its bounds swapped must restore the original.
    reverse(g, e, s);
    EXPECT_EQ(order_of(g), o);

    gene_set genes;
    for (int k = lo; k <= hi; ++k) genes.insert(std::abs(o[k]));
    genom h = make(o);
    reverse(h, genes);
    EXPECT_EQ(order_of(h), expected);
    reverse(h, genes);
    EXPECT_EQ(order_of(h), o);
  }
}

TEST(GenomTranspose, Positions) {
  struct row {
    order o;
    unsigned i, j, k;
    order expected;
  };
  // The three cuts are sorted to a <= b <= c, and block [a, b) trades places with block [b, c):
  // cuts 0, 1, 3 give {2, 3, 1, 4}. Equal cuts make an empty block, so nothing moves, and c may
  // equal the size.
  const std::vector<row> rows = {
      {{1, 2, 3, 4}, 0, 1, 3, {2, 3, 1, 4}},
      {{1, 2, 3, 4}, 3, 0, 1, {2, 3, 1, 4}},
      {{1, 2, 3, 4}, 1, 3, 0, {2, 3, 1, 4}},
      {{1, 2, 3, 4}, 1, 1, 3, {1, 2, 3, 4}},
      {{1, 2, 3, 4}, 0, 3, 3, {1, 2, 3, 4}},
      {{1, 2, 3, 4}, 0, 2, 4, {3, 4, 1, 2}},  // the second block runs to the end
      {{-1, 2, -3, 4, 5}, 1, 2, 4, {-1, -3, 4, 2, 5}},
  };
  for (const row& r : rows) {
    genom g = make(r.o);
    transpose(g, r.i, r.j, r.k);
    EXPECT_EQ(order_of(g), r.expected) << text(make(r.o)) << " " << r.i << r.j << r.k;
  }
}

TEST(GenomTranspose, VectorFormSortsTheCallersVector) {
  genom g = make({1, 2, 3, 4});
  std::vector<unsigned int> t{3, 0, 1};
  // The vector form sorts the cuts in the caller's own vector, as the check below shows.
  transpose(g, t);
  EXPECT_EQ(t, (std::vector<unsigned int>{0, 1, 3}));
  EXPECT_EQ(order_of(g), (order{2, 3, 1, 4}));
}

// Brute force: positions 0..t0-1, then t1..t2-1, then t0..t1-1, then t2..end.
// Both set forms, given the genes of the two blocks, do the same; applying a
// set form again with the same sets swaps the blocks back.
TEST(GenomTranspose, RandomAgainstBruteForce) {
  std::mt19937 rng(23);
  for (int trial = 0; trial < 500; ++trial) {
    const int n = 1 + static_cast<int>(rng() % 10);
    const order o = random_signed(rng, n);
    // Each cut is drawn from 0..n, so a block may run to the end or be empty.
    std::vector<unsigned> t{static_cast<unsigned>(rng() % (n + 1)),
                            static_cast<unsigned>(rng() % (n + 1)),
                            static_cast<unsigned>(rng() % (n + 1))};
    std::vector<unsigned> sorted(t);
    std::sort(sorted.begin(), sorted.end());
    order expected(o.begin(), o.begin() + sorted[0]);
    expected.insert(expected.end(), o.begin() + sorted[1], o.begin() + sorted[2]);
    expected.insert(expected.end(), o.begin() + sorted[0], o.begin() + sorted[1]);
    expected.insert(expected.end(), o.begin() + sorted[2], o.end());

    genom g = make(o);
    transpose(g, t[0], t[1], t[2]);
    ASSERT_EQ(order_of(g), expected) << text(make(o)) << " " << t[0] << t[1] << t[2];

    // The set forms need two nonempty blocks, because an empty gene set has no interval.
    if (sorted[0] == sorted[1] || sorted[1] == sorted[2]) continue;
    gene_set first, second;
    for (unsigned p = sorted[0]; p < sorted[1]; ++p) first.insert(std::abs(o[p]));
    for (unsigned p = sorted[1]; p < sorted[2]; ++p) second.insert(std::abs(o[p]));
    genom by_vector = make(o);
    // Listing the blocks second-then-first swaps them, and listing them first-then-second
    // afterwards swaps them back, so the vector form swaps two adjacent blocks given in either
    // order.
    transpose(by_vector, std::vector<gene_set>{second, first});
    EXPECT_EQ(order_of(by_vector), expected);
    transpose(by_vector, std::vector<gene_set>{first, second});
    EXPECT_EQ(order_of(by_vector), o);
    genom by_set = make(o);
    transpose(by_set, std::set<gene_set>{first, second});
    EXPECT_EQ(order_of(by_set), expected);
    transpose(by_set, std::set<gene_set>{first, second});
    EXPECT_EQ(order_of(by_set), o);
  }
}

TEST(GenomTranspose, SetOfSets) {
  genom g = make({1, 2, 3, 4});
  // The two stretches must be adjacent. Which one comes first in the genome decides the swap: {4}
  // with {2, 3} gives {1, 4, 2, 3}.
  transpose(g, std::set<gene_set>{{1}, {2, 3}});
  EXPECT_EQ(order_of(g), (order{2, 3, 1, 4}));
  genom h = make({1, 2, 3, 4});
  transpose(h, std::set<gene_set>{{4}, {2, 3}});
  EXPECT_EQ(order_of(h), (order{1, 4, 2, 3}));

  genom u = make({1, 2, 3, 4});
  // Stretches that are not adjacent throw NonConsecutiveIntervalsException, and a set that is not
  // a stretch throws NoIntervalException. Both leave the genome as it was.
  EXPECT_THROW(transpose(u, std::set<gene_set>{{1}, {3}}), NonConsecutiveIntervalsException);
  EXPECT_EQ(order_of(u), (order{1, 2, 3, 4}));
  EXPECT_THROW(transpose(u, std::set<gene_set>{{1, 3}, {2}}), NoIntervalException);
  EXPECT_EQ(order_of(u), (order{1, 2, 3, 4}));
}

TEST(GenomTranspose, VectorOfSets) {
  genom g = make({1, 2, 3, 4});
  // The vector form throws NoIntervalException for a set that is not a stretch. Non-adjacent
  // stretches end the program instead, as the death test below shows.
  transpose(g, std::vector<gene_set>{{2, 3}, {1}});
  EXPECT_EQ(order_of(g), (order{2, 3, 1, 4}));
  genom u = make({1, 2, 3, 4});
  EXPECT_THROW(transpose(u, std::vector<gene_set>{{1, 3}, {2}}), NoIntervalException);
  EXPECT_EQ(order_of(u), (order{1, 2, 3, 4}));
}

TEST(GenomTransposeDeathTest, WrongNumberOfSets) {
  genom g = make({1, 2, 3, 4});
  // Any count of sets other than two ends the process with status 1 and reports the count on
  // stderr.
  EXPECT_EXIT(transpose(g, std::set<gene_set>{{1}, {2}, {3}}), ::testing::ExitedWithCode(1),
              "^error: transpose called with 3 set\\(s\\)\n$");
  EXPECT_EXIT(transpose(g, std::set<gene_set>{{1, 2}}), ::testing::ExitedWithCode(1),
              "^error: transpose called with 1 set\\(s\\)\n$");
  EXPECT_EXIT(transpose(g, std::vector<gene_set>{}), ::testing::ExitedWithCode(1),
              "^error: transpose called with 0 set\\(s\\)\n$");
  EXPECT_EXIT(transpose(g, std::vector<gene_set>{{1}, {2}, {3}}), ::testing::ExitedWithCode(1),
              "^error: transpose called with 3 set\\(s\\)\n$");
}

TEST(GenomTransposeDeathTest, NonAdjacentVectorOfSetsIsFatal) {
  genom g = make({1, 2, 3, 4});
  EXPECT_EXIT(transpose(g, std::vector<gene_set>{{1}, {3}}), ::testing::ExitedWithCode(1),
              "^error: transpose non tandem intervals\n$");
}

// The same fatal paths observed in-process: which stream gets which line, in
// which order, and the status handed to the program's end.
TEST(GenomTranspose, NonAdjacentVectorOfSetsWritesBothStreams) {
  std::vector<std::string> nm = names_abc();
  struct row {
    std::vector<gene_set> sets;
    std::vector<std::string>* names;
    std::string log;
  };
  // The error line goes to stderr first. Then stdout gets each set in the given order, its genes
  // ascending and each followed by a space, and finally the genome after the word "genom", printed
  // by name or as padded numbers.
  const std::vector<row> rows = {
      {{{1}, {3}},
       nullptr,
       "err: error: transpose non tandem intervals\n"
       "out: {1 }\n"
       "out: {3 }\n"
       "out: genom   1   2   3   4\n"},
      // The sets in the order given, each gene ascending; the genome by name.
      {{{4}, {2, 1}},
       &nm,
       "err: error: transpose non tandem intervals\n"
       "out: {4 }\n"
       "out: {1 2 }\n"
       "out: genom a b c d\n"},
  };
  for (const row& r : rows) {
    genom g(order{1, 2, 3, 4}, 0, r.names, 1);
    // -1 is a sentinel, so a call that returns without ending the program fails the status check.
    int status = -1;
    std::string log;
    {
      // The block limits redirection to the call. The log is copied before run is destroyed.
      captured_run run;
      try {
        transpose(g, r.sets);
      } catch (const program_end& e) {
        status = e.status;
      }
      log = run.log();
    }
    EXPECT_EQ(status, 1);
    EXPECT_EQ(log, r.log);
  }
}

TEST(GenomTranspose, WrongCountWritesStandardErrorOnly) {
  genom g = make({1, 2, 3, 4});
  int status = -1;
  std::string log;
  {
    captured_run run;
    try {
      transpose(g, std::set<gene_set>{{1}, {2}, {3}});
    } catch (const program_end& e) {
      status = e.status;
    }
    log = run.log();
  }
  EXPECT_EQ(status, 1);
  // A wrong count writes only to stderr, with nothing on stdout.
  EXPECT_EQ(log, "err: error: transpose called with 3 set(s)\n");
}

TEST(GenomDecomposition, Table) {
  struct row {
    order o;
    std::vector<gene_set> runs;    // decomposition
    std::vector<gene_set> strips;  // decomposition_strict
    unsigned ascending;            // max_inc_substrings
  };
  // The rows show that runs split where the next gene is smaller, and strips also split where the
  // next gene is not exactly one more. {1, 2, 4, 5, 3} traced: runs {1, 2, 4, 5}, {3}; strips {1,
  // 2}, {4, 5}, {3}. In {-3, -2, -1, 1}, the step from -1 to 1 breaks a strip but not a run.
  // max_inc_substrings equals the number of runs.
  const std::vector<row> rows = {
      {{3, 4, 1, 2}, {{3, 4}, {1, 2}}, {{3, 4}, {1, 2}}, 2},
      {{-2, -1, 3}, {{-2, -1, 3}}, {{-2, -1}, {3}}, 1},
      {{1, 2, 4, 5, 3}, {{1, 2, 4, 5}, {3}}, {{1, 2}, {4, 5}, {3}}, 2},
      {{1, 2, 3}, {{1, 2, 3}}, {{1, 2, 3}}, 1},
      {{-3}, {{-3}}, {{-3}}, 1},
      {{-1, -2, -3}, {{-1}, {-2}, {-3}}, {{-1}, {-2}, {-3}}, 3},
      {{3, 2, 1}, {{3}, {2}, {1}}, {{3}, {2}, {1}}, 3},
      {{-3, -2, -1, 1}, {{-3, -2, -1, 1}}, {{-3, -2, -1}, {1}}, 1},
  };
  for (const row& r : rows) {
    const genom g = make(r.o);
    std::vector<gene_set> runs, strips;
    g.decomposition(runs);
    g.decomposition_strict(strips);
    EXPECT_EQ(runs, r.runs) << text(g);
    EXPECT_EQ(strips, r.strips) << text(g);
    EXPECT_EQ(g.max_inc_substrings(), r.ascending) << text(g);
  }
}

TEST(GenomDecomposition, AppendsBehindExistingSets) {
  std::vector<gene_set> deco{{9}};
  // Both methods append to the vector without clearing it.
  make({2, 1}).decomposition(deco);
  EXPECT_EQ(deco, (std::vector<gene_set>{{9}, {2}, {1}}));
  std::vector<gene_set> strict{{9}};
  make({1, 2}).decomposition_strict(strict);
  EXPECT_EQ(strict, (std::vector<gene_set>{{9}, {1, 2}}));
}

// The runs cover the genome in position order, and there are as many of them
// as max_inc_substrings counts; every strip lies within one run.
TEST(GenomDecomposition, RandomRunsPartitionTheGenome) {
  std::mt19937 rng(31);
  for (int trial = 0; trial < 300; ++trial) {
    const order o = random_signed(rng, 1 + static_cast<int>(rng() % 10));
    const genom g = make(o);
    std::vector<gene_set> runs, strips;
    g.decomposition(runs);
    g.decomposition_strict(strips);
    // Each gene_set iterates in ascending order, so joining the parts reproduces the genome only
    // if every part ascends along its positions.
    EXPECT_EQ(runs.size(), g.max_inc_substrings()) << text(g);
    for (const std::vector<gene_set>* parts : {&runs, &strips}) {
      order joined;
      for (const gene_set& s : *parts) joined.insert(joined.end(), s.begin(), s.end());
      EXPECT_EQ(joined, o) << text(g);  // each part ascends in position order
    }
    // Strips never merge across a run boundary, so there are at least as many strips as runs.
    EXPECT_GE(strips.size(), runs.size());
  }
}

TEST(GenomExceptions, WhatIsTheClassName) {
  const genom g = make({1, 2});
  const NoIntervalException a(g, {1});
  const NonConsecutiveIntervalsException b(g, {{1}, {2}});
  // what() returns the class name, including through a std::runtime_error reference.
  EXPECT_STREQ(a.what(), "NoIntervalException");
  EXPECT_STREQ(b.what(), "NonConsecutiveIntervalsException");
  const std::runtime_error& base_a = a;
  const std::runtime_error& base_b = b;
  EXPECT_STREQ(base_a.what(), "NoIntervalException");
  EXPECT_STREQ(base_b.what(), "NonConsecutiveIntervalsException");
  try {
    // interval on an empty set throws NoIntervalException, which can be caught as
    // std::runtime_error.
    g.interval({});
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "NoIntervalException");
  }
}

}  // namespace
