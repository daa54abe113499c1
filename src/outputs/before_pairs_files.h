#ifndef MORVEL_OUTPUTS_BEFORE_PAIRS_FILES_H
#define MORVEL_OUTPUTS_BEFORE_PAIRS_FILES_H

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "genom.h"
#include "history/lineage_history.h"
#include "outputs/compared_writer.h"
#include "outputs/output_request.h"
#include "outputs/run_output.h"
#include "outputs/whole_file.h"

namespace morvel::outputs {

// What a file written before the pairs is made from: the genomes as compared
// (parallel to their names, in file order), where they came from, and the
// history of --ancestors (null before it is inferred, or without it).
struct before_pairs_context {
  const std::vector<genom>& genomes;
  const std::vector<std::string>& names;
  const compared_source& source;
  const history::lineage_history* history;
};

// One file made before any pair is computed, from the genomes alone or from
// their history: the gene orders as compared, the genomes table, the files
// of a history. Like the pair outputs (output_registration), it is one row:
// its option (whose `take` puts the path into the request), its path in the
// request, what messages call it, what it needs, and its writer.
struct before_pairs_registration {
  output_option option;
  const std::string& (*path)(const output_request& request);
  const char* what;    // in messages about its file: "genomes table"
  bool needs_history;  // made from the history of --ancestors, refused without it
  // Returns the message of an internal fault, empty when the file is whole.
  std::string (*write)(std::ostream& out, const before_pairs_context& context);
};

// Every file written before the pairs, in the order they are made, named in
// messages about paths (after the pair outputs' files) and put into place.
const std::vector<before_pairs_registration>& before_pairs_registrations();

// The first file the request asks for that needs the history of --ancestors,
// or null; the driver refuses it when no tree is given.
const before_pairs_registration* first_history_file(const output_request& request);

// The files the request asks for, those that need the history when
// `context.history` is set and the others when it is not, each made whole at
// once and added to `files` (whole_file: a temporary file until commit(),
// which the caller does after a whole run). Returns the message of an
// internal fault of a writer, which stops the writing, or nothing; a file
// that cannot be written ends the program (whole_file).
std::string write_before_pairs_files(const output_request& request,
                                     const before_pairs_context& context,
                                     std::vector<std::unique_ptr<whole_file>>& files);

}  // namespace morvel::outputs

#endif  // MORVEL_OUTPUTS_BEFORE_PAIRS_FILES_H
