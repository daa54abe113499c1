#ifndef MORVEL_INPUTS_INPUT_FORMATS_H
#define MORVEL_INPUTS_INPUT_FORMATS_H

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "inputs/genome_collection.h"
#include "io.h"

// The input formats, each described once: its word, its name in prose, how
// its first lines are told, and its reader. The driver's --input-format,
// its messages and completion, the report's line on the source, the Python
// module's format= and the detection all read this table; a new format is
// its reader, its test, one row and its documentation.
namespace morvel::inputs {

struct read_request;
class input_file;

struct input_format_description {
  input_format format;
  // The word that chooses it: --input-format's value, the Python module's
  // format= and its `format` attribute ("genbank").
  const char* word;
  // Its name in prose, as the report's line on the source gives it ("GenBank").
  const char* display_name;
  // How the first lines of a file speak for it (see detect_format): the first
  // line that is not blank, and any line before the first '>'. Null: never.
  bool (*claims_first_line)(std::string_view line);
  bool (*claims_line)(std::string_view line);
  // Reads `source` (the file `file`, null for text in memory) into `out` as
  // read_input (reading_stage.h) says.
  bool (*read)(const model::genome_source& source, input_file* file, const read_request& request,
               genome_collection& out, model::read_faults* faults);
};

// Every input format, in the order messages list their words; the text
// format, which a file is when no other format claims it, last.
const std::vector<input_format_description>& input_formats();

// The row of `format`.
const input_format_description& description_of(input_format format);

// The format a word names, or nothing for a word no format has.
std::optional<input_format> format_of_word(std::string_view word);

// The formats' words for a message, each between `quote`s, and `last` as
// one more alternative when it is not empty: "genbank, gff3 or text";
// "'genbank', 'gff3', 'text' or None".
std::string format_words(const std::string& quote = "", const std::string& last = "");

}  // namespace morvel::inputs

#endif  // MORVEL_INPUTS_INPUT_FORMATS_H
