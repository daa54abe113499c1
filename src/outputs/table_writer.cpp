#include "outputs/table_writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace {
constexpr int max_digits = std::numeric_limits<unsigned int>::digits10 + 1;

// A tab and the count. Counts are nearly always below 100, and this is most
// of the cost of a row: std::to_chars only for the rest.
char* put_count(char* p, unsigned int count) {
  *p++ = '\t';
  if (count < 10) {
    *p = static_cast<char>('0' + count);
    return p + 1;
  }
  if (count < 100) {
    p[0] = static_cast<char>('0' + count / 10);
    p[1] = static_cast<char>('0' + count % 10);
    return p + 2;
  }
  return std::to_chars(p, p + max_digits, count).ptr;
}

char* put(char* p, const std::string& text) {
  std::memcpy(p, text.data(), text.size());
  return p + text.size();
}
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
  names_with_tab_.reserve(names.size());
  for (const std::string& name : names) names_with_tab_.push_back(escape_table_field(name) + '\t');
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
  const std::string& first = names_with_tab_[pair.i];
  const std::string& second = names_with_tab_[pair.j];
  char* p = text_.room(first.size() + second.size() + 5 * (max_digits + 1));
  p = put(p, first);
  p = put(p, second) - 1;  // its tab comes with the length
  p = put_count(p, pair.length);
  for (unsigned int count : kinds) p = put_count(p, count);
  *p++ = '\n';
  text_.used(p);
}
