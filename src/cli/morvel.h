#ifndef MORVEL_MORVEL_H
#define MORVEL_MORVEL_H

#include <string>
#include <vector>

#include "options.h"

// The command-line driver: options, reading, the pair loop and the end of
// the run. Nothing below it includes this header.

// Parses the command line into `fname` and `print_distance`; the help option,
// an unknown option or a missing argument end the program with the usage text;
// a bad value of an option ends it with a message of its own.
void getoptions(int argc, char** argv, std::string& fname, bool& print_distance);

// Writes the usage text to standard error and ends the program with status 1.
[[noreturn]] void usage();

namespace morvel::cli {

// How an option takes its value, as the completion offers it: none, a file
// name, a value the user types, one of fixed values given as --name=VALUE or
// the next word, or one of fixed values after `=` only.
enum class value_kind { none, file, typed, choice, attached };

// A long option of the tool: its name, how it takes its value, and its
// fixed values (space-separated; empty when it has none).
struct option_entry {
  std::string name;
  value_kind value;
  std::string choices;
  // For the options of registered outputs and files (empty for the
  // driver's own): the value's placeholder and the help line, which the
  // README and the manual page are held to.
  std::string placeholder;
  std::string help;
};

// Every long option of the tool, in the order getopt_long is given them
// (the outputs' options come from their registrations).
std::vector<option_entry> option_table();

// getoptions for every option of the tool, into `opts`.
void getoptions(int argc, char** argv, options& opts);

// The whole program; returns its exit status.
int morvel_main(int argc, char** argv);

}  // namespace morvel::cli

#endif  // MORVEL_MORVEL_H
