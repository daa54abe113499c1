#ifndef MORVEL_OUTPUTS_REPORT_PAGE_DATA_H
#define MORVEL_OUTPUTS_REPORT_PAGE_DATA_H

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "genom.h"
#include "history/lineage_history.h"
#include "outputs/nj_tree.h"
#include "outputs/phylip.h"
#include "outputs/report/pair_steps.h"
#include "outputs/report/report_limits.h"
#include "scenario/scenario_record.h"
#include "scenario/search_level.h"

namespace morvel::outputs {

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
  // counted, see output_set.cpp), sums the kinds of their steps and, when
  // the run holds every pair, builds the neighbour-joining tree.
  void finish();

  // finish() looks at `flag` between rows and stops early once it is raised
  // (a stop signal: recording the rows may take minutes). The data is then
  // incomplete, and stopped() says so.
  void stop_when(const std::atomic<bool>& flag) { stop_ = &flag; }
  bool stopped() const { return stop_ != nullptr && stop_->load(); }

  // Every scenario recorded here is searched at `level`.
  void use_search_level(scenario::search_level level) { level_ = level; }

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
  // Ordered pairs of the run whose scenario the page stores, and the first
  // genomes (file order, from first_begin) whose rows it stores whole.
  unsigned long long held_pairs() const { return held_pairs_; }
  // Whether the page computes the scenarios it does not store, with its own
  // copy of the scenario code (page_core.h): then every pair is reachable.
  bool computes_others() const { return core_ && held_pairs_ < pairs_; }
  unsigned int held_rows_end() const { return held_end_; }
  // Bytes all scenarios would need (before compression), estimated from the
  // rows held, when the budget cut them short; else 0.
  std::size_t wanted_bytes() const { return wanted_bytes_; }
  std::size_t budget() const { return limits_.scenario_bytes; }
  unsigned int first_begin() const { return first_begin_; }
  unsigned int first_end() const { return first_end_; }
  // Steps of each kind (indexed by event_kind) over the pairs the page
  // reaches: all pairs of the run when it computes the others, else the
  // stored ones.
  const std::array<unsigned long long, model::event_kind_count>& kind_totals() const {
    return kinds_;
  }
  // The heat map's rows (and columns), as genome indices: the tree's leaves
  // in the order its Newick text writes them, or file order without a tree.
  const std::vector<unsigned int>& display_order() const { return display_order_; }
  bool has_tree() const { return !newick_.empty(); }
  // The tree as write_newick writes it for --newick (empty without a tree).
  const std::string& newick() const { return newick_; }

  // The history of --ancestors, shown on the page beside the pairs (not
  // owned; it must outlive this object). Without one the page has no
  // history section.
  void show_history(const history::lineage_history* history) { history_ = history; }
  const history::lineage_history* history() const { return history_; }

  // Everything the page's script needs, as one JSON object (see report.js).
  std::string json(const std::string& title) const;

 private:
  void hold_row(unsigned int a, std::string& bytes,
                std::array<unsigned long long, model::event_kind_count>& kinds) const;
  void count_row(unsigned int a,
                 std::array<unsigned long long, model::event_kind_count>& kinds) const;
  struct pair_truth {
    std::string proven, bounds;
  };
  pair_truth truth_bytes(unsigned int width) const;
  void build_tree();

  const std::vector<genom>& genomes_;
  const std::vector<std::string>& names_;
  unsigned int first_begin_, first_end_;
  report_limits limits_;
  phylip_mode tree_fold_;
  bool interactive_;
  bool core_;  // the page may carry page_core_wasm()
  scenario::search_level level_ = scenario::search_level::procedure;
  const std::atomic<bool>* stop_ = nullptr;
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
  std::array<unsigned long long, model::event_kind_count> kinds_{};
  std::vector<unsigned int> display_order_;
  nj_tree tree_;
  std::string newick_;
  const history::lineage_history* history_ = nullptr;
};

// The leaves of `tree` (genome indices) in the order write_newick writes them.
std::vector<unsigned int> newick_leaf_order(const nj_tree& tree);

}  // namespace morvel::outputs

#endif  // MORVEL_OUTPUTS_REPORT_PAGE_DATA_H
