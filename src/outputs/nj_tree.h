#ifndef MORVEL_NJ_TREE_H
#define MORVEL_NJ_TREE_H

// A neighbour-joining tree (Saitou and Nei, 1987, with the Studier and Keppler
// criterion) of a distance matrix, and its Newick text.

#include <cstddef>
#include <string>
#include <vector>

namespace morvel::outputs {

// An unrooted tree, held from its base. Nodes 0 .. leaves-1 are the genomes in
// matrix order; every later node is a cluster made by one join, in the order
// of the joins; the last node is the base, whose branches are the last three
// clusters (fewer for fewer than three genomes). children[v] is empty for a
// genome and lists a cluster's two members in the order described below.
struct nj_tree {
  struct branch {
    std::size_t node;
    double length;  // >= 0
  };
  std::size_t leaves = 0;
  std::vector<std::vector<branch>> children;
};

// The tree of the symmetric n x n matrix `distances` (row-major, entry i*n+j the
// distance of genomes i and j). O(n^3) time, O(n^2) memory.
//
// Order and ties: the clusters are kept in a current order that starts as the
// matrix order; a new cluster takes the place of the first of its two members
// and the second leaves the order. Each join takes the pair with the smallest
// Q = (m-2) d(i,j) - r(i) - r(j) (m clusters, r the row sums), and among equal
// values the first pair of the current order: smallest first position, then
// smallest second. Members are listed in that order.
//
// Genomes whose rows are equal (so at distance 0) are joined first, each group
// in matrix order, so they come out as siblings on zero branches even where the
// distances break the triangle inequality and Q alone would separate them.
//
// A negative branch length is set to zero and its amount taken from its
// sister's, so the two still add up to d(i,j). At the base, the first two of
// the three clusters are split that way and the third gets its distance to
// their join, or zero if that is negative.
//
// Fewer than three genomes: two hang from the base on d/2 each; one or none
// give a base with that genome or nothing.
//
// Throws std::invalid_argument when distances.size() != n*n, or an entry is
// negative or not finite, or the matrix is not symmetric or has a non-zero
// diagonal.
nj_tree neighbour_joining(const std::vector<double>& distances, std::size_t n);

// The tree as one line of Newick text ending in ";\n": the base's branches in
// parentheses, a cluster as "(" its members ")", every branch followed by ":"
// and its length (newick_length); genome i is written as newick_label(names[i]).
// A one-genome tree is "(A);\n", an empty one "();\n". Same bytes every run.
// Requires names.size() == tree.leaves.
std::string write_newick(const nj_tree& tree, const std::vector<std::string>& names);

// The name as a Newick label: as is when it is safe, else between single
// quotes with every inner quote doubled. Quoted are the empty name and names
// holding whitespace (ASCII or Unicode), control characters, ()[]:;, or
// quotes, or an underscore (which unquoted Newick reads as a blank), or bytes
// that are not valid UTF-8; each such byte is written as U+FFFD (EF BF BD),
// so that the file is always UTF-8.
std::string newick_label(const std::string& name);

// The shortest text that reads back as exactly `length`: plain decimals ("3",
// "0.5", "3.3333333333333335") for lengths from 1e-4 up to 1e15, exponent form
// ("1.5e-07") outside that range.
std::string newick_length(double length);

}  // namespace morvel::outputs

#endif  // MORVEL_NJ_TREE_H
