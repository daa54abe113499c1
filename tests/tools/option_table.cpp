// Prints the program's option table, one long option a line: its name, how
// it takes its value (none, file, typed, choice, attached), its fixed
// values, and for the options of registered outputs and files its
// placeholder and help line, separated by tabs; for the tests that hold the
// manual page, the README, the completion and the refusal of an unknown
// input format to it.
#include <iostream>

#include "cli/morvel.h"

namespace {
const char* kind_name(morvel::cli::value_kind kind) {
  switch (kind) {
    case morvel::cli::value_kind::none:
      return "none";
    case morvel::cli::value_kind::file:
      return "file";
    case morvel::cli::value_kind::typed:
      return "typed";
    case morvel::cli::value_kind::choice:
      return "choice";
    case morvel::cli::value_kind::attached:
      break;
  }
  return "attached";
}
}  // namespace

int main() {
  for (const morvel::cli::option_entry& entry : morvel::cli::option_table())
    std::cout << entry.name << '\t' << kind_name(entry.value) << '\t' << entry.choices << '\t'
              << entry.placeholder << '\t' << entry.help << '\n';
  return std::cout.flush() ? 0 : 1;
}
