#ifndef MORVEL_REPORT_H
#define MORVEL_REPORT_H

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "genom.h"
#include "scenario/scenario_record.h"

// How much of a large run the page draws, so that a browser can still open it.
struct report_limits {
  std::size_t heatmap_genomes = 1000;  // more genomes than this: no heat map
  std::size_t heatmap_vector_genomes = 150;  // more: the cells are a picture
  std::size_t figures = 500;           // figures for the first this many pairs
  std::size_t boxes = 80000;           // and for at most this many gene boxes in all
};

// Collects the pairs of one run and writes them as one self-contained HTML
// page: a heat map of the scenario lengths and, per ordered pair, a figure of
// the gene order before and after every step. The page needs nothing from
// elsewhere (inline SVG and CSS) and no script.
class report_builder {
 public:
  // `genomes` and `names` (parallel, in file order) and the gene-name table
  // the genomes point to must outlive the builder; `title` heads the page.
  report_builder(const std::vector<genom>& genomes, const std::vector<std::string>& names,
                 std::string title, report_limits limits = {});

  // Records the ordered pair (i, j) of 0-based positions with its scenario
  // length and its record (only read), which transforms genome i into genome
  // j; null for equal gene orders. Pairs are drawn in the order they arrive.
  void add_pair(unsigned int i, unsigned int j, unsigned int length,
                const scenario_record* record);

  // A sentence shown at the top of the page (which shard it covers, say).
  void add_note(const std::string& note);

  void write(std::ostream& out) const;

 private:
  struct figure {
    unsigned int i, j, length;
    std::vector<std::vector<int>> rows;  // start order, then the order after each step
    std::vector<std::string> kinds;      // long type name of each step
    std::vector<std::string> texts;      // long text form of each step, no line end
    scenario_record record;
  };

  void write_heatmap(std::ostream& out) const;
  void write_legend(std::ostream& out, unsigned int max_length, bool any_missing) const;
  // The heat map's cells as a PNG picture, one pixel per cell, base64-encoded.
  std::string heat_picture(unsigned int max_length) const;
  void write_figure(std::ostream& out, const figure& f) const;
  void write_text_block(std::ostream& out, const figure& f) const;

  const std::vector<genom>& genomes_;
  const std::vector<std::string>& names_;
  std::string title_;
  report_limits limits_;
  std::vector<std::string> notes_;
  bool heatmap_;
  std::vector<int> lengths_;  // row-major, -1 where no pair was added
  std::vector<figure> figures_;
  std::size_t pairs_ = 0;
  std::size_t boxes_ = 0;
  bool box_budget_hit_ = false;
};

// Colour of t in [0, 1] on the viridis scale (dark blue-violet to yellow,
// readable with every common colour-vision deficiency), as "#rrggbb".
std::string viridis(double t);
// Colour of t in [0, 1] on a light-yellow to dark-blue sequential scale.
std::string heat_colour(double t);
// `text` with &, <, >, " and ' written as character references.
std::string html_escape(const std::string& text);

#endif  // MORVEL_REPORT_H
