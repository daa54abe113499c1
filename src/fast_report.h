#ifndef MORVEL_FAST_REPORT_H
#define MORVEL_FAST_REPORT_H

#include <string>
#include <vector>

#include "genom.h"
#include "morvel_lib.h"

// The block of the default mode for one pair of different genomes, written
// straight from the recorded sorting steps: the same bytes write_scenario()
// writes for the scenario of sort_by_4type(from, to, scenario), without
// building a rearrangement object. Keeps its scratch space between pairs.
class scenario_text_writer {
 public:
  // Appends the block to `out` and returns true. Returns false, with `out`
  // as it was, when a step cannot be applied or the replay does not end in
  // `to`: the caller then writes the block the slow way, which reports the
  // failure with the full scenario.
  bool append(std::string& out, const std::string& from_name, const std::string& to_name,
              const genom& from, const genom& to);
  // The number of steps of the last block appended: the scenario's length.
  std::size_t steps() const { return steps_; }

 private:
  bool apply_step(const recorded_steps& rec, const recorded_steps::step& st);
  bool interval(const std::vector<int>& genes, int& lo, int& hi) const;
  void invert(int lo, int hi);
  void exchange(int first, int middle, int last);
  void write_set(std::string& out, const std::vector<int>& genes) const;
  void write_gene(std::string& out, int gene) const;
  void write_order(std::string& out) const;
  char* put_name(char* p, int gene) const;

  step_recorder recorder_;
  std::size_t steps_ = 0;
  // The name table of the first genome and its longest name.
  const std::vector<std::string>* nmap_ = nullptr;
  std::size_t longest_name_ = 0;
  static constexpr std::size_t slot_width = 16;
  std::vector<char> slots_;  // entry g: the name of gene g, padded to slot_width
  std::vector<unsigned char> slot_length_;
  const std::vector<int>* from_ = nullptr;  // the first genome's order
  std::vector<int> order_;     // the genome being transformed
  std::vector<int> position_;  // entry g: position of gene g in order_
  std::vector<int> set_a_, set_b_;  // gene numbers of the step's sets
  std::vector<char> member_;   // per gene: 0, or which set of a TDRL holds it
  std::vector<char> first_block_;
  std::vector<int> buffer_;
};

#endif  // MORVEL_FAST_REPORT_H
