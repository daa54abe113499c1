#include "inputs/pair_selection.h"

#include <fstream>
#include <iostream>
#include <unordered_map>

#include "helpers.h"

namespace {
// Every position of each name: names may repeat in a file.
std::unordered_map<std::string, std::vector<unsigned int>> positions_of(
    const std::vector<std::string>& names) {
  std::unordered_map<std::string, std::vector<unsigned int>> at;
  for (unsigned int k = 0; k < names.size(); ++k) at[names[k]].push_back(k);
  return at;
}
}  // namespace

pair_list queried_pairs(const std::vector<std::string>& names,
                        const std::vector<std::string>& queries, const std::string& file) {
  const auto at = positions_of(names);
  std::vector<char> queried(names.size(), 0);
  for (const std::string& q : queries) {
    const auto found = at.find(q);
    if (found == at.end())
      fatal(std::cerr, "morvel: --only: no genome is named '" + q + "' in " + file);
    for (unsigned int k : found->second) queried[k] = 1;
  }
  pair_list pairs;
  const unsigned int n = static_cast<unsigned int>(names.size());
  for (unsigned int i = 0; i < n; ++i)
    for (unsigned int j = 0; j < n; ++j)
      if (i != j && (queried[i] != 0 || queried[j] != 0)) pairs.emplace_back(i, j);
  return pairs;
}

pair_list listed_pairs(const std::vector<std::string>& names, const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fatal(std::cerr, "morvel: --pairs: cannot read " + path);
  const auto at = positions_of(names);
  const auto fault = [&](unsigned long line, const std::string& what) {
    fatal(std::cerr, "morvel: --pairs " + path + " line " + std::to_string(line) + ": " + what);
  };
  const auto genome = [&](unsigned long line, const std::string& name) {
    const auto found = at.find(name);
    if (found == at.end()) fault(line, "no genome is named '" + name + "'");
    if (found->second.size() > 1)
      fault(line, "the name '" + name + "' is carried by " +
                      std::to_string(found->second.size()) + " genomes");
    return found->second.front();
  };
  pair_list pairs;
  std::string text;
  for (unsigned long line = 1; std::getline(in, text); ++line) {
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (text.empty() || text[0] == '#') continue;
    const std::size_t tab = text.find('\t');
    if (tab == std::string::npos || text.find('\t', tab + 1) != std::string::npos)
      fault(line, "expected two genome names separated by one tab");
    const unsigned int i = genome(line, text.substr(0, tab));
    const unsigned int j = genome(line, text.substr(tab + 1));
    if (i == j) fault(line, "a genome is paired with itself");
    pairs.emplace_back(i, j);
  }
  if (in.bad()) fatal(std::cerr, "morvel: --pairs: cannot read " + path);
  return pairs;
}
