#ifndef MORVEL_INPUTS_GENE_VOCABULARY_H
#define MORVEL_INPUTS_GENE_VOCABULARY_H

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "inputs/genome_collection.h"

// One vocabulary of gene names: the many ways annotations write a gene,
// mapped to one name per gene. The README's vocabulary table lists every rule.
namespace morvel::inputs {

enum class vocabulary_kind {
  as_written,            // names kept as written, trimmed, blanks as '_'
  animal_mitochondrial,  // cox1 ... rrnL, trnX, trnL1/trnL2, trnS1/trnS2
  organelle,             // plastids, and mitochondria outside animals: trnX-NNN, rrn16 ...
};

// The vocabulary a record calls for, from its organelle and lineage (either
// may be empty): a mitochondrion whose lineage names no plant, fungus or
// other non-animal group is animal; other mitochondria and plastids are
// organelles; everything else keeps its names as written.
vocabulary_kind vocabulary_for(const record_origin& origin);

// The vocabulary an option names ("animal-mitochondrial", "organelle",
// "as-written"); false for any other word.
bool parse_vocabulary_kind(std::string_view word, vocabulary_kind& kind);

// The user's own synonyms (alias -> name), applied before the built-in rules.
// An alias matches a name as written, after trimming its blanks.
using synonyms = std::map<std::string, std::string>;

// Reads a synonyms file: one `alias<TAB>name` a line; empty lines and lines
// that begin with '#' are skipped; blanks around either part are trimmed.
// Returns false with `error` (naming the file and the 1-based line) for a
// file that cannot be read, a line without exactly one TAB, an empty alias or
// name, or an alias given two different names.
// A UTF-8 byte-order mark before the first line is passed over.
bool read_synonyms(const std::string& path, synonyms& own, std::string& error);

// Adds one synonym, its alias and name trimmed of blanks, as read_synonyms
// does with each line; returns false, and in `fault` what is wrong ("empty
// alias", "empty name", "alias 'a' was already given the name 'b'"), when it
// cannot be added.
bool add_synonym(synonyms& own, std::string_view alias, std::string_view name, std::string& fault);

// The note that lists, once each and in order, the aliases of `own` that
// named no gene (absent from `matched`); empty when every one did.
// `source` is where they come from (the --gene-names file).
std::string unmatched_aliases_line(const std::string& source, const synonyms& own,
                                   const std::set<std::string>& matched);

// The name of one gene under `kind`: the first of its written name and its
// product that a rule knows. `recognised` is set false when no rule knew
// either, and the name is then kept as written (the product when nothing is
// written). A tRNA of leucine or serine without evidence of which one is trnL
// or trnS. The result is always a name the text format holds (text_safe_name).
std::string gene_name(const gene_annotation& gene, vocabulary_kind kind, const synonyms& own,
                      bool& recognised);

// A name as the text format can hold it: trimmed, every run of blanks inside
// it as one '_', and a '_' put before a name that would otherwise begin with
// '-', '+', '#', '(', ']' or '>' (a sign, a comment, a header). A name with
// nothing in it becomes "_".
std::string text_safe_name(std::string_view written);

// Names the genes of a file, record after record, and keeps every name that
// no rule knew, once each, in the order first met.
class gene_namer {
 public:
  // `forced`: the vocabulary the user chose for every record; null: each
  // record's own (vocabulary_for). `own` must outlive the namer.
  gene_namer(const synonyms& own, const vocabulary_kind* forced);
  // Chooses the vocabulary for the genes that follow.
  void start_record(const record_origin& origin);
  // A leucine or serine tRNA without other evidence takes its class from the
  // anticodon arm of its own sequence (anticodon_arm.h), when the record
  // holds it and the vocabulary is the animal one; where the record's
  // evidence and the sequence disagree, the record's is kept.
  std::string name(const gene_annotation& gene);
  const std::vector<std::string>& unrecognised() const { return unrecognised_; }
  // The aliases of `own` that named a gene so far.
  const std::set<std::string>& aliases_matched() const { return aliases_matched_; }
  // The names kept as written that became one name so far, each name once.
  const std::vector<merged_name>& merged_names() const { return merged_; }
  std::size_t classes_from_sequence() const { return classes_from_sequence_; }
  std::size_t sequence_disagreements() const { return sequence_disagreements_; }

 private:
  std::string name_by_evidence(const gene_annotation& gene);
  // Adds the class that `gene`'s sequence reads to a trnL or trnS `name`, or
  // counts a disagreement with the class it has.
  void weigh_sequence(const gene_annotation& gene, std::string& name);

  // What a name was made of: the vocabulary and all the evidence gene_name()
  // reads, in `key_`.
  void make_key(const gene_annotation& gene);
  // Notes `result`, a name kept as written, and whether another spelling
  // became it before.
  void note_spelling(const gene_annotation& gene, const std::string& result);

  const synonyms& own_;
  bool forced_ = false;
  vocabulary_kind kind_ = vocabulary_kind::as_written;
  std::vector<std::string> unrecognised_;
  std::map<std::string, bool> seen_;  // unrecognised names already kept
  std::set<std::string> aliases_matched_;
  std::unordered_map<std::string, std::string> spelling_;  // kept name -> first spelling
  std::vector<merged_name> merged_;
  std::set<std::string> merged_seen_;
  // The names given so far by their evidence: real files write the same few
  // dozen names thousands of times, and the rules need not run again. Only
  // short evidence is kept, and only so many entries, so that the memory
  // stays small on any file.
  struct named {
    std::string name;
    bool recognised = true;
  };
  std::unordered_map<std::string, named> given_;
  std::string key_;  // reused, so that a name found costs no allocation
  // The vocabulary of each organelle and lineage met (when not forced).
  std::unordered_map<std::string, vocabulary_kind> kinds_;
  std::size_t classes_from_sequence_ = 0, sequence_disagreements_ = 0;
};

// The line of standard error that says that two different names became one
// name: "morvel: FILE: the names 'g D' and 'g_D' became one name, g_D".
std::string merged_name_line(const std::string& file, const merged_name& merged);
// The one line of standard error on leucine and serine tRNAs read from their
// own sequence (empty when there were none): how many got their class from
// it, and how many records' evidence it contradicts.
std::string sequence_classes_line(const std::string& file, std::size_t named,
                                  std::size_t disagreeing);

// The one line of standard error that lists the names no rule knew (empty
// when there are none): "morvel: FILE: 2 gene names were not recognised and
// kept as written: atpl psal".
std::string unrecognised_names_line(const std::string& file, const std::vector<std::string>& names);

// Gives the genes of a collection their names under `kind` (the text format,
// when the user asks for the vocabulary there too). Genes whose names become
// equal become one gene, so that a genome may then repeat it. Appends the
// names that no rule knew to `unrecognised`, once each.
void apply_vocabulary(genome_collection& genomes, vocabulary_kind kind, const synonyms& own,
                      std::vector<std::string>& unrecognised);

}  // namespace morvel::inputs

#endif  // MORVEL_INPUTS_GENE_VOCABULARY_H
