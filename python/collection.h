#ifndef MORVEL_PYTHON_COLLECTION_H
#define MORVEL_PYTHON_COLLECTION_H

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "genom.h"
#include "io.h"

// The gene orders of one file (or text) as the Python module keeps them.
// The genomes point to `nmap`, so a collection never moves: the module holds
// each one behind a shared_ptr, and a genome handed to Python keeps its
// collection alive.
struct collection {
  std::vector<genom> genomes;
  std::vector<std::string> names;
  std::vector<std::string> nmap;  // the gene-name table; entry g names gene g (1-based)
  std::string source;             // the path read, or a stand-in for text read from memory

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

// Reads `source` as the command line reads its file (see read_genomes), but
// ends nothing: returns null with the faults of a file with faults in
// `faults`; the other failures go through fatal(), which the caller traps.
std::shared_ptr<collection> read_collection(const genome_source& source, read_faults& faults);

#endif  // MORVEL_PYTHON_COLLECTION_H
