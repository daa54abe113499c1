/*
 * Builds one table of the files written before any pair is computed, and writes the ones a request
 * asks for. Each row ties a command-line option to a path member of output_request, a name for
 * messages, whether the row needs the --ancestors history, and a writer adapted to one signature
 * that returns a fault message. first_history_file and write_before_pairs_files both walk the
 * table in its order. A call with a null history writes only the rows that need none, and a call
 * with a history writes only the rows that need it.
 */
#include "outputs/before_pairs_files.h"

#include "outputs/genomes_writer.h"
#include "outputs/history_writers.h"

namespace morvel::outputs {

namespace {
// The option of a file: its name, FILE, and its help line.
template <std::string output_request::*path>
constexpr output_option file_option(const char* name, const char* help) {
  // take_path<path> is the option's take: it stores the given file name in that member of the
  // request, and path_of<path> reads it back.
  return {name, option_value::file, "FILE", help, "", take_path<path>};
}

// A writer of a history file, given the context's history; a writer that
// has no fault to report reports none.
template <void (*writer)(std::ostream&, const history::lineage_history&)>
std::string from_history(std::ostream& out, const before_pairs_context& context) {
  // The history is dereferenced without a check, because write_before_pairs_files calls a
  // needs_history row's writer only when context.history is non-null.
  writer(out, *context.history);
  return {};
}

// For history writers that can report a fault themselves: the message is handed back unchanged, so
// a non-empty one stops write_before_pairs_files.
template <std::string (*writer)(std::ostream&, const history::lineage_history&)>
std::string faults_from_history(std::ostream& out, const before_pairs_context& context) {
  return writer(out, *context.history);
}

// Adapts write_compared, which reports no fault, to the writer signature.
std::string compared_orders(std::ostream& out, const before_pairs_context& context) {
  write_compared(out, context.genomes, context.names, context.source);
  return {};
}

std::string genomes_table(std::ostream& out, const before_pairs_context& context) {
  write_genomes_table(out, context.genomes, context.names, context.source.origins);
  return {};
}
}  // namespace

const std::vector<before_pairs_registration>& before_pairs_registrations() {
  using r = output_request;
  // Built once, on the first call, and shared by every caller. The row order is the order in which
  // files are made. The first two rows need no history and the last four do.
  static const std::vector<before_pairs_registration> table = {
      {file_option<&r::compared_path>(
           "write-compared",
           "also write the gene orders exactly as compared, in the text format, to FILE"),
       path_of<&r::compared_path>, "compared gene orders", false, compared_orders},
      {file_option<&r::genomes_path>(
           "genomes",
           "also write a table of the compared genomes to FILE: name, organism, "
           "accession, lineage, taxon id, genes compared, distinct "
           "order number"),
       path_of<&r::genomes_path>, "genomes table", false, genomes_table},
      {file_option<&r::events_path>(
           "events",
           "write the events of every branch of the --ancestors history as a tab-separated table"),
       path_of<&r::events_path>, "events table", true, from_history<write_events_table>},
      {file_option<&r::events_json_path>(
           "events-json", "write the same history as JSON Lines, one object per branch"),
       path_of<&r::events_json_path>, "events JSON", true, faults_from_history<write_history_json>},
      {file_option<&r::ancestors_orders_path>(
           "ancestors-orders",
           "write the gene order of every node of the --ancestors tree in the text format"),
       path_of<&r::ancestors_orders_path>, "ancestral orders", true,
       from_history<write_ancestral_orders>},
      {file_option<&r::ancestors_tree_path>("ancestors-tree",
                                            "write the --ancestors tree in Newick, node names as "
                                            "labels and the number of events as branch lengths"),
       path_of<&r::ancestors_tree_path>, "ancestors tree", true,
       from_history<write_history_newick>},
  };
  return table;
}

// Rows are checked in table order, so when several history files are asked for, the earliest row
// is reported, for example the events table before the ancestors tree.
const before_pairs_registration* first_history_file(const output_request& request) {
  for (const before_pairs_registration& file : before_pairs_registrations())
    if (file.needs_history && !file.path(request).empty()) return &file;
  return nullptr;
}

std::string write_before_pairs_files(const output_request& request,
                                     const before_pairs_context& context,
                                     std::vector<std::unique_ptr<whole_file>>& files) {
  for (const before_pairs_registration& file : before_pairs_registrations()) {
    // A row is skipped when its need for the history differs from whether the context has one, or
    // when its path is empty (not asked for).
    if (file.needs_history != (context.history != nullptr) || file.path(request).empty()) continue;
    // The file joins `files` before it is written, so the caller holds it even when its writer
    // fails.
    files.emplace_back(new whole_file(file.path(request), file.what));
    const std::string fault = file.write(files.back()->stream(), context);
    // On a fault this returns at once: later rows are not written, and this file is never
    // completed.
    if (!fault.empty()) return fault;
    files.back()->complete();
  }
  return {};
}

}  // namespace morvel::outputs
