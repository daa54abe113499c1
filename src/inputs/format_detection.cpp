#include "inputs/format_detection.h"

#include <algorithm>
#include <array>

namespace morvel::inputs {

namespace {

bool blank(std::string_view line) {
  return std::all_of(line.begin(), line.end(), [](char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
  });
}

bool starts_with_word(std::string_view line, std::string_view word) {
  if (line.substr(0, word.size()) != word) return false;
  return line.size() == word.size() || line[word.size()] == ' ' || line[word.size()] == '\t';
}

bool gff3_pragma(std::string_view line) {
  static constexpr std::array<std::string_view, 8> pragmas = {
      "##gff-version",      "##sequence-region",   "##species",         "##genome-build",
      "##feature-ontology", "##attribute-ontology", "##source-ontology", "##FASTA"};
  return std::any_of(pragmas.begin(), pragmas.end(),
                     [line](std::string_view p) { return starts_with_word(line, p); });
}

bool nine_columns(std::string_view line) {
  return line.empty() || line[0] == '#' ? false : std::count(line.begin(), line.end(), '\t') == 8;
}

}  // namespace

input_format detect_format(std::string_view head, bool whole) {
  if (head.substr(0, 3) == "\xEF\xBB\xBF") head.remove_prefix(3);  // an editor's byte-order mark
  bool first = true;
  std::size_t pos = 0;
  while (pos < head.size()) {
    std::size_t end = head.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) {
      if (!whole) break;  // a line cut off by the end of the bytes looked at
      end = head.size();
    }
    const std::string_view line = head.substr(pos, end - pos);
    pos = end + 1;
    // A binary file (a program, an image) stays the text format's, whose
    // reader calls it a file without a header, even when some of its bytes
    // happen to form a line of nine tab-separated columns.
    if (line.find('\0') != std::string_view::npos) break;
    if (first && blank(line)) continue;
    if (first) {
      if (starts_with_word(line, "LOCUS")) return input_format::genbank;
      if (gff3_pragma(line)) return input_format::gff3;
      first = false;
    }
    if (!line.empty() && line[0] == '>') break;
    if (nine_columns(line)) return input_format::gff3;
  }
  return input_format::text;
}

}  // namespace morvel::inputs
