#ifndef MORVEL_TEXT_GENE_TEXT_H
#define MORVEL_TEXT_GENE_TEXT_H

#include <cstddef>
#include <string>
#include <vector>

namespace morvel::model {

// The one place where genes, gene sets, gene orders and rearrangement events
// become text. The rearrangement objects, the genome's operator<< and the
// writers of the pair loop all call these, so every output spells a thing the
// same way.

// The kinds of rearrangement a scenario is made of: the one list of them,
// in this order wherever kinds are counted, named or stored.
enum class event_kind : unsigned char { inversion, transposition, inverse_transposition, tdrl };
// How many kinds there are: the size of every table indexed by event_kind.
// A layout that stores a kind or a count per kind in a few bits says how
// many it holds with a static_assert on this, so that a new kind fails to
// compile there instead of corrupting data.
constexpr std::size_t event_kind_count = 4;
static_assert(static_cast<std::size_t>(event_kind::tdrl) + 1 == event_kind_count,
              "event_kind_count counts every kind, the last one is tdrl");

// Every kind, in the order of event_kind: what a loop over the kinds walks,
// never a list typed by hand.
inline constexpr event_kind all_event_kinds[] = {event_kind::inversion, event_kind::transposition,
                                                 event_kind::inverse_transposition,
                                                 event_kind::tdrl};
static_assert(sizeof all_event_kinds / sizeof all_event_kinds[0] == event_kind_count,
              "all_event_kinds lists every kind");

// The long type name ("inversion", "transposition", "inverse transposition",
// "tdrl") or the short one ("I", "T", "iT", "tdrl").
const char* event_name(event_kind kind, bool short_form = false);

// The name of a kind's column in the --lengths table: "inversions",
// "transpositions", "inverse_transpositions", "tdrls".
const char* event_column(event_kind kind);
// The columns of the --lengths table, in order: first, second, length, one
// per kind (event_column), lower_bound.
const std::vector<std::string>& lengths_columns();
// Its header line, the columns joined by tabs, without the line end.
const std::string& lengths_header();

// Writes gene numbers (1-based) by their names in a gene-name table, or as
// numbers when there is none. All writers append to `out`.
class gene_text {
 public:
  // `nmap` (entry g: the name of gene g) is not owned and may be null.
  explicit gene_text(const std::vector<std::string>* nmap);

  // Copies short names as fixed-width slots from a table made once here:
  // worth it for a writer that lives over many pairs (most of a scenario
  // block is gene names), not for a single event.
  static gene_text with_slots(const std::vector<std::string>* nmap);

  const std::vector<std::string>* table() const { return nmap_; }

  // One gene, without sign: its name, or its number.
  void gene(std::string& out, int gene) const;
  // Every gene of [first, last) followed by one space, as given.
  void gene_set(std::string& out, const int* first, const int* last) const;
  // A signed gene order: genes separated by single spaces, a reversed one
  // preceded by '-'; without names every value right-aligned in three
  // columns, padded with `fill` (a stream's fill character, say).
  void gene_order(std::string& out, const int* first, const int* last, char fill = ' ') const;
  void gene_order(std::string& out, const std::vector<int>& order) const {
    gene_order(out, order.data(), order.data() + order.size());
  }

  // An event's text form at detail `detail`: 0 the long name, 1 the short
  // one, then `quote` + "(" + its sets + `quote` + ")"; above 1 the short
  // name alone. An inversion has one set (`second` empty); the other kinds
  // write both, each closed by ','.
  void event(std::string& out, event_kind kind, const int* first, const int* first_end,
             const int* second, const int* second_end, unsigned int detail = 0,
             const std::string& quote = std::string()) const;

 private:
  char* put_name(char* p, int gene) const;

  const std::vector<std::string>* nmap_;
  static constexpr std::size_t slot_width = 16;
  std::vector<char> slots_;  // entry g: the name of gene g, padded to slot_width
  std::vector<unsigned char> slot_length_;
};

}  // namespace morvel::model

#endif  // MORVEL_TEXT_GENE_TEXT_H
