#ifndef MORVEL_INPUTS_FORMAT_DETECTION_H
#define MORVEL_INPUTS_FORMAT_DETECTION_H

#include <cstddef>
#include <string_view>

#include "inputs/genome_collection.h"

namespace morvel::inputs {

// How many bytes from the start of a file the detection looks at.
constexpr std::size_t detection_bytes = std::size_t{1} << 16;

// The format of a file from its first bytes (decompressed), `whole` telling
// whether `head` is the whole file:
// - GenBank when the first line that is not blank begins with the word LOCUS;
// - GFF3 when that line is a GFF3 pragma (##gff-version, ##sequence-region,
//   ##species, ##genome-build, ##feature-ontology, ##attribute-ontology,
//   ##source-ontology, ##FASTA), or when a line that is no comment holds nine
//   tab-separated columns before any line that begins with '>';
// - the text format otherwise (a binary file among them, which that reader
//   then refuses as it always has).
// A "##" line that is no GFF3 pragma is a comment of the text format. A UTF-8
// byte-order mark before the first line is passed over.
// The signs of each format are those of its row in input_formats().
input_format detect_format(std::string_view head, bool whole);

// The signs themselves, for the rows of input_formats(): a GenBank file's
// first line; a GFF3 file's first line (a pragma) and any of its lines.
bool genbank_first_line(std::string_view line);
bool gff3_first_line(std::string_view line);
bool gff3_line(std::string_view line);

}  // namespace morvel::inputs

#endif  // MORVEL_INPUTS_FORMAT_DETECTION_H
