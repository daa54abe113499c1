#include "outputs/report/page_data.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>

#include "fatal.h"
#include "morvel_lib.h"
#include "outputs/report/history_data.h"
#include "outputs/report/html_writer.h"
#include "outputs/report/page_core.h"
#include "outputs/report/png_encoder.h"
#include "scenario/gene_order_ids.h"
#include "scenario/scenario_record.h"
#include "scenario/search_level.h"
#include "scenario/within_three.h"

namespace morvel::outputs {

page_data::page_data(const std::vector<genom>& genomes, const std::vector<std::string>& names,
                     unsigned int first_begin, unsigned int first_end, report_limits limits,
                     phylip_mode tree_fold)
    : genomes_(genomes),
      names_(names),
      first_begin_(first_begin),
      first_end_(first_end),
      limits_(limits),
      tree_fold_(tree_fold),
      interactive_(!genomes.empty() && genomes.size() <= limits.max_genomes),
      core_(interactive_ && limits.page_core && !page_core_wasm().empty()) {
  const scenario::gene_order_ids ids(genomes);
  order_of_.reserve(genomes.size());
  for (unsigned int i = 0; i < genomes.size(); ++i) {
    // Orders are numbered by their first genome: this one when it is new.
    if (ids.of(i) == orders_.size()) orders_.push_back(i);
    order_of_.push_back(ids.of(i));
  }
  const std::size_t m = orders_.size();
  row_offset_.assign(m, -1);
  // Only the page with a heat map needs the matrices, the one thing here that
  // grows with the square of the orders.
  if (interactive_) {
    lengths_.assign(m * m, -1);
    pair_count_.assign(m * m, 0);
  }
  display_order_.resize(genomes.size());
  for (std::size_t i = 0; i < genomes.size(); ++i) display_order_[i] = static_cast<unsigned int>(i);
}

void page_data::add_pair(unsigned int i, unsigned int j, unsigned int length) {
  ++pairs_;
  max_length_ = std::max(max_length_, length);
  if (!interactive_) return;
  const std::size_t at = static_cast<std::size_t>(order_of_[i]) * orders_.size() + order_of_[j];
  lengths_[at] = static_cast<std::int32_t>(length);
  ++pair_count_[at];
}

long long page_data::length(unsigned int a, unsigned int b) const {
  if (a == b) return 0;
  if (lengths_.empty()) return -1;
  return lengths_[static_cast<std::size_t>(a) * orders_.size() + b];
}

// The scenarios of order a to every other order, recorded here: the loop
// only counted them (see plan_run). `kinds` gets the row's steps of each
// kind, each pair of orders weighted by the pairs of genomes that have them.
void page_data::hold_row(unsigned int a, std::string& bytes,
                         std::array<unsigned long long, model::event_kind_count>& kinds) const {
  scenario::level_search search(level_);
  const genom& from = genomes_[orders_[a]];
  for (unsigned int b = 0; b < orders_.size(); ++b) {
    if (b == a) continue;
    const genom& to = genomes_[orders_[b]];
    const scenario::scenario_record& record = search.scenario(from, to);
    if (!append_pair_steps(bytes, from.getChromosom(), record))
      model::fatal(std::cerr, "morvel: internal error: the scenario of '" + names_[orders_[a]] +
                                  "' -> '" + names_[orders_[b]] + "' does not replay");
    const unsigned long long weight = pair_count_[static_cast<std::size_t>(a) * orders_.size() + b];
    const std::array<unsigned int, model::event_kind_count> counts = record.kind_counts();
    for (std::size_t k = 0; k < model::event_kind_count; ++k) kinds[k] += weight * counts[k];
  }
}

// The steps of each kind from order a to every other order, for a row the
// page does not store: counted as the pair loop counts them.
void page_data::count_row(unsigned int a,
                          std::array<unsigned long long, model::event_kind_count>& kinds) const {
  const genom& from = genomes_[orders_[a]];
  model::step_counter counter;
  counter.set_first(from);
  scenario::level_search search(level_);
  std::array<unsigned int, model::event_kind_count> counts{};
  for (unsigned int b = 0; b < orders_.size(); ++b) {
    const unsigned long long weight = pair_count_[static_cast<std::size_t>(a) * orders_.size() + b];
    if (b == a || weight == 0) continue;
    const genom& to = genomes_[orders_[b]];
    if (level_ == scenario::search_level::procedure)
      counter.count_kinds(to, counts);
    else
      counts = search.scenario(from, to).kind_counts();
    for (std::size_t k = 0; k < model::event_kind_count; ++k) kinds[k] += weight * counts[k];
  }
}

// Per pair of orders (order x order), one byte: 1 when its scenario is
// proven shortest (scenario::proven_shortest at the run's level); and its
// lower bound at that level, `width` bytes little-endian (all bits set
// where no pair of the run has the two orders), as the lengths are written.
page_data::pair_truth page_data::truth_bytes(unsigned int width) const {
  const std::size_t m = orders_.size();
  pair_truth truth;
  truth.proven.assign(m * m, '\0');
  truth.bounds.reserve(m * m * width);
  scenario::level_bounds bounds(genomes_, level_);
  for (std::size_t a = 0; a < m; ++a)
    for (std::size_t b = 0; b < m; ++b) {
      const long long v = a == b ? 0 : lengths_[a * m + b];
      unsigned long long bound = 0xFFFFFFFFull;
      if (v >= 0) {
        const unsigned int length = static_cast<unsigned int>(v);
        bound = a == b ? 0 : bounds.of(orders_[a], orders_[b], length);
        truth.proven[a * m + b] = static_cast<char>(
            scenario::proven_shortest(level_, length, static_cast<unsigned int>(bound)));
      }
      for (unsigned int k = 0; k < width; ++k)
        truth.bounds.push_back(static_cast<char>((bound >> (8 * k)) & 0xFF));
    }
  return truth;
}

void page_data::finish() {
  if (!interactive_) return;
  const std::size_t m = orders_.size();
  // A row is needed when the run has a pair that starts in it (a run of
  // chosen pairs may leave some out).
  std::size_t rows_held = 0, rows_needed = 0;
  std::vector<char> needed(m, 0);
  for (std::size_t a = 0; a < m; ++a)
    for (std::size_t b = 0; b < m && !needed[a]; ++b)
      if (a != b && pair_count_[a * m + b] > 0) needed[a] = 1;
  for (char n : needed) rows_needed += n != 0;
  std::string row;
  held_end_ = first_begin_;
  // Rows go in whole, in the order of their first genomes, while the budget
  // lasts: the page can then say which pairs it holds in one sentence.
  for (unsigned int i = first_begin_; i < first_end_; held_end_ = ++i) {
    if (stopped()) return;
    const unsigned int a = order_of_[i];
    if (row_offset_[a] >= 0 || !needed[a]) continue;
    row.clear();
    std::array<unsigned long long, model::event_kind_count> kinds{};
    hold_row(a, row, kinds);
    if (steps_.size() + row.size() > limits_.scenario_bytes) {
      wanted_bytes_ = (steps_.size() + row.size()) / (rows_held + 1) * rows_needed;
      break;
    }
    row_offset_[a] = static_cast<long long>(steps_.size());
    steps_ += row;
    ++rows_held;
    for (std::size_t k = 0; k < model::event_kind_count; ++k) kinds_[k] += kinds[k];
  }
  // The pairs the page computes itself count towards the kinds as well.
  if (core_ && held_end_ < first_end_) {
    std::vector<char> counted(m, 0);
    for (unsigned int i = held_end_; i < first_end_; ++i) {
      if (stopped()) return;
      const unsigned int a = order_of_[i];
      if (row_offset_[a] >= 0 || !needed[a] || counted[a]) continue;
      counted[a] = 1;
      count_row(a, kinds_);
    }
  }
  // A pair of equal orders needs no scenario: it is always held.
  for (std::size_t a = 0; a < m; ++a)
    for (std::size_t b = 0; b < m; ++b)
      if (row_offset_[a] >= 0 || a == b) held_pairs_ += pair_count_[a * m + b];
  const std::size_t n = genomes_.size();
  if (pairs_ == static_cast<unsigned long long>(n) * (n - 1)) build_tree();
}

std::vector<unsigned int> newick_leaf_order(const nj_tree& tree) {
  std::vector<unsigned int> leaves;
  if (tree.children.empty()) return leaves;
  // Without recursion, as write_newick: a caterpillar tree is deep.
  std::vector<std::size_t> open{tree.children.size() - 1};
  while (!open.empty()) {
    const std::size_t node = open.back();
    open.pop_back();
    if (node < tree.leaves) {
      leaves.push_back(static_cast<unsigned int>(node));
      continue;
    }
    const std::vector<nj_tree::branch>& branches = tree.children[node];
    for (auto b = branches.rbegin(); b != branches.rend(); ++b) open.push_back(b->node);
  }
  return leaves;
}

// The tree of the whole file, from the same matrix and by the same code as
// --newick, so that the heat map's rows follow the leaves of its Newick file.
void page_data::build_tree() {
  const std::size_t n = genomes_.size();
  const std::size_t m = orders_.size();
  std::vector<unsigned int> lengths(n * n, 0);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j)
      if (order_of_[i] != order_of_[j])
        lengths[i * n + j] = static_cast<unsigned int>(lengths_[order_of_[i] * m + order_of_[j]]);
  tree_ = neighbour_joining(symmetric_lengths(lengths, n, tree_fold_), n);
  newick_ = write_newick(tree_, names_);
  display_order_ = newick_leaf_order(tree_);
}

namespace {
template <typename T>
void json_array(std::string& out, const std::vector<T>& values) {
  out += '[';
  for (std::size_t k = 0; k < values.size(); ++k) {
    if (k > 0) out += ',';
    out += std::to_string(values[k]);
  }
  out += ']';
}

void json_strings(std::string& out, const std::vector<std::string>& values, std::size_t from = 0) {
  out += '[';
  for (std::size_t k = from; k < values.size(); ++k) {
    if (k > from) out += ',';
    out += json_quote(values[k]);
  }
  out += ']';
}
}  // namespace

std::string page_data::json(const std::string& title) const {
  std::string out = "{\"title\":" + json_quote(title);
  out += ",\"names\":";
  json_strings(out, names_);
  const std::vector<std::string>* nmap = genomes_.empty() ? nullptr : genomes_[0].get_nmap();
  // Gene g's name is entry g - 1; a file without a name table numbers them.
  out += ",\"numbered\":" + std::string(nmap == nullptr ? "true" : "false");
  out += ",\"genes\":";
  if (nmap != nullptr) {
    json_strings(out, *nmap, 1);
  } else {
    std::vector<std::string> numbers;
    for (std::size_t g = 1; g <= gene_count(); ++g) numbers.push_back(std::to_string(g));
    json_strings(out, numbers);
  }
  out += ",\"run\":[" + std::to_string(first_begin_) + "," + std::to_string(first_end_) + "]";
  out += ",\"max_length\":" + std::to_string(max_length_);
  out += ",\"interactive\":" + std::string(interactive_ ? "true" : "false");
  out += ",\"order_of\":";
  json_array(out, order_of_);
  out += ",\"orders\":[";
  for (std::size_t o = 0; o < orders_.size(); ++o) {
    if (o > 0) out += ',';
    json_array(out, genomes_[orders_[o]].getChromosom());
  }
  out += "]";
  out += ",\"display_order\":";
  json_array(out, display_order_);
  if (has_tree()) {
    // Each cluster (node leaves, leaves + 1, ..., the base last) as its
    // members and branch lengths: [node, length, node, length, ...].
    out += ",\"tree\":{\"children\":[";
    for (std::size_t v = tree_.leaves; v < tree_.children.size(); ++v) {
      if (v > tree_.leaves) out += ',';
      out += '[';
      for (std::size_t k = 0; k < tree_.children[v].size(); ++k) {
        if (k > 0) out += ',';
        out += std::to_string(tree_.children[v][k].node) + "," +
               newick_length(tree_.children[v][k].length);
      }
      out += ']';
    }
    out += "]}";
  }
  if (interactive_) {
    // Lengths of order pairs, little-endian, as narrow as the longest needs;
    // all bits set where no pair of the run has the two orders.
    const unsigned int width = max_length_ < 0xFF ? 1 : max_length_ < 0xFFFF ? 2 : 4;
    std::string bytes;
    bytes.reserve(lengths_.size() * width);
    for (std::size_t k = 0; k < lengths_.size(); ++k) {
      const std::size_t m = orders_.size();
      const long long v = k / m == k % m ? 0 : lengths_[k];
      const unsigned long long u = v < 0 ? 0xFFFFFFFFull : static_cast<unsigned long long>(v);
      for (unsigned int b = 0; b < width; ++b)
        bytes.push_back(static_cast<char>((u >> (8 * b)) & 0xFF));
    }
    out += ",\"length_width\":" + std::to_string(width);
    out += ",\"lengths\":\"" + base64_encode(zlib_compress(bytes)) + "\"";
    out += ",\"steps\":\"" + base64_encode(zlib_compress(steps_)) + "\"";
    const pair_truth truth = truth_bytes(width);
    out += ",\"proven\":\"" + base64_encode(zlib_compress(truth.proven)) + "\"";
    out += ",\"bounds\":\"" + base64_encode(zlib_compress(truth.bounds)) + "\"";
    out += ",\"row_offset\":";
    json_array(out, row_offset_);
    // Levels by the numbers users type (--improve=N), the highest one the
    // page's core can run beside.
    out += ",\"level\":" + std::to_string(static_cast<int>(level_));
    out += ",\"highest_level\":" +
           std::to_string(static_cast<int>(std::end(scenario::search_levels)[-1]));
    // The core also computes the scenario of the highest level for the pair
    // shown, so a page carries it whenever the build has one.
    if (core_) {
      const std::string_view core = page_core_wasm();
      out += ",\"core\":\"" + base64_encode(zlib_compress(std::string(core))) + "\"";
    }
  }
  if (history_ != nullptr) out += ",\"history\":" + history_page_json(*history_);
  out += "}";
  return out;
}

}  // namespace morvel::outputs
