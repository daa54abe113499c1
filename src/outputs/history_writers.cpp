/*
 * Writes a lineage history as an events table, ancestral gene orders in text form, JSON Lines per
 * branch and a Newick tree, plus a one-line summary. The table, order and JSON writers walk the
 * tree in preorder, taking each non-root node as the child end of one branch. Genes are spelled
 * through a gene_text built from the history's gene names. Text is built in a reused string and
 * flushed once per branch or node, so memory stays bounded by one branch. The JSON writer also
 * replays each branch from the parent's order to report the order after every step.
 */
#include "outputs/history_writers.h"

#include <iostream>

#include "outputs/json_writer.h"
#include "outputs/lengths_writer.h"
#include "scenario/pair_text.h"
#include "text/gene_text.h"
#include "tree/newick.h"

namespace morvel::outputs {

namespace {

// Null when the history has no gene names, so gene_text spells genes as numbers.
const std::vector<std::string>* names_table(const history::lineage_history& history) {
  return history.gene_names.empty() ? nullptr : &history.gene_names;
}

// The branches, in preorder of their child nodes.
std::vector<int> branch_children(const history::lineage_history& history) {
  // A node with parent < 0 is the root, which ends no branch and is skipped.
  std::vector<int> children;
  for (int node : history.tree.preorder())
    if (history.tree.nodes[node].parent >= 0) children.push_back(node);
  return children;
}

// The first three table fields, each followed by a tab: parent name, child name (both escaped),
// and the branch's event count.
void append_row_start(std::string& out, const history::lineage_history& history, int child) {
  append_table_field(out, history.node_names[history.tree.nodes[child].parent]);
  out.push_back('\t');
  append_table_field(out, history.node_names[child]);
  out.push_back('\t');
  out.append(std::to_string(history.branch[child].length())).push_back('\t');
}

// A negative entry is written as "-" followed by the name of its absolute value; with no gene
// names, order {2,-5} gives ["2","-5"].
void append_gene_array(std::string& out, const model::gene_text& genes,
                       const std::vector<int>& order) {
  out.push_back('[');
  std::string name;
  for (std::size_t k = 0; k < order.size(); ++k) {
    name.assign(order[k] < 0 ? "-" : "");
    genes.gene(name, order[k] < 0 ? -order[k] : order[k]);
    if (k > 0) out.push_back(',');
    append_json_string(out, name);
  }
  out.push_back(']');
}

}  // namespace

void write_events_table(std::ostream& out, const history::lineage_history& history) {
  const model::gene_text genes(names_table(history));
  std::string text = "parent\tchild\tevents\tstep\tkind\tevent\n";
  for (int child : branch_children(history)) {
    const scenario::scenario_record& record = history.branch[child];
    // A branch without events still gets one row, "0" and two empty fields, so every branch of the
    // tree is listed.
    if (record.steps.empty()) {
      append_row_start(text, history, child);
      text.append("0\t\t\n");
    }
    for (std::size_t k = 0; k < record.steps.size(); ++k) {
      append_row_start(text, history, child);
      text.append(std::to_string(k + 1)).push_back('\t');
      text.append(model::event_name(record.steps[k].kind, false)).push_back('\t');
      scenario::append_event(text, genes, record, record.steps[k]);
      text.push_back('\n');
    }
    // Written per branch and cleared, so the final write below always sends an empty string.
    out << text;
    text.clear();
  }
  out << text;
}

void write_ancestral_orders(std::ostream& out, const history::lineage_history& history) {
  const model::gene_text genes(names_table(history));
  std::string text = "# gene orders of every node of the tree, the root first (preorder)\n";
  for (int node : history.tree.preorder()) {
    // The comment line must come before the node's ">" line so a reader attaches it to that node.
    if (history.undetermined[node])
      text += "# undetermined: an equally short history gives this node another order\n";
    text += ">" + history.node_names[node] + "\n";
    genes.gene_order(text, history.orders[node]);
    text += "\n";
    out << text;
    text.clear();
  }
  out << text;
}

std::string write_history_json(std::ostream& out, const history::lineage_history& history) {
  const model::gene_text genes(names_table(history));
  scenario::scenario_replay replay;
  std::string text;
  for (int child : branch_children(history)) {
    const int parent = history.tree.nodes[child].parent;
    const scenario::scenario_record& record = history.branch[child];
    text = "{\"parent\":";
    append_json_string(text, history.node_names[parent]);
    text += ",\"child\":";
    append_json_string(text, history.node_names[child]);
    text += ",\"events\":" + std::to_string(record.length());
    text += history.undetermined[child] ? ",\"undetermined\":true" : ",\"undetermined\":false";
    text += ",\"order\":";
    append_gene_array(text, genes, history.orders[child]);
    text += ",\"steps\":[";
    // Replay begins at the parent's order; each step is applied before its entry is written, so a
    // step's "order" is the order after it.
    replay.start(history.orders[parent]);
    for (std::size_t k = 0; k < record.steps.size(); ++k) {
      // On failure the current branch's partial line is dropped, while the lines of earlier
      // branches are already on the stream.
      if (!replay.apply(record, record.steps[k]))
        return "morvel: internal error: the events of the branch '" + history.node_names[parent] +
               "' -> '" + history.node_names[child] + "' do not replay";
      text += k > 0 ? ",{\"kind\":" : "{\"kind\":";
      append_json_string(text, model::event_name(record.steps[k].kind, false));
      text += ",\"event\":";
      std::string event;
      scenario::append_event(event, genes, record, record.steps[k]);
      append_json_string(text, event);
      text += ",\"order\":";
      append_gene_array(text, genes, replay.order());
      text += "}";
    }
    text += "]}\n";
    out << text;
  }
  return {};
}

void write_history_newick(std::ostream& out, const history::lineage_history& history) {
  // A copy, so relabelling leaves the history's tree untouched.
  tree::phylo_tree labelled = history.tree;
  for (std::size_t node = 0; node < labelled.nodes.size(); ++node) {
    labelled.nodes[node].label = history.node_names[node];
    labelled.nodes[node].length = static_cast<double>(history.branch[node].length());
    // The root has no parent branch, so it gets no length even though its length field is set.
    labelled.nodes[node].has_length = labelled.nodes[node].parent >= 0;
  }
  out << tree::write_newick(labelled, true);
}

std::string history_summary(const history::lineage_history& history) {
  std::size_t branches = 0, changed = 0, internal = 0, undetermined = 0;
  for (std::size_t node = 0; node < history.tree.nodes.size(); ++node) {
    if (history.tree.nodes[node].parent >= 0) {
      ++branches;
      // A branch counts as changed when it has at least one step.
      changed += !history.branch[node].steps.empty();
    }
    // Only nodes with children count as internal, and undetermined leaves are left out of the
    // count.
    if (!history.tree.nodes[node].children.empty()) {
      ++internal;
      undetermined += history.undetermined[node];
    }
  }
  return "morvel: ancestral gene orders: " + std::to_string(history.total_events()) +
         " events on " + std::to_string(changed) + " of " + std::to_string(branches) +
         " branches; " + std::to_string(undetermined) + " of " + std::to_string(internal) +
         " internal nodes undetermined";
}

}  // namespace morvel::outputs
