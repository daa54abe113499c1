#include "outputs/lengths_writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace morvel::outputs {

namespace {
constexpr int max_digits = std::numeric_limits<unsigned int>::digits10 + 1;

// A row's counts: the length, one per kind, the lower bound.
constexpr int row_counts = 2 + static_cast<int>(model::event_kind_count);

// A tab before each of a row's counts, and the line end; returns the end.
// Out of line: most rows copy a kept end.
[[gnu::noinline]] char* write_row_end(char* p, const unsigned int* counts) {
  for (int k = 0; k < row_counts; ++k) {
    *p++ = '\t';
    p = std::to_chars(p, p + max_digits, counts[k]).ptr;
  }
  *p++ = '\n';
  return p;
}

// The most a row's end takes: six counts of any size.
constexpr std::size_t max_row_end = row_counts * (max_digits + 1) + 1;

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

lengths_writer::lengths_writer(std::ostream& out, const std::vector<std::string>& names,
                               const std::vector<genom>& genomes, scenario::search_level level)
    : row_ends_(std::size_t{1} << row_end_bits), bounds_(genomes, level), text_(out) {
  std::vector<std::size_t> starts, sizes;
  for (const std::string& name : names) {
    const std::string field = escape_table_field(name) + '\t';
    starts.push_back(name_blocks_.size());
    sizes.push_back(field.size());
    name_blocks_ += field;
    name_blocks_.resize(round_up(name_blocks_.size(), block));
  }
  // The blocks stay where they are from here on.
  names_.reserve(names.size());
  for (std::size_t k = 0; k < names.size(); ++k)
    names_.push_back({name_blocks_.data() + starts[k], sizes[k], round_up(sizes[k], block)});
  text_.append(model::lengths_header());
  text_.append("\n");
}

namespace {
// The blocks of a name after its first (a name of more than 31 bytes).
[[gnu::noinline]] void copy_later_blocks(char* p, const char* from, std::size_t size,
                                         std::size_t block) {
  for (std::size_t k = block; k < size; k += block) std::memcpy(p + k, from + k, block);
}

// The kinds of a pair that the loop did not count: from its record, or none
// for equal gene orders. Out of line: a run that writes the table counts
// them.
[[gnu::noinline]] std::array<unsigned int, model::event_kind_count> kinds_not_counted(
    const run::pair_outcome& pair) {
  if (pair.record != nullptr) return pair.record->kind_counts();
  if (pair.length != 0)
    throw std::logic_error("internal error: the table needs the steps of each kind of a pair");
  return {};
}
}  // namespace

// Inline, as put_row_end: together they are a row's work.
[[gnu::always_inline]] inline char* lengths_writer::put_name(char* p,
                                                             const padded_name& name) const {
  std::memcpy(p, name.text, block);
  if (name.size > block) copy_later_blocks(p, name.text, name.size, block);
  return p + name.size;
}

[[gnu::noinline]] void lengths_writer::keep_row_end(row_end& end, std::uint64_t key,
                                                    const unsigned int* counts) {
  end.counts = key;
  end.size = static_cast<unsigned char>(write_row_end(end.text, counts) - end.text);
}

// A kept row end's key holds each count in a byte (48 bits of 64), and its
// text six counts below 256.
static_assert(row_counts == 6, "a row's end is kept for six counts: widen its key and text");

[[gnu::always_inline]] inline char* lengths_writer::put_row_end(char* p,
                                                                const unsigned int* counts) {
  if ((counts[0] | counts[1] | counts[2] | counts[3] | counts[4] | counts[5]) > 0xFF)
    return write_row_end(p, counts);
  std::uint64_t key = 0;
  for (int k = 0; k < row_counts; ++k) key |= std::uint64_t{counts[k]} << (8 * k);
  // Fibonacci hashing: the top bits of the product, one per slot.
  row_end& end = row_ends_[(key * 0x9E3779B97F4A7C15ull) >> (64 - row_end_bits)];
  if (end.counts != key) keep_row_end(end, key, counts);
  std::memcpy(p, end.text, sizeof end.text);
  return p + end.size;
}

void lengths_writer::pair_done(const run::pair_outcome& pair) {
  std::array<unsigned int, model::event_kind_count> not_counted;
  const unsigned int* kinds =
      pair.kinds != nullptr ? pair.kinds->data() : (not_counted = kinds_not_counted(pair)).data();
  const unsigned int counts[row_counts] = {
      pair.length, kinds[0], kinds[1], kinds[2], kinds[3], bounds_.of(pair.i, pair.j, pair.length)};
  const padded_name& first = names_[pair.i];
  const padded_name& second = names_[pair.j];
  // The names' padding, then the row's end.
  char* p = text_.room(first.padded_size + second.padded_size +
                       std::max(max_row_end, sizeof(row_end::text)));
  p = put_name(p, first);
  p = put_name(p, second) - 1;  // its tab comes with the row's end
  text_.used(put_row_end(p, counts));
}

}  // namespace morvel::outputs
