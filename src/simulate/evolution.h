#ifndef MORVEL_SIMULATE_EVOLUTION_H
#define MORVEL_SIMULATE_EVOLUTION_H

#include <array>
#include <string>
#include <vector>

#include "history/lineage_history.h"
#include "scenario/scenario_record.h"
#include "text/gene_text.h"
#include "tree/random_tree.h"

// Gene orders evolved along a tree by random rearrangements: the true
// history that the simulator writes and that the inference is measured on.
//
// Every event is drawn uniformly from a finite set of valid events on a
// linear signed order of n >= 2 genes (positions 0-based):
// - inversion: a stretch [i, j], 0 <= i <= j < n, uniform among the
//   n(n+1)/2 stretches (a stretch of one gene changes its sign);
// - transposition: two adjacent stretches [i, j) and [j, k),
//   0 <= i < j < k <= n, uniform among the triples, exchanged;
// - inverse transposition: such a triple and which of the two stretches is
//   inverted, uniform among the 2 * triples; the inverted stretch moves to
//   the other side of its neighbour;
// - TDRL: a stretch of at least two genes, uniform among them, and which
//   copy keeps each of its genes, uniform among the choices where its first
//   gene is kept in the second copy and its last in the first (the choices
//   that move every gene of the stretch's ends: any other choice is the
//   same event as one on a shorter stretch).
namespace morvel::simulate {

// Relative weights of the four kinds, indexed by event_kind.
using kind_mix = std::array<double, model::event_kind_count>;

// The mix the simulator uses unless told otherwise: 7 inversions, 70
// transpositions, 6 inverse transpositions and 17 TDRLs in 100 events, the
// kinds of the one-step scenarios between the distinct gene orders of 1,592
// metazoan mitochondrial genomes (MitoZoa, 37 genes) at --improve=3.
kind_mix default_mix();

// How many events each branch gets: a Poisson number with mean `rate`
// times the branch's length (a branch without a length counts 1), or,
// when `fixed_count`, exactly `per_branch`.
struct branch_events {
  bool fixed_count = false;
  double rate = 0.5;
  unsigned per_branch = 0;
};

// A kind drawn with the weights of `mix` (at least one weight positive).
model::event_kind random_kind(const kind_mix& mix, tree::random_source& random);

// A Poisson-distributed count with mean `mean` >= 0.
unsigned poisson_count(double mean, tree::random_source& random);

// Applies to `order` (a signed permutation of 1..n, n >= 2) a random event of
// `kind`, drawn as described above, and appends it to `record` as the step
// that replays it.
void apply_random_event(model::event_kind kind, std::vector<int>& order,
                        scenario::scenario_record& record, tree::random_source& random);

// The history of `root_order` evolved along `tree` (rooted, its leaves named):
// every branch, in preorder, gets its count of events of kinds drawn from
// `mix`. Orders, scenarios and node names (node_names_of) are filled; no
// node is undetermined. `gene_names` as lineage_history holds them.
history::lineage_history evolve(const tree::phylo_tree& tree, const std::vector<int>& root_order,
                                const std::vector<std::string>& gene_names, const kind_mix& mix,
                                const branch_events& count, tree::random_source& random);

}  // namespace morvel::simulate

#endif  // MORVEL_SIMULATE_EVOLUTION_H
