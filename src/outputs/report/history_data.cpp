/*
 * Builds the JSON from which the page draws an --ancestors history: one object per tree node in
 * preorder, with its name, its parent's preorder place, whether it is undetermined, its gene
 * order, the events of its branch as text with their kinds, and the branch's steps as base64 step
 * bytes. Parents are given as places in the list, so the script can rebuild the tree from the list
 * alone. A branch whose steps do not replay from its parent's order ends the program.
 */
#include "outputs/report/history_data.h"

#include <iostream>
#include <vector>

#include "fatal.h"
#include "outputs/report/html_writer.h"
#include "outputs/report/pair_steps.h"
#include "outputs/report/png_encoder.h"
#include "scenario/pair_text.h"
#include "text/gene_text.h"

namespace morvel::outputs {

namespace {

void append_order(std::string& out, const std::vector<int>& order) {
  out += '[';
  for (std::size_t k = 0; k < order.size(); ++k) {
    if (k > 0) out += ',';
    out += std::to_string(order[k]);
  }
  out += ']';
}

void append_events(std::string& out, const model::gene_text& genes,
                   const scenario::scenario_record& record) {
  out += '[';
  std::string text;
  for (std::size_t k = 0; k < record.steps.size(); ++k) {
    if (k > 0) out += ',';
    text.clear();
    scenario::append_event(text, genes, record, record.steps[k]);
    out += "{\"kind\":" + std::to_string(static_cast<int>(record.steps[k].kind)) +
           ",\"text\":" + json_quote(text) + "}";
  }
  out += ']';
}

// The branch to `node` in the page's step bytes, from its parent's order.
std::string branch_steps(const history::lineage_history& history, int node) {
  const int parent = history.tree.nodes[node].parent;
  // The root has no branch, so its steps are the empty string.
  if (parent < 0) return "";
  std::string bytes;
  // The steps are replayed from the parent's order, so a false return means the stored branch and
  // orders disagree.
  if (!append_pair_steps(bytes, history.orders[parent], history.branch[node]))
    model::fatal(std::cerr, "morvel: internal error: the branch '" + history.node_names[parent] +
                                "' -> '" + history.node_names[node] + "' does not replay");
  return base64_encode(bytes);
}

}  // namespace

std::string history_page_json(const history::lineage_history& history) {
  const model::gene_text genes(history.gene_names.empty() ? nullptr : &history.gene_names);
  const std::vector<int> preorder = history.tree.preorder();
  // place maps a node to its index in preorder: preorder [2,0,1] gives place[2]=0, place[0]=1,
  // place[1]=2.
  std::vector<int> place(history.tree.nodes.size(), -1);
  for (std::size_t k = 0; k < preorder.size(); ++k) place[preorder[k]] = static_cast<int>(k);
  std::string out = "{\"nodes\":[";
  for (std::size_t k = 0; k < preorder.size(); ++k) {
    const int node = preorder[k];
    const int parent = history.tree.nodes[node].parent;
    if (k > 0) out += ',';
    out += "{\"name\":" + json_quote(history.node_names[node]);
    // The root is written with parent -1.
    out += ",\"parent\":" + std::to_string(parent < 0 ? -1 : place[parent]);
    out += ",\"undetermined\":" + std::string(history.undetermined[node] ? "true" : "false");
    out += ",\"order\":";
    append_order(out, history.orders[node]);
    out += ",\"events\":";
    append_events(out, genes, history.branch[node]);
    out += ",\"steps\":\"" + branch_steps(history, node) + "\"}";
  }
  out += "]}";
  return out;
}

}  // namespace morvel::outputs
