// What a run computes and refuses, derived from the registered outputs:
// plan_run over tables of requests (made through each output's own option),
// the refusals of combinations, the matrix's size and the options' values.
#include "outputs/output_set.h"

#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

using namespace morvel::outputs;
using morvel::run::pair_lines;

namespace {

// The registered output whose option is --`name`.
const output_registration& registered(const std::string& name) {
  for (const output_registration& output : output_registrations())
    if (output.option.name != nullptr && name == output.option.name) return output;
  throw std::invalid_argument("no output has the option --" + name);
}

// One option with its value, as the command line gives it.
struct given {
  const char* name;
  const char* value;
};

output_request request_of(const std::vector<given>& options, pair_lines lines) {
  output_request request;
  request.lines = lines;
  for (const given& option : options) {
    const std::string refused = registered(option.name).option.take(option.value, request);
    if (!refused.empty()) throw std::invalid_argument(refused);
  }
  return request;
}

std::string describe(const std::vector<given>& options) {
  std::string text;
  for (const given& option : options)
    text +=
        std::string(" --") + option.name + (option.value ? std::string("=") + option.value : "");
  return text;
}

TEST(PlanRun, RecordsAndKindsFollowTheLinesAndTheOutputsAsked) {
  struct row {
    pair_lines lines;
    std::vector<given> options;
    bool improve;
    bool records, kinds;
  };
  // Blocks replay a record; distance lines and the matrix only count; the
  // JSON Lines need records, the table kinds, which an improved scenario
  // takes from its record; the page, the tree and the matrix add nothing.
  const row rows[] = {
      {pair_lines::blocks, {}, false, true, false},
      {pair_lines::distance, {}, false, false, false},
      {pair_lines::none, {{"phylip", nullptr}}, false, false, false},
      {pair_lines::distance, {{"json", "a.jsonl"}}, false, true, false},
      {pair_lines::distance, {{"lengths", "a.tsv"}}, false, false, true},
      {pair_lines::distance, {{"lengths", "a.tsv"}}, true, true, true},
      {pair_lines::blocks, {{"lengths", "a.tsv"}}, false, true, true},
      {pair_lines::distance, {{"report", "a.html"}, {"newick", "a.nwk"}}, false, false, false},
      {pair_lines::none, {{"phylip", "min"}, {"report", "a.html"}}, true, false, false},
      {pair_lines::distance, {{"json", "a.jsonl"}, {"lengths", "a.tsv"}}, false, true, true},
  };
  for (const row& r : rows) {
    output_request request = request_of(r.options, r.lines);
    request.level = r.improve ? morvel::scenario::search_level::improved
                              : morvel::scenario::search_level::procedure;
    const morvel::run::run_plan plan = plan_run(request);
    const std::string what = describe(r.options) + (r.improve ? " --improve" : "") + " lines " +
                             std::to_string(static_cast<int>(r.lines));
    EXPECT_EQ(plan.lines, r.lines) << what;
    EXPECT_EQ(plan.records, r.records) << what;
    EXPECT_EQ(plan.kinds, r.kinds) << what;
    EXPECT_EQ(plan.level, request.level) << what;
  }
}

TEST(RefusedCombination, OutputsLackingPairsOrRecordsAreRefusedWithTheirOption) {
  struct row {
    std::vector<given> options;
    combined_with other;
    const char* other_option;
    std::string message;  // empty: allowed
  };
  const std::string every_pair = " needs every pair and cannot be combined with ";
  const row rows[] = {
      {{{"phylip", nullptr}},
       combined_with::shard,
       "--shard",
       "morvel: --phylip" + every_pair + "--shard"},
      {{{"newick", "t.nwk"}},
       combined_with::shard,
       "--shard",
       "morvel: --newick" + every_pair + "--shard"},
      // Both asked: the matrix is named.
      {{{"newick", "t.nwk"}, {"phylip", "mean"}},
       combined_with::chosen_pairs,
       "--only",
       "morvel: --phylip" + every_pair + "--only"},
      {{{"newick", "t.nwk"}},
       combined_with::chosen_pairs,
       "--pairs",
       "morvel: --newick" + every_pair + "--pairs"},
      {{{"report", "r.html"}, {"lengths", "l.tsv"}, {"json", "j.jsonl"}},
       combined_with::shard,
       "--shard",
       ""},
      {{{"report", "r.html"}, {"json", "j.jsonl"}}, combined_with::chosen_pairs, "--only", ""},
      // The parts of --merge hold lengths only: the matrix, the tree and the
      // page are made from them, the table and the JSON Lines cannot be.
      {{{"phylip", nullptr}, {"newick", "t.nwk"}, {"report", "r.html"}},
       combined_with::merge,
       "--merge",
       ""},
      {{{"lengths", "l.tsv"}},
       combined_with::merge,
       "--merge",
       "morvel: --merge cannot be combined with --lengths: the parts hold no steps of each kind; "
       "give --lengths to each --shard run instead"},
      {{{"json", "j.jsonl"}, {"lengths", "l.tsv"}},
       combined_with::merge,
       "--merge",
       "morvel: --merge cannot be combined with --lengths: the parts hold no steps of each kind; "
       "give --lengths to each --shard run instead"},
      {{{"json", "j.jsonl"}},
       combined_with::merge,
       "--merge",
       "morvel: --merge cannot be combined with --json: the parts hold no scenarios; give --json "
       "to each --shard run instead"},
      {{}, combined_with::shard, "--shard", ""},
  };
  for (const row& r : rows) {
    const output_request request = request_of(r.options, pair_lines::blocks);
    EXPECT_EQ(refused_combination(request, r.other, r.other_option), r.message)
        << describe(r.options) << " with " << r.other_option;
  }
}

TEST(MatrixSize, EveryPairOutputsShareOneMatrixOfLengths) {
  struct row {
    std::vector<given> options;
    const char* named;  // the option a refusal names; null: no matrix
    unsigned int bytes;
  };
  // Four bytes a length, shared; the tree adds two doubles a cell.
  const row rows[] = {
      {{}, nullptr, 0},
      {{{"report", "r.html"}, {"json", "j.jsonl"}}, nullptr, 0},
      {{{"phylip", nullptr}}, "phylip", 4},
      {{{"newick", "t.nwk"}}, "newick", 20},
      {{{"newick", "t.nwk"}, {"phylip", "max"}}, "phylip", 20},
  };
  for (const row& r : rows) {
    const output_request request = request_of(r.options, pair_lines::blocks);
    const output_registration* output = every_pair_output(request);
    EXPECT_EQ(std::string(output == nullptr ? "" : output->option.name),
              std::string(r.named == nullptr ? "" : r.named))
        << describe(r.options);
    EXPECT_EQ(matrix_bytes_per_cell(request), r.bytes) << describe(r.options);
  }
}

TEST(OutputOptions, TheMatrixTakesItsVariantOrRefusesIt) {
  struct row {
    const char* value;
    phylip_mode kind;
    std::string refused;
  };
  const row rows[] = {
      {nullptr, phylip_mode::directional, ""},
      {"min", phylip_mode::min, ""},
      {"max", phylip_mode::max, ""},
      {"mean", phylip_mode::mean, ""},
      {"", phylip_mode::directional, "morvel: --phylip expects min, max or mean, got ''"},
      {"avg", phylip_mode::directional, "morvel: --phylip expects min, max or mean, got 'avg'"},
  };
  for (const row& r : rows) {
    output_request request;
    request.matrix_kind = phylip_mode::mean;  // a second --phylip starts afresh
    const std::string refused = registered("phylip").option.take(r.value, request);
    const std::string what = r.value == nullptr ? "no value" : r.value;
    EXPECT_EQ(refused, r.refused) << what;
    EXPECT_TRUE(request.matrix) << what;
    EXPECT_EQ(request.matrix_kind, r.kind) << what;
    EXPECT_TRUE(replaces_pair_lines(request)) << what;
  }
}

TEST(OutputOptions, EachFileOptionNamesItsOwnPath) {
  output_request request;
  std::vector<std::string> file_options;  // in row order
  std::set<std::string> names;
  for (const output_registration& output : output_registrations()) {
    if (output.option.name == nullptr) continue;
    EXPECT_TRUE(names.insert(output.option.name).second) << output.option.name;
    // A file output has a path and no other test of being asked; the others
    // the reverse.
    EXPECT_EQ(output.path != nullptr, output.option.value == option_value::file)
        << output.option.name;
    EXPECT_EQ(output.wanted == nullptr, output.path != nullptr) << output.option.name;
    if (output.path == nullptr) continue;
    const std::string path = std::string(output.option.name) + ".out";
    EXPECT_EQ(output.option.take(path.c_str(), request), "");
    file_options.push_back(output.option.name);
  }
  // The order of the messages about paths is the rows' order, the page
  // first.
  ASSERT_FALSE(file_options.empty());
  EXPECT_EQ(file_options.front(), "report");
  const std::vector<named_output> paths = output_paths(request);
  ASSERT_EQ(paths.size(), file_options.size());
  for (std::size_t i = 0; i < paths.size(); ++i) {
    EXPECT_EQ(paths[i].option, "--" + file_options[i]);
    EXPECT_EQ(paths[i].path, file_options[i] + ".out");
  }
  EXPECT_FALSE(replaces_pair_lines(request));
}

}  // namespace
