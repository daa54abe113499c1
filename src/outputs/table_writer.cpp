#include "outputs/table_writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace {
constexpr int max_digits = std::numeric_limits<unsigned int>::digits10 + 1;

// A tab and each count below 128, in four bytes, with its size. When all
// five counts of a row are this small (nearly always; one test of their
// bits tells) each is one load and one store, without a branch on its
// digits: counts vary from row to row, so such a branch is mispredicted
// often, and the counts were most of the cost of a row.
struct short_count {
  char text[4];
  unsigned char size;
};

constexpr std::size_t short_limit = 128;

constexpr std::array<short_count, short_limit> make_short_counts() {
  std::array<short_count, short_limit> counts{};
  for (unsigned int c = 0; c < short_limit; ++c) {
    short_count& s = counts[c];
    s.text[0] = '\t';
    unsigned char size = 1;
    if (c >= 100) s.text[size++] = static_cast<char>('0' + c / 100);
    if (c >= 10) s.text[size++] = static_cast<char>('0' + c / 10 % 10);
    s.text[size++] = static_cast<char>('0' + c % 10);
    s.size = size;
  }
  return counts;
}

constexpr std::array<short_count, short_limit> short_counts = make_short_counts();

// A tab and a count below short_limit; the four bytes from `p` on may be
// written.
char* put_short_count(char* p, unsigned int count) {
  std::memcpy(p, short_counts[count].text, 4);
  return p + short_counts[count].size;
}

// The row's five counts (the length, then the kinds), each after a tab, when
// one is too large for put_short_count: out of line, so that the common row
// stays short.
[[gnu::noinline]] char* put_any_counts(char* p, const std::array<unsigned int, 5>& counts) {
  for (unsigned int count : counts) {
    *p++ = '\t';
    p = std::to_chars(p, p + max_digits, count).ptr;
  }
  return p;
}

std::size_t round_up(std::size_t size, std::size_t block) {
  return (size + block - 1) / block * block;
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
  names_.reserve(names.size());
  for (const std::string& name : names) {
    const std::string field = escape_table_field(name) + '\t';
    const std::size_t padded_size = round_up(field.size(), block);
    names_.push_back({name_blocks_.size(), field.size(), padded_size});
    name_blocks_ += field;
    name_blocks_.resize(name_blocks_.size() + padded_size - field.size());
  }
  text_.append(
      "first\tsecond\tlength\tinversions\ttranspositions\tinverse_transpositions\ttdrls\n");
}

char* table_writer::put_name(char* p, const padded_name& name) const {
  const char* from = name_blocks_.data() + name.at;
  const std::size_t size = name.size;  // a local: the stores below cannot change it
  std::size_t k = 0;
  do {
    std::memcpy(p + k, from + k, block);
    k += block;
  } while (k < size);
  return p + size;
}

namespace {
// The kinds of a pair that the loop did not count: from its record, or none
// for equal gene orders. Out of line: a run that writes the table counts
// them.
[[gnu::noinline]] std::array<unsigned int, 4> kinds_not_counted(const pair_outcome& pair) {
  if (pair.record != nullptr) return pair.record->kind_counts();
  if (pair.length != 0)
    throw std::logic_error("internal error: the table needs the steps of each kind of a pair");
  return {};
}
}  // namespace

void table_writer::pair_done(const pair_outcome& pair) {
  const std::array<unsigned int, 4> kinds =
      pair.kinds != nullptr ? *pair.kinds : kinds_not_counted(pair);
  const padded_name& first = names_[pair.i];
  const padded_name& second = names_[pair.j];
  // The names' padding, then five counts and the line end.
  char* p = text_.room(first.padded_size + second.padded_size + 5 * (max_digits + 1) + 1);
  p = put_name(p, first);
  p = put_name(p, second) - 1;  // its tab comes with the counts
  if ((pair.length | kinds[0] | kinds[1] | kinds[2] | kinds[3]) < short_limit) {
    p = put_short_count(p, pair.length);
    for (unsigned int count : kinds) p = put_short_count(p, count);
  } else {
    p = put_any_counts(p, {pair.length, kinds[0], kinds[1], kinds[2], kinds[3]});
  }
  *p++ = '\n';
  text_.used(p);
}
