#ifndef MORVEL_PHYLIP_H
#define MORVEL_PHYLIP_H

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace morvel::outputs {

// Which matrix --phylip writes. The scenario of (i, j) may be longer or
// shorter than that of (j, i), so only `directional` keeps both; the other
// three fold each pair into one symmetric entry.
enum class phylip_mode { directional, min, max, mean };

// Reads the variant given to --phylip or --newick-matrix: "min", "max" or
// "mean". Returns false for anything else, the empty text too (`--phylip=`
// is refused; plain --phylip, with no variant, is `directional`).
bool parse_phylip_mode(const std::string& arg, phylip_mode& mode);

// Width of the name field of a matrix row. The classic PHYLIP programs read a
// name as exactly this many characters, so every name is cut or padded to it.
constexpr std::size_t phylip_name_width = 10;

// The name fields of a matrix, one per genome, each exactly
// `phylip_name_width` bytes: characters that the tree format gives a meaning
// to (parentheses, brackets, colon, semicolon, comma, quotes) and control
// characters become '_', an empty name becomes "_", a longer name is cut at a
// character boundary (never inside a UTF-8 sequence) and padded with spaces.
// When cutting makes a name equal to an earlier one, its end is replaced by
// "_2", "_3", ... so that every row of the tree stays identifiable.
std::vector<std::string> phylip_names(const std::vector<std::string>& names);

// Writes the square matrix: the number of genomes on the first line, then per
// genome its name field and, for every genome in file order, one space and
// the distance. `lengths` is row-major, lengths[i * n + j] the scenario length
// of the pair (i, j); the diagonal is ignored and written as 0. The directional,
// min and max matrices hold integers, the mean one numbers with one decimal.
void write_phylip(std::ostream& out, const std::vector<std::string>& names,
                  const std::vector<unsigned int>& lengths, phylip_mode mode);

// One entry of a symmetric matrix from the two directions of a pair: their
// minimum, maximum or mean (`directional` gives `ij`).
double folded_length(unsigned int ij, unsigned int ji, phylip_mode mode);

// The symmetric n x n matrix (row-major) of the directional one `lengths`,
// folded as `mode` says; the diagonal is 0.
std::vector<double> symmetric_lengths(const std::vector<unsigned int>& lengths, std::size_t n,
                                      phylip_mode mode);

}  // namespace morvel::outputs

#endif  // MORVEL_PHYLIP_H
