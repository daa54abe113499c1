#ifndef MORVEL_INPUTS_READING_STAGE_H
#define MORVEL_INPUTS_READING_STAGE_H

#include <string>
#include <string_view>
#include <vector>

#include "genom.h"
#include "inputs/gene_choice.h"
#include "inputs/gene_vocabulary.h"
#include "inputs/genome_collection.h"
#include "tree/taxonomy_tree.h"
#include "io.h"

// The reading stage: a file (or text in memory) of any format becomes a
// genome_collection. The command line and the Python module both call it;
// the choice of genes and genomes and --circular come after it.
namespace morvel::inputs {

// The words that choose a naming, as --names and the Python module's names=
// take them: "accession", "organism". False, changing nothing, for any
// other. (The formats' words are in input_formats.h.)
bool parse_genome_naming(std::string_view word, genome_naming& naming);

struct read_request {
  std::string file;                   // the path, or what messages call `text`
  const std::string* text = nullptr;  // not owned; text in memory instead of the file
  format_choice format;               // nothing: told from the content
  genome_naming naming = genome_naming::accession;
  // Whether every genome of a text file must hold the same genes, each once
  // (the default run): a file whose genomes differ is then refused by the
  // reader with its per-genome faults. Otherwise they may differ. Annotated
  // records may always differ: the choice of genes (gene_choice.h) checks
  // them after the vocabulary.
  bool same_genes = true;
  // The vocabulary of annotated records: by default each record's own
  // (vocabulary_for); `fixed_vocabulary` imposes `vocabulary` on all.
  bool fixed_vocabulary = false;
  vocabulary_kind vocabulary = vocabulary_kind::as_written;
  synonyms own;                 // the user's own synonyms
  std::string synonyms_source;  // where they come from, as notes name it
  // --lineages: a file of NAME<TAB>LINEAGE lines (lineages.h) that sets the
  // genomes' lineages after reading; empty for none.
  std::string lineages_file;
  model::reader_limits limits;  // of the text format's reader
};

// Reads `request`'s file into `out`. The text format goes through the
// reader of io.h, with its messages and ends (read_genomes): with `faults`
// null a text file with faults ends the program as read_genomes does;
// otherwise returns false with them in `faults`. GenBank and GFF3 records
// (any format may be gzip-compressed) become one genome each, genes placed
// as genes_of() says and named by the vocabulary (names no rule knew in
// `out.unrecognised`); their faults end as annotation_readers.h says, and so
// do two records of one name, a record without any gene and a file without
// any record.
bool read_input(const read_request& request, genome_collection& out, model::read_faults* faults);

// Moves the collection's gene orders into linear genomes (as read_genomes
// gives them) pointing to `nmap`, which takes the gene names.
void take_genomes(genome_collection& collection, std::vector<genom>& genomes,
                  std::vector<std::string>& names, std::vector<std::string>& nmap);

// The lines for standard error that are no error, one per note: names the
// vocabulary did not know, genes left out for want of a name, features left
// out because they lie wholly in other records, and, when a
// record is circular and `circular_given` is false, a hint at --circular.
std::vector<std::string> reading_notes(const genome_collection& collection, bool circular_given);

// The gene that --circular=GENE names in `collection`: for annotated input
// GENE as the vocabulary of the first record names it, when the collection
// holds that name; otherwise GENE as written.
std::string circular_gene(const genome_collection& collection, const read_request& request,
                          const std::string& gene);

// What the input side made of a file besides the genomes.
struct compared_input {
  input_format format = input_format::text;
  std::string circular_gene;  // the gene --circular names, as the genes are named; or as asked
  left_out left;              // what the choice of genes and genomes left out
  std::vector<record_origin> origins;  // of the genomes compared, in their order
  // Lines for standard error that are no error, in order: reading_notes(),
  // the aliases of the user's synonyms that named no gene
  // (unmatched_aliases_line), then what the choice left out (left_out_lines).
  std::vector<std::string> notes;
};

// The whole input side, as the command line and the Python module run it:
// read_input; then, unless a text file is read without any choice (the
// reader's strict fast path, `request.same_genes`), the vocabulary on text
// when asked (a fixed vocabulary or own synonyms), and the choice of genes
// and genomes, which for annotated records without options is the strict
// check in record names. `circular` (empty: not given) is looked up as
// circular_gene() says. The genomes compared go to `genomes`, `names` and
// `nmap` as read_genomes gives them, linear (--circular comes after).
// Returns false when the reader or the choice refused the file: with
// `faults` null after writing the notes, the fault lines to standard error
// and the closing line to standard output and ending with status 1, as the
// reader does; otherwise with them in `faults`.
bool read_compared_genomes(const read_request& request, const gene_choice& choice,
                           const std::string& circular, std::vector<genom>& genomes,
                           std::vector<std::string>& names, std::vector<std::string>& nmap,
                           compared_input& out, model::read_faults* faults);

// The organism and lineage of each of the genomes `names` (compared, read
// as `input` says), from its record; empty for a genome no record names.
std::vector<tree::taxon_path> compared_lineages(const std::vector<std::string>& names,
                                                const compared_input& input);

}  // namespace morvel::inputs

#endif  // MORVEL_INPUTS_READING_STAGE_H
