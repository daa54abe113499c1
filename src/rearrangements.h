#ifndef MORVEL_REARRANGEMENTS_H
#define MORVEL_REARRANGEMENTS_H

#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "genom.h"
#include "text/gene_text.h"

class rrrmt;
class emptyscen;
class indel;
class rev;
class transp;
class revtransp;
class tdrl;
class unordered;
class ordered;
class alternative;

// A cost function over rearrangements (used by the wider library only).
class costfoo {
 public:
  virtual ~costfoo();
  virtual float operator()(const rrrmt* r) const = 0;
};

// Orders rearrangement pointers by the objects they point to.
struct HDereferenceLess {
  bool operator()(const rrrmt* a, const rrrmt* b) const;
};

// Abstract base of every rearrangement event and scenario. Objects live on the
// heap and are passed as rrrmt*; whoever holds the pointer owns the object.
// clone, create, simplify and getrrrmt always hand out new objects that the
// caller owns. Events hold gene numbers (1-based absolute values), never
// positions, and share the gene-name table without owning it.
class rrrmt {
 public:
  virtual ~rrrmt();
  virtual void append(std::vector<std::vector<rrrmt*>>& v) const;
  // Performs the rearrangement on `g` in place.
  virtual void apply(genom& g) const = 0;
  virtual void apply(genom& g, std::set<genom>& gs) const;
  virtual rrrmt* clone() const = 0;
  virtual rrrmt* create() const;
  // Undoes the rearrangement on `g` in place.
  virtual void deapply(genom& g) const = 0;
  virtual bool equal(const rrrmt* r) const = 0;
  virtual bool equal(const emptyscen* r) const;
  virtual bool equal(const indel* r) const;
  virtual bool equal(const rev* r) const;
  virtual bool equal(const transp* r) const;
  virtual bool equal(const revtransp* r) const;
  virtual bool equal(const tdrl* r) const;
  virtual bool equal(const unordered* r) const;
  virtual bool equal(const ordered* r) const;
  virtual bool equal(const alternative* r) const;
  virtual void getrrrmt(std::set<rrrmt*, HDereferenceLess>& out, int mode) = 0;
  // Appends the single events in application order, each a new object.
  virtual void getrrrmt(std::vector<rrrmt*>& rset, int mode) = 0;
  virtual void getminrrrmt(std::vector<rrrmt*>& scen, const costfoo* cst) const;
  virtual void elements(std::vector<std::set<int>>& elms, bool ab) const = 0;
  virtual bool hascomposite() const;
  virtual rrrmt* intersect(const rrrmt* rrrmtp, bool prefix) const = 0;
  virtual rrrmt* intersect(const emptyscen* rr, bool prefix) const;
  virtual rrrmt* intersect(const indel* rr, bool prefix) const;
  virtual rrrmt* intersect(const rev* rr, bool prefix) const;
  virtual rrrmt* intersect(const transp* rr, bool prefix) const;
  virtual rrrmt* intersect(const revtransp* rr, bool prefix) const;
  virtual rrrmt* intersect(const tdrl* rr, bool prefix) const;
  virtual rrrmt* intersect(const unordered* rr, bool prefix) const;
  virtual rrrmt* intersect(const ordered* rr, bool prefix) const;
  virtual rrrmt* intersect(const alternative* rr, bool prefix) const;
  virtual bool iscomplete() const;
  virtual bool isempty() const;
  // The number of single events.
  virtual unsigned int length(int mode) const;
  virtual rrrmt* mkealt();
  virtual unsigned int nralt() const;
  virtual float getmincost(const costfoo* cst) const;
  virtual bool operator<(const rrrmt* rrrmtp) const = 0;
  virtual void output(unsigned int l, unsigned int d, std::string pquot);
  // Text form: `l` tabs of indentation, detail `d` (0 long form on its own
  // line, 1 short form, more: the short type name alone), `pquot` before
  // every bracket.
  virtual std::ostream& output(std::ostream& out, unsigned int l, unsigned int d,
                               std::string pquot) const = 0;
  virtual std::ostream& output(std::ostream& out,
                               std::map<rrrmt*, unsigned int, HDereferenceLess>& ridx);
  // Replaces every gene x by the absolute values in mapping[x] and prints
  // names from `nmap` (not owned) afterwards; `mx` is the new gene count.
  virtual void rename(const std::vector<std::vector<int>>& mapping, std::vector<std::string>* nmap,
                      unsigned int mx) = 0;
  virtual rrrmt* simplify();
  virtual int type() const = 0;
  virtual std::string typestrg(unsigned int d) const = 0;
};

// The long form of `r`: output(out, 0, 0, "").
std::ostream& operator<<(std::ostream& out, const rrrmt& r);

// The scenario without any event.
class emptyscen : public rrrmt {
 public:
  using rrrmt::apply;
  using rrrmt::equal;
  using rrrmt::getrrrmt;
  using rrrmt::intersect;
  using rrrmt::output;

  void apply(genom& g) const override;
  emptyscen* clone() const override;
  void deapply(genom& g) const override;
  bool equal(const rrrmt* r) const override;
  bool equal(const emptyscen* r) const override;
  void getrrrmt(std::set<rrrmt*, HDereferenceLess>& out, int mode) override;
  void getrrrmt(std::vector<rrrmt*>& rset, int mode) override;
  void elements(std::vector<std::set<int>>& elms, bool ab) const override;
  rrrmt* intersect(const rrrmt* rrrmtp, bool prefix) const override;
  bool isempty() const override;
  unsigned int length(int mode) const override;
  bool operator<(const rrrmt* rrrmtp) const override;
  std::ostream& output(std::ostream& out, unsigned int l, unsigned int d,
                       std::string pquot) const override;
  void rename(const std::vector<std::vector<int>>& mapping, std::vector<std::string>* nmap,
              unsigned int mx) override;
  int type() const override;
  std::string typestrg(unsigned int d) const override;
};

// A scenario whose members are applied one after the other. It owns its
// members: copies are deep, destruction deletes them.
class ordered : public rrrmt {
 public:
  using rrrmt::apply;
  using rrrmt::equal;
  using rrrmt::getrrrmt;
  using rrrmt::intersect;
  using rrrmt::output;

  ordered();
  ordered(const ordered& c);
  // Members are clones of the elements of `c` (kept by the caller), taken as
  // they are: nothing is flattened, dropped or simplified.
  ordered(const std::vector<rrrmt*>& c, bool comp);
  ordered& operator=(const ordered&) = delete;
  ~ordered() override;

  // Appends `r` without copying it; the scenario takes ownership.
  void push_back(rrrmt* r);

  void apply(genom& g) const override;
  ordered* clone() const override;
  ordered* create() const override;
  // Undoes the complete members, last first; incomplete members are skipped.
  void deapply(genom& g) const override;
  bool equal(const rrrmt* r) const override;
  bool equal(const ordered* r) const override;
  void getrrrmt(std::set<rrrmt*, HDereferenceLess>& out, int mode) override;
  void getrrrmt(std::vector<rrrmt*>& rset, int mode) override;
  void elements(std::vector<std::set<int>>& elms, bool ab) const override;
  rrrmt* intersect(const rrrmt* rrrmtp, bool prefix) const override;
  bool iscomplete() const override;
  bool isempty() const override;
  unsigned int length(int mode) const override;
  bool operator<(const rrrmt* rrrmtp) const override;
  std::ostream& output(std::ostream& out, unsigned int l, unsigned int d,
                       std::string pquot) const override;
  void rename(const std::vector<std::vector<int>>& mapping, std::vector<std::string>* nmap,
              unsigned int mx) override;
  // A flat equivalent: an emptyscen without members, a single member's
  // simplification when there is one, otherwise a new ordered scenario.
  rrrmt* simplify() override;
  int type() const override;
  std::string typestrg(unsigned int d) const override;

  const std::vector<rrrmt*>& members() const { return sce; }

 private:
  std::vector<rrrmt*> sce;
  bool _complete;
};

namespace morvel::model {

// Shared by the single events: one gene set or several, written by name.
class single_event : public rrrmt {
 public:
  using rrrmt::apply;
  using rrrmt::equal;
  using rrrmt::getrrrmt;
  using rrrmt::intersect;
  using rrrmt::output;

  void getrrrmt(std::set<rrrmt*, HDereferenceLess>& out, int mode) override;
  void getrrrmt(std::vector<rrrmt*>& rset, int mode) override;
  void elements(std::vector<std::set<int>>& elms, bool ab) const override;
  bool operator<(const rrrmt* rrrmtp) const override;
  std::ostream& output(std::ostream& out, unsigned int l, unsigned int d,
                       std::string pquot) const override;
  void rename(const std::vector<std::vector<int>>& mapping, std::vector<std::string>* nmap,
              unsigned int mx) override;

  // The gene sets in the order the text form writes them.
  virtual std::vector<std::set<int>> gene_sets() const = 0;
  // Which of the four kinds the event is (a simplified TDRL that moves one
  // block is a transposition object).
  virtual morvel::model::event_kind kind() const = 0;
  std::vector<std::string>* name_table() const { return _nmap; }

 protected:
  explicit single_event(std::vector<std::string>* nm) : _nmap(nm) {}
  virtual void set_gene_sets(std::vector<std::set<int>> sets) = 0;

  std::vector<std::string>* _nmap;
};

}  // namespace morvel::model

// Inversion: the stretch holding the genes `r` is reversed, every sign flips.
class rev : public morvel::model::single_event {
 public:
  using rrrmt::apply;
  using rrrmt::equal;
  using rrrmt::intersect;

  // The inversion of positions i..j (inclusive, 0-based) of `g`; fatal error
  // on negative, unsorted or out-of-range positions.
  rev(int i, int j, const genom& g);
  rev(const std::set<int>& genes, std::vector<std::string>* nm);

  void apply(genom& g) const override;
  rev* clone() const override;
  void deapply(genom& g) const override;
  bool equal(const rrrmt* r) const override;
  bool equal(const rev* r) const override;
  rrrmt* intersect(const rrrmt* rrrmtp, bool prefix) const override;
  rrrmt* intersect(const rev* rr, bool prefix) const override;
  int type() const override;
  std::string typestrg(unsigned int d) const override;
  std::vector<std::set<int>> gene_sets() const override;
  morvel::model::event_kind kind() const override;

 protected:
  void set_gene_sets(std::vector<std::set<int>> sets) override;

 private:
  std::set<int> r;
};

// Transposition: the two adjacent stretches holding the sets of `t` exchange
// places.
class transp : public morvel::model::single_event {
 public:
  using rrrmt::apply;
  using rrrmt::equal;
  using rrrmt::intersect;

  // Fatal error unless `tra` holds exactly two sets.
  transp(const std::vector<std::set<int>>& tra, std::vector<std::string>* nm);

  void apply(genom& g) const override;
  transp* clone() const override;
  void deapply(genom& g) const override;
  bool equal(const rrrmt* r) const override;
  bool equal(const transp* r) const override;
  rrrmt* intersect(const rrrmt* rrrmtp, bool prefix) const override;
  rrrmt* intersect(const transp* rr, bool prefix) const override;
  int type() const override;
  std::string typestrg(unsigned int d) const override;
  std::vector<std::set<int>> gene_sets() const override;
  morvel::model::event_kind kind() const override;

 protected:
  void set_gene_sets(std::vector<std::set<int>> sets) override;

 private:
  std::set<std::set<int>> t;
};

// Inverse transposition: the stretch rt[0] is inverted and exchanges places
// with the adjacent stretch rt[1].
class revtransp : public morvel::model::single_event {
 public:
  using rrrmt::apply;
  using rrrmt::equal;
  using rrrmt::intersect;

  // Inverts positions i..j of `g` and exchanges them with positions k..l
  // (inclusive, 0-based, either side); fatal error on negative, unsorted or
  // out-of-range positions. Adjacency is required only when applied.
  revtransp(int i, int j, int k, int l, const genom& g);

  void apply(genom& g) const override;
  revtransp* clone() const override;
  void deapply(genom& g) const override;
  bool equal(const rrrmt* r) const override;
  bool equal(const revtransp* r) const override;
  rrrmt* intersect(const rrrmt* rrrmtp, bool prefix) const override;
  rrrmt* intersect(const revtransp* rr, bool prefix) const override;
  int type() const override;
  std::string typestrg(unsigned int d) const override;
  std::vector<std::set<int>> gene_sets() const override;
  morvel::model::event_kind kind() const override;

 protected:
  void set_gene_sets(std::vector<std::set<int>> sets) override;

 private:
  std::vector<std::set<int>> rt;
};

namespace morvel::model {

// Which of a TDRL's two gene sets (0: the genes it keeps in the first copy,
// 1: the others) its application puts first: set 0 when the stretch it acts
// on begins with a gene of the event's first block (as on the order the event
// was made on), set 1 otherwise. Every replay of a TDRL follows this rule.
int tdrl_leading_set(bool starts_with_first_block);

}  // namespace morvel::model

// Tandem duplication random loss: a stretch is duplicated and each gene kept
// in one copy; _t[0] holds the genes kept in the first copy, _t[1] those kept
// in the second. _orgord holds each gene's block index (0 for outside genes).
class tdrl : public morvel::model::single_event {
 public:
  using rrrmt::apply;
  using rrrmt::equal;
  using rrrmt::intersect;

  // `tdl` has one entry per position of `g`: true keeps the gene in the first
  // copy, false in the second.
  tdrl(const std::vector<bool>& tdl, const genom& g);

  // Throws NoIntervalException when the event's genes are not one stretch.
  void apply(genom& g) const override;
  tdrl* clone() const override;
  // Ends the program when no unique reconstruction at TDRL distance 1 exists.
  void deapply(genom& g) const override;
  bool equal(const rrrmt* r) const override;
  bool equal(const tdrl* r) const override;
  rrrmt* intersect(const rrrmt* rrrmtp, bool prefix) const override;
  rrrmt* intersect(const tdrl* rr, bool prefix) const override;
  void rename(const std::vector<std::vector<int>>& mapping, std::vector<std::string>* nmap,
              unsigned int mx) override;
  // An emptyscen when nothing moves, a transposition when a single block
  // moves, otherwise a copy.
  rrrmt* simplify() override;
  int type() const override;
  std::string typestrg(unsigned int d) const override;
  std::vector<std::set<int>> gene_sets() const override;
  morvel::model::event_kind kind() const override;

  bool is_real() const { return realtdl; }
  const std::vector<int>& block_table() const { return _orgord; }

 protected:
  void set_gene_sets(std::vector<std::set<int>> sets) override;

 private:
  void _init(const std::vector<bool>& tdl, const genom& g);
  int block_of(int value) const;

  std::vector<std::set<int>> _t;
  std::vector<int> _orgord;
  bool realtdl;
};

#endif  // MORVEL_REARRANGEMENTS_H
