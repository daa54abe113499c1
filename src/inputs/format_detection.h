#ifndef MORVEL_INPUTS_FORMAT_DETECTION_H
#define MORVEL_INPUTS_FORMAT_DETECTION_H

#include <cstddef>
#include <string_view>

#include "inputs/genome_collection.h"

namespace morvel::inputs {

// How many bytes from the start of a file the detection looks at.
constexpr std::size_t detection_bytes = std::size_t{1} << 16;

// The format of a file from its first bytes (decompressed), `whole` telling
// whether `head` is the whole file: the first format of input_formats() that
// claims the first line that is not blank (claims_first_line), else the first
// that claims a line before the first line that begins with '>'
// (claims_line), else the text format (a binary file among them, which that
// reader then refuses as it always has). A UTF-8 byte-order mark before the
// first line is passed over; a line cut off by the end of `head` is not
// judged.
input_format detect_format(std::string_view head, bool whole);

}  // namespace morvel::inputs

#endif  // MORVEL_INPUTS_FORMAT_DETECTION_H
