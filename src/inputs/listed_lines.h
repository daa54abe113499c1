#ifndef MORVEL_INPUTS_LISTED_LINES_H
#define MORVEL_INPUTS_LISTED_LINES_H

#include <cstddef>
#include <functional>
#include <string>

// The small files of lines a user gives beside the gene orders (the
// synonyms of --gene-names, the lineages of --lineages): one entry a line,
// blank lines and lines that begin with '#' skipped, CRLF line ends read as
// LF.
namespace morvel::inputs {

// Calls `each` with every entry line of `path` (its CR taken off), its
// 1-based number and the beginning of a message about it ("morvel: PATH:
// line N: "); `each` returns false, with `error` set, to stop. False with
// "morvel: cannot read the WHAT file PATH" in `error` when the file cannot
// be read; false too when `each` stopped.
using listed_line =
    std::function<bool(const std::string& line, std::size_t number, const std::string& where)>;
bool read_listed_lines(const std::string& path, const std::string& what, const listed_line& each,
                       std::string& error);

}  // namespace morvel::inputs

#endif  // MORVEL_INPUTS_LISTED_LINES_H
