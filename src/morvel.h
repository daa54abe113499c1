#ifndef MORVEL_MORVEL_H
#define MORVEL_MORVEL_H

#include <ostream>
#include <string>
#include <vector>

#include "genom.h"
#include "rearrangements.h"

// What the command line asks for.
struct options {
  std::string filename;         // -f / --file
  bool print_distance = false;  // -d / --distance
  // --circular=GENE: every genome is rotated (and mirrored where needed) to
  // begin with GENE in forward orientation before any comparison.
  bool circular = false;
  std::string circular_gene;
};

// Parses the command line into `fname` and `print_distance`; the help option,
// an unknown option or a missing argument end the program with the usage text;
// an empty --circular gene ends it with a message of its own.
void getoptions(int argc, char** argv, std::string& fname, bool& print_distance);
void getoptions(int argc, char** argv, options& opts);

// Writes the usage text to standard error and ends the program with status 1.
[[noreturn]] void usage();

// Default mode for one pair of different genomes: the heading, the start
// order, every single event of `scenario` with the order after it, an empty
// line. Ends the program with status 1 when the replay does not reach `to`.
void report_scenario(std::ostream& out, const std::string& from_name,
                     const std::string& to_name, const genom& from, const genom& to,
                     rrrmt& scenario);

// Handles the ordered pair (i, j) of distinct positions in either mode.
void report_pair(std::ostream& out, unsigned int i, unsigned int j,
                 const std::vector<genom>& genomes, const std::vector<std::string>& names,
                 bool print_distance);

// The whole program; returns its exit status.
int morvel_main(int argc, char** argv);

#endif  // MORVEL_MORVEL_H
