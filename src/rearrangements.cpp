/*
 * Implements the scenario classes: rrrmt supplies defaults, emptyscen is the scenario with no
 * steps, ordered is an owned sequence of sub-scenarios, and rev, transp, revtransp and tdrl are
 * single events that store the genes they move as sets of gene numbers, not positions. Equality
 * and intersection use double dispatch: `x->equal(r)` calls `r->equal(x)`, so overload resolution
 * picks the pair of concrete types, and every pair without its own overload falls to the rrrmt
 * default, which answers false or returns a new emptyscen. Ordering goes first by the integer
 * type() code and then by content within one type. Callers own every pointer that clone, create,
 * intersect and simplify return.
 */
#include "rearrangements.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <sstream>

#include "fatal.h"
#include "tdl.h"

// ---------------------------------------------------------------- rrrmt

costfoo::~costfoo() = default;

// Compares the pointed-to scenarios with their virtual operator<, so sets and maps keyed with it
// hold one entry per distinct scenario value, not per object.
bool HDereferenceLess::operator()(const rrrmt* a, const rrrmt* b) const { return *a < b; }

rrrmt::~rrrmt() = default;

// Adds the scenario as a one-element alternative; the pushed clone belongs to `v`.
void rrrmt::append(std::vector<std::vector<rrrmt*>>& v) const {
  v.push_back(std::vector<rrrmt*>{clone()});
}

// Applies the event to `g` in place, then records the resulting genome in `gs`; a genome already
// present is not added twice.
void rrrmt::apply(genom& g, std::set<genom>& gs) const {
  apply(g);
  gs.insert(g);
}

// The fallback for types that do not provide a container of their own kind; the caller owns the
// new emptyscen.
rrrmt* rrrmt::create() const { return new emptyscen(); }

// Defaults for the second half of the double dispatch: each concrete type overrides only the
// overload for its own type, so objects of different types are never equal.
bool rrrmt::equal(const emptyscen*) const { return false; }
bool rrrmt::equal(const indel*) const { return false; }
bool rrrmt::equal(const rev*) const { return false; }
bool rrrmt::equal(const transp*) const { return false; }
bool rrrmt::equal(const revtransp*) const { return false; }
bool rrrmt::equal(const tdrl*) const { return false; }
bool rrrmt::equal(const unordered*) const { return false; }
bool rrrmt::equal(const ordered*) const { return false; }
bool rrrmt::equal(const alternative*) const { return false; }

void rrrmt::getminrrrmt(std::vector<rrrmt*>&, const costfoo*) const {}

bool rrrmt::hascomposite() const { return false; }

// Intersection of different types is empty; the result is always a new object, even here, so
// callers can delete it uniformly.
rrrmt* rrrmt::intersect(const emptyscen*, bool) const { return new emptyscen(); }
rrrmt* rrrmt::intersect(const indel*, bool) const { return new emptyscen(); }
rrrmt* rrrmt::intersect(const rev*, bool) const { return new emptyscen(); }
rrrmt* rrrmt::intersect(const transp*, bool) const { return new emptyscen(); }
rrrmt* rrrmt::intersect(const revtransp*, bool) const { return new emptyscen(); }
rrrmt* rrrmt::intersect(const tdrl*, bool) const { return new emptyscen(); }
rrrmt* rrrmt::intersect(const unordered*, bool) const { return new emptyscen(); }
rrrmt* rrrmt::intersect(const ordered*, bool) const { return new emptyscen(); }
rrrmt* rrrmt::intersect(const alternative*, bool) const { return new emptyscen(); }

bool rrrmt::iscomplete() const { return true; }
bool rrrmt::isempty() const { return false; }
unsigned int rrrmt::length(int) const { return 1; }
rrrmt* rrrmt::mkealt() { return new emptyscen(); }
unsigned int rrrmt::nralt() const { return 1; }
// Applies the cost functor to this object itself; composite types may override this to choose
// among their members.
float rrrmt::getmincost(const costfoo* cst) const { return (*cst)(this); }

void rrrmt::output(unsigned int l, unsigned int d, std::string pquot) {
  output(std::cout, l, d, pquot);
}

// Writes the short type name followed by this scenario's index in `ridx`; since the map is keyed
// by value, any equal scenario finds the same index, and a missing key is inserted with index 0 by
// std::map::operator[].
std::ostream& rrrmt::output(std::ostream& out,
                            std::map<rrrmt*, unsigned int, HDereferenceLess>& ridx) {
  return out << typestrg(1) << ridx[this];
}

// Simple events have nothing to simplify, so a copy is returned and the caller always gets a new
// object.
rrrmt* rrrmt::simplify() { return clone(); }

// Streams the long form (depth 0, no indent, no quote string).
std::ostream& operator<<(std::ostream& out, const rrrmt& r) { return r.output(out, 0, 0, ""); }

namespace {
// Objects of different types order by type code.
bool type_less(const rrrmt* a, const rrrmt* b) { return a->type() < b->type(); }
}  // namespace

// ------------------------------------------------------------ emptyscen

void emptyscen::apply(genom&) const {}
emptyscen* emptyscen::clone() const { return new emptyscen(); }
void emptyscen::deapply(genom&) const {}
bool emptyscen::equal(const rrrmt* r) const { return r->equal(this); }
bool emptyscen::equal(const emptyscen*) const { return true; }
void emptyscen::getrrrmt(std::set<rrrmt*, HDereferenceLess>&, int) {}
void emptyscen::getrrrmt(std::vector<rrrmt*>&, int) {}
void emptyscen::elements(std::vector<std::set<int>>&, bool) const {}
rrrmt* emptyscen::intersect(const rrrmt* r, bool prefix) const {
  return r->intersect(this, prefix);
}
bool emptyscen::isempty() const { return true; }
unsigned int emptyscen::length(int) const { return 0; }
// An emptyscen has no content, so it is only ever less than objects of higher type code and never
// less than another emptyscen.
bool emptyscen::operator<(const rrrmt* r) const { return type_less(this, r); }

// Depth 0 writes a full line; depth 1 writes the bare word; deeper levels write a single space as
// a placeholder.
std::ostream& emptyscen::output(std::ostream& out, unsigned int, unsigned int d,
                                std::string) const {
  if (d == 0) return out << "Empty" << std::endl;
  return out << (d == 1 ? "Empty" : " ");
}

void emptyscen::rename(const std::vector<std::vector<int>>&, std::vector<std::string>*,
                       unsigned int) {}
int emptyscen::type() const { return 0; }
std::string emptyscen::typestrg(unsigned int d) const { return d == 0 ? "empty" : ""; }

// -------------------------------------------------------------- ordered

ordered::ordered() : _complete(true) {}

// The copy is deep: each member is cloned, so the copy and the source never share members.
ordered::ordered(const ordered& c) : rrrmt(c), _complete(c._complete) {
  sce.reserve(c.sce.size());
  for (const rrrmt* r : c.sce) sce.push_back(r->clone());
}

// Clones each given member; the pointers in `c` stay owned by the caller.
ordered::ordered(const std::vector<rrrmt*>& c, bool comp) : _complete(comp) {
  sce.reserve(c.size());
  for (const rrrmt* r : c) sce.push_back(r->clone());
}

// Members are owned, which is why simplify clears a nested ordered's list before deleting it.
ordered::~ordered() {
  for (rrrmt* r : sce) delete r;
}

// Takes ownership of `r` without cloning it.
void ordered::push_back(rrrmt* r) { sce.push_back(r); }

void ordered::apply(genom& g) const {
  for (const rrrmt* r : sce) r->apply(g);
}

ordered* ordered::clone() const { return new ordered(*this); }
ordered* ordered::create() const { return new ordered(); }

// Undoes the members last to first so that each sees the genome its own apply produced; members
// that report themselves incomplete are skipped.
void ordered::deapply(genom& g) const {
  for (auto it = sce.rbegin(); it != sce.rend(); ++it)
    if ((*it)->iscomplete()) (*it)->deapply(g);
}

bool ordered::equal(const rrrmt* r) const { return r->equal(this); }

// Equal only when the lengths match and members are equal position by position, so the same events
// in a different order are not equal.
bool ordered::equal(const ordered* o) const {
  if (o->sce.size() != sce.size()) return false;
  for (std::size_t i = 0; i < sce.size(); ++i)
    if (!sce[i]->equal(o->sce[i])) return false;
  return true;
}

void ordered::getrrrmt(std::set<rrrmt*, HDereferenceLess>& out, int mode) {
  for (rrrmt* r : sce) r->getrrrmt(out, mode);
}

void ordered::getrrrmt(std::vector<rrrmt*>& rset, int mode) {
  for (rrrmt* r : sce) r->getrrrmt(rset, mode);
}

void ordered::elements(std::vector<std::set<int>>& elms, bool ab) const {
  for (const rrrmt* r : sce) r->elements(elms, ab);
}

rrrmt* ordered::intersect(const rrrmt* r, bool prefix) const { return r->intersect(this, prefix); }

// Complete only if this object's flag and every member, recursively, are complete.
bool ordered::iscomplete() const {
  if (!_complete) return false;
  for (const rrrmt* r : sce)
    if (!r->iscomplete()) return false;
  return true;
}

// An ordered with no members counts as empty, as does one whose members are all empty.
bool ordered::isempty() const {
  return std::all_of(sce.begin(), sce.end(), [](const rrrmt* r) { return r->isempty(); });
}

unsigned int ordered::length(int mode) const {
  unsigned int total = 0;
  for (const rrrmt* r : sce) total += r->length(mode);
  return total;
}

// Same type: lexicographic over the members with their own operator<, so a proper prefix sorts
// before the longer sequence.
bool ordered::operator<(const rrrmt* r) const {
  if (r->type() != type()) return type_less(this, r);
  const ordered* o = static_cast<const ordered*>(r);
  return std::lexicographical_compare(sce.begin(), sce.end(), o->sce.begin(), o->sce.end(),
                                      [](const rrrmt* a, const rrrmt* b) { return *a < b; });
}

// In the long form (d == 0) the brackets are indented by `l` tabs and members by `l + 1`; in short
// forms everything stays on one line without indentation.
std::ostream& ordered::output(std::ostream& out, unsigned int l, unsigned int d,
                              std::string pquot) const {
  const std::string indent(d == 0 ? l : 0, '\t');
  out << indent << typestrg(d) << pquot << "[";
  if (d == 0) out << std::endl;
  for (std::size_t i = 0; i < sce.size(); ++i) {
    // In the long form every member ends its own line, so the separating
    // comma starts the line of the next member.
    if (i > 0) out << ",";
    sce[i]->output(out, l + 1, d, pquot);
  }
  out << indent << pquot << "]";
  if (d == 0) out << " complete=" << (_complete ? 1 : 0) << std::endl;
  return out;
}

void ordered::rename(const std::vector<std::vector<int>>& mapping, std::vector<std::string>* nmap,
                     unsigned int mx) {
  for (rrrmt* r : sce) r->rename(mapping, nmap, mx);
}

// Flattens one level of nesting; since each member is simplified first, a nested ordered returned
// here already holds no ordered of its own. Example: [a, [b, c]] gives [a, b, c], and [[x]] gives
// x.
rrrmt* ordered::simplify() {
  ordered* ret = create();
  for (rrrmt* member : sce) {
    rrrmt* t = member->simplify();
    // Type code 5 is ordered; its member pointers move into `ret`, and clearing its list first
    // keeps its destructor from deleting them.
    if (t->type() == 5) {
      ordered* nested = static_cast<ordered*>(t);
      for (rrrmt* r : nested->sce) ret->push_back(r);
      nested->sce.clear();
      delete nested;
    } else {
      ret->push_back(t);
    }
  }
  // No members left: an emptyscen replaces the empty container.
  if (ret->sce.empty()) {
    delete ret;
    return new emptyscen();
  }
  // A single member is returned on its own; it is cloned because deleting `ret` deletes the
  // original member.
  if (ret->sce.size() == 1) {
    rrrmt* only = ret->sce.front()->clone();
    delete ret;
    return only;
  }
  return ret;
}

int ordered::type() const { return 5; }
std::string ordered::typestrg(unsigned int d) const { return d == 0 ? "ordered" : ""; }

// --------------------------------------------------------- single_event

using morvel::model::single_event;

// Adds a copy only when no equal event is already in the set, and deletes the copy otherwise, so
// the set owns exactly one object per distinct event.
void single_event::getrrrmt(std::set<rrrmt*, HDereferenceLess>& out, int) {
  rrrmt* copy = clone();
  if (!out.insert(copy).second) delete copy;
}

void single_event::getrrrmt(std::vector<rrrmt*>& rset, int) { rset.push_back(clone()); }

void single_event::elements(std::vector<std::set<int>>& elms, bool) const {
  for (std::set<int>& s : gene_sets()) elms.push_back(std::move(s));
}

// Same type: compares the gene sets lexicographically (std::vector and std::set ordering), for
// example {{2,3}} before {{2,4}}.
bool single_event::operator<(const rrrmt* r) const {
  if (r->type() != type()) return type_less(this, r);
  return gene_sets() < static_cast<const single_event*>(r)->gene_sets();
}

// Builds the line into `text`, starting with the long form's `l` tabs, and hands the first gene
// set and, if present, the second to gene_text; single-set events pass an empty second range.
std::ostream& single_event::output(std::ostream& out, unsigned int l, unsigned int d,
                                   std::string pquot) const {
  std::string text(d == 0 ? l : 0, '\t');
  const std::vector<std::set<int>> sets = gene_sets();
  const std::vector<int> first(sets[0].begin(), sets[0].end());
  // Events with a single gene set (an inversion) pass an empty second range.
  const std::vector<int> second =
      sets.size() > 1 ? std::vector<int>(sets[1].begin(), sets[1].end()) : std::vector<int>();
  morvel::model::gene_text(_nmap).event(text, kind(), first.data(), first.data() + first.size(),
                                        second.data(), second.data() + second.size(), d, pquot);
  out << text;
  if (d == 0) out << std::endl;
  return out;
}

namespace {
// Each old gene number may map to several new ones; signs are dropped, so {2} with mapping[2] =
// {-5, 6} becomes {5, 6}.
std::set<int> relabel(const std::set<int>& genes, const std::vector<std::vector<int>>& mapping) {
  std::set<int> result;
  for (int x : genes)
    for (int y : mapping[x]) result.insert(std::abs(y));
  return result;
}
}  // namespace

// Relabels every gene set through the mapping and points the event at the new name table.
void single_event::rename(const std::vector<std::vector<int>>& mapping,
                          std::vector<std::string>* nmap, unsigned int) {
  std::vector<std::set<int>> sets = gene_sets();
  for (std::set<int>& s : sets) s = relabel(s, mapping);
  set_gene_sets(std::move(sets));
  _nmap = nmap;
}

namespace {
// The gene numbers at positions i..j (inclusive) of `g`.
std::set<int> genes_at(const genom& g, int i, int j) {
  std::set<int> genes;
  for (int x = i; x <= j; ++x) genes.insert(std::abs(g[x]));
  return genes;
}
}  // namespace

// ------------------------------------------------------------------ rev

rev::rev(int i, int j, const genom& g) : single_event(g.get_nmap()) {
  // The checks run in order (negative, reversed, past the end), so only the first problem found is
  // reported through fatal.
  std::ostringstream msg;
  if (i < 0 || j < 0) {
    msg << "cannot construct inversion with negative indicees: " << i << "," << j;
  } else if (i > j) {
    msg << "cannot construct inversion with end index " << j << " < start index " << i;
  } else if (static_cast<unsigned int>(j) >= g.size()) {
    msg << "cannot construct inversion exeeding the genome boundaries (" << g.size() << "): " << i
        << "," << j;
  }
  if (!msg.str().empty()) morvel::model::fatal(std::cerr, msg.str());
  // The event stores the genes at positions i..j, not the positions, so it stays meaningful after
  // other events move those genes.
  r = genes_at(g, i, j);
}

// Takes the gene set as given, without the position checks of the other constructor.
rev::rev(const std::set<int>& genes, std::vector<std::string>* nm) : single_event(nm), r(genes) {}

// Reversing the same genes twice restores them, so apply and deapply are the same call.
void rev::apply(genom& g) const { reverse(g, r); }
rev* rev::clone() const { return new rev(*this); }
void rev::deapply(genom& g) const { reverse(g, r); }
bool rev::equal(const rrrmt* o) const { return o->equal(this); }
// Only the gene set is compared; the name table plays no part.
bool rev::equal(const rev* o) const { return o->r == r; }
rrrmt* rev::intersect(const rrrmt* o, bool prefix) const { return o->intersect(this, prefix); }
// Two inversions intersect to a copy of this one when they are equal, otherwise to emptyscen.
rrrmt* rev::intersect(const rev* o, bool) const {
  return equal(o) ? static_cast<rrrmt*>(clone()) : new emptyscen();
}
int rev::type() const { return 7; }
std::string rev::typestrg(unsigned int d) const {
  return morvel::model::event_name(kind(), d != 0);
}
std::vector<std::set<int>> rev::gene_sets() const { return {r}; }
morvel::model::event_kind rev::kind() const { return morvel::model::event_kind::inversion; }
void rev::set_gene_sets(std::vector<std::set<int>> sets) { r = std::move(sets[0]); }

// --------------------------------------------------------------- transp

transp::transp(const std::vector<std::set<int>>& tra, std::vector<std::string>* nm)
    : single_event(nm) {
  // Exactly two gene sets are required, the two blocks that trade places.
  if (tra.size() != 2)
    morvel::model::fatal(std::cerr, "internal error: transp::transp() called with " +
                                        std::to_string(tra.size()) + " sets");
  // Stored in a set of sets, so the order in which the two blocks are given does not matter for
  // equality or ordering.
  t.insert(tra[0]);
  t.insert(tra[1]);
}

void transp::apply(genom& g) const { transpose(g, t); }
transp* transp::clone() const { return new transp(*this); }
void transp::deapply(genom& g) const { transpose(g, t); }
bool transp::equal(const rrrmt* o) const { return o->equal(this); }
bool transp::equal(const transp* o) const { return o->t == t; }
rrrmt* transp::intersect(const rrrmt* o, bool prefix) const { return o->intersect(this, prefix); }
rrrmt* transp::intersect(const transp* o, bool) const {
  return equal(o) ? static_cast<rrrmt*>(clone()) : new emptyscen();
}
int transp::type() const { return 2; }
std::string transp::typestrg(unsigned int d) const {
  return morvel::model::event_name(kind(), d != 0);
}
// Returns the blocks in std::set order, which is lexicographic by their genes, not the order given
// to the constructor.
std::vector<std::set<int>> transp::gene_sets() const {
  return std::vector<std::set<int>>(t.begin(), t.end());
}
morvel::model::event_kind transp::kind() const { return morvel::model::event_kind::transposition; }
void transp::set_gene_sets(std::vector<std::set<int>> sets) {
  t = std::set<std::set<int>>(sets.begin(), sets.end());
}

// ------------------------------------------------------------ revtransp

revtransp::revtransp(int i, int j, int k, int l, const genom& g) : single_event(g.get_nmap()) {
  std::ostringstream msg;
  const auto positions = [&]() {
    return std::to_string(i) + "," + std::to_string(j) + "," + std::to_string(k) + "," +
           std::to_string(l);
  };
  // Checked in order: negative, then i > j or k > l, then j or l past the genome's end; only the
  // first failing check is reported.
  if (i < 0 || j < 0 || k < 0 || l < 0) {
    msg << "cannot construct inverse transposition with negative indices: " << positions();
  } else if (i > j || k > l) {
    msg << "cannot construct inverse transposition with unsorted indices: " << positions();
  } else if (static_cast<unsigned int>(l) >= g.size() || static_cast<unsigned int>(j) >= g.size()) {
    msg << "cannot construct inverse transposition exeeding the genome boundaries: (" << g.size()
        << "): " << positions();
  }
  if (!msg.str().empty()) morvel::model::fatal(std::cerr, msg.str());
  rt.push_back(genes_at(g, i, j));
  rt.push_back(genes_at(g, k, l));
}

// Reverses the genes of the first block, then swaps the two blocks.
void revtransp::apply(genom& g) const {
  reverse(g, rt[0]);
  transpose(g, rt);
}
revtransp* revtransp::clone() const { return new revtransp(*this); }
// Undoing is the same call as apply.
void revtransp::deapply(genom& g) const { apply(g); }
bool revtransp::equal(const rrrmt* o) const { return o->equal(this); }
bool revtransp::equal(const revtransp* o) const { return o->rt == rt; }
rrrmt* revtransp::intersect(const rrrmt* o, bool prefix) const {
  return o->intersect(this, prefix);
}
rrrmt* revtransp::intersect(const revtransp* o, bool) const {
  return equal(o) ? static_cast<rrrmt*>(clone()) : new emptyscen();
}
int revtransp::type() const { return 8; }
std::string revtransp::typestrg(unsigned int d) const {
  return morvel::model::event_name(kind(), d != 0);
}
std::vector<std::set<int>> revtransp::gene_sets() const { return rt; }
morvel::model::event_kind revtransp::kind() const {
  return morvel::model::event_kind::inverse_transposition;
}
void revtransp::set_gene_sets(std::vector<std::set<int>> sets) { rt = std::move(sets); }

// ----------------------------------------------------------------- tdrl

int morvel::model::tdrl_leading_set(bool starts_with_first_block) {
  // A true argument selects set 0, false selects set 1; apply uses it to decide which copy is
  // written first.
  return starts_with_first_block ? 0 : 1;
}

tdrl::tdrl(const std::vector<bool>& tdl, const genom& g) : single_event(nullptr), realtdl(false) {
  _init(tdl, g);
}

void tdrl::_init(const std::vector<bool>& tdl, const genom& g) {
  _t.assign(2, std::set<int>());
  _orgord.assign(static_cast<std::size_t>(g.size()) + 1, 0);
  int s = 0, e = 0;
  // Narrows the flags to the part [s, e) that the tdrl touches; is_tdl then decides whether it is
  // a real tdrl, which simplify relies on.
  tdl_normalform(tdl, s, e);
  realtdl = is_tdl(tdl, static_cast<unsigned int>(s), static_cast<unsigned int>(e));
  // Blocks are maximal runs of equal flags, numbered from 1; genes outside [s, e) keep 0. Example:
  // flags T T F T F give blocks 1 1 2 3 4, with the T genes in set 0 and the F genes in set 1.
  int blockidx = 0;
  for (int i = s; i < e; ++i) {
    const int gene = std::abs(g[i]);
    _t[tdl[i] ? 0 : 1].insert(gene);
    if (i == s || tdl[i] != tdl[i - 1]) ++blockidx;
    _orgord[gene] = blockidx;
  }
  _nmap = g.get_nmap();
}

// Block number of a gene, signs ignored; genes past the table count as block 0, outside the tdrl.
int tdrl::block_of(int value) const {
  const std::size_t gene = static_cast<std::size_t>(std::abs(value));
  return gene < _orgord.size() ? _orgord[gene] : 0;
}

// Keeps the prefix before the moved genes, writes the genes of one set in their current order,
// then those of the other set, then the rest. Example: 1 2 3 4 5 with set 0 {2,4}, set 1 {3} and
// gene 2 in block 1 gives 1 2 4 3 5.
void tdrl::apply(genom& g) const {
  const unsigned int n = g.size();
  // Which set each gene of g belongs to: 0 none, 1 the first copy, 2 the second.
  int largest = 0;
  for (unsigned int p = 0; p < n; ++p) largest = std::max(largest, std::abs(g[p]));
  std::vector<char> member(static_cast<std::size_t>(largest) + 1, 0);
  for (int k = 0; k < 2; ++k)
    for (int gene : _t[k])
      if (gene <= largest) member[gene] = static_cast<char>(k + 1);
  const auto set_of = [&](unsigned int p) { return member[std::abs(g[p])]; };

  // i0 is the first position holding a gene of either set, `last` the final one, `count` how many
  // there are; with no such gene i0 stays n.
  unsigned int i0 = n, last = 0, count = 0;
  for (unsigned int p = 0; p < n; ++p) {
    if (set_of(p) == 0) continue;
    if (i0 == n) i0 = p;
    last = p;
    ++count;
  }
  // The touched genes must be contiguous: genes at positions 2, 3 and 5 give count 3 but a span of
  // 4, so the exception is thrown with both sets.
  if (count > 0 && last - i0 + 1 != count) {
    std::set<int> both(_t[0]);
    both.insert(_t[1].begin(), _t[1].end());
    throw NoIntervalException(g, both);
  }

  // Copies the untouched prefix; when no gene is touched, i0 == n and this is the whole genome.
  std::vector<int> order(g.getChromosom().begin(), g.getChromosom().begin() + i0);
  order.reserve(n);
  // If the interval starts with a gene from original block 1, set 0 is written first, otherwise
  // set 1; the `i0 < n` test keeps g[n] from being read when nothing is touched.
  const char first =
      static_cast<char>(1 + morvel::model::tdrl_leading_set(i0 < n && block_of(g[i0]) == 1));
  // m ends as the last touched position, so the copy below resumes right after the interval; with
  // nothing touched it stays n and copies nothing.
  unsigned int m = i0;
  for (char which : {first, static_cast<char>(3 - first)}) {
    for (unsigned int p = i0; p < n; ++p) {
      if (set_of(p) != which) continue;
      order.push_back(g[p]);
      m = std::max(m, p);
    }
  }
  for (unsigned int p = m + 1; p < n; ++p) order.push_back(g[p]);
  g.setChromosom(std::move(order));
  // The rebuilt genome is always marked linear.
  g.setCircular(0);
}

tdrl* tdrl::clone() const { return new tdrl(*this); }

// Rebuilds the order before the tdrl from the block numbers: the touched run is regrouped by
// block, ascending in one candidate and descending in the other, and the candidate at tdrl
// distance exactly 1 from g is kept.
void tdrl::deapply(genom& g) const {
  const unsigned int n = g.size();
  // The highest block number gives how many groups the touched genes fall into.
  const int maxidx = _orgord.empty() ? 0 : *std::max_element(_orgord.begin(), _orgord.end());
  std::vector<int> oldg, oldginv;
  std::vector<std::vector<int>> ord(maxidx), invord(maxidx);
  unsigned int i = 0;
  // The leading genes outside every block are copied unchanged into both candidates.
  for (; i < n && block_of(g[i]) == 0; ++i) {
    oldg.push_back(g[i]);
    oldginv.push_back(g[i]);
  }
  // Genes in the touched run go to the group of their block; invord fills the groups in reverse,
  // so block maxidx comes first. Example: blocks 2→1, 3→2, 4→3 from 1 2 4 3 5 give 1 2 3 4 5 and 1
  // 4 3 2 5.
  for (int o; i < n && (o = block_of(g[i])) != 0; ++i) {
    ord[o - 1].push_back(g[i]);
    invord[maxidx - o].push_back(g[i]);
  }
  for (int b = 0; b < maxidx; ++b) {
    oldg.insert(oldg.end(), ord[b].begin(), ord[b].end());
    oldginv.insert(oldginv.end(), invord[b].begin(), invord[b].end());
  }
  // After the run every gene must lie outside the blocks; one inside means the genome does not
  // have the shape apply produces, and the program ends with status 1.
  for (; i < n; ++i) {
    const int o = block_of(g[i]);
    if (o != 0) {
      std::cerr << "internal error: tdrl::deapply " << o << " != 0 " << std::endl;
      std::cerr << g << std::endl;
      std::cerr << "tdrl::deapply " << *this;
      std::cerr << "tdrl::deapply orgord ";
      for (int b : _orgord) std::cout << b << " ";
      std::cout << std::endl;
      morvel::model::end_program(1);
    }
    oldg.push_back(g[i]);
    oldginv.push_back(g[i]);
  }

  genom candidate(std::move(oldg), 0, g.get_nmap(), 1);
  genom inverted(std::move(oldginv), 0, g.get_nmap(), 1);
  // A candidate equal to g is no reconstruction (its distance is 0): the
  // reconstruction is the unique candidate at TDRL distance exactly 1.
  const bool d1 = tdrl_distance(candidate, g) == 1;
  const bool invd1 = tdrl_distance(inverted, g) == 1;
  // Exactly one candidate may be at distance 1; both or neither end the program as an internal
  // error.
  if (d1 && invd1) morvel::model::fatal(std::cerr, "internal error: tdrl::deapply equal distance");
  if (!d1 && !invd1) {
    std::cout << "internal error: tdrl::deapply: could not reconstruct tdrl with distance 1"
              << std::endl;
    std::cout << *this;
    morvel::model::end_program(1);
  }
  g = d1 ? candidate : inverted;
}

bool tdrl::equal(const rrrmt* o) const { return o->equal(this); }
bool tdrl::equal(const tdrl* o) const { return o->_t == _t; }
rrrmt* tdrl::intersect(const rrrmt* o, bool prefix) const { return o->intersect(this, prefix); }
rrrmt* tdrl::intersect(const tdrl* o, bool) const {
  return equal(o) ? static_cast<rrrmt*>(clone()) : new emptyscen();
}

// Relabels both sets and rebuilds the block table under the new numbers; a new gene takes the
// block of the old gene that maps to it.
void tdrl::rename(const std::vector<std::vector<int>>& mapping, std::vector<std::string>* nmap,
                  unsigned int mx) {
  for (std::set<int>& s : _t) s = relabel(s, mapping);
  // The new table starts at mx + 1 entries and grows when a mapped gene exceeds that; when several
  // old genes map to one new gene, the one visited last decides its block.
  std::vector<int> blocks(static_cast<std::size_t>(mx) + 1, 0);
  for (std::size_t gene = 0; gene < _orgord.size(); ++gene) {
    if (_orgord[gene] == 0) continue;
    for (int v : mapping[gene]) {
      const std::size_t target = static_cast<std::size_t>(std::abs(v));
      if (target >= blocks.size()) blocks.resize(target + 1, 0);
      blocks[target] = _orgord[gene];
    }
  }
  _orgord = std::move(blocks);
  _nmap = nmap;
}

// Both sets empty: nothing moves, so emptyscen.
rrrmt* tdrl::simplify() {
  if (_t[0].empty() && _t[1].empty()) return new emptyscen();
  // A pattern that is_tdl rejects is rewritten as a transposition of the two sets; a real tdrl
  // stays as a copy.
  if (!realtdl) return new transp(_t, _nmap);
  return clone();
}

int tdrl::type() const { return 3; }
std::string tdrl::typestrg(unsigned int d) const {
  return morvel::model::event_name(kind(), d != 0);
}
std::vector<std::set<int>> tdrl::gene_sets() const { return _t; }
morvel::model::event_kind tdrl::kind() const { return morvel::model::event_kind::tdrl; }
void tdrl::set_gene_sets(std::vector<std::set<int>> sets) { _t = std::move(sets); }
