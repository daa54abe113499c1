#ifndef MORVEL_OUTPUTS_LENGTHS_WRITER_H
#define MORVEL_OUTPUTS_LENGTHS_WRITER_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "outputs/buffered_text.h"
#include "genom.h"
#include "run/pair_observer.h"
#include "scenario/search_level.h"

namespace morvel::outputs {

// The table of --lengths: tab-separated values, a header row
//   first  second  length  inversions  transpositions  inverse_transpositions  tdrls
//   lower_bound
// then one row per handled ordered pair, in pair order: the two genome names
// (escaped, see below), the scenario length, its steps of each kind (all 0
// for equal gene orders) and the pair's lower bound at the run's search
// level (level_bounds in scenario/search_level.h). Every row, the header's included, ends in "\n".

// The escaping of a name in a table field, so that no name can break a row
// or a column: backslash becomes "\\", tab "\t", newline "\n", carriage
// return "\r" (a backslash and a letter); every other byte stays as it is.
std::string escape_table_field(std::string_view field);
void append_table_field(std::string& out, std::string_view field);

// The inverse: sets `field` to the bytes that `text` escapes. Returns false,
// leaving `field` unspecified, when `text` holds a backslash that does not
// begin one of the four escapes (a lone one at the end included), or a raw
// tab, newline or carriage return, which no escaped field holds.
bool unescape_table_field(std::string_view text, std::string& field);

// Writes the table as an observer of the pair loop. Each row's counts come
// from the pair's kind counts (pair_outcome::kinds) or, failing that, its
// record; a pair with neither and a nonzero length is an internal error
// (std::logic_error): the run plan must ask for one of them.
class lengths_writer : public run::pair_observer {
 public:
  // Writes the header row. `names` and `genomes` are the genome names and
  // genomes by 0-based position in the file; the names are escaped once,
  // here. `level`: the search level of the run's scenarios, for their lower
  // bounds. Text goes to `out` in large pieces; `out` and `genomes` must
  // outlive this object.
  lengths_writer(std::ostream& out, const std::vector<std::string>& names,
                 const std::vector<genom>& genomes,
                 scenario::search_level level = scenario::search_level::procedure);

  void pair_done(const run::pair_outcome& pair) override;
  // Whether every write to the stream so far has succeeded.
  bool good() const { return text_.good(); }
  // Writes the rows still held and flushes the stream; false when it failed.
  bool finish() { return text_.finish(); }

 private:
  // Each escaped name and its tab, padded to whole blocks of `block` bytes:
  // a row copies whole blocks, a few instructions each, where a copy of the
  // exact size is a library call (a third of a row's cost). The bytes past
  // the tab are overwritten by what comes next in the row.
  static constexpr std::size_t block = 32;
  struct padded_name {
    const char* text;         // in name_blocks_
    std::size_t size;         // with the tab
    std::size_t padded_size;  // whole blocks
  };
  char* put_name(char* p, const padded_name& name) const;

  // The end of a row, a tab before each of its six counts and the line
  // end, kept for every combination of counts below 256 met so far (one per
  // slot, by a hash): a collection has few of them (the 2.5 million rows of
  // 1,592 mitochondrial genomes have 33, the 4 million of 2,000 generated
  // genomes 39), and copying one costs a fraction of writing five numbers.
  struct row_end {
    std::uint64_t counts = ~std::uint64_t{0};  // a byte each, or none
    char text[25];                             // long enough for six counts below 256
    unsigned char size;
  };
  static constexpr unsigned int row_end_bits = 8;
  // `counts`: the length, the four kinds and the lower bound.
  char* put_row_end(char* p, const unsigned int* counts);
  static void keep_row_end(row_end& end, std::uint64_t key, const unsigned int* counts);

  std::string name_blocks_;
  std::vector<padded_name> names_;
  std::vector<row_end> row_ends_;
  scenario::level_bounds bounds_;
  buffered_text text_;
};

}  // namespace morvel::outputs

#endif  // MORVEL_OUTPUTS_LENGTHS_WRITER_H
