#include "outputs/table_writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <stdexcept>

namespace {
constexpr int max_digits = std::numeric_limits<unsigned int>::digits10 + 1;
}  // namespace

void append_table_field(std::string& out, std::string_view field) {
  for (char c : field) {
    switch (c) {
      case '\\':
        out.append("\\\\");
        break;
      case '\t':
        out.append("\\t");
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\r':
        out.append("\\r");
        break;
      default:
        out.push_back(c);
    }
  }
}

std::string escape_table_field(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  append_table_field(out, field);
  return out;
}

bool unescape_table_field(std::string_view text, std::string& field) {
  field.clear();
  field.reserve(text.size());
  for (std::size_t k = 0; k < text.size(); ++k) {
    const char c = text[k];
    if (c == '\t' || c == '\n' || c == '\r') return false;
    if (c != '\\') {
      field.push_back(c);
      continue;
    }
    if (++k == text.size()) return false;
    switch (text[k]) {
      case '\\':
        field.push_back('\\');
        break;
      case 't':
        field.push_back('\t');
        break;
      case 'n':
        field.push_back('\n');
        break;
      case 'r':
        field.push_back('\r');
        break;
      default:
        return false;
    }
  }
  return true;
}

table_writer::table_writer(std::ostream& out, const std::vector<std::string>& names)
    : text_(out) {
  escaped_names_.reserve(names.size());
  for (const std::string& name : names) escaped_names_.push_back(escape_table_field(name));
  text_.append(
      "first\tsecond\tlength\tinversions\ttranspositions\tinverse_transpositions\ttdrls\n");
}

void table_writer::pair_done(const pair_outcome& pair) {
  std::array<unsigned int, 4> kinds{};
  if (pair.kinds != nullptr)
    kinds = *pair.kinds;
  else if (pair.record != nullptr)
    kinds = pair.record->kind_counts();
  else if (pair.length != 0)
    throw std::logic_error("internal error: the table needs the steps of each kind of a pair");
  const std::string& first = escaped_names_[pair.i];
  const std::string& second = escaped_names_[pair.j];
  char* p = text_.room(first.size() + second.size() + 2 + 5 * (max_digits + 1));
  p = std::copy(first.begin(), first.end(), p);
  *p++ = '\t';
  p = std::copy(second.begin(), second.end(), p);
  for (unsigned int count : {pair.length, kinds[0], kinds[1], kinds[2], kinds[3]}) {
    *p++ = '\t';
    p = std::to_chars(p, p + max_digits, count).ptr;
  }
  *p++ = '\n';
  text_.used(p);
}
