/*
 * Loads a whole Newick file and parses it, reducing an unreadable file or a parse fault to one
 * message line.
 */
#include "inputs/tree_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace morvel::inputs {

bool read_tree_file(const std::string& path, tree::newick_reading& read, std::string& error) {
  // Cleared so a stale errno is never reported; a failure that sets none reads "read error".
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  if (in) text << in.rdbuf();
  if (!in || in.bad()) {
    error = "morvel: cannot read the tree file " + path + ": " +
            (errno != 0 ? std::strerror(errno) : "read error");
    return false;
  }
  read = tree::read_newick(text.str());
  if (!read.failed) return true;
  error = "morvel: " + path + ": " + tree::newick_error_text(read.error);
  return false;
}

}  // namespace morvel::inputs
