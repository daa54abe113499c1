#ifndef MORVEL_INPUTS_MERGE_H
#define MORVEL_INPUTS_MERGE_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "genom.h"
#include "scenario/search_level.h"

namespace morvel::inputs {

// Assembling the outputs of `--shard K/M` runs (--merge) without computing
// any pair again.
//
// A shard file is either the distance mode's output, one line
// "NAME_A<TAB>NAME_B<TAB>LENGTH" per pair, or a table file: the header line
// `table_header()`, then one line per pair with the seven fields it names, or
// that header with "\tlower_bound" after it (the table --lengths writes) and
// eight fields per line; names written with the escapes \t \n \r and \\. The format is told by the
// first line of each file; an empty file holds no pair (a shard may get no
// genome). Every line ends with '\n', the last one too, so a file cut short
// inside its last line is caught.

// The first line of a table file without its lower bounds, without its line
// end: the --lengths header (model::lengths_header) less its last column.
const std::string& table_header();

// How the parts are read: the longest line held (the gene-order reader's
// limit), and a flag that stops the reading between lines (a stop signal's).
struct merge_settings {
  std::size_t max_line_bytes = std::size_t{1} << 30;
  const std::atomic<bool>* stop = nullptr;
};

// Where one file's pairs stand: pairs [first, first + count) of the loop
// (0-based positions in loop order), the first on line `first_line` of the
// file (1-based; 2 after a table's header).
struct merge_part {
  std::string path;
  std::uint64_t first = 0, count = 0;
  unsigned long long first_line = 1;
};

// The longest line a part of genomes named `names` can hold, in bytes, its
// line end not counted: a table's header, or two names (escaped, each byte
// at most two) and the counts of a table's line (each at most 20 digits)
// with the tabs between them.
std::size_t longest_part_line(const std::vector<std::string>& names);

// Reads `files` in the order given into `lengths`, the row-major n x n matrix
// (n = names.size(), lengths[i * n + j] the length of the pair (i, j), 0-based
// positions in the gene-order file; the diagonal is 0). Line k of all files
// taken together must be the k-th ordered pair of the loop, (i, j) with
// i != j, i outer, j over all genomes, matched by name; so every pair is there
// exactly once even when names repeat. A length is written as the tool writes
// it (digits, no leading zero). Returns true when all pairs were read, with
// `parts` (when not null) saying where each file's pairs stand; otherwise
// false with `error` set to the whole message for the user, one line without
// its line end, beginning with "morvel: --merge: " and naming the file, its
// line number and the pair expected (or, for a line longer than
// longest_part_line(), saying so at once), or "morvel: FILE: line N is
// longer than the limit of B bytes" (settings.max_line_bytes); false with `error` empty when
// `settings.stop` was raised. Memory: the matrix and one buffer; the files are streamed. A UTF-8
// byte-order mark at the start of a file is skipped.
bool merge_lengths(const std::vector<std::string>& files, const std::vector<std::string>& names,
                   std::vector<unsigned int>& lengths, std::string& error,
                   const merge_settings& settings = {}, std::vector<merge_part>* parts = nullptr);

// What check_merged_sample compares against: the gene-order file's name (for
// the message), the level of the run's search (--improve), and
// about how many pairs to check.
struct sample_check {
  std::string file;
  scenario::search_level level = scenario::search_level::procedure;
  std::uint64_t pairs = 256;
};

// Computes a sample of the pairs that merge_lengths read (about
// `check.pairs`, spread over all, and the first of every part) from
// `genomes` (by 0-based position, as read and made circular by this run) and
// compares their lengths. Parts of another gene-order file whose names
// match, or made with other settings, are caught so. Returns false on the
// first difference, with `error` naming the part, its line, the pair, both
// lengths and the settings that must match.
bool check_merged_sample(const std::vector<merge_part>& parts, const std::vector<genom>& genomes,
                         const std::vector<std::string>& names,
                         const std::vector<unsigned int>& lengths, const sample_check& check,
                         std::string& error);

}  // namespace morvel::inputs

#endif  // MORVEL_INPUTS_MERGE_H
