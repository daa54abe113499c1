/*
 * Writes the --genomes table. gene_order_ids numbers the distinct gene orders. Each row holds the
 * genome's name and record fields, escaped and tab-ended, then its gene count and its order's
 * number. The whole table is built in one string and streamed once.
 */
#include "outputs/genomes_writer.h"

#include "outputs/lengths_writer.h"
#include "scenario/gene_order_ids.h"

namespace morvel::outputs {

void write_genomes_table(std::ostream& out, const std::vector<genom>& genomes,
                         const std::vector<std::string>& names,
                         const std::vector<inputs::record_origin>& origins) {
  const scenario::gene_order_ids orders(genomes);
  std::string text = "genome\torganism\taccession\tlineage\ttaxon\tgenes\torder\n";
  const inputs::record_origin none;
  for (std::size_t i = 0; i < genomes.size(); ++i) {
    // A genome past the end of origins gets a default-constructed origin.
    const inputs::record_origin& origin = i < origins.size() ? origins[i] : none;
    for (const std::string* field :
         {&names[i], &origin.organism, &origin.accession, &origin.lineage, &origin.taxon}) {
      append_table_field(text, *field);
      text += '\t';
    }
    text += std::to_string(genomes[i].size()) + '\t' +
            std::to_string(orders.of(static_cast<unsigned int>(i)) + 1) + '\n';
  }
  out << text;
}

}  // namespace morvel::outputs
