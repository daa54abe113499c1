#ifndef MORVEL_IO_H
#define MORVEL_IO_H

#include <cstddef>
#include <string>
#include <vector>

#include "genom.h"

// What the reader refuses to hold. A line is held whole while it is read, so
// without a bound one endless line (-f /dev/zero) would take all memory. The
// bound is far above any real genome: ten million gene names of 20 bytes on
// one line are 200 MB.
struct reader_limits {
  std::size_t max_line_bytes = std::size_t{1} << 30;  // 1 GiB, line end not counted
};

// Reads the gene-order file `fname`: appends one genome per ">" header to
// `genomes` and its name to `names`, and fills the gene-name table `nmap`
// (entry 0 is "INVALID_GENE_0"; genes are numbered from 1 in order of first
// occurrence). Every genome points to `nmap`, which must outlive them.
// A line ends at a LF, a CR, or a CR followed by a LF.
// Returns only when the file was read without fault; a file that cannot be
// read, a gene line before the first header, a line longer than
// `limits.max_line_bytes` or running out of memory ends the program with
// status 1 at once; a gene token that names no gene (a sign alone, or a sign
// after the sign) or (unless allowed) a missing or repeated gene ends it with
// status 1 after reporting every such fault of the file.
void read_genomes(const std::string& fname, std::vector<genom>& genomes,
                  std::vector<std::string>& names, int circular,
                  std::vector<std::string>& nmap, bool allowdel, bool allowdup,
                  int normto, const reader_limits& limits = reader_limits());

// Treats every genome as circular: rotates it, mirrored first where the gene
// named `gene` is reversed, so that it begins with that gene in forward
// orientation. Then renumbers the genes (1-based gene numbers) in order of
// first occurrence in the rotated genomes and rebuilds `nmap` to match, so the
// result is what reading a file with every genome written from `gene` gives.
// The genomes keep pointing to `nmap`, whose address does not change. Returns
// false, changing nothing, when no gene of `nmap` has that name. Linear in the
// total number of genes.
[[nodiscard]] bool normalize_circular(std::vector<genom>& genomes,
                                      std::vector<std::string>& nmap,
                                      const std::string& gene);

#endif  // MORVEL_IO_H
