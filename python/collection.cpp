#include "collection.h"

#include <cstdlib>
#include <stdexcept>
#include <unordered_map>

bool same_numbering(const genome_ref& a, const genome_ref& b) {
  return a.owner == b.owner || a.table() == b.table();
}

namespace {

// Gene numbers of one gene-name table, by name.
class gene_numbers {
 public:
  explicit gene_numbers(const std::vector<std::string>& table) {
    for (std::size_t g = 1; g < table.size(); ++g) number_[table[g]] = static_cast<int>(g);
  }
  // The number of the gene named `name`, or 0 when the table has none.
  int of(const std::string& name) const {
    const auto found = number_.find(name);
    return found == number_.end() ? 0 : found->second;
  }

 private:
  std::unordered_map<std::string, int> number_;
};

[[noreturn]] void different_genes(const genome_ref& g, const genome_ref& first) {
  throw std::invalid_argument("genome '" + g.name() + "' does not hold the same genes as '" +
                              first.name() + "'");
}

// The gene order of `g` in the numbering `numbers` of the first genome's
// table. Every gene must be found, and as many as the table holds: a genome
// is a permutation of its own table, so then it is one of the first's too.
std::vector<int> renumbered(const genome_ref& g, const genome_ref& first,
                            const gene_numbers& numbers) {
  if (g.table().size() != first.table().size() || g.genome().size() + 1 != g.table().size())
    different_genes(g, first);
  std::vector<int> order;
  order.reserve(g.genome().size());
  for (int v : g.genome().getChromosom()) {
    const int number = numbers.of(g.table()[static_cast<std::size_t>(std::abs(v))]);
    if (number == 0) different_genes(g, first);
    order.push_back(v < 0 ? -number : number);
  }
  return order;
}

}  // namespace

std::shared_ptr<collection> gather(const std::vector<genome_ref>& members) {
  auto result = std::make_shared<collection>();
  if (members.empty()) return result;
  const genome_ref& first = members.front();
  result->nmap = first.table();
  result->source = first.owner->source;
  std::unique_ptr<gene_numbers> numbers;  // made when a genome needs renumbering
  for (const genome_ref& g : members) {
    std::vector<int> order;
    if (same_numbering(g, first)) {
      order = g.genome().getChromosom();
    } else {
      if (!numbers) numbers = std::make_unique<gene_numbers>(first.table());
      order = renumbered(g, first, *numbers);
    }
    result->genomes.emplace_back(std::move(order), 0, &result->nmap, 1);
    result->names.push_back(g.name());
  }
  return result;
}

std::shared_ptr<collection> read_collection(const reading_choice& asked,
                                            morvel::model::read_faults& faults) {
  auto result = std::make_shared<collection>();
  if (!morvel::inputs::read_compared_genomes(asked.request, asked.choice, asked.circular,
                                             result->genomes, result->names, result->nmap,
                                             result->input, &faults))
    return nullptr;
  result->source = asked.request.file;
  return result;
}
