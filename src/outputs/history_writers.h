#ifndef MORVEL_OUTPUTS_HISTORY_WRITERS_H
#define MORVEL_OUTPUTS_HISTORY_WRITERS_H

#include <ostream>

#include "history/lineage_history.h"

// The files of a history (an inferred one, or the simulator's true one).
// Branches come in preorder of their child nodes (the root has none); genes
// are spelled by gene_text with the history's gene names (numbers when it
// has none), events as a scenario block writes them.
namespace morvel::outputs {

// The events table (--events): tab-separated, a header row
//   parent  child  events  step  kind  event
// then one row per event, branch by branch and step by step: the parent's
// and the child's node names (escaped as escape_table_field does), the
// number of events on the branch, the step (1-based), the kind's long name
// (event_name) and the event's text form. A branch without events has one
// row with events and step 0 and the last two fields empty, so that the
// table lists every branch of the tree. Every row ends in "\n".
void write_events_table(std::ostream& out, const history::lineage_history& history);

// The order of every node in preorder, in the text format (">NAME", then the
// genes), after a comment line; a node whose order is not determined has
// the comment line "# undetermined: ..." before it. Read back, the file
// gives the nodes' orders under their names.
void write_ancestral_orders(std::ostream& out, const history::lineage_history& history);

// JSON Lines, one object per branch in the table's order, keys in this
// order, no space outside strings:
//   {"parent":NAME,"child":NAME,"events":N,"undetermined":U,
//    "order":[SIGNED_GENE,...],"steps":[{"kind":KIND,"event":TEXT,
//    "order":[SIGNED_GENE,...]},...]}
// U is true when the child's order is not determined; the first "order" is
// the child's, a step's "order" the one after it (the replay of the branch
// from the parent's order); genes and names as in --json. Returns the
// message of an internal fault, a branch whose steps do not replay (the
// lines before it written), or nothing when every branch is written.
std::string write_history_json(std::ostream& out, const history::lineage_history& history);

// The tree in Newick, ended by ";\n": node names as labels (quoted where
// needed), the number of events on each branch as its length.
void write_history_newick(std::ostream& out, const history::lineage_history& history);

// One line for standard error: how many events on how many branches, and
// how many internal nodes have an undetermined order.
std::string history_summary(const history::lineage_history& history);

}  // namespace morvel::outputs

#endif  // MORVEL_OUTPUTS_HISTORY_WRITERS_H
