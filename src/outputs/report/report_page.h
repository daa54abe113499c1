#ifndef MORVEL_OUTPUTS_REPORT_REPORT_PAGE_H
#define MORVEL_OUTPUTS_REPORT_REPORT_PAGE_H

#include <ostream>
#include <string>
#include <vector>

#include "outputs/report/page_data.h"

namespace morvel::outputs {

// Where the compared genomes came from and what was left out of them (the
// choice of genes and genomes): one line under the summary, its lists also
// as JSON in data attributes. Nothing when `format` is empty.
struct page_source {
  std::string format;                         // "text", "GenBank", "GFF3"
  std::vector<std::string> left_out_genes;    // by pattern, then not common
  std::vector<std::string> left_out_genomes;  // named by the user, then by --genes=most
  // Why each of left_out_genomes was left out, when it was not named: what
  // it lacks or repeats; shown after its name.
  std::vector<std::string> left_out_reasons;
  // Per genome compared, from annotated records or --lineages (empty
  // otherwise): what the page's name search also looks in.
  std::vector<std::string> organisms, lineages;
};

// Writes the whole report page for `data` (finished): the summary, the heat
// map as a picture for readers without JavaScript, the controls, the kind
// chart, the page's data and its script. `title` is the gene-order file's
// path, of which the page shows the file name only; each of `notes` becomes
// a highlighted sentence under the summary.
void write_report_page(std::ostream& out, const page_data& data, const std::string& title,
                       const std::vector<std::string>& notes, const page_source& source = {});

// Colour of t in [0, 1] on the viridis scale (dark blue-violet to yellow,
// readable with every common colour-vision deficiency), as "#rrggbb".
std::string viridis(double t);
// Colour of t in [0, 1] on a light-yellow to dark-blue sequential scale.
std::string heat_colour(double t);

}  // namespace morvel::outputs

#endif  // MORVEL_OUTPUTS_REPORT_REPORT_PAGE_H
