#ifndef MORVEL_INPUTS_MERGE_H
#define MORVEL_INPUTS_MERGE_H

#include <ostream>
#include <string>
#include <vector>

// Assembling the outputs of `--shard K/M` runs (--merge) without computing
// any pair again.
//
// A shard file is either the distance mode's output, one line
// "NAME_A<TAB>NAME_B<TAB>LENGTH" per pair, or a table file: the header line
// `table_header`, then one line per pair with the seven fields it names,
// names written with the escapes \t \n \r and \\. The format is told by the
// first line of each file; an empty file holds no pair (a shard may get no
// genome). Every line ends with '\n', the last one too, so a file cut short
// inside its last line is caught.

// The first line of a table file, without its line end.
extern const char table_header[];

// Reads `files` in the order given into `lengths`, the row-major n x n matrix
// (n = names.size(), lengths[i * n + j] the length of the pair (i, j), 0-based
// positions in the gene-order file; the diagonal is 0). Line k of all files
// taken together must be the k-th ordered pair of the loop, (i, j) with
// i != j, i outer, j over all genomes, matched by name; so every pair is there
// exactly once even when names repeat. Returns true when all pairs were read;
// otherwise false with `error` set to the whole message for the user, one
// line without its line end, beginning with "morvel: --merge: " and naming
// the file, its line number and the pair expected. Memory: the matrix and one
// buffer; the files are streamed.
bool merge_lengths(const std::vector<std::string>& files, const std::vector<std::string>& names,
                   std::vector<unsigned int>& lengths, std::string& error);


#endif  // MORVEL_INPUTS_MERGE_H
