#ifndef MORVEL_SIMULATE_SIMULATE_CLI_H
#define MORVEL_SIMULATE_SIMULATE_CLI_H

#include <cstdint>
#include <string>
#include <vector>

#include "simulate/evolution.h"

// The command line of morvel-simulate: what it reads, how it evolves, what
// it writes.
namespace morvel::simulate {

struct simulate_options {
  std::string root_file;  // --root: its first genome is the root order; empty: the identity
  unsigned genes = 37;    // --genes: the identity's size
  std::string tree_file;  // --tree: a Newick tree; empty: a random one
  std::vector<std::string> outgroup;  // --outgroup: leaves to root --tree by
  int leaves = 20;                    // --leaves: the random tree's size
  branch_events count;                // --rate, --per-branch
  kind_mix mix = default_mix();       // --mix
  std::uint64_t seed = 1;             // --seed
  std::string orders_file;            // --orders: the leaves' orders; empty: standard output
  std::string ancestors_file;         // --ancestors: every node's order
  std::string events_file;            // --events: the events of every branch
  std::string newick_file;            // --newick: the tree with node names and lengths
};

// The options of argv; --help and --version write their text and end with
// status 0, a faulty option ends the program with a message and status 1.
simulate_options read_simulate_options(int argc, char** argv);

// Runs the simulator; returns the exit status (failures end the program
// with status 1 on the way).
int simulate_main(int argc, char** argv);

}  // namespace morvel::simulate

#endif  // MORVEL_SIMULATE_SIMULATE_CLI_H
