// The files written before the pairs, as rows: each option fills its own
// path, the messages about paths name them after the pair outputs, the
// history's files are refused without a tree and written only from the
// history, and each file gets its own writer's bytes.
#include "outputs/before_pairs_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "history_fixtures.h"
#include "outputs/genomes_writer.h"
#include "outputs/history_writers.h"
#include "outputs/output_set.h"

using namespace morvel::outputs;

namespace {

// Linear search by option name; an unknown name throws, which googletest reports as a failure of
// the calling test.
const before_pairs_registration& registered(const std::string& name) {
  for (const before_pairs_registration& file : before_pairs_registrations())
    if (name == file.option.name) return file;
  throw std::invalid_argument("no file has the option --" + name);
}

// Each name takes the path "<name>.out"; take answers an empty string when it accepts the value
// and a message otherwise.
output_request request_of(const std::vector<std::string>& names) {
  output_request request;
  for (const std::string& name : names)
    EXPECT_EQ(registered(name).option.take((name + ".out").c_str(), request), "") << name;
  return request;
}

TEST(BeforePairsFiles, EachOptionNamesItsOwnPathAfterThePairOutputs) {
  std::set<std::string> options;
  for (const output_registration& output : output_registrations())
    if (output.option.name != nullptr) options.insert(output.option.name);
  output_request request;
  for (const before_pairs_registration& file : before_pairs_registrations()) {
    // insert returns false when the name is already present, so a before-pairs option sharing a
    // name with a pair output or with another file fails here.
    EXPECT_TRUE(options.insert(file.option.name).second) << file.option.name;
    EXPECT_EQ(file.option.value, option_value::file) << file.option.name;
    EXPECT_STREQ(file.option.placeholder, "FILE") << file.option.name;
  }
  // The null check is needed because some pair outputs have no option name; only --lengths is
  // requested.
  for (const output_registration& output : output_registrations())
    if (output.option.name != nullptr && std::string(output.option.name) == "lengths") {
      ASSERT_EQ(output.option.take("lengths.out", request), "");
    }
  const char* const order[] = {"write-compared", "genomes",          "events",
                               "events-json",    "ancestors-orders", "ancestors-tree"};
  for (const char* name : order)
    ASSERT_EQ(registered(name).option.take((std::string(name) + ".out").c_str(), request), "");
  const std::vector<named_output> paths = output_paths(request);
  // --lengths plus the six files gives 7 entries, with the pair output first.
  ASSERT_EQ(paths.size(), 1 + std::size(order));
  EXPECT_EQ(paths[0].option, "--lengths");
  for (std::size_t i = 0; i < std::size(order); ++i) {
    EXPECT_EQ(paths[i + 1].option, std::string("--") + order[i]);
    EXPECT_EQ(paths[i + 1].path, std::string(order[i]) + ".out");
  }
}

TEST(BeforePairsFiles, TheFirstHistoryFileGivenIsTheOneRefusedWithoutATree) {
  struct history_case {
    std::vector<std::string> given;
    const char* refused;  // null: nothing needs the history
  };
  // The refused file is the earliest in the order write-compared, genomes, events, events-json,
  // ancestors-orders, ancestors-tree, not the first on the command line: with --events-json
  // --events it is events. write-compared and genomes never need the history.
  const std::vector<history_case> cases = {
      {{}, nullptr},
      {{"write-compared", "genomes"}, nullptr},
      {{"ancestors-tree"}, "ancestors-tree"},
      {{"genomes", "ancestors-orders", "ancestors-tree"}, "ancestors-orders"},
      {{"ancestors-tree", "events-json"}, "events-json"},
      {{"events-json", "events"}, "events"},
  };
  for (const history_case& c : cases) {
    const before_pairs_registration* file = first_history_file(request_of(c.given));
    std::string what;
    for (const std::string& name : c.given) what += " --" + name;
    if (c.refused == nullptr) {
      EXPECT_EQ(file, nullptr) << what;
    } else {
      ASSERT_NE(file, nullptr) << what;
      EXPECT_STREQ(file->option.name, c.refused) << what;
    }
  }
}

// Read in binary so the bytes compare exactly with what the writers produced.
std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Three nodes, an unnamed root with leaves A and B, and three orders and three undetermined flags,
// as many as the nodes; B's order inverts genes 2 and 3, so the event writers have something to
// write.
morvel::history::lineage_history small_history() {
  morvel::history::lineage_history h;
  h.gene_names = {"", "a", "b", "c"};
  const int root = h.tree.add_node(-1, "");
  h.tree.add_node(root, "A");
  h.tree.add_node(root, "B");
  h.node_names = morvel::history::node_names_of(h.tree);
  h.orders = {{1, 2, 3}, {1, 2, 3}, {1, -3, -2}};
  record_branches(h);
  h.undetermined = {false, false, false};
  return h;
}

// Each file holds what its own writer writes, and is written only at its
// stage: from the genomes first, from the history once there is one.
TEST(BeforePairsFiles, EachStageWritesItsOwnFilesWithTheirWriters) {
  // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array.
  char folder[] = "/tmp/before_pairs_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string at = std::string(folder) + "/";
  const std::vector<std::string> names = {"A", "B"};
  std::vector<std::string> nmap = {"", "a", "b", "c"};
  const std::vector<genom> genomes = {genom({1, 2, 3}, 0, &nmap, 1),
                                      genom({1, -3, -2}, 0, &nmap, 1)};
  compared_source source;
  source.file = "genomes.txt";
  source.format = "text";
  // One origin per genome, as the genomes table writer takes them.
  source.origins.resize(2);
  const morvel::history::lineage_history history = small_history();

  output_request request;
  const char* const options[] = {"write-compared", "genomes",          "events",
                                 "events-json",    "ancestors-orders", "ancestors-tree"};
  for (const char* name : options)
    ASSERT_EQ(registered(name).option.take((at + name).c_str(), request), "");
  std::vector<std::unique_ptr<whole_file>> first, second;
  // Without a history only the two genome files are made; with one, only the four history files,
  // so neither call repeats the other's.
  EXPECT_EQ(write_before_pairs_files(request, {genomes, names, source, nullptr}, first), "");
  EXPECT_EQ(write_before_pairs_files(request, {genomes, names, source, &history}, second), "");
  ASSERT_EQ(first.size(), 2u);
  ASSERT_EQ(second.size(), 4u);
  for (const auto& file : first) file->commit();
  for (const auto& file : second) file->commit();

  // Each writer is run into a string stream, listed in the order of options so that expected[i]
  // belongs to options[i].
  std::ostringstream compared, table, events, json, orders, tree;
  write_compared(compared, genomes, names, source);
  write_genomes_table(table, genomes, names, source.origins);
  write_events_table(events, history);
  write_history_json(json, history);
  write_ancestral_orders(orders, history);
  write_history_newick(tree, history);
  const std::string expected[] = {compared.str(), table.str(),  events.str(),
                                  json.str(),     orders.str(), tree.str()};
  for (std::size_t i = 0; i < std::size(options); ++i) {
    // An empty writer output would let a missing or empty file pass, so each must have bytes.
    EXPECT_FALSE(expected[i].empty()) << options[i];
    EXPECT_EQ(contents(at + options[i]), expected[i]) << options[i];
    std::remove((at + options[i]).c_str());
  }
  // rmdir succeeds only on an empty directory, hence each file is removed first.
  rmdir(folder);
}

}  // namespace
