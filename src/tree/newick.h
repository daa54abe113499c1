#ifndef MORVEL_TREE_NEWICK_H
#define MORVEL_TREE_NEWICK_H

#include <string>

#include "tree/phylo_tree.h"

// The Newick text of a tree, read and written.
//
// The dialect read: labels unquoted (any run of characters but blanks and
// ( ) [ ] ' " : ; ,) or quoted in single or double quotes, where a doubled
// quote stands for one; an unquoted label is taken as written (an underscore
// stays an underscore, so that a leaf matches a genome name exactly); branch
// lengths after ':' in any form strtod reads ("1e-3", "-0.5"); labels on
// internal nodes (names or support values); comments in [ ] wherever a blank
// may stand; any number of children; blanks and line ends anywhere between
// tokens. One tree per text, ended by ';'.
namespace morvel::tree {

// Where a text stops being Newick: 1-based line and column of the fault.
struct newick_error {
  int line = 0;
  int column = 0;
  std::string
      message;  // a sentence without the position, e.g. "expected ';' at the end of the tree"
};

struct newick_reading {
  phylo_tree tree;
  // Whether the tree has a root: stated by a leading [&R] or [&U] comment;
  // otherwise a root with exactly three children (the way an unrooted tree
  // is written) makes it unrooted, and any other root makes it rooted.
  bool rooted = false;
  bool failed = false;  // then `error` says why and `tree` is empty
  newick_error error;
};

// Reads one tree from `text`. Failures come back as values, never thrown.
newick_reading read_newick(const std::string& text);

// The Newick text of `tree`, ended by ";\n" (stating no rooting: the shape
// says it, as read_newick takes it): children in their order, labels
// quoted in single quotes where they could not be read back unquoted, and,
// when `with_lengths`, every branch length that the tree has, in the
// shortest form that reads back to the same number.
std::string write_newick(const phylo_tree& tree, bool with_lengths);

// A label as Newick writes it: unchanged when it reads back unquoted,
// otherwise in single quotes with every quote doubled.
std::string newick_label(const std::string& label);

// One line "line L, column C: message" for a user.
std::string newick_error_text(const newick_error& error);

}  // namespace morvel::tree

#endif  // MORVEL_TREE_NEWICK_H
