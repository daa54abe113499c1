#ifndef MORVEL_IO_H
#define MORVEL_IO_H

#include <string>
#include <vector>

#include "genom.h"

// Reads the gene-order file `fname`: appends one genome per ">" header to
// `genomes` and its name to `names`, and fills the gene-name table `nmap`
// (entry 0 is "INVALID_GENE_0"; genes are numbered from 1 in order of first
// occurrence). Every genome points to `nmap`, which must outlive them.
// Returns only when the file was read without fault; a file that cannot be
// read, a gene line before the first header, or (unless allowed) a missing or
// repeated gene ends the program with status 1 after reporting every fault.
void read_genomes(const std::string& fname, std::vector<genom>& genomes,
                  std::vector<std::string>& names, int circular,
                  std::vector<std::string>& nmap, bool allowdel, bool allowdup,
                  int normto);

#endif  // MORVEL_IO_H
