// Test tool: prints the genes of every record of an annotated file (GenBank
// or GFF3, gzip or not) as the readers place and name them, before any
// choice of genes: ">ACCESSION" and then the signed names in order of
// position, one record after another, so that end-to-end scripts can weigh
// the readers against another program's reading of the same file.
//
// Usage: annotated_orders FILE

#include <iostream>
#include <string>

#include "fatal.h"
#include "inputs/reading_stage.h"

using namespace morvel::inputs;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: annotated_orders FILE" << std::endl;
    return 1;
  }
  read_request request;
  request.file = argv[1];
  request.same_genes = false;
  genome_collection genomes;
  try {
    morvel::model::fatal_trap trap;
    read_input(request, genomes, nullptr);
  } catch (const morvel::model::fatal_error& e) {
    std::cerr << e.what() << std::endl;
    return 1;
  }
  for (std::size_t i = 0; i < genomes.names.size(); ++i) {
    std::cout << '>' << genomes.origins[i].accession << '\n';
    for (const int g : genomes.orders[i])
      std::cout << (g < 0 ? "-" : "")
                << genomes.gene_names[static_cast<std::size_t>(g < 0 ? -g : g)] << ' ';
    std::cout << '\n';
  }
  return 0;
}
