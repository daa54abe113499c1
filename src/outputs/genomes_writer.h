#ifndef MORVEL_OUTPUTS_GENOMES_WRITER_H
#define MORVEL_OUTPUTS_GENOMES_WRITER_H

#include <ostream>
#include <string>
#include <vector>

#include "genom.h"
#include "inputs/genome_collection.h"

namespace morvel::outputs {

// The table of --genomes: tab-separated values, a header row
//   genome  organism  accession  lineage  taxon  genes  order
// then one row per compared genome, in file order: its name, the organism,
// accession, lineage (';'-separated) and taxon id its record gives (empty
// fields when it gives none, as for the text format without --lineages), the
// number of genes compared, and the number of its gene order among the
// distinct orders compared (1 for the first genome's; genomes with equal
// orders share it). Text fields are escaped as the --lengths table escapes
// names (escape_table_field); every row ends in "\n".
void write_genomes_table(std::ostream& out, const std::vector<genom>& genomes,
                         const std::vector<std::string>& names,
                         const std::vector<inputs::record_origin>& origins);

}  // namespace morvel::outputs

#endif  // MORVEL_OUTPUTS_GENOMES_WRITER_H
