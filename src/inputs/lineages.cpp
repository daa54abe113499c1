/*
 * Tidies lineage text and applies a NAME<TAB>LINEAGE file to a genome collection. apply_lineages
 * maps each name to its index and grows origins to one entry per genome. It then hands every entry
 * line from read_listed_lines to a callback, which stops at the first line with no tab or an empty
 * name, a repeated name, or a name no genome has, setting error.
 */
#include "inputs/lineages.h"

#include <unordered_map>

#include "inputs/listed_lines.h"

namespace morvel::inputs {
namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

std::string tidy_lineage(std::string_view text) {
  text = trimmed(text);
  // Quotes are taken off only when both ends hold one, and what they enclose is trimmed again; a
  // lone quote character stays, since the size must be at least two.
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
    text = trimmed(text.substr(1, text.size() - 2));
  std::string lineage;
  for (char c : text) {
    // Each run of blanks becomes one space, and a leading run none, since lineage is still empty
    // then: "a;\n  b" gives "a; b".
    if (!blank(c))
      lineage += c;
    else if (!lineage.empty() && lineage.back() != ' ')
      lineage += ' ';
  }
  // The full stop goes first, then any space left before it, so "a; b ." ends as "a; b".
  if (!lineage.empty() && lineage.back() == '.') lineage.pop_back();
  while (!lineage.empty() && lineage.back() == ' ') lineage.pop_back();
  return lineage;
}

bool apply_lineages(const std::string& path, genome_collection& genomes, std::string& error) {
  std::unordered_map<std::string, std::size_t> index;
  for (std::size_t i = 0; i < genomes.names.size(); ++i) index.emplace(genomes.names[i], i);
  genomes.origins.resize(genomes.names.size());
  std::unordered_map<std::string, std::size_t> given;  // name -> its line
  return read_listed_lines(
      path, "lineages",
      [&](const std::string& line, std::size_t number, const std::string& where) {
        const std::size_t tab = line.find('\t');
        const std::string name(trimmed(std::string_view(line).substr(0, tab)));
        if (tab == std::string::npos || name.empty()) {
          error = where + "expected NAME<TAB>LINEAGE";
          return false;
        }
        const auto [first, added] = given.emplace(name, number);
        if (!added) {
          error = where + "genome '" + name + "' was given a lineage at line " +
                  std::to_string(first->second) + " already";
          return false;
        }
        const auto genome = index.find(name);
        if (genome == index.end()) {
          error = where + "no genome named '" + name + "' in " + genomes.file;
          return false;
        }
        genomes.origins[genome->second].lineage =
            tidy_lineage(std::string_view(line).substr(tab + 1));
        return true;
      },
      error);
}

}  // namespace morvel::inputs
