#include "inputs/format_detection.h"

#include <algorithm>

#include "inputs/input_formats.h"

namespace morvel::inputs {

namespace {

bool blank(std::string_view line) {
  return std::all_of(line.begin(), line.end(),
                     [](char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; });
}

// The first format whose sign `sign` shows in `line`.
const input_format_description* claimed(std::string_view line,
                                        bool (*input_format_description::*sign)(std::string_view)) {
  for (const input_format_description& format : input_formats())
    if (format.*sign != nullptr && (format.*sign)(line)) return &format;
  return nullptr;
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
      if (const auto* format = claimed(line, &input_format_description::claims_first_line))
        return format->format;
      first = false;
    }
    if (!line.empty() && line[0] == '>') break;
    if (const auto* format = claimed(line, &input_format_description::claims_line))
      return format->format;
  }
  return input_format::text;
}

}  // namespace morvel::inputs
