#ifndef MORVEL_INPUTS_GENOME_COLLECTION_H
#define MORVEL_INPUTS_GENOME_COLLECTION_H

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

// What every reader (the text format, GenBank, GFF3) yields: the genomes of
// one file with their gene names, before the choice of genes and genomes and
// before --circular. The readers fill it; the stages after them (the gene
// vocabulary, the choice of genes and genomes, circular normalisation) work
// on it; the run takes its genomes from it.
namespace morvel::inputs {

enum class input_format { text, genbank, gff3 };
enum class topology { unspecified, linear, circular };

// What the user asks of the reading (--input-format, --names): a format, or
// nothing to tell it from the content.
using format_choice = std::optional<input_format>;
// How records of annotated files are named: "NC_029888.1", or
// "Rattus_tiomanicus_NC_029888.1" (blanks as '_'; the accession alone when
// the record names no organism).
enum class genome_naming { accession, organism_accession };

// Where a genome came from, and what its record says about it.
struct record_origin {
  std::size_t line = 0;   // 1-based line of the record's first line in the file
  std::string accession;  // accession with version ("NC_029888.1"); empty for text
  std::string organism;   // as written; empty when the file gives none
  std::string organelle;  // "mitochondrion", "chloroplast", "plastid", ...; empty when none
  std::string lineage;    // the taxonomy as written, without its closing '.'; empty when none
  std::string taxon;      // the taxon id of the source ("9606"); empty when none
  topology shape = topology::unspecified;
};

// One gene as an annotation describes it, before the vocabulary gives it its
// name. The text format fills `written` only.
enum class feature_type { text, gene, cds, trna, rrna };
struct gene_annotation {
  feature_type type = feature_type::text;
  std::string written;           // /gene, GFF3 gene= or Name= (never a locus tag); text: the name
  std::string product;           // /product, GFF3 product=
  std::string anticodon;         // /anticodon or GFF3 anticodon=, as written
  std::string codon_recognized;  // /codon_recognized
  std::string note;              // /note, GFF3 Note=
  std::string codons;            // GFF3 codons= (NCBI codon numbers, "2,3")
  // A tRNA's own sequence, 5' to 3' in upper-case DNA letters (any other
  // letter as 'N'), when the record holds it; empty otherwise. With the
  // record's translation table (/transl_table; 0 when none is written) it
  // tells a leucine or serine tRNA without other evidence.
  std::string sequence;
  int genetic_code = 0;
};

// Two different names, kept as written, that the text format's spelling made
// one (`g D` and `g_D` are both `g_D`): one gene, perhaps repeated.
struct merged_name {
  std::string first;   // as written where the name was first met
  std::string second;  // the other spelling
  std::string name;    // what both became
};

// The genomes of one file in numbers: gene k is `gene_names[k]` (entry 0 is
// unused, genes count from 1), a genome is a list of signed gene numbers in
// reading order. After the vocabulary a genome may lack genes or repeat them;
// the choice of genes decides what is compared.
struct genome_collection {
  input_format format = input_format::text;
  std::string file;                      // as named on the command line
  std::vector<std::string> gene_names;   // entry 0 unused
  std::vector<std::string> names;        // genome names, file order
  std::vector<record_origin> origins;    // one per genome
  std::vector<std::vector<int>> orders;  // one per genome
  // What the reading noticed that is no error (see reading_notes): names that
  // no rule of the vocabulary knew, kept as written, each once in order of
  // first occurrence; genes without any name, left out, and the line of the
  // first one.
  std::vector<std::string> unrecognised;
  std::size_t unnamed_genes = 0;
  std::size_t first_unnamed_line = 0;
  // Features whose location lies wholly in other records, left out, and the
  // line of the first.
  std::size_t remote_features = 0;
  std::size_t first_remote_line = 0;
  // Names kept as written that became one name, each name once.
  std::vector<merged_name> merged_names;
  // The aliases of the user's synonyms that named a gene.
  std::set<std::string> aliases_matched;
  // Leucine and serine tRNAs told apart by the anticodon of their own
  // sequence, having no other evidence; and those whose record's evidence
  // names the other class than their sequence (the record's is kept).
  std::size_t classes_from_sequence = 0;
  std::size_t sequence_disagreements = 0;
};

}  // namespace morvel::inputs

#endif  // MORVEL_INPUTS_GENOME_COLLECTION_H
