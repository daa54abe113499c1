#ifndef MORVEL_PYTHON_COLLECTION_H
#define MORVEL_PYTHON_COLLECTION_H

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "outputs/library.h"

// The gene orders of one file (or text) as the Python module keeps them.
// The genomes point to `nmap`, so a collection never moves: the module holds
// each one behind a shared_ptr, and a genome handed to Python keeps its
// collection alive.
struct collection {
  std::vector<genom> genomes;
  std::vector<std::string> names;
  std::vector<std::string> nmap;  // the gene-name table; entry g names gene g (1-based)
  std::string source;             // the path read, or a stand-in for text read from memory
  // What the input side made of the file besides the genomes: its format,
  // what the choice of genes and genomes left out, and the notes the command
  // line writes to standard error.
  morvel::inputs::compared_input input;

  collection() = default;
  collection(const collection&) = delete;
  collection& operator=(const collection&) = delete;
};

// One genome of a collection, by its 0-based position.
struct genome_ref {
  std::shared_ptr<const collection> owner;
  std::size_t index = 0;

  const genom& genome() const { return owner->genomes[index]; }
  const std::string& name() const { return owner->names[index]; }
  const std::vector<std::string>& table() const { return owner->nmap; }
};

// Whether two genomes number their genes alike: the same collection, or
// gene-name tables that are equal entry by entry.
bool same_numbering(const genome_ref& a, const genome_ref& b);

// The genomes `members` as one new collection, numbered as the first one's
// collection numbers its genes (a genome of another collection is renumbered
// by gene name), in the given order, with their names. Throws
// std::invalid_argument when a genome does not hold exactly the genes of the
// first; an empty `members` gives an empty collection.
std::shared_ptr<collection> gather(const std::vector<genome_ref>& members);

// What read() asks of the input side: the reading (file or text, format,
// names, vocabulary) and the choice of genes and genomes, as the command
// line's options ask them.
struct reading_choice {
  morvel::inputs::read_request request;
  morvel::inputs::gene_choice choice;
  std::string circular;  // --circular's gene; empty: none
};

// Reads as the command line reads its file, through the same stages
// (read_compared_genomes), but ends nothing: returns null with the faults of
// a file that the reader or the choice refused in `faults`; the other
// failures go through fatal(), which the caller traps. The genomes are
// linear; `input.circular_gene` names the gene to rotate them to.
std::shared_ptr<collection> read_collection(const reading_choice& asked,
                                            morvel::model::read_faults& faults);

#endif  // MORVEL_PYTHON_COLLECTION_H
