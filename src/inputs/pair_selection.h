#ifndef MORVEL_INPUTS_PAIR_SELECTION_H
#define MORVEL_INPUTS_PAIR_SELECTION_H

#include <string>
#include <utility>
#include <vector>

namespace morvel::inputs {

// The pairs a user asks for, as (i, j) of 0-based positions in the file,
// i != j. Each function returns false on a fault, with its message in
// `error` (the driver ends the program with it before any pair is computed).
using pair_list = std::vector<std::pair<unsigned int, unsigned int>>;

// --only: every ordered pair with a genome named in `only` as its first
// or second genome, in the usual pair order. A name that no genome of
// `file` carries is a fault. Time and memory grow with the pairs chosen,
// not with the square of the genomes.
bool only_pairs(const std::vector<std::string>& names, const std::vector<std::string>& only,
                const std::string& file, pair_list& pairs, std::string& error);

// --pairs: the pairs listed in `path`, one per line as two genome names
// separated by a tab, in the order of the list. Lines end as in the
// gene-order file (LF, CR or CR LF) and are bounded by its line limit; a
// UTF-8 byte-order mark at the start is skipped. Empty lines and comments
// (lines beginning with '#' that hold no tab) are skipped, so a genome whose
// name begins with '#' is listed as any other. Faults, each with the file's
// line number: a malformed line, an unknown name, a name that more than one
// genome carries, a genome paired with itself, a line over the limit.
bool listed_pairs(const std::vector<std::string>& names, const std::string& path, pair_list& pairs,
                  std::string& error);

}  // namespace morvel::inputs

#endif  // MORVEL_INPUTS_PAIR_SELECTION_H
