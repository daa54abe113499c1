#ifndef MORVEL_INPUTS_LINEAGES_H
#define MORVEL_INPUTS_LINEAGES_H

#include <string>
#include <string_view>

#include "inputs/genome_collection.h"

// The lineages a user gives (--lineages FILE): one genome a line,
// "NAME<TAB>LINEAGE", the lineage ';'-separated as GenBank writes it. Blank
// lines and lines that begin with '#' are skipped. They set (or replace) the
// lineage of the genomes of those names, for files that hold none (GFF3
// without a lineage, the text format) or to correct one.
namespace morvel::inputs {

// A lineage as morvel keeps it: blanks (a wrapped line's included) become
// one space, one pair of enclosing double quotes and the closing full stop
// are taken off.
std::string tidy_lineage(std::string_view text);

// Sets the lineages of `path` on `genomes`. False with `error` (one line,
// naming the file and the line) when the file cannot be read, a line is not
// NAME<TAB>LINEAGE, a name is given twice, or a name is no genome's.
bool apply_lineages(const std::string& path, genome_collection& genomes, std::string& error);

}  // namespace morvel::inputs

#endif  // MORVEL_INPUTS_LINEAGES_H
