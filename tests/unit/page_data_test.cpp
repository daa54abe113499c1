/*
 * Checks the data a report page is built from. The first part decodes the page's step bytes
 * independently and replays them against scenario_replay, for every pair of five-gene orders and
 * for random longer pairs. Then a five-genome fixture exercises the page's order sharing, shards,
 * byte budget, page core, stop flag, genome limit and JSON quoting. The last tests cover the
 * Newick leaf order and the kind totals at each --improve level. A page_data is filled by add_pair
 * and must see finish() before it is read.
 */
#include "outputs/report/page_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "outputs/report/page_core.h"
#include "permutations.h"
#include "io.h"
#include "scenario/scenario_record.h"
#include "scenario/improve.h"
#include "scenario/within_three.h"
#include "scenario/search_level.h"

using namespace morvel::model;

using namespace morvel::scenario;

using namespace morvel::outputs;

namespace {

// A reader of the page's step bytes, written from the format in page_data.h
// alone: it applies each step to the order and gives its gene sets in the
// order the text form writes them.
struct decoded_step {
  // The kind is the low two bits of the step's head byte. first and second hold the sorted
  // absolute gene numbers of each set; second stays empty for an inversion.
  event_kind kind;
  std::vector<int> first, second;
};

// Reads from a caller-held string; at is the next byte to read and only moves forward.
struct byte_reader {
  const std::string& bytes;
  std::size_t at = 0;
  // Little-endian base-128 varint: seven bits per byte, where a set high bit means more bytes
  // follow. For example, bytes 0x96 0x01 give 0x16 + (1 << 7) = 150. bytes.at throws if the number
  // runs past the end.
  unsigned long long varint() {
    unsigned long long v = 0;
    for (int shift = 0;; shift += 7) {
      const unsigned char b = static_cast<unsigned char>(bytes.at(at++));
      v |= static_cast<unsigned long long>(b & 0x7F) << shift;
      if (!(b & 0x80)) return v;
    }
  }
};

// Gene sets are compared by the genes they contain, without sign or order.
std::vector<int> genes_of(std::vector<int> part) {
  for (int& g : part) g = std::abs(g);
  std::sort(part.begin(), part.end());
  return part;
}

// Inverting a stretch reverses it and flips every sign: {2, -3} becomes {3, -2}.
std::vector<int> inverted(std::vector<int> part) {
  std::reverse(part.begin(), part.end());
  for (int& g : part) g = -g;
  return part;
}

// Decodes one step and rewrites `order` in place. Everything before `lo` and from `end` onward is
// kept, and the stretch between is replaced by `middle`.
decoded_step apply(byte_reader& in, std::vector<int>& order) {
  const unsigned char head = static_cast<unsigned char>(in.bytes.at(in.at++));
  const event_kind kind = static_cast<event_kind>(head & 3);
  // Any bit above the two kind bits counts as the flag.
  const bool flag = (head >> 2) != 0;
  const std::size_t lo = in.varint();
  std::vector<int> before(order.begin(), order.begin() + static_cast<long>(lo));
  decoded_step step{kind, {}, {}};
  std::vector<int> middle;
  std::size_t end = lo;
  if (kind == event_kind::inversion || kind == event_kind::tdrl) {
    // Lengths are stored minus one, since a step never covers an empty stretch. Example: lo = 1
    // and a stored 1 on {1,2,3,4} give part {2,3}; an inversion turns the order into {1,-3,-2,4}.
    const std::size_t len = in.varint() + 1;
    end = lo + len;
    std::vector<int> part(order.begin() + static_cast<long>(lo),
                          order.begin() + static_cast<long>(end));
    if (kind == event_kind::inversion) {
      step.first = genes_of(part);
      middle = inverted(part);
    } else {
      std::vector<int> kept[2];
      for (std::size_t k = 0; k < len; ++k) {
        // The TDRL mask uses one bit per gene, least significant bit first, and each byte holds
        // eight genes. A set bit puts the gene in kept[0]; the flag decides which copy comes
        // first.
        const unsigned char byte = static_cast<unsigned char>(in.bytes.at(in.at + k / 8));
        kept[(byte >> (k % 8)) & 1 ? 0 : 1].push_back(part[k]);
      }
      // Skips the mask bytes: len 9 takes two bytes.
      in.at += (len + 7) / 8;
      step.first = genes_of(kept[0]);
      step.second = genes_of(kept[1]);
      middle = kept[flag ? 1 : 0];
      middle.insert(middle.end(), kept[flag ? 0 : 1].begin(), kept[flag ? 0 : 1].end());
    }
  } else {
    // The two adjacent blocks have lengths a and b, each stored minus one. Every such step swaps
    // them, so right ends up before left.
    const std::size_t a = in.varint() + 1, b = in.varint() + 1;
    end = lo + a + b;
    std::vector<int> left(order.begin() + static_cast<long>(lo),
                          order.begin() + static_cast<long>(lo + a));
    std::vector<int> right(order.begin() + static_cast<long>(lo + a),
                           order.begin() + static_cast<long>(end));
    if (kind == event_kind::inverse_transposition) {
      // The flag picks which block is inverted, and that block's genes are reported as the first
      // set.
      step.first = genes_of(flag ? right : left);
      step.second = genes_of(flag ? left : right);
      (flag ? right : left) = inverted(flag ? right : left);
    } else {
      step.first = genes_of(left);
      step.second = genes_of(right);
      // For a plain transposition the two sets are reported with the lexicographically smaller one
      // first.
      if (step.second < step.first) step.first.swap(step.second);
    }
    middle = right;
    middle.insert(middle.end(), left.begin(), left.end());
  }
  before.insert(before.end(), middle.begin(), middle.end());
  before.insert(before.end(), order.begin() + static_cast<long>(end), order.end());
  order = before;
  return step;
}

// Encodes the record of `from` -> `to`, decodes it, and checks every order
// and gene set against the record and its replay.
void check_round_trip(const std::vector<int>& from, const std::vector<int>& to) {
  const genom pi(from, 0, nullptr, 1), sigma(to, 0, nullptr, 1);
  scenario_recorder recorder;
  const scenario_record& record = recorder.record(pi, sigma);
  // The leading "x" checks that append_pair_steps adds to the string rather than replacing it.
  // Reading therefore starts at offset 1, and the first varint is the step count.
  std::string bytes = "x";  // appended, not overwritten
  ASSERT_TRUE(append_pair_steps(bytes, from, record));
  byte_reader in{bytes, 1};
  ASSERT_EQ(in.varint(), record.steps.size());
  std::vector<int> order = from;
  scenario_replay replay;
  replay.start(from);
  for (const scenario_record::step& s : record.steps) {
    const decoded_step step = apply(in, order);
    ASSERT_TRUE(replay.apply(record, s));
    EXPECT_EQ(step.kind, s.kind);
    EXPECT_EQ(order, replay.order());
    // The record keeps each step's sets as slices of genes: the first set runs from first_set to
    // second_set, and the second from there to the step's end.
    EXPECT_EQ(step.first, std::vector<int>(record.first_set(s), record.second_set(s)));
    EXPECT_EQ(step.second, std::vector<int>(record.second_set(s), record.genes.data() + s.end));
  }
  // Every byte must be consumed, so no step carries trailing data.
  EXPECT_EQ(in.at, bytes.size());
  EXPECT_EQ(order, to);
}

TEST(PageData, StepBytesReplayEveryPairOfFiveGenes) {
  std::vector<std::vector<int>> all;
  // Five genes give 5! * 2^5 = 3840 signed orders.
  for_each_signed_permutation(5, [&](const std::vector<int>& v) { all.push_back(v); });
  std::mt19937 rng(11);
  // Every order against the identity and a few random others.
  for (const std::vector<int>& v : all) {
    SCOPED_TRACE(::testing::PrintToString(v));
    check_round_trip(all.front(), v);
    check_round_trip(v, all[rng() % all.size()]);
    // An ASSERT inside check_round_trip only leaves the helper, so the loop stops here instead of
    // repeating the failure.
    if (::testing::Test::HasFatalFailure()) return;
  }
}

TEST(PageData, StepBytesReplayRandomLongerPairs) {
  std::mt19937 rng(5);
  // Sizes past 64 make the TDRL masks and the varint lengths span several bytes.
  for (unsigned int n : {8u, 37u, 70u, 300u})
    for (int k = 0; k < 20; ++k) {
      const std::vector<int> a = random_signed_permutation(n, rng);
      const std::vector<int> b = random_signed_permutation(n, rng);
      SCOPED_TRACE(::testing::PrintToString(a) + " -> " + ::testing::PrintToString(b));
      check_round_trip(a, b);
      if (::testing::Test::HasFatalFailure()) return;
    }
}

// Five genomes of four genes with three distinct orders: A = C = E.
class PageDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Entry 0 is a placeholder, because gene numbers start at 1.
    nmap = {"INVALID_GENE_0", "a", "b", "c", "d"};
    const std::vector<std::vector<int>> orders = {
        {1, 2, 3, 4}, {-1, 2, 3, 4}, {1, 2, 3, 4}, {3, 4, -2, -1}, {1, 2, 3, 4}};
    for (const auto& o : orders) genomes.emplace_back(o, 0, &nmap, 1);
    names = {"A", "B", "C", "D", "E"};
  }

  // A page over the run of first genomes [begin, end), every pair added
  // with its true length; `stop`, when given, is its stop flag.
  page_data run(unsigned int begin, unsigned int end, report_limits limits = {},
                const std::atomic<bool>* stop = nullptr) {
    // Pairs are added for each first genome in [begin, end) against every other genome, and
    // finish() is called only afterwards.
    page_data d(genomes, names, begin, end, limits);
    if (stop != nullptr) d.stop_when(*stop);
    scenario_recorder recorder;
    for (unsigned int i = begin; i < end; ++i)
      for (unsigned int j = 0; j < genomes.size(); ++j)
        if (i != j)
          d.add_pair(i, j,
                     static_cast<unsigned int>(recorder.record(genomes[i], genomes[j]).length()));
    d.finish();
    return d;
  }

  std::vector<std::string> nmap;
  std::vector<genom> genomes;
  std::vector<std::string> names;
};

TEST_F(PageDataTest, EqualOrdersShareOneIndex) {
  const page_data d = run(0, 5);
  // A, C and E share order 0, B has order 1 and D has order 2. The 20 pairs are 5 * 4 ordered
  // pairs.
  EXPECT_EQ(d.order_count(), 3u);
  EXPECT_EQ(d.order_of(), (std::vector<unsigned int>{0, 1, 0, 2, 0}));
  EXPECT_EQ(d.pairs(), 20u);
  EXPECT_EQ(d.held_pairs(), 20u);
  // length takes order indices. Order 0 to order 1 is one inversion of gene a, and equal orders
  // have length 0.
  EXPECT_EQ(d.length(0, 0), 0);
  EXPECT_EQ(d.length(0, 1), 1);
}

TEST_F(PageDataTest, KindTotalsCountEveryPairOfGenomes) {
  const page_data d = run(0, 5);
  std::array<unsigned long long, 4> want{};
  scenario_recorder recorder;
  for (std::size_t i = 0; i < genomes.size(); ++i)
    for (std::size_t j = 0; j < genomes.size(); ++j) {
      if (i == j) continue;
      const auto counts = recorder.record(genomes[i], genomes[j]).kind_counts();
      for (std::size_t k = 0; k < 4; ++k) want[k] += counts[k];
    }
  EXPECT_EQ(d.kind_totals(), want);
}

TEST_F(PageDataTest, ShardKeepsItsRowsAndLeavesOthersUnknown) {
  // length(2, 0) is the pair from D's order to A's order, recorded in this shard. Only rows whose
  // first order belongs to the shard are known.
  const page_data d = run(3, 4);  // only D's pairs
  EXPECT_EQ(d.pairs(), 4u);
  EXPECT_EQ(d.held_pairs(), 4u);
  scenario_recorder recorder;
  EXPECT_EQ(d.length(2, 0),
            static_cast<long long>(recorder.record(genomes[3], genomes[0]).length()));
  EXPECT_EQ(d.length(0, 2), -1);  // A -> D is not in this run
}

TEST_F(PageDataTest, BudgetHoldsTheFirstRowsThatFit) {
  report_limits limits;
  limits.scenario_bytes = 12;  // one row of two short scenarios, not two rows
  limits.page_core = false;
  const page_data d = run(0, 5, limits);
  EXPECT_EQ(d.held_rows_end(), 1u);  // A's row (shared by C and E) fits, B's does not
  // A, C and E each: 4 pairs; B and D: only their pairs of equal orders, none.
  EXPECT_EQ(d.held_pairs(), 12u);
  // The page still reports how many bytes all scenarios would need, which is more than the budget.
  // With page_core off it neither computes the rest nor embeds the core.
  EXPECT_GT(d.wanted_bytes(), 12u);
  EXPECT_FALSE(d.computes_others());
  EXPECT_EQ(d.json("t").find("\"core\""), std::string::npos);
}

TEST_F(PageDataTest, PastTheBudgetThePageComputesTheOthersWithItsCore) {
  if (page_core_wasm().empty())
    GTEST_SKIP() << "built without the page core: needs the Debian packages clang lld wasi-libc "
                    "libc++-14-dev-wasm32 libclang-rt-14-dev-wasm32";
  // The embedded core must begin with the WebAssembly module magic bytes.
  EXPECT_EQ(page_core_wasm().substr(0, 4), std::string_view("\0asm", 4));
  report_limits limits;
  limits.scenario_bytes = 12;
  const page_data d = run(0, 5, limits);
  EXPECT_EQ(d.held_pairs(), 12u);  // what it stores is unchanged
  EXPECT_TRUE(d.computes_others());
  // The kinds cover every pair, as on a page that stores them all.
  EXPECT_EQ(d.kind_totals(), run(0, 5).kind_totals());
  const std::string json = d.json("t");
  EXPECT_NE(json.find("\"core\":\""), std::string::npos);
  // With the core present, the page starts at level 0 and offers levels up to 4.
  EXPECT_NE(json.find("\"level\":0,\"highest_level\":4"), std::string::npos);
  // A page that stores everything computes no other pair, but carries the
  // core all the same: it computes the pair shown at the highest level.
  EXPECT_FALSE(run(0, 5).computes_others());
  EXPECT_NE(run(0, 5).json("t").find("\"core\":\""), std::string::npos);
}

TEST_F(PageDataTest, ARaisedStopFlagEndsFinishBeforeAnyRow) {
  // A flag that is already raised stops finish() before any row is stored and before the tree is
  // built. A lowered flag leaves the run complete.
  const std::atomic<bool> raised{true}, lowered{false};
  const page_data stopped = run(0, 5, {}, &raised);
  EXPECT_TRUE(stopped.stopped());
  EXPECT_EQ(stopped.held_pairs(), 0u);
  EXPECT_FALSE(stopped.has_tree());
  const page_data whole = run(0, 5, {}, &lowered);
  EXPECT_FALSE(whole.stopped());
  EXPECT_EQ(whole.held_pairs(), 20u);
  EXPECT_TRUE(whole.has_tree());
}

TEST_F(PageDataTest, TooManyGenomesMakeNoHeatMapData) {
  report_limits limits;
  // One genome over the limit drops the interactive data and the length table, while the pair
  // count is kept.
  limits.max_genomes = 4;
  const page_data d = run(0, 5, limits);
  EXPECT_FALSE(d.interactive());
  EXPECT_EQ(d.length(0, 1), -1);
  EXPECT_EQ(d.pairs(), 20u);
}

TEST_F(PageDataTest, JsonNamesAreQuoted) {
  names[1] = "B\"</script>";
  // The backslash in the title is doubled and the quote in B's name is escaped. The gene names
  // come from nmap without its placeholder.
  const std::string json = run(0, 5).json("four\\.txt");
  EXPECT_NE(json.find("\"title\":\"four\\\\.txt\""), std::string::npos);
  EXPECT_NE(json.find("\"names\":[\"A\",\"B\\\"</script>\",\"C\""), std::string::npos);
  EXPECT_NE(json.find("\"genes\":[\"a\",\"b\",\"c\",\"d\"]"), std::string::npos);
  EXPECT_NE(json.find("\"order_of\":[0,1,0,2,0]"), std::string::npos);
}

}  // namespace

namespace {

// The leaf order the rows follow is the one the Newick text writes.
TEST(PageDataTree, LeafOrderIsTheNewickOrder) {
  std::mt19937 rng(9);
  for (std::size_t n : {1u, 2u, 3u, 7u, 40u}) {
    // The distance matrix is symmetric, with a zero diagonal and off-diagonal values from 1 to 9.
    // n = 1 and 2 cover trees with no joins to make.
    std::vector<double> d(n * n, 0.0);
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = i + 1; j < n; ++j) d[i * n + j] = d[j * n + i] = 1 + rng() % 9;
    std::vector<std::string> names;
    for (std::size_t k = 0; k < n; ++k) names.push_back("g" + std::to_string(k));
    const nj_tree tree = neighbour_joining(d, n);
    const std::string text = write_newick(tree, names);
    std::vector<unsigned int> from_text;
    // Each leaf is named g<k>, so the digits after every 'g' in the Newick text give the leaf
    // order; stoul stops at the first non-digit.
    for (std::size_t at = text.find('g'); at != std::string::npos; at = text.find('g', at + 1))
      from_text.push_back(static_cast<unsigned int>(std::stoul(text.substr(at + 1))));
    EXPECT_EQ(newick_leaf_order(tree), from_text) << text;
  }
}

// The page's scenarios at each level of --improve: two mitochondrial orders
// that --improve=3 sorts in fewer steps than --improve, both ways. The
// steps the page counts are those of each level's own scenarios.
TEST(PageDataLevels, ThePageRecordsTheScenariosOfItsLevel) {
  std::vector<genom> all;
  std::vector<std::string> all_names, nmap;
  read_genomes(std::string(MORVEL_TEST_DATA) + "/mitozoa/mitozoa_37genes_unique.txt", all,
               all_names, 0, nmap, false, false, 1);
  scenario_recorder recorder;
  improve_search improver;
  within_three three;
  const auto lengths = [&](const genom& a, const genom& b) {
    const scenario_record direct = recorder.record(a, b);
    return std::make_pair(improver.improve(a, b, direct).length(),
                          three.improve(improver, a, b, direct).length());
  };
  std::vector<genom> genomes;
  // Searches for the first ordered pair whose lower bound allows at most three steps and where
  // within_three beats improve_search. The ASSERT below fails if the data holds no such pair.
  for (std::size_t i = 0; i < all.size() && genomes.empty(); ++i)
    for (std::size_t j = 0; j < all.size() && genomes.empty(); ++j) {
      if (i == j || steps_lower_bound(all[i], all[j]) > 3) continue;
      const auto pair = lengths(all[i], all[j]);
      if (pair.second < pair.first) genomes = {all[i], all[j]};
    }
  ASSERT_EQ(genomes.size(), 2u);
  const std::vector<std::string> names = {"A", "B"};
  for (int level : {2, 3}) {
    page_data d(genomes, names, 0, 2);
    // Each page is set to its level before any pair is added, and receives that level's lengths in
    // both directions.
    d.use_search_level(level == 3 ? search_level::three_steps : search_level::improved);
    unsigned long long want = 0;
    for (unsigned int i = 0; i < 2; ++i) {
      const auto pair = lengths(genomes[i], genomes[1 - i]);
      const unsigned int length = static_cast<unsigned int>(level == 3 ? pair.second : pair.first);
      d.add_pair(i, 1 - i, length);
      want += length;
    }
    d.finish();
    unsigned long long got = 0;
    for (unsigned long long k : d.kind_totals()) got += k;
    // The kind totals over both pairs must add up to exactly the lengths the page was given.
    EXPECT_EQ(got, want) << "--improve=" << level;
  }
}

}  // namespace
