#ifndef MORVEL_INPUTS_TREE_FILE_H
#define MORVEL_INPUTS_TREE_FILE_H

#include <string>

#include "tree/newick.h"

namespace morvel::inputs {

// Reads the Newick file at `path` (--ancestors=FILE). False, with one line
// for the user in `error` ("morvel: PATH: line L, column C: ..." for a fault
// of the text, "morvel: cannot read the tree file PATH: REASON" for a file
// that cannot be read), when it gives no tree.
bool read_tree_file(const std::string& path, tree::newick_reading& read, std::string& error);

}  // namespace morvel::inputs

#endif  // MORVEL_INPUTS_TREE_FILE_H
