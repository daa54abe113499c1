#ifndef MORVEL_INPUTS_GENE_VOCABULARY_H
#define MORVEL_INPUTS_GENE_VOCABULARY_H

#include <map>
#include <string>
#include <string_view>

#include "inputs/genome_collection.h"

// One vocabulary of gene names: the many ways annotations write a gene,
// mapped to one name per gene. See the README's vocabulary table.
namespace morvel::inputs {

enum class vocabulary_kind {
  as_written,            // names kept as written, trimmed, blanks as '_'
  animal_mitochondrial,  // cox1 ... rrnL, trnX, trnL1/trnL2, trnS1/trnS2
  organelle,             // plastids, and mitochondria outside animals: trnX-NNN, rrn16 ...
};

// The vocabulary a record calls for, from its organelle and lineage (either
// may be empty): animal mitochondria, other organelles, or names as written.
vocabulary_kind vocabulary_for(const record_origin& origin);

// The user's own synonyms (alias -> name), applied before the built-in rules.
using synonyms = std::map<std::string, std::string>;

// The name of one gene under `kind`. `recognised` is set false when no rule
// knew the name, which is then kept as written (trimmed, blanks as '_').
// A tRNA of leucine or serine without evidence of which one is trnL or trnS.
std::string gene_name(const gene_annotation& gene, vocabulary_kind kind,
                      const synonyms& own, bool& recognised);

}  // namespace morvel::inputs

#endif  // MORVEL_INPUTS_GENE_VOCABULARY_H
