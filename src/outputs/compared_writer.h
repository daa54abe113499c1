#ifndef MORVEL_OUTPUTS_COMPARED_WRITER_H
#define MORVEL_OUTPUTS_COMPARED_WRITER_H

#include <ostream>
#include <string>
#include <vector>

#include "genom.h"
#include "inputs/genome_collection.h"

namespace morvel::outputs {

// Where the compared gene orders came from, and what was left out of them.
struct compared_source {
  std::string file;                           // as named on the command line
  std::string format;                         // "text", "GenBank", "GFF3"
  std::string circular_gene;                  // --circular's gene; empty without it
  std::vector<std::string> left_out_genomes;  // named by the user, then by --genes=most
  std::vector<std::string> left_out_genes;    // by pattern, then by --genes=common or most
  // Why each of left_out_genomes was left out, in its order: empty for a
  // genome the user named, what it lacks or repeats for --genes=most.
  std::vector<std::string> left_out_reasons;
  std::vector<inputs::record_origin> origins;  // of the genomes compared
};

// Writes the gene orders exactly as compared (--write-compared), in the text
// format: a header of '#' comment lines naming the source and what was left
// out, then each genome as ">NAME" and one line of genes. Read back, the file
// gives the same genomes, numbered alike.
void write_compared(std::ostream& out, const std::vector<genom>& genomes,
                    const std::vector<std::string>& names, const compared_source& source);

}  // namespace morvel::outputs

#endif  // MORVEL_OUTPUTS_COMPARED_WRITER_H
