/*
 * Writes the compared genomes back in the text format. A header of '#' lines names the source, the
 * --circular gene and what was left out. Then each genome gets a '>' name line and a line of genes
 * written by gene_text through the genome's own name map. The header and each genome are built in
 * a string and streamed in one call each.
 */
#include "outputs/compared_writer.h"

#include "text/gene_text.h"

namespace morvel::outputs {

namespace {

// A header line holds no line end, whatever a path or a name holds.
std::string one_line(std::string text) {
  // Each CR or LF becomes a space, so a path or name that holds one cannot split a header line
  // into several.
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  return text;
}

std::string listed(const std::string& what, const std::vector<std::string>& items) {
  // For example, "genes" with items {a, b} gives "# left out genes (2): a, b" and a line end.
  std::string line = "# left out " + what + " (" + std::to_string(items.size()) + "):";
  for (std::size_t k = 0; k < items.size(); ++k) line += (k == 0 ? " " : ", ") + items[k];
  return one_line(line) + "\n";
}

}  // namespace

void write_compared(std::ostream& out, const std::vector<genom>& genomes,
                    const std::vector<std::string>& names, const compared_source& source) {
  std::string text = "# the gene orders as morvel compared them\n";
  text += one_line("# source: " + source.file + " (" + source.format + ")") + "\n";
  if (!source.circular_gene.empty())
    text +=
        one_line("# --circular=" + source.circular_gene + ": every genome begins with it") + "\n";
  if (!source.left_out_genomes.empty()) text += listed("genomes", source.left_out_genomes);
  if (!source.left_out_genes.empty()) text += listed("genes", source.left_out_genes);
  out << text;
  for (std::size_t i = 0; i < genomes.size(); ++i) {
    // names[i] is read for every genome, so names is indexed in parallel with genomes.
    text = ">" + names[i] + "\n";
    model::gene_text(genomes[i].get_nmap()).gene_order(text, genomes[i].getChromosom());
    text += "\n";
    out << text;
  }
}

}  // namespace morvel::outputs
