// Interim stand-in for the gene vocabulary, so that the readers build and run
// before it lands: every name kept as written (blanks as _), after the user's
// synonyms. Removed when the vocabulary (gene_vocabulary.cpp) is merged.
#include "inputs/gene_vocabulary.h"
namespace morvel::inputs {
vocabulary_kind vocabulary_for(const record_origin&) { return vocabulary_kind::as_written; }
std::string gene_name(const gene_annotation& gene, vocabulary_kind, const synonyms& own, bool& recognised) {
  std::string n = !gene.written.empty() ? gene.written : gene.product;
  auto f = own.find(n); if (f != own.end()) n = f->second;
  for (char& c : n) if (c == ' ') c = '_';
  recognised = true;
  return n;
}
}
