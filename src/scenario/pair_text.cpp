/*
 * Writes one pair's output into a string: an equality line, a tab-separated distance line, or a
 * scenario block. The block writer prints each step's event, then replays that step on the first
 * genome's order and prints the order that results. Every printed order therefore comes from the
 * replay. If a step cannot be applied, or the final order differs from the target, it appends an
 * error heading and the whole scenario in its ordered form and returns false.
 */
#include "scenario/pair_text.h"

#include <charconv>
#include <sstream>

namespace morvel::scenario {

void append_equality_lines(std::string& out, const std::string& from_name,
                           const std::string& to_name) {
  out.append(from_name).append(" = ").append(to_name).append("\n\n");
}

void append_distance_line(std::string& out, const std::string& from_name,
                          const std::string& to_name, unsigned int length) {
  char digits[16];
  // Sixteen chars are more than enough for a 32-bit unsigned int, which has at most ten decimal
  // digits, so to_chars has room here.
  const auto end = std::to_chars(digits, digits + sizeof digits, length).ptr;
  out.append(from_name).push_back('\t');
  out.append(to_name).push_back('\t');
  out.append(digits, end).push_back('\n');
}

void append_event(std::string& out, const model::gene_text& genes, const scenario_record& record,
                  const scenario_record::step& step) {
  const int* g = record.genes.data();
  // The middle pointer is passed as both the first set's end and the second set's start, so the
  // event gets [begin, middle) and [middle, end).
  genes.event(out, step.kind, g + step.begin, g + step.middle, g + step.middle, g + step.end);
}

void append_scenario_text(std::string& out, const model::gene_text& genes,
                          const scenario_record& record) {
  out.append("ordered[\n");
  for (std::size_t k = 0; k < record.steps.size(); ++k) {
    // Every member ends its own line, so the separating comma starts the
    // line of the next one.
    if (k > 0) out.push_back(',');
    out.push_back('\t');
    append_event(out, genes, record, record.steps[k]);
    out.push_back('\n');
  }
  // The pairwise sort builds its scenario as not complete.
  out.append("] complete=0\n");
}

scenario_block_writer::scenario_block_writer(const std::vector<std::string>* nmap)
    : genes_(model::gene_text::with_slots(nmap)) {}

bool scenario_block_writer::append(std::string& out, const std::string& from_name,
                                   const std::string& to_name, const genom& from, const genom& to,
                                   const scenario_record& record) {
  out.append(from_name).append(" --> ").append(to_name).append(":\n");
  genes_.gene_order(out, from.getChromosom());
  out.push_back('\n');
  replay_.start(from.getChromosom());
  bool replayed = true;
  for (const scenario_record::step& step : record.steps) {
    out.push_back('\t');
    append_event(out, genes_, record, step);
    out.push_back('\n');
    // A failed step leaves the replay order unchanged, and the loop stops before printing an order
    // for it, so the final check below fails.
    if (!replay_.apply(record, step)) {
      replayed = false;
      break;
    }
    genes_.gene_order(out, replay_.order());
    out.push_back('\n');
  }
  out.push_back('\n');
  if (replayed && replay_.order() == to.getChromosom()) return true;
  std::ostringstream heading;
  heading << "ERROR: Scenario does not transform " << from << " into " << to << "---> exiting!\n";
  out.append(heading.str());
  append_scenario_text(out, genes_, record);
  out.push_back('\n');
  return false;
}

}  // namespace morvel::scenario
