#ifndef MORVEL_SCENARIO_PAIR_TEXT_H
#define MORVEL_SCENARIO_PAIR_TEXT_H

#include <string>
#include <vector>

#include "genom.h"
#include "scenario/scenario_record.h"
#include "text/gene_text.h"

namespace morvel::scenario {

// The lines the pair loop writes for one pair, each appended to `out`.

// "A = B" and an empty line: a pair of equal gene orders in the default mode.
void append_equality_lines(std::string& out, const std::string& from_name,
                           const std::string& to_name);

// "A<TAB>B<TAB>length": a pair in the distance mode.
void append_distance_line(std::string& out, const std::string& from_name,
                          const std::string& to_name, unsigned int length);

// One step's text form, as a scenario block writes it ("inversion(a b )").
void append_event(std::string& out, const model::gene_text& genes, const scenario_record& record,
                  const scenario_record::step& step);

// The whole scenario's text form, as the ordered scenario object writes it:
// "ordered[", every event on its own line after a tab (a comma before all
// but the first), "] complete=0".
void append_scenario_text(std::string& out, const model::gene_text& genes,
                          const scenario_record& record);

// The default mode's block of a pair of different gene orders, replayed from
// its record. Keeps its scratch space between pairs; one per thread.
class scenario_block_writer {
 public:
  // `nmap` is the gene-name table of the genomes it will write (may be null).
  explicit scenario_block_writer(const std::vector<std::string>* nmap);

  // Appends the heading "A --> B:", the first gene order, for every step a
  // tab, the event and the order after it, and an empty line. Returns false
  // after appending the failure message ("ERROR: Scenario does not
  // transform ...", then the scenario) when the replay does not end in `to`;
  // a step that cannot be applied ends the block there.
  bool append(std::string& out, const std::string& from_name, const std::string& to_name,
              const genom& from, const genom& to, const scenario_record& record);

 private:
  model::gene_text genes_;
  scenario_replay replay_;
};

}  // namespace morvel::scenario

#endif  // MORVEL_SCENARIO_PAIR_TEXT_H
