#include "inputs/listed_lines.h"

#include <fstream>

namespace morvel::inputs {

bool read_listed_lines(const std::string& path, const std::string& what, const listed_line& each,
                       std::string& error) {
  std::ifstream in(path, std::ios::binary);
  const std::string unreadable = "morvel: cannot read the " + what + " file " + path;
  if (!in) {
    error = unreadable;
    return false;
  }
  std::string line;
  for (std::size_t number = 1; std::getline(in, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A byte-order mark that an editor put before the first line.
    if (number == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
    const std::size_t first = line.find_first_not_of(" \t\n\v\f\r");
    if (first == std::string::npos || line[first] == '#') continue;
    if (!each(line, number, "morvel: " + path + ": line " + std::to_string(number) + ": "))
      return false;
  }
  // bad() tells a read error apart from the end of file that ordinarily stops getline.
  if (in.bad()) {
    error = unreadable;
    return false;
  }
  return true;
}

}  // namespace morvel::inputs
