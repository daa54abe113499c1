// The files of a history: node names by their one rule, the events table and
// the JSON Lines checked against rows written by hand from the formats, the
// ancestral orders read back by the text reader.

#include "history_fixtures.h"
#include "outputs/history_writers.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "io.h"

namespace {

using morvel::history::lineage_history;
using morvel::history::node_names_of;
using morvel::tree::phylo_tree;
using strings = std::vector<std::string>;

TEST(NodeNames, FollowTheRuleOfLabelsLeavesAndRepeats) {
  struct named_case {
    const char* what;
    // Each node: parent index (in this list) and label; the first is the root.
    std::vector<std::pair<int, std::string>> nodes;
    strings expected;  // by node index
  };
  const std::vector<named_case> cases = {
      {"unnamed nodes take their outer leaves",
       {{-1, ""}, {0, ""}, {1, "A"}, {1, "B"}, {0, "C"}},
       {"A..C", "A..B", "A", "B", "C"}},
      {"an unnamed node's outer leaves are found below unnamed children",
       {{-1, "root"}, {0, ""}, {1, ""}, {2, "P"}, {2, "Q"}, {1, "R"}, {0, "S"}},
       {"root", "P..R", "P..Q", "P", "Q", "R", "S"}},
      {"labels repeat: later ones in preorder get #2, #3",
       {{-1, "Aves"}, {0, "Aves"}, {1, "X"}, {1, "Y"}, {0, "Aves"}, {4, "Z"}, {4, "W"}},
       {"Aves", "Aves#2", "X", "Y", "Aves#3", "Z", "W"}},
      {"a leaf keeps its name; the internal node that repeats it is renamed",
       {{-1, "A"}, {0, "A"}, {0, "B"}},
       {"A#2", "A", "B"}},
      {"a suffix a node already holds is skipped",
       {{-1, "x"}, {0, "x#2"}, {1, "a"}, {1, "b"}, {0, "x"}, {4, "c"}, {4, "d"}},
       {"x", "x#2", "a", "b", "x#3", "c", "d"}},
  };
  for (const named_case& c : cases) {
    phylo_tree tree;
    for (const auto& [parent, label] : c.nodes) tree.add_node(parent, label);
    EXPECT_EQ(node_names_of(tree), c.expected) << c.what;
  }
}

// root(a b c d) -> x: the inversion of b c; x -> A equal; x -> B a
// transposition; root -> C equal.
lineage_history small_history() {
  lineage_history h;
  h.gene_names = {"", "a", "b", "c", "d"};
  const int root = h.tree.add_node(-1, "");
  const int x = h.tree.add_node(root, "x");
  h.tree.add_node(x, "A");
  h.tree.add_node(x, "B\tb");
  h.tree.add_node(root, "C");
  h.node_names = node_names_of(h.tree);
  h.orders = {{1, 2, 3, 4}, {1, -3, -2, 4}, {1, -3, -2, 4}, {-3, -2, 1, 4}, {1, 2, 3, 4}};
  record_branches(h);
  h.undetermined = {false, true, false, false, false};
  return h;
}

TEST(EventsTable, OneRowPerEventAndOnePerEmptyBranch) {
  const lineage_history h = small_history();
  ASSERT_EQ(h.branch[1].length(), 1u);
  ASSERT_EQ(h.branch[3].length(), 1u);
  std::ostringstream out;
  morvel::outputs::write_events_table(out, h);
  EXPECT_EQ(out.str(),
            "parent\tchild\tevents\tstep\tkind\tevent\n"
            "A..C\tx\t1\t1\tinversion\tinversion(b c )\n"
            "x\tA\t0\t0\t\t\n"
            "x\tB\\tb\t1\t1\ttransposition\ttransposition(a ,b c ,)\n"
            "A..C\tC\t0\t0\t\t\n");
}

TEST(AncestralOrders, ReadBackUnderTheNodeNames) {
  const lineage_history h = small_history();
  std::ostringstream out;
  morvel::outputs::write_ancestral_orders(out, h);
  const std::string text = out.str();
  EXPECT_NE(
      text.find("# undetermined: an equally short history gives this node another order\n>x\n"),
      std::string::npos)
      << text;
  std::vector<genom> read;
  strings names, nmap;
  morvel::model::read_faults faults;
  ASSERT_TRUE(read_genomes(morvel::model::genome_source{"orders", &text}, read, names, 0, nmap,
                           false, false, 1, faults))
      << text;
  EXPECT_EQ(names, (strings{"A..C", "x", "A", "B\tb", "C"}));
  ASSERT_EQ(read.size(), h.orders.size());
  for (std::size_t node = 0; node < read.size(); ++node) {
    strings genes_read, genes_written;
    for (int g : read[node].getChromosom())
      genes_read.push_back((g < 0 ? "-" : "") + nmap[g < 0 ? -g : g]);
    for (int g : h.orders[node])
      genes_written.push_back((g < 0 ? "-" : "") + h.gene_names[g < 0 ? -g : g]);
    EXPECT_EQ(genes_read, genes_written) << names[node];
  }
}

TEST(HistoryJson, OneObjectPerBranchWithTheReplayedOrders) {
  const lineage_history h = small_history();
  std::ostringstream out;
  EXPECT_EQ(morvel::outputs::write_history_json(out, h), "");
  EXPECT_EQ(out.str(),
            "{\"parent\":\"A..C\",\"child\":\"x\",\"events\":1,\"undetermined\":true,"
            "\"order\":[\"a\",\"-c\",\"-b\",\"d\"],\"steps\":[{\"kind\":\"inversion\","
            "\"event\":\"inversion(b c )\",\"order\":[\"a\",\"-c\",\"-b\",\"d\"]}]}\n"
            "{\"parent\":\"x\",\"child\":\"A\",\"events\":0,\"undetermined\":false,"
            "\"order\":[\"a\",\"-c\",\"-b\",\"d\"],\"steps\":[]}\n"
            "{\"parent\":\"x\",\"child\":\"B\\u0009b\",\"events\":1,\"undetermined\":false,"
            "\"order\":[\"-c\",\"-b\",\"a\",\"d\"],\"steps\":[{\"kind\":\"transposition\","
            "\"event\":\"transposition(a ,b c ,)\",\"order\":[\"-c\",\"-b\",\"a\",\"d\"]}]}\n"
            "{\"parent\":\"A..C\",\"child\":\"C\",\"events\":0,\"undetermined\":false,"
            "\"order\":[\"a\",\"b\",\"c\",\"d\"],\"steps\":[]}\n");
}

// A branch whose steps do not apply to the parent's order is a fault of the
// inference: the message names the branch, and the lines before it stay.
TEST(HistoryJson, ABranchThatDoesNotReplayIsReportedByItsNodes) {
  lineage_history h = small_history();
  // The branch to B gets the inversion of a and d, which lie apart in x's
  // order (a -c -b d).
  genom from({1, 4, 2, 3}, 0, &h.gene_names, 1), to({-4, -1, 2, 3}, 0, &h.gene_names, 1);
  h.branch[3] = morvel::scenario::scenario_recorder().record(from, to);
  ASSERT_EQ(h.branch[3].length(), 1u);
  std::ostringstream out;
  EXPECT_EQ(morvel::outputs::write_history_json(out, h),
            "morvel: internal error: the events of the branch 'x' -> 'B\tb' do not replay");
  EXPECT_EQ(out.str().find("\"child\":\"B"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("\"child\":\"A\""), std::string::npos) << out.str();
}

}  // namespace
