#ifndef MORVEL_OUTPUTS_REPORT_PAGE_DATA_H
#define MORVEL_OUTPUTS_REPORT_PAGE_DATA_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "genom.h"
#include "outputs/nj_tree.h"
#include "outputs/phylip.h"
#include "scenario/scenario_record.h"

// How much a report page may hold, so that a browser still opens it quickly.
struct report_limits {
  // More genomes than this: no heat map and no scenarios, only the summary.
  std::size_t max_genomes = 4000;
  // The scenarios' data (before compression, which gains little on it: 10 MB
  // became 7.4) at most this many bytes; past it the page holds the rows of
  // the first genomes that fit (see page_data). 10 MiB keep a page of 1,977
  // distinct orders of 37 genes at 12 MB.
  std::size_t scenario_bytes = 10u << 20;
};

// The scenario of one pair as the page stores it: bytes, position-based, so
// that drawing a step needs no search.
//
//   pair  = varint(steps), then per step: head, varint(lo), sizes...
//   head  = kind (0 inversion, 1 transposition, 2 inverse transposition,
//           3 tdrl) + 4 * flag
//   varint: 7 bits a byte, low bits first, high bit set on all but the last
//
// `lo` is the 0-based position, in the gene order before the step, where
// the stretch the step acts on begins. Then:
//   inversion              varint(len-1): [lo, lo+len) reversed, signs flipped
//   transposition          varint(a-1) varint(b-1): the blocks [lo, lo+a) and
//                          [lo+a, lo+a+b) exchanged
//   inverse transposition  the same two blocks; flag 0: the left block is the
//                          one inverted, 1: the right one; it is reversed
//                          (signs flipped) and the blocks exchanged
//   tdrl                   varint(len-1), then ceil(len/8) bytes: bit k (low
//                          bit first) set when the gene at lo+k is kept in the
//                          first copy; flag 1 when the genes kept in the
//                          second copy come first in the result, 0 otherwise;
//                          each copy keeps its genes' order
// The text form's gene sets follow from the genes at those positions (see
// README: an inverse transposition's inverted block first, a TDRL's first
// copy first, a transposition's set with the smaller gene first).
//
// Appends the pair's bytes for the record `record` made on the gene order
// `from` (a signed permutation of 1..n). Returns false, with `out` as it was,
// when a step cannot be replayed.
bool append_pair_steps(std::string& out, const std::vector<int>& from,
                       const scenario_record& record);

// What the report page shows, collected from the pair loop: the genomes'
// distinct gene orders, the scenario length of every pair of the run, the
// scenarios themselves (one per ordered pair of distinct orders), the order
// of the heat map's rows, and the summaries.
//
// Pairs of genomes with equal gene orders share everything, so the data is
// kept per pair of distinct orders: a file of 1,592 mitochondrial genomes has
// only 168 of them.
class page_data {
 public:
  // `genomes` and `names` (parallel, file order) must outlive this object;
  // the run handles the pairs whose first genome is in [first_begin, first_end).
  // `tree_fold` makes the symmetric matrix of the tree from both directions
  // of each pair, as --newick-matrix does for --newick.
  page_data(const std::vector<genom>& genomes, const std::vector<std::string>& names,
            unsigned int first_begin, unsigned int first_end, report_limits limits = {},
            phylip_mode tree_fold = phylip_mode::mean);

  // The loop's pair (i, j) (0-based file positions) and its scenario length.
  void add_pair(unsigned int i, unsigned int j, unsigned int length);

  // After the loop: records the scenario of every pair of distinct orders
  // the page holds (each once, through scenario_recorder: the loop only
  // counted, see pair_outputs.cpp), sums the kinds of their steps and, when
  // the run holds every pair, builds the neighbour-joining tree.
  void finish();

  // Every scenario recorded here is improved as --improve does.
  void use_shorter_scenarios() { shorter_ = true; }

  std::size_t genome_count() const { return genomes_.size(); }
  std::size_t order_count() const { return orders_.size(); }
  std::size_t gene_count() const { return genomes_.empty() ? 0 : genomes_[0].size(); }
  // Entry i: the index of genome i's gene order among the distinct orders
  // (numbered by their first genome in the file).
  const std::vector<unsigned int>& order_of() const { return order_of_; }
  // Whether the page has a heat map and scenarios at all (max_genomes).
  bool interactive() const { return interactive_; }
  unsigned long long pairs() const { return pairs_; }
  // Length of order a to order b, or -1 when no pair of the run has them.
  long long length(unsigned int a, unsigned int b) const;
  unsigned int max_length() const { return max_length_; }
  // Ordered pairs of the run whose scenario the page holds, and the first
  // genomes (file order, from first_begin) whose rows it holds whole.
  unsigned long long held_pairs() const { return held_pairs_; }
  unsigned int held_rows_end() const { return held_end_; }
  // Bytes all scenarios would need (before compression), estimated from the
  // rows held, when the budget cut them short; else 0.
  std::size_t wanted_bytes() const { return wanted_bytes_; }
  std::size_t budget() const { return limits_.scenario_bytes; }
  unsigned int first_begin() const { return first_begin_; }
  unsigned int first_end() const { return first_end_; }
  // Steps of each kind (indexed by event_kind) over all held pairs.
  const std::array<unsigned long long, 4>& kind_totals() const { return kinds_; }
  // The heat map's rows (and columns), as genome indices: the tree's leaves
  // in the order its Newick text writes them, or file order without a tree.
  const std::vector<unsigned int>& display_order() const { return display_order_; }
  bool has_tree() const { return !newick_.empty(); }
  // The tree as write_newick writes it for --newick (empty without a tree).
  const std::string& newick() const { return newick_; }

  // Everything the page's script needs, as one JSON object (see report.js).
  std::string json(const std::string& title) const;

 private:
  void hold_row(unsigned int a, std::string& bytes, std::array<unsigned long long, 4>& kinds) const;
  void build_tree();

  const std::vector<genom>& genomes_;
  const std::vector<std::string>& names_;
  unsigned int first_begin_, first_end_;
  report_limits limits_;
  phylip_mode tree_fold_;
  bool interactive_;
  bool shorter_ = false;
  std::vector<unsigned int> order_of_;
  std::vector<unsigned int> orders_;       // entry o: its first genome
  std::vector<std::int32_t> lengths_;      // order x order, -1 unknown
  std::vector<std::uint32_t> pair_count_;  // order x order: pairs of the run
  unsigned long long pairs_ = 0;
  unsigned int max_length_ = 0;
  std::string steps_;                  // held rows' pair bytes
  std::vector<long long> row_offset_;  // per order: offset into steps_, -1 not held
  unsigned long long held_pairs_ = 0;
  unsigned int held_end_ = 0;
  std::size_t wanted_bytes_ = 0;
  std::array<unsigned long long, 4> kinds_{};
  std::vector<unsigned int> display_order_;
  nj_tree tree_;
  std::string newick_;
};

// The leaves of `tree` (genome indices) in the order write_newick writes them.
std::vector<unsigned int> newick_leaf_order(const nj_tree& tree);

#endif  // MORVEL_OUTPUTS_REPORT_PAGE_DATA_H
