#ifndef MORVEL_OUTPUTS_JSON_WRITER_H
#define MORVEL_OUTPUTS_JSON_WRITER_H

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "genom.h"
#include "inputs/genome_collection.h"
#include "outputs/buffered_text.h"
#include "run/pair_observer.h"
#include "scenario/scenario_record.h"
#include "scenario/search_level.h"

namespace morvel::outputs {

// The file of --json, JSON Lines: one object per handled ordered pair, in
// pair order, each on one line ending in "\n", keys always in this order and
// no space anywhere outside strings:
//
//   {"first":NAME,"second":NAME,"first_index":I,"second_index":J,
//    "length":L,"lower_bound":B,"proven":P,"steps":[STEP,...]}
//   STEP = {"kind":KIND,"genes":[[GENE,...]],"order":[SIGNED_GENE,...]}
//
// I and J are the 1-based positions of the genomes in the file, L the number
// of steps (0, with "steps":[], for equal gene orders), B the pair's lower
// bound at the run's search level (level_bounds in scenario/search_level.h,
// 0 for equal orders), P true when the scenario is proven shortest
// (proven_shortest: L equals B, or L is at most the length up to which the
// run's search is exact), else false. KIND is "inversion",
// "transposition", "inverse transposition" or "tdrl" (event_name). "genes"
// holds the gene sets as the text form writes them: one list for an
// inversion, both sets in text order for the other kinds. "order" is the
// whole gene order after the step, a reversed gene written "-" + its name.
//
// Names are written as JSON strings by append_json_string.
//
// When the run knows where its genomes came from (annotated records, or
// --lineages), write_genomes puts one line per genome before the pairs, in
// file order, keys in this order:
//
//   {"genome":NAME,"index":I,"organism":S,"accession":S,"lineage":S,"taxon":S}
//
// I is the genome's 1-based position; the strings are empty when the record
// gives none; the lineage is ';'-separated as GenBank writes it. A reader
// tells the two kinds of line apart by their first key.

// Appends `bytes` as a JSON string, quotes included. Well-formed UTF-8 is
// copied as it is, except '"' and '\', written "\"" and "\\", and the bytes
// 0x00-0x1F, written "\u00xx" (lowercase hexadecimal). Every byte that is not
// part of a well-formed UTF-8 sequence (as the Unicode standard defines it:
// no overlong forms, no surrogates, nothing above U+10FFFF) becomes the
// escape "\udcxx" of the code point U+DC00 + byte, xx being the byte (80-ff):
// the surrogateescape convention, which a reader undoes to get the bytes
// back (Python: s.encode("utf-8", "surrogateescape")). The text appended is
// always well-formed UTF-8; names that are well-formed UTF-8 themselves never
// give a surrogate escape.
void append_json_string(std::string& out, std::string_view bytes);

// Writes the JSON Lines file as an observer of the pair loop. It replays each
// pair's record on the first genome to write the order after every step;
// a pair of different gene orders without a record, or a record that does
// not turn the first genome into the second, is an internal error
// (std::logic_error, std::runtime_error) and writes nothing of that pair.
class json_writer : public run::pair_observer {
 public:
  // `genomes` and `names` by 0-based position in the file, all carrying the
  // same gene-name table (or none), must outlive this object, as must `out`.
  // `level`: the search level of the run's scenarios, for their bounds and
  // proofs.
  json_writer(std::ostream& out, const std::vector<genom>& genomes,
              const std::vector<std::string>& names,
              scenario::search_level level = scenario::search_level::procedure);

  // The genome lines, before any pair; `origins` one per genome.
  void write_genomes(const std::vector<inputs::record_origin>& origins);
  void pair_done(const run::pair_outcome& pair) override;
  // Whether every write to the stream so far has succeeded.
  bool good() const { return text_.good(); }
  // Writes the lines still held and flushes the stream; false when it failed.
  bool finish() { return text_.finish(); }

 private:
  char* put_steps(char* p, const run::pair_outcome& pair);
  char* put_genes(char* p, const int* first, const int* last) const;
  std::size_t room_for(const run::pair_outcome& pair) const;

  const std::vector<genom>& genomes_;
  const std::vector<std::string>& names_;
  std::vector<std::string> quoted_names_;  // entry k: genome k's name as a JSON string
  int genes_ = 0;
  // Entry genes_ + g: signed gene g (g in -n..n, g != 0) as a JSON string
  // followed by ','. When every entry fits in a slot of slot_width bytes,
  // slots_ holds them padded to it, so that each is copied as one fixed-size
  // move (most of a line is gene names).
  std::vector<std::string> gene_entries_;
  static constexpr std::size_t slot_width = 32;
  std::vector<char> slots_;
  std::size_t gene_room_ = 0;                           // the most bytes one gene's entry takes
  std::string step_openings_[model::event_kind_count];  // by event_kind: {"kind":KIND,"genes":[
  scenario::scenario_replay replay_;
  scenario::level_bounds bounds_;
  buffered_text text_;
};

}  // namespace morvel::outputs

#endif  // MORVEL_OUTPUTS_JSON_WRITER_H
