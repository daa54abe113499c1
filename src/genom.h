#ifndef MORVEL_GENOM_H
#define MORVEL_GENOM_H

#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// One gene order. A value v stands for gene |v| (genes are numbered from 1) in
// orientation sign(v). Positions are 0-based indices into the order. The
// gene-name table is shared, never owned: entry k names gene k.
class genom {
 public:
  // Empty gene order, no gene-name table, linear.
  genom();
  // The identity 1..cnt, or -cnt..-1 when `inv` is true; no gene-name table;
  // circular flag `c`, without normalisation.
  genom(int cnt, char c, bool inv);
  // Gene order `p`; a non-zero `c` makes the genome circular and normalises it
  // to begin with the signed gene `norm_to`.
  genom(const std::vector<int>& p, int c, std::vector<std::string>* nm, int norm_to);
  genom(std::vector<int>&& p, int c, std::vector<std::string>* nm, int norm_to);

  unsigned int size() const { return static_cast<unsigned int>(chromosom.size()); }
  int& operator[](unsigned int i) { return chromosom[i]; }
  int operator[](unsigned int i) const { return chromosom[i]; }
  void push_back(int e) { chromosom.push_back(e); }
  // Replaces the gene order; flag and gene-name table stay.
  void setChromosom(std::vector<int> v) { chromosom = std::move(v); }
  const std::vector<int>& getChromosom() const { return chromosom; }

  std::vector<std::string>* get_nmap() const { return nmap; }
  void set_nmap(std::vector<std::string>* nm) { nmap = nm; }
  char getCircular() const { return circular; }
  // Stores the flag; a non-zero flag normalises the order to begin with gene 1.
  void setCircular(char c);
  // Mirrors the order if gene |to| stands in the orientation opposite to `to`,
  // then rotates it so that it begins with `to`. Unchanged without gene |to|.
  void normalize(int to);

  // Gene orders only; the flag and the gene-name table take no part.
  bool operator==(const genom& g) const { return chromosom == g.chromosom; }
  bool operator!=(const genom& g) const { return chromosom != g.chromosom; }
  // Lexicographic order of the gene orders, for sets of genomes.
  bool operator<(const genom& g) const { return chromosom < g.chromosom; }

  // Position table indexed by gene number: entry |g[i]| is i (-i for a
  // reversed gene when `sign` is set). Absent genes and entry 0 hold INT_MAX.
  // Its positions are 0-based, so the first one cannot carry a sign: the
  // relabelling of the sorting code uses signed_positions below.
  std::vector<int> inverse(bool sign) const;
  // Inclusive position range of the genes `elements` (gene numbers); throws
  // NoIntervalException unless they fill one unbroken stretch.
  std::pair<int, int> interval(const std::set<int>& elements) const;
  // Append the maximal ascending runs (values as stored, signed), respectively
  // the maximal runs of consecutive values (strips), in position order.
  void decomposition(std::vector<std::set<int>>& deco) const;
  void decomposition_strict(std::vector<std::set<int>>& deco) const;
  // Number of maximal ascending runs (0 for an empty genome).
  unsigned int max_inc_substrings() const;

 private:
  friend void reverse(genom& g, int start, int end);
  friend void transpose(genom& g, std::vector<unsigned int>& t);

  std::vector<std::string>* nmap;
  std::vector<int> chromosom;
  char circular;
};

// Writes gene `e` (times `inv` for the orientation): with a name table as "-"
// or `plus` followed by the name, without one as a number of width 3.
void print_element(int e, std::ostream& out, int inv, const std::string& plus,
                   const std::vector<std::string>* nmap);
// Genes by name (or number), separated by single spaces, no line end.
std::ostream& operator<<(std::ostream& out, const genom& g);

// Signed inversion of the positions start..end (inclusive, either order).
void reverse(genom& g, int start, int end);
// Inversion of the stretch that holds exactly the genes `elements`.
void reverse(genom& g, const std::set<int>& elements);
// Exchange of the adjacent blocks [t0,t1) and [t1,t2), t sorted in place first.
void transpose(genom& g, std::vector<unsigned int>& t);
void transpose(genom& g, unsigned int i, unsigned int j, unsigned int k);
// Exchange of the two adjacent stretches that hold the two gene sets; fatal
// error when they are not adjacent.
void transpose(genom& g, const std::vector<std::set<int>>& elements);
// As above, but throws NonConsecutiveIntervalsException when not adjacent.
void transpose(genom& g, const std::set<std::set<int>>& elements);

class NoIntervalException : public std::runtime_error {
 public:
  NoIntervalException(const genom& g, const std::set<int>& elements);
  virtual ~NoIntervalException();
};

class NonConsecutiveIntervalsException : public std::runtime_error {
 public:
  NonConsecutiveIntervalsException(const genom& g, const std::set<std::set<int>>& elements);
  virtual ~NonConsecutiveIntervalsException();
};

namespace morvel::model {

// The signed inverse of `pi` (a signed permutation of 1..n) in `table`:
// entry |pi[p]| is the 1-based position p + 1, negated for a reversed gene;
// entry 0 is 0. `table` keeps its memory between calls.
void signed_positions(const genom& pi, std::vector<int>& table);

// `sigma` in the labels of the genome whose signed_positions are `positions`:
// entry x of `out` is the signed position of gene |sigma[x]|, negated when
// sigma[x] is reversed (the composition of pi's inverse with sigma, in
// which pi is the identity). `out` keeps its memory between calls.
void relabelled_order(const std::vector<int>& positions, const genom& sigma, std::vector<int>& out);

}  // namespace morvel::model

#endif  // MORVEL_GENOM_H
