#ifndef MORVEL_OUTPUTS_REPORT_HISTORY_DATA_H
#define MORVEL_OUTPUTS_REPORT_HISTORY_DATA_H

#include <string>

#include "history/lineage_history.h"

namespace morvel::outputs {

// The history of --ancestors as the report page's data block carries it
// (its "history" member), one JSON object:
//   {"nodes":[{"name":NAME,"parent":P,"undetermined":U,"order":[SIGNED_GENE,...],
//     "events":[{"kind":K,"text":TEXT},...],"steps":BASE64},...]}
// Nodes come in preorder (the root first), so that P, the index of the
// parent in this list (-1 at the root), always points back; children keep
// the tree's order. K is the kind's number (event_kind); TEXT the event as
// the events table writes it; "steps" the branch from the parent's order as
// append_pair_steps encodes a pair's steps (base64, not compressed), empty
// at the root. A branch whose steps do not replay is an internal error
// (fatal).
std::string history_page_json(const history::lineage_history& history);

}  // namespace morvel::outputs

#endif  // MORVEL_OUTPUTS_REPORT_HISTORY_DATA_H
