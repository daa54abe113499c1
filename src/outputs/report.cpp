/*
 * Collects the loop's pairs into page_data, with notes and the source, and writes the page at the
 * end. The stop is checked only after finish(), since recording the page's scenarios happens there
 * and a raised flag cuts it short, leaving the stream untouched.
 */
#include "outputs/report.h"

#include <utility>

#include "outputs/report/report_page.h"

namespace morvel::outputs {

report_builder::report_builder(const std::vector<genom>& genomes,
                               const std::vector<std::string>& names, std::string title,
                               unsigned int first_begin, unsigned int first_end,
                               phylip_mode tree_fold, report_limits limits)
    : data_(genomes, names, first_begin, first_end, limits, tree_fold), title_(std::move(title)) {}

void report_builder::add_pair(const run::pair_outcome& pair) {
  data_.add_pair(pair.i, pair.j, pair.length);
}

void report_builder::add_note(const std::string& note) { notes_.push_back(note); }

void report_builder::write(std::ostream& out) {
  data_.finish();
  if (data_.stopped()) return;
  write_report_page(out, data_, title_, notes_, source_);
}

}  // namespace morvel::outputs
