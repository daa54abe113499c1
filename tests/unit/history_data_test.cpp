// The history in the report page's data block, checked against text written
// by hand from the format in history_data.h and pair_steps.h: nodes in
// preorder whatever the order in which the tree was built, parents as places
// in that list, events as the events table writes them, and each branch's
// steps as the page encodes a pair's.

#include "history_fixtures.h"
#include "outputs/report/history_data.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "genom.h"
#include "scenario/scenario_record.h"

namespace {

using morvel::history::lineage_history;

// root(a b c d) -> x: the inversion of b c; x -> A equal; x -> B"q a
// transposition; root -> C equal. C is built before x's children, so that
// its index (2) is not its place in preorder (4).
lineage_history built_out_of_preorder() {
  lineage_history h;
  h.gene_names = {"", "a", "b", "c", "d"};
  const int root = h.tree.add_node(-1, "");
  const int x = h.tree.add_node(root, "x");
  h.tree.add_node(root, "C");
  h.tree.add_node(x, "A");
  h.tree.add_node(x, "B\"q");
  h.node_names = morvel::history::node_names_of(h.tree);
  h.orders = {{1, 2, 3, 4}, {1, -3, -2, 4}, {1, 2, 3, 4}, {1, -3, -2, 4}, {-3, -2, 1, 4}};
  record_branches(h);
  h.undetermined = {false, true, false, false, false};
  return h;
}

TEST(HistoryPageJson, NodesInPreorderWithEventsAndSteps) {
  const lineage_history h = built_out_of_preorder();
  ASSERT_EQ(h.branch[1].length(), 1u);
  ASSERT_EQ(h.branch[4].length(), 1u);
  // Steps, base64 of: the inversion at position 1 of length 2 (01 00 01 01);
  // the transposition of [0, 1) and [1, 3) (01 01 00 00 01); none (00).
  EXPECT_EQ(
      morvel::outputs::history_page_json(h),
      "{\"nodes\":["
      "{\"name\":\"A..C\",\"parent\":-1,\"undetermined\":false,\"order\":[1,2,3,4],"
      "\"events\":[],\"steps\":\"\"},"
      "{\"name\":\"x\",\"parent\":0,\"undetermined\":true,\"order\":[1,-3,-2,4],"
      "\"events\":[{\"kind\":0,\"text\":\"inversion(b c )\"}],\"steps\":\"AQABAQ==\"},"
      "{\"name\":\"A\",\"parent\":1,\"undetermined\":false,\"order\":[1,-3,-2,4],"
      "\"events\":[],\"steps\":\"AA==\"},"
      "{\"name\":\"B\\\"q\",\"parent\":1,\"undetermined\":false,\"order\":[-3,-2,1,4],"
      "\"events\":[{\"kind\":1,\"text\":\"transposition(a ,b c ,)\"}],\"steps\":\"AQEAAAE=\"},"
      "{\"name\":\"C\",\"parent\":0,\"undetermined\":false,\"order\":[1,2,3,4],"
      "\"events\":[],\"steps\":\"AA==\"}]}");
}

TEST(HistoryPageJson, GenesWithoutNamesAreNumbers) {
  lineage_history h = built_out_of_preorder();
  h.gene_names.clear();
  const std::string json = morvel::outputs::history_page_json(h);
  EXPECT_NE(json.find("\"text\":\"inversion(2 3 )\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"text\":\"transposition(1 ,2 3 ,)\""), std::string::npos) << json;
}

}  // namespace
