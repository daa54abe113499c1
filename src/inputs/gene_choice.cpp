/*
 * Narrows a genome collection to the genomes and genes to compare, and describes what was left
 * out. choose_genes applies the steps in a fixed order: it removes the named genomes, collapses
 * adjacent copies, drops genes matched by a pattern, and then applies one rule. That rule is the
 * strict check, the common genes, or the largest table of genomes and genes. file_index travels
 * with the genomes through every removal, so messages can give a genome's place in the file.
 * collection_of builds the collection from genom objects, and compared_genomes turns the result
 * back into genoms with gene numbers made dense. left_out_lines turns the gathered left_out record
 * into message lines.
 */
#include "inputs/gene_choice.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>
#include <unordered_map>

#include "inputs/largest_table.h"

namespace morvel::inputs {
namespace {

// A gene's sign gives its strand, and its absolute value indexes gene_names, so -7 and 7 are both
// gene 7.
std::size_t gene_of(int g) { return static_cast<std::size_t>(std::abs(g)); }

// Gene numbers that occur in any genome, ascending.
std::vector<int> used_genes(const genome_collection& c) {
  // Every |g| in an order must be below gene_names.size(), since it indexes this vector.
  std::vector<bool> used(c.gene_names.size(), false);
  for (const std::vector<int>& order : c.orders)
    for (int g : order) used[gene_of(g)] = true;
  std::vector<int> genes;
  // Starts at 1, so gene number 0 is never reported as used.
  for (std::size_t k = 1; k < used.size(); ++k)
    if (used[k]) genes.push_back(static_cast<int>(k));
  return genes;
}

// Gene numbers in ascending (bytewise) order of their names: the order in
// which the text reader reports faults. Sorted only where something is
// reported: sorting a million names costs more than reading them.
void sort_by_name(const genome_collection& c, std::vector<int>& genes) {
  std::sort(genes.begin(), genes.end(), [&c](int a, int b) {
    return c.gene_names[static_cast<std::size_t>(a)] < c.gene_names[static_cast<std::size_t>(b)];
  });
}

// How often each gene occurs in one genome.
void count_genes(const std::vector<int>& order, std::vector<unsigned>& count) {
  // Zeroed on each call, so one buffer sized to gene_names can be reused for every genome without
  // reallocating.
  std::fill(count.begin(), count.end(), 0u);
  for (int g : order) ++count[gene_of(g)];
}

// Keeps the genomes marked in `keep`, in file order.
void keep_genomes(genome_collection& c, const std::vector<bool>& keep,
                  std::vector<std::size_t>& file_index) {
  // kept never passes i, so writing at kept never overwrites a genome that has not yet been read.
  // origins may be shorter than names, and is only moved where it has an entry and only ever
  // shrunk.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < c.names.size(); ++i) {
    if (!keep[i]) continue;
    if (kept != i) {  // a move onto itself would empty it
      c.names[kept] = std::move(c.names[i]);
      c.orders[kept] = std::move(c.orders[i]);
      if (i < c.origins.size()) c.origins[kept] = std::move(c.origins[i]);
      file_index[kept] = file_index[i];
    }
    ++kept;
  }
  c.names.resize(kept);
  c.orders.resize(kept);
  if (c.origins.size() > kept) c.origins.resize(kept);
  file_index.resize(kept);
}

// Removes the genomes named in `choice` (in file order); false with a fault
// for a name that is no genome's.
bool leave_out_genomes(genome_collection& c, const gene_choice& choice, left_out& out,
                       std::vector<std::size_t>& file_index, model::read_faults& faults) {
  // Every name is checked before any genome is removed, so an unknown name fails with the
  // collection untouched, and the fault names the first unknown one.
  for (const std::string& name : choice.genomes)
    if (std::find(c.names.begin(), c.names.end(), name) == c.names.end()) {
      faults.lines.push_back("morvel: --leave-out-genome: no genome named '" + name + "' in " +
                             c.file);
      return false;
    }
  std::vector<bool> keep(c.names.size(), true);
  for (std::size_t i = 0; i < c.names.size(); ++i) {
    // Every genome whose name appears in the choice goes, so two genomes sharing a name both go.
    keep[i] =
        std::find(choice.genomes.begin(), choice.genomes.end(), c.names[i]) == choice.genomes.end();
    if (!keep[i]) out.genomes.push_back(c.names[i]);
  }
  keep_genomes(c, keep, file_index);
  return true;
}

// --adjacent-copies=first: of a run of copies of one gene on one strand,
// the first is kept; on a circular record the run may go on over the end.
void keep_first_of_adjacent_copies(genome_collection& c, left_out& out) {
  for (std::size_t i = 0; i < c.orders.size(); ++i) {
    std::vector<int>& order = c.orders[i];
    const std::size_t before = order.size();
    // unique compares signed numbers, so 5,5 collapse but 5,-5 do not. For example, circular
    // [3,3,-4,3] becomes [3,-4,3] and then [3,-4], which adds 2 to adjacent_copies.
    order.erase(std::unique(order.begin(), order.end()), order.end());
    const bool circular = i < c.origins.size() && c.origins[i].shape == topology::circular;
    while (circular && order.size() > 1 && order.back() == order.front()) order.pop_back();
    if (order.size() == before) continue;
    out.adjacent_copies += before - order.size();
    ++out.genomes_with_adjacent_copies;
  }
}

// Removes from every genome the genes of `gone` (indexed by gene number).
void remove_genes(genome_collection& c, const std::vector<bool>& gone) {
  // gone is looked up by absolute value, so the copies on both strands are removed.
  for (std::vector<int>& order : c.orders)
    order.erase(
        std::remove_if(order.begin(), order.end(), [&gone](int g) { return gone[gene_of(g)]; }),
        order.end());
}

void leave_out_by_pattern(genome_collection& c, const gene_choice& choice, left_out& out) {
  if (choice.gene_patterns.empty()) return;
  std::vector<bool> gone(c.gene_names.size(), false);
  std::vector<int> matched;
  // The break stops at the first matching pattern, so a gene is listed once however many patterns
  // match it.
  for (int g : used_genes(c))
    for (const std::string& pattern : choice.gene_patterns)
      if (matches_pattern(pattern, c.gene_names[static_cast<std::size_t>(g)])) {
        gone[static_cast<std::size_t>(g)] = true;
        matched.push_back(g);
        break;
      }
  sort_by_name(c, matched);
  for (int g : matched) out.by_pattern.push_back(c.gene_names[static_cast<std::size_t>(g)]);
  remove_genes(c, gone);
}

// The strict check of the text reader: every genome holds every gene of the
// file exactly once. Its faults, genome by genome, in its words.
bool strictly_complete(const genome_collection& c, const std::vector<std::size_t>& file_index,
                       model::read_faults& faults) {
  // All genes of a genome are among the used ones. A length equal to their count, together with
  // each count being 1, therefore means every used gene is held once. With 3 used genes, [1,-2,3]
  // passes, while [1,1,3] fails on gene 1's count.
  std::vector<int> genes = used_genes(c);
  bool sorted = false;
  std::vector<unsigned> count(c.gene_names.size(), 0);
  for (std::size_t i = 0; i < c.orders.size(); ++i) {
    count_genes(c.orders[i], count);
    // A genome with every gene exactly once has nothing to report.
    const bool once = c.orders[i].size() == genes.size() &&
                      std::all_of(c.orders[i].begin(), c.orders[i].end(),
                                  [&count](int g) { return count[gene_of(g)] == 1; });
    if (once) continue;
    // The name sort is done once, and only when the first faulty genome is met.
    if (!sorted) sort_by_name(c, genes);
    sorted = true;
    for (int g : genes) {
      const std::string& gene = c.gene_names[static_cast<std::size_t>(g)];
      const unsigned n = count[static_cast<std::size_t>(g)];
      // A genome's faults are listed gene by gene in name order. file_index gives its position in
      // the file from before any genome was left out.
      if (n == 0) faults.lines.push_back(model::missing_gene_line(c.names[i], gene));
      if (n > 1)
        faults.lines.push_back(model::repeated_gene_line(file_index[i], c.names[i], n, gene));
    }
  }
  // Lines already in faults on entry also make this false, because only emptiness is tested.
  if (faults.lines.empty()) return true;
  faults.closing = model::reading_errors_closing(c.file);
  return false;
}

// How many of the left-out genes (`gone`) each genome lacks or repeats.
void count_faults(const genome_collection& c, const std::vector<int>& genes,
                  const std::vector<bool>& gone, std::vector<std::size_t>& faults) {
  // A genome gains one for each left-out gene it does not hold exactly once. Genes that were kept
  // are not counted.
  std::vector<unsigned> count(c.gene_names.size(), 0);
  for (std::size_t i = 0; i < c.orders.size(); ++i) {
    count_genes(c.orders[i], count);
    for (int g : genes)
      if (gone[static_cast<std::size_t>(g)] && count[static_cast<std::size_t>(g)] != 1) ++faults[i];
  }
}

// --genes=common: of `genes`, those that some genome lacks or repeats are
// left out of every genome, and each is described in `out`.
void keep_common_genes(genome_collection& c, const std::vector<int>& genes, left_out& out) {
  // Counted before any removal, so this is the number of used genes the rule starts from.
  out.genes_before_common = genes.size();
  std::vector<uncommon_gene> faults(c.gene_names.size());
  std::vector<std::size_t> sole_fault(c.gene_names.size(),
                                      0);  // the one genome at fault, +1
  std::vector<unsigned> count(c.gene_names.size(), 0);
  for (std::size_t i = 0; i < c.orders.size(); ++i) {
    count_genes(c.orders[i], count);
    for (int g : genes) {
      const std::size_t k = static_cast<std::size_t>(g);
      if (count[k] == 1) continue;
      uncommon_gene& u = faults[k];
      const bool lacks = count[k] == 0;
      std::size_t& n = lacks ? u.lacking : u.repeating;
      std::vector<std::string>& first = lacks ? u.first_lacking : u.first_repeating;
      // Only the first named_examples genomes of each kind are named, but every genome is counted.
      if (++n <= named_examples) first.push_back(c.names[i]);
      // Recomputed after each fault. Once a second genome is at fault the total passes 1, so the
      // entry stays 0 from then on. A gene lacking only in genome 4 ends with 5 here and gives
      // genome 4 a cost of 1.
      sole_fault[k] = u.lacking + u.repeating == 1 ? i + 1 : 0;
    }
  }
  std::vector<bool> gone(c.gene_names.size(), false);
  std::vector<std::size_t> cost(c.orders.size(), 0);
  std::vector<int> uncommon;
  for (int g : genes) {
    const uncommon_gene& u = faults[static_cast<std::size_t>(g)];
    if (u.lacking + u.repeating != 0) uncommon.push_back(g);
  }
  // Sorted by name so that out.uncommon, and the lines made from it, come in name order.
  sort_by_name(c, uncommon);
  for (int g : uncommon) {
    const std::size_t k = static_cast<std::size_t>(g);
    gone[k] = true;
    faults[k].name = c.gene_names[k];
    // faults[k] is moved out, and that entry is not read again.
    out.uncommon.push_back(std::move(faults[k]));
    if (sole_fault[k] != 0) ++cost[sole_fault[k] - 1];
  }
  // When no genome alone costs a gene, the genomes with the most faults are
  // the ones to look at.
  out.costliest_alone = std::any_of(cost.begin(), cost.end(), [](std::size_t n) { return n > 0; });
  // Must run before remove_genes. Afterwards the left-out genes would count 0 in every genome and
  // look lacking everywhere.
  if (!out.costliest_alone) count_faults(c, genes, gone, cost);
  remove_genes(c, gone);
  std::vector<std::size_t> order(c.orders.size());
  std::iota(order.begin(), order.end(), 0);
  // Stable and descending, so genomes with equal cost stay in file order. At most named_examples
  // genomes with a nonzero cost are listed.
  std::stable_sort(order.begin(), order.end(),
                   [&cost](std::size_t a, std::size_t b) { return cost[a] > cost[b]; });
  for (std::size_t i : order) {
    if (cost[i] == 0 || out.costliest.size() == named_examples) break;
    out.costliest.push_back({c.names[i], cost[i]});
  }
}

// --genes=most: the genomes outside the largest table are left out, each
// described with the kept genes it lacks or repeats; the genes outside it
// are then those that the kept genomes do not all hold exactly once.
void keep_most_genes(genome_collection& c, std::vector<std::size_t>& file_index, left_out& out) {
  const std::vector<int> genes = used_genes(c);
  // once[i][k] tells whether genome i holds genes[k] exactly once. counts keeps the raw numbers so
  // that left-out genomes can be described.
  std::vector<std::vector<bool>> once(c.orders.size(), std::vector<bool>(genes.size(), false));
  std::vector<std::vector<unsigned>> counts(c.orders.size());
  std::vector<unsigned> count(c.gene_names.size(), 0);
  for (std::size_t i = 0; i < c.orders.size(); ++i) {
    count_genes(c.orders[i], count);
    for (std::size_t k = 0; k < genes.size(); ++k) {
      const unsigned n = count[static_cast<std::size_t>(genes[k])];
      once[i][k] = n == 1;
      counts[i].push_back(n);
    }
  }
  const table_choice table = largest_table(once, genes.size());
  std::vector<int> kept_by_name;
  // These are positions k into genes, not gene numbers, sorted by the names of the genes they
  // stand for.
  for (std::size_t k = 0; k < genes.size(); ++k)
    if (table.genes[k]) kept_by_name.push_back(static_cast<int>(k));
  std::sort(kept_by_name.begin(), kept_by_name.end(), [&](int a, int b) {
    return c.gene_names[static_cast<std::size_t>(genes[static_cast<std::size_t>(a)])] <
           c.gene_names[static_cast<std::size_t>(genes[static_cast<std::size_t>(b)])];
  });
  out.genomes_before_most = c.names.size();
  // Described before keep_genomes, because counts and table.genomes are indexed by the genome's
  // position before removal.
  for (std::size_t i = 0; i < c.orders.size(); ++i) {
    if (table.genomes[i]) continue;
    incomplete_genome& genome = out.incomplete.emplace_back();
    genome.name = c.names[i];
    for (int k : kept_by_name) {
      const unsigned n = counts[i][static_cast<std::size_t>(k)];
      const std::string& name =
          c.gene_names[static_cast<std::size_t>(genes[static_cast<std::size_t>(k)])];
      if (n == 0) genome.lacking.push_back(name);
      if (n > 1) genome.repeating.emplace_back(name, n);
    }
  }
  keep_genomes(c, table.genomes, file_index);
  // Run over the kept genomes with the full gene list. It drops the genes those genomes do not all
  // hold once, and it also sets genes_before_common.
  keep_common_genes(c, genes, out);
  // The genomes that cost genes were weighed, and those worth leaving out
  // are named above with their faults.
  out.costliest.clear();
}

// plural(1, "gene") gives "1 gene"; 0 or 3 give "0 genes" and "3 genes".
std::string plural(std::size_t n, const std::string& word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

// "a, b, c and 4 more"
std::string first_few(const std::vector<std::string>& names, std::size_t all) {
  // all is the full count, and names may hold only the first examples. Names {a,b,c} with all 7
  // give "a, b, c and 4 more".
  std::string text;
  for (std::size_t k = 0; k < names.size(); ++k) text += (k == 0 ? "" : ", ") + names[k];
  if (all > names.size()) text += " and " + std::to_string(all - names.size()) + " more";
  return text;
}

std::string uncommon_line(const uncommon_gene& u) {
  // Gives for example "morvel: left out g: missing in 2 genomes (x, y); repeated in 1 genome (z)".
  std::string line = "morvel: left out " + u.name + ":";
  if (u.lacking != 0)
    line += " missing in " + plural(u.lacking, "genome") + " (" +
            first_few(u.first_lacking, u.lacking) + ")";
  if (u.lacking != 0 && u.repeating != 0) line += ";";
  if (u.repeating != 0)
    line += " repeated in " + plural(u.repeating, "genome") + " (" +
            first_few(u.first_repeating, u.repeating) + ")";
  return line;
}

}  // namespace

// '?' matches any one byte, '*' any run including an empty one, and any other byte only itself. A
// mismatch after a '*' retries with that '*' taking one byte more. "a*c" against "abcbc" first
// stops at p=3, n=3, then retries from n=3 and n=4, and matches at the end. Trailing '*'s match
// nothing, so "ab*" matches "ab".
bool matches_pattern(const std::string& pattern, const std::string& name) {
  // Greedy match with one point of return: the last '*' seen.
  std::size_t p = 0, n = 0, star = std::string::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (star != std::string::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool choose_genes(genome_collection& genomes, const gene_choice& choice, left_out& out,
                  model::read_faults& faults) {
  // file_index[i] starts as i and moves with genome i through every removal.
  std::vector<std::size_t> file_index(genomes.names.size());
  std::iota(file_index.begin(), file_index.end(), 0);
  // Genomes go first, so the adjacent-copy, pattern and rule steps only see the genomes that stay.
  if (!leave_out_genomes(genomes, choice, out, file_index, faults)) return false;
  if (choice.first_of_adjacent_copies) keep_first_of_adjacent_copies(genomes, out);
  leave_out_by_pattern(genomes, choice, out);
  // The rule is recorded even when the strict check fails, and left_out_lines reads it to choose
  // its lines.
  out.rule = choice.rule;
  if (choice.rule == gene_rule::common)
    keep_common_genes(genomes, used_genes(genomes), out);
  else if (choice.rule == gene_rule::most)
    keep_most_genes(genomes, file_index, out);
  else if (!strictly_complete(genomes, file_index, faults))
    return false;
  out.genes_kept = used_genes(genomes).size();
  const std::size_t genomes_left_out = out.genomes.size() + out.incomplete.size();
  // Reported only when genomes were left out. A file that holds one genome and leaves none out is
  // not failed here.
  const bool fewer_genomes = genomes.names.size() < 2 && genomes_left_out != 0;
  // Likewise only when genes went by pattern or by the common rule; --genes=most fills uncommon
  // through keep_common_genes.
  const bool fewer_genes = out.genes_kept < 2 && (!out.by_pattern.empty() || !out.uncommon.empty());
  if (fewer_genomes)
    faults.lines.push_back("morvel: " + plural(genomes.names.size(), "genome") + " of " +
                           genomes.file + " left after leaving out " +
                           plural(genomes_left_out, "genome") +
                           "; at least two are needed for a comparison");
  else if (fewer_genes)
    faults.lines.push_back("morvel: " + plural(out.genes_kept, "gene") + " of " + genomes.file +
                           " left after leaving out " +
                           plural(out.by_pattern.size() + out.uncommon.size(), "gene") +
                           "; at least two are needed for a comparison");
  // At most one message is added, with a shortage of genomes taking the place of a shortage of
  // genes.
  return !(fewer_genomes || fewer_genes);
}

// With lacking {a,b} and repeating {(c,3)}, the reason reads "lacks a, b; holds 3 copies of c".
std::string incomplete_reason(const incomplete_genome& genome) {
  if (genome.lacking.empty() && genome.repeating.empty())
    return "no two genes held exactly once by it and another genome";
  std::string reason;
  if (!genome.lacking.empty())
    reason += "lacks " + first_few(genome.lacking, genome.lacking.size());
  if (!genome.lacking.empty() && !genome.repeating.empty()) reason += "; ";
  for (std::size_t k = 0; k < genome.repeating.size(); ++k)
    reason += (k == 0 ? "holds " : ", ") + std::to_string(genome.repeating[k].second) +
              " copies of " + genome.repeating[k].first;
  return reason;
}

// Lines come in a fixed order: adjacent copies, genomes named, genes by pattern, the rule's
// summary, incomplete genomes, uncommon genes, and then the costliest genomes.
std::vector<std::string> left_out_lines(const left_out& out, const genome_collection& genomes) {
  std::vector<std::string> lines;
  if (out.adjacent_copies != 0)
    lines.push_back("morvel: --adjacent-copies=first kept one of adjacent copies: " +
                    std::to_string(out.adjacent_copies) +
                    (out.adjacent_copies == 1 ? " copy" : " copies") + " left out in " +
                    plural(out.genomes_with_adjacent_copies, "genome"));
  if (!out.genomes.empty())
    lines.push_back("morvel: left out " + plural(out.genomes.size(), "genome") + ": " +
                    first_few(out.genomes, out.genomes.size()));
  if (!out.by_pattern.empty())
    lines.push_back("morvel: left out " + plural(out.by_pattern.size(), "gene") +
                    " by pattern: " + first_few(out.by_pattern, out.by_pattern.size()));
  // Under the strict rule nothing was left out by a rule, so no summary follows.
  if (out.rule == gene_rule::strict) return lines;
  if (out.rule == gene_rule::common)
    lines.push_back("morvel: --genes=common keeps " + std::to_string(out.genes_kept) + " of " +
                    plural(out.genes_before_common, "gene") + " in " +
                    plural(genomes.names.size(), "genome") + " of " + genomes.file);
  else
    lines.push_back("morvel: --genes=most keeps " + std::to_string(out.genes_kept) + " of " +
                    plural(out.genes_before_common, "gene") + " in " +
                    std::to_string(genomes.names.size()) + " of " +
                    plural(out.genomes_before_most, "genome") + " of " + genomes.file);
  for (const incomplete_genome& genome : out.incomplete)
    lines.push_back("morvel: left out genome " + genome.name + ": " + incomplete_reason(genome));
  for (const uncommon_gene& u : out.uncommon) lines.push_back(uncommon_line(u));
  // keep_most_genes clears costliest, so the last line only appears under --genes=common.
  if (out.costliest.empty()) return lines;
  std::string costly = out.costliest_alone
                           ? "morvel: the genomes that alone cost the most genes:"
                           : "morvel: no genome alone costs a gene; the genomes that lack or "
                             "repeat the most genes:";
  for (std::size_t k = 0; k < out.costliest.size(); ++k)
    costly += (k == 0 ? " " : ", ") + out.costliest[k].name + " (" +
              plural(out.costliest[k].genes, "gene") + ")";
  lines.push_back(costly);
  return lines;
}

// Takes over names and nmap by moving from them and empties each genom's gene order, so the
// caller's vectors are left moved-from. Each genome gets a default origin.
genome_collection collection_of(std::vector<genom>& genomes, std::vector<std::string>& names,
                                std::vector<std::string>& nmap, const std::string& file) {
  genome_collection c;
  c.file = file;
  c.gene_names = std::move(nmap);
  c.names = std::move(names);
  c.origins.resize(c.names.size());
  c.orders.reserve(genomes.size());
  for (genom& g : genomes) {
    std::vector<int> order = g.getChromosom();
    c.orders.push_back(std::move(order));
    g.setChromosom({});
  }
  genomes.clear();
  return c;
}

void compared_genomes(genome_collection&& genomes, std::vector<genom>& out,
                      std::vector<std::string>& names, std::vector<std::string>& nmap) {
  // Renumbering gives genes consecutive numbers from 1, in order of first appearance across the
  // genomes, and keeps the sign. Genes left out take no number. For example, orders [[5,-9],[9,5]]
  // become [[1,-2],[2,1]], with nmap [entry 0, name of 5, name of 9]. A 0 in renumber means no
  // number yet, which works because new numbers start at 1.
  std::vector<int> renumber(genomes.gene_names.size(), 0);
  nmap.assign(1,
              genomes.gene_names.empty() ? std::string("INVALID_GENE_0") : genomes.gene_names[0]);
  for (std::vector<int>& order : genomes.orders)
    for (int& g : order) {
      int& number = renumber[gene_of(g)];
      if (number == 0) {
        number = static_cast<int>(nmap.size());
        nmap.push_back(genomes.gene_names[gene_of(g)]);
      }
      g = g < 0 ? -number : number;
    }
  out.clear();
  out.reserve(genomes.orders.size());
  // Built only after renumbering is complete, so nmap holds every name by the time each genom is
  // given its address.
  for (std::vector<int>& order : genomes.orders) out.emplace_back(std::move(order), 0, &nmap, 1);
  names = std::move(genomes.names);
}

}  // namespace morvel::inputs
