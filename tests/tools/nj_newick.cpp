// Test tool: prints the neighbour-joining tree of a PHYLIP square distance
// matrix in Newick, so that end-to-end scripts can compare it with other
// programs'.
//
// Usage: nj_newick FILE
// FILE: the number of genomes n on the first line, then per genome a name
// field of exactly 10 characters (trailing blanks dropped) and n distances,
// which may run over several lines.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "outputs/nj_tree.h"

using namespace morvel::outputs;

namespace {

[[noreturn]] void fail(const std::string& message) {
  std::cerr << "nj_newick: " << message << std::endl;
  std::exit(1);
}

constexpr std::size_t name_width = 10;

// The next name field: the 10 characters after the line end that follows the
// previous row (blank lines skipped), without trailing blanks.
std::string read_name(std::istream& in) {
  std::string rest;
  std::getline(in, rest);  // the end of the previous line
  if (!rest.empty() && rest.find_first_not_of(" \t\r") != std::string::npos)
    fail("text after the last distance of a row: '" + rest + "'");
  while (in.peek() == '\n' || in.peek() == '\r') in.get();
  std::string name(name_width, ' ');
  in.read(&name[0], static_cast<std::streamsize>(name_width));
  if (in.gcount() != static_cast<std::streamsize>(name_width)) fail("a name field is cut short");
  return name.substr(0, name.find_last_not_of(' ') + 1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) fail("usage: nj_newick FILE");
  std::ifstream in(argv[1]);
  if (!in) fail(std::string("cannot read ") + argv[1]);
  std::size_t n = 0;
  if (!(in >> n)) fail("the first line must hold the number of genomes");
  std::vector<std::string> names;
  std::vector<double> distances(n * n);
  for (std::size_t i = 0; i < n; ++i) {
    names.push_back(read_name(in));
    for (std::size_t j = 0; j < n; ++j)
      if (!(in >> distances[i * n + j]))
        fail("row " + std::to_string(i + 1) + " has fewer than " + std::to_string(n) +
             " distances");
  }
  try {
    std::cout << write_newick(neighbour_joining(distances, n), names);
  } catch (const std::invalid_argument& e) {
    fail(e.what());
  }
  if (!std::cout.flush()) fail("cannot write the tree");
  return 0;
}
