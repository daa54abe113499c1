#ifndef MORVEL_INPUTS_ANNOTATION_READERS_H
#define MORVEL_INPUTS_ANNOTATION_READERS_H

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "inputs/annotated_record.h"
#include "line_reader.h"

// The readers of annotated files. Each reads its source whole and yields its
// records in file order (GenBank: each as soon as it is read). A fault of the
// file (a record cut short, a location that does not parse, a GFF3 line
// without nine columns, binary bytes, an empty record, a record without any
// gene) ends as fatal() does, with
// "morvel: FILE: line N: WHAT"; under a fatal_trap it throws fatal_error.
namespace morvel::inputs {

// The longest line an annotated file may hold: far above any real one (GenBank
// wraps at 80 columns; GFF3 attributes take a few kilobytes). A GFF3 FASTA
// section, which may hold a whole chromosome on one line, is read only for the
// records with tRNAs, and only up to the last of their sequences.
constexpr std::size_t annotated_line_limit = std::size_t{16} << 20;

// GenBank flat files (one or many records; NCBI, ENA's GenBank view and
// annotation pipelines). The sequence after ORIGIN is kept for a record with
// tRNAs, until each has its own bases (keep_trna_sequences), and passed over
// otherwise.
// `each` is called with every record as soon as its closing "//" is read; the
// record it is shown lives until the call returns (the reader reuses it, so
// that a file of many records costs the memory of one).
void read_genbank(model::line_reader& lines,
                  const std::function<void(const annotated_record&)>& each);

// GFF3: one record per sequence (column 1), in order of first appearance;
// the features end at ##FASTA or at a line that begins with '>', and the
// FASTA section after them gives the records with tRNAs their sequences.
std::vector<annotated_record> read_gff3(model::line_reader& lines);

// The signs by which detect_format (format_detection.h) tells each format,
// in its row of input_formats():
// - GenBank: the first line that is not blank begins with the word LOCUS;
// - GFF3: that line is a GFF3 pragma (##gff-version, ##sequence-region,
//   ##species, ##genome-build, ##feature-ontology, ##attribute-ontology,
//   ##source-ontology, ##FASTA), or a line that is no comment holds nine
//   tab-separated columns (a "##" line that is no pragma is a comment of the
//   text format).
bool genbank_first_line(std::string_view line);
bool gff3_first_line(std::string_view line);
bool gff3_line(std::string_view line);

// Whether `line` begins with `word`, followed by a blank or its end.
bool starts_with_word(std::string_view line, std::string_view word);

// The end of a faulty annotated file: "morvel: FILE: line N: WHAT".
[[noreturn]] void bad_line(const model::line_reader& lines, std::size_t line,
                           const std::string& what);

// Whether `line` holds a byte that no text file holds (a control byte other
// than a tab, or DEL): binary data.
bool binary_bytes(std::string_view line);

}  // namespace morvel::inputs

#endif  // MORVEL_INPUTS_ANNOTATION_READERS_H
