// Tests of the rearrangement model: the rrrmt interface, emptyscen, ordered
// scenarios, the inversion and transposition events and the TDRL event.

#include "rearrangements.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <memory>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "genom.h"
#include "capture.h"
#include "permutations.h"
#include "tdl.h"

using namespace morvel::model;

namespace {

using owned = std::unique_ptr<rrrmt>;
using gene_sets = std::vector<std::set<int>>;

// Gene names a, b, c, ... for genes 1, 2, 3, ...; entry 0 is the placeholder.
std::vector<std::string> letters() {
  // Index 0 holds a placeholder because genes are numbered from 1, so gene k is named names[k];
  // the 27 entries cover genes 1 to 26.
  std::vector<std::string> names{"INVALID_GENE_0"};
  for (char c = 'a'; c <= 'z'; ++c) names.push_back(std::string(1, c));
  return names;
}
// Genomes and events built with &kNames keep a pointer to this table, as the get_nmap check below
// shows, so it must live for the whole test program.
std::vector<std::string> kNames = letters();

// With a name table the text forms print gene letters instead of numbers.
genom make(const std::vector<int>& v, std::vector<std::string>* names = nullptr) {
  return genom(v, 0, names, 1);
}

// Genes 1 to n with plus signs: the tests compare it with make({1, ..., n}).
genom identity(int n) { return genom(n, 0, false); }

// As the tests show, detail 0 gives the long form ending in a newline and indented by l tabs,
// detail 1 the short name with the genes and no newline (l ignored), higher detail the short name
// only; pquot is placed before each bracket and parenthesis.
std::string text(const rrrmt& r, unsigned int l, unsigned int d, const std::string& pquot = "") {
  std::ostringstream out;
  r.output(out, l, d, pquot);
  return out.str();
}

// The stream operator writes the same text as output at level 0 and detail 0.
std::string longform(const rrrmt& r) {
  std::ostringstream out;
  out << r;
  return out.str();
}

// A list of rearrangements that the test owns (getrrrmt hands out new objects).
struct owned_list {
  std::vector<rrrmt*> items;
  // Deletes every pointer in items, so a test may let getrrrmt or push_back fill the list; items
  // must never hold an object that something else also deletes.
  ~owned_list() {
    for (rrrmt* r : items) delete r;
  }
};

// Type codes as the table below fixes them: 0 empty, 2 transposition, 3 tdrl, 5 ordered, 7
// inversion, 8 inverse transposition.
std::vector<int> types_of(const std::vector<rrrmt*>& list) {
  std::vector<int> types;
  for (const rrrmt* r : list) types.push_back(r->type());
  return types;
}

// --- fatal paths -----------------------------------------------------------

// Lets a fatal end be observed in-process, so that both streams can be
// compared; the death tests check the real exit status separately.

// A death-test pattern that matches exactly `literal` (the whole stderr).
std::string exactly(const std::string& literal) {
  // Each regex metacharacter gets a backslash, and the pattern is anchored at both ends, so "a(b)"
  // becomes ^a\(b\)$ and only the whole stderr text matches.
  std::string re = "^";
  for (char c : literal) {
    if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) re += '\\';
    re += c;
  }
  return re + "$";
}

// --- oracles ---------------------------------------------------------------

// The gene order a TDRL with keep vector `keep` makes of `v`: the genes kept
// in the first copy, in order, then those kept in the second copy.
std::vector<int> keep_result(const std::vector<bool>& keep, const std::vector<int>& v) {
  // Keep TFTF on 1 2 3 4 gives 1 3 from the first copy, then 2 4 from the second: 1 3 2 4.
  std::vector<int> result;
  for (std::size_t i = 0; i < v.size(); ++i)
    if (keep[i]) result.push_back(v[i]);
  for (std::size_t i = 0; i < v.size(); ++i)
    if (!keep[i]) result.push_back(v[i]);
  return result;
}

// Signed inversion of positions i..j of v.
std::vector<int> inverted(std::vector<int> v, int i, int j) {
  // inverted({1, 2, 3}, 0, 1) gives {-2, -1, 3}.
  std::reverse(v.begin() + i, v.begin() + j + 1);
  for (int x = i; x <= j; ++x) v[x] = -v[x];
  return v;
}

// Exchange of the adjacent blocks [a, b) and [b, c) of v.
std::vector<int> exchanged(std::vector<int> v, int a, int b, int c) {
  // rotate moves the element at b to a: exchanged({1, 2, 3, 4}, 0, 1, 3) gives {2, 3, 1, 4}.
  std::rotate(v.begin() + a, v.begin() + b, v.begin() + c);
  return v;
}

// keep_string and keep_vector are inverses for strings of T and F; keep_vector reads any other
// character as false.
std::string keep_string(const std::vector<bool>& keep) {
  std::string s;
  for (bool k : keep) s += k ? 'T' : 'F';
  return s;
}

std::vector<bool> keep_vector(const std::string& s) {
  std::vector<bool> keep;
  for (char c : s) keep.push_back(c == 'T');
  return keep;
}

// Each number is followed by a blank, so "1 -2 " reads cleanly before the keep string in trace
// messages.
std::string genes_string(const std::vector<int>& v) {
  std::string s;
  for (int x : v) s += std::to_string(x) + " ";
  return s;
}

}  // namespace

// ============================================================ type table

struct type_row {
  std::string name;
  // Each call builds a fresh object that the test owns and deletes through the base pointer.
  std::function<rrrmt*()> make;
  int code;
  std::string long_name, short_name;
};

class TypeTable : public ::testing::TestWithParam<type_row> {};

TEST_P(TypeTable, CodeAndNames) {
  const type_row& row = GetParam();
  // owned deletes the new object through rrrmt, even when an expectation fails.
  owned r(row.make());
  EXPECT_EQ(r->type(), row.code);
  EXPECT_EQ(r->typestrg(0), row.long_name);
  // typestrg(0) gives the long name and any nonzero detail the short one; emptyscen and ordered
  // have an empty short name.
  for (unsigned int d : {1u, 2u, 7u}) EXPECT_EQ(r->typestrg(d), row.short_name) << "d=" << d;
}

// The last argument names each instance after its row, so a failure names the class.
INSTANTIATE_TEST_SUITE_P(
    EveryClass, TypeTable,
    ::testing::Values(type_row{"emptyscen", [] { return new emptyscen(); }, 0, "empty", ""},
                      type_row{"ordered", [] { return new ordered(); }, 5, "ordered", ""},
                      type_row{"rev", [] { return new rev(0, 1, identity(3)); }, 7, "inversion",
                               "I"},
                      type_row{"transp",
                               [] {
                                 // The two gene sets are given directly, with no genome, and no
                                 // name table.
                                 return new transp(gene_sets{{1}, {2}}, nullptr);
                               },
                               2, "transposition", "T"},
                      type_row{"revtransp", [] { return new revtransp(0, 0, 1, 1, identity(3)); },
                               8, "inverse transposition", "iT"},
                      type_row{"tdrl", [] { return new tdrl(keep_vector("FTFT"), identity(4)); }, 3,
                               "tdrl", "tdrl"}),
    [](const ::testing::TestParamInfo<type_row>& param_info) { return param_info.param.name; });

// ====================================================== base behaviour

namespace {
// A cost that differs per type, so that getmincost shows it asks the cost
// function about the object itself.
struct type_cost : costfoo {
  // Type plus 0.5 gives each class its own expected cost, so getmincost must pass the object
  // itself to the cost function.
  float operator()(const rrrmt* r) const override { return static_cast<float>(r->type()) + 0.5f; }
};

// One object of each single-event class: rev, transp, revtransp and tdrl.
std::vector<std::function<rrrmt*()>> single_events() {
  return {[] { return new rev(0, 1, identity(4)); },
          [] {
            return new transp(gene_sets{{1}, {2, 3}}, nullptr);
          },
          [] { return new revtransp(0, 1, 2, 2, identity(4)); },
          [] { return new tdrl(keep_vector("FTFT"), identity(4)); }};
}
}  // namespace

TEST(RrrmtBase, SingleEventsKeepTheBaseAnswers) {
  for (const auto& make : single_events()) {
    owned r(make());
    SCOPED_TRACE(longform(*r));
    // Every single event answers as one complete, non-empty event: one alternative, no composite,
    // and length 1 in each mode.
    EXPECT_TRUE(r->iscomplete());
    EXPECT_FALSE(r->isempty());
    EXPECT_FALSE(r->hascomposite());
    EXPECT_EQ(r->nralt(), 1u);
    for (int mode : {1, 2, 3}) EXPECT_EQ(r->length(mode), 1u);

    // For a single event create gives an emptyscen, type 0, unlike ordered::create.
    owned created(r->create());
    EXPECT_EQ(created->type(), 0);

    std::vector<std::vector<rrrmt*>> lists;
    // append adds one new list holding a clone, a separate object with the same text, which the
    // test then owns.
    r->append(lists);
    ASSERT_EQ(lists.size(), 1u);
    ASSERT_EQ(lists[0].size(), 1u);
    owned appended(lists[0][0]);
    EXPECT_NE(appended.get(), r.get());
    EXPECT_EQ(longform(*appended), longform(*r));

    std::vector<rrrmt*> scen;
    // Single events add nothing here; a null cost function is accepted.
    r->getminrrrmt(scen, nullptr);
    EXPECT_TRUE(scen.empty());

    type_cost cost;
    EXPECT_FLOAT_EQ(r->getmincost(&cost), static_cast<float>(r->type()) + 0.5f);
  }
}

TEST(RrrmtBase, ApplyIntoASetRecordsTheResult) {
  owned r(new rev(0, 1, identity(3)));
  genom g = identity(3);
  std::set<genom> seen;
  // The set form applies the event in place and also inserts the resulting genome into the set.
  r->apply(g, seen);
  EXPECT_EQ(g, make({-2, -1, 3}));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(*seen.begin(), make({-2, -1, 3}));
}

TEST(RrrmtBase, OutputWithoutStreamWritesToStandardOutput) {
  owned r(new rev(0, 1, identity(3)));
  // Status -1 means the call returned without ending the process; with no stream the text goes to
  // standard output, here at detail 1 with a quote.
  const outcome o = run_captured([&] { r->output(1, 1, "'"); });
  EXPECT_EQ(o.status, -1);
  EXPECT_EQ(o.out, "I'(1 2 ')");
  EXPECT_EQ(o.err, "");
}

TEST(RrrmtBase, IndexedOutputWritesShortNameAndNumber) {
  owned r(new transp(gene_sets{{1}, {2}}, nullptr));
  // With an index map the output is the short name followed by the number stored for this object,
  // without genes.
  std::map<rrrmt*, unsigned int, HDereferenceLess> index;
  index[r.get()] = 4;
  std::ostringstream out;
  r->output(out, index);
  EXPECT_EQ(out.str(), "T4");
}

TEST(RrrmtBase, StreamOperatorReturnsTheStream) {
  owned r(new rev(0, 0, identity(2)));
  std::ostringstream out;
  // The long form ends in a newline and the stream is returned, so chained insertion carries on
  // after it.
  out << *r << "next";
  EXPECT_EQ(out.str(), "inversion(1 )\nnext");
}

// ============================================================ emptyscen

TEST(Emptyscen, ChangesNothingAndCountsNothing) {
  emptyscen e;
  genom g = make({2, -1, 3});
  // Both directions leave every gene and sign where it was.
  e.apply(g);
  EXPECT_EQ(g, make({2, -1, 3}));
  e.deapply(g);
  EXPECT_EQ(g, make({2, -1, 3}));
  EXPECT_EQ(e.length(1), 0u);
  EXPECT_TRUE(e.iscomplete());
  EXPECT_TRUE(e.isempty());

  owned_list list;
  list.items.push_back(new rev(0, 0, g));
  // getrrrmt appends nothing for an empty scenario, and the item already in the list stays.
  e.getrrrmt(list.items, 3);
  EXPECT_EQ(list.items.size(), 1u);

  std::vector<std::vector<int>> mapping{{}, {3}, {2}, {1}};
  // Renaming has no visible effect: the text is still "Empty".
  e.rename(mapping, &kNames, 3);
  EXPECT_EQ(longform(e), "Empty\n");

  // clone and simplify each return a new emptyscen that the caller must delete.
  owned copy(e.clone());
  EXPECT_EQ(copy->type(), 0);
  EXPECT_NE(copy.get(), &e);
  owned simple(e.simplify());
  EXPECT_EQ(simple->type(), 0);
  EXPECT_NE(simple.get(), &e);
}

TEST(Emptyscen, TextFormIgnoresLevelAndQuote) {
  emptyscen e;
  EXPECT_EQ(longform(e), "Empty\n");
  // Detail 0 prints "Empty" and a newline with no tabs or quote at any level, detail 1 drops the
  // newline, higher detail gives a single blank.
  EXPECT_EQ(text(e, 3, 0, "'"), "Empty\n");
  EXPECT_EQ(text(e, 3, 1, "'"), "Empty");
  EXPECT_EQ(text(e, 3, 2, "'"), " ");
  EXPECT_EQ(text(e, 0, 9), " ");
}

// ============================================================== ordered

namespace {
// Two inversions, an emptyscen and a nested scenario with one transposition:
// three single events in all.
ordered* three_events() {
  // The ordered constructor clones what it is given, so these locals may be deleted on return; the
  // caller owns the result, and its length is 3 because emptyscen counts nothing and the nested
  // scenario counts its one transposition.
  const genom g = identity(5);
  owned a(new rev(0, 1, g)), b(new rev(2, 2, g)), e(new emptyscen());
  owned t(new transp(gene_sets{{4}, {5}}, nullptr));
  owned nested(new ordered(std::vector<rrrmt*>{t.get()}, true));
  // The second argument sets the scenario's complete flag, which iscomplete reads first.
  return new ordered(std::vector<rrrmt*>{a.get(), b.get(), e.get(), nested.get()}, true);
}
}  // namespace

TEST(Ordered, DefaultConstructedIsEmptyAndComplete) {
  // A default scenario has no members and length 0, counts as complete, and apply and deapply
  // change nothing.
  ordered o;
  EXPECT_EQ(o.length(1), 0u);
  EXPECT_TRUE(o.iscomplete());
  EXPECT_TRUE(o.members().empty());
  EXPECT_EQ(longform(o), "ordered[\n] complete=1\n");
  genom g = make({3, 1, 2});
  o.apply(g);
  o.deapply(g);
  EXPECT_EQ(g, make({3, 1, 2}));
}

TEST(Ordered, ListConstructorClonesTheElementsAsTheyAre) {
  const genom g = identity(4);
  owned a(new rev(0, 1, g)), e(new emptyscen());
  owned nested(new ordered(std::vector<rrrmt*>{a.get()}, true));
  const std::vector<rrrmt*> list{a.get(), e.get(), nested.get()};
  {
    // The false flag makes the scenario incomplete; each member is a new object of the same type,
    // nested scenarios included.
    ordered o(list, false);
    ASSERT_EQ(o.members().size(), 3u);
    EXPECT_EQ(types_of(o.members()), (std::vector<int>{7, 0, 5}));
    for (std::size_t i = 0; i < list.size(); ++i) EXPECT_NE(o.members()[i], list[i]);
    EXPECT_FALSE(o.iscomplete());
  }
  // The scenario is gone; the caller's elements are still intact.
  EXPECT_EQ(longform(*a), "inversion(1 2 )\n");
  // o's destructor freed only its clones, so the caller's objects still print and count as before.
  EXPECT_EQ(nested->length(1), 1u);
}

TEST(Ordered, CopyConstructorIsDeepAndKeepsTheFlag) {
  owned a(new rev(0, 1, identity(3)));
  auto* original = new ordered(std::vector<rrrmt*>{a.get()}, false);
  // Copying clones every member, so deleting the original leaves the copy whole, including its
  // false flag.
  ordered copy(*original);
  EXPECT_NE(copy.members()[0], original->members()[0]);
  delete original;
  EXPECT_FALSE(copy.iscomplete());
  EXPECT_EQ(longform(copy), "ordered[\n\tinversion(1 2 )\n] complete=0\n");
}

TEST(Ordered, PushBackTakesOwnershipWithoutCopying) {
  auto* o = new ordered();
  rrrmt* r = new rev(0, 0, identity(2));
  // push_back stores the given pointer itself, so o now owns r and deletes it.
  o->push_back(r);
  ASSERT_EQ(o->members().size(), 1u);
  EXPECT_EQ(o->members()[0], r);
  EXPECT_EQ(o->length(1), 1u);
  delete o;  // deletes r as well; the sanitizer build reports a leak otherwise
}

TEST(Ordered, ApplyRunsMembersInListOrderAndDeapplyUndoesThem) {
  const genom start = identity(4);
  // Gene 1 is next to genes {3, 4} only after the first exchange: in any
  // other order the second exchange would throw.
  owned a(new transp(gene_sets{{1}, {2}}, nullptr));
  owned t(new transp(gene_sets{{1}, {3, 4}}, nullptr));
  ordered o(std::vector<rrrmt*>{a.get(), t.get()}, true);
  genom g = start;
  // {1} and {2} swap to give 2 1 3 4, then {1} and {3, 4} swap to give 2 3 4 1.
  o.apply(g);
  EXPECT_EQ(g, make({2, 3, 4, 1}));
  // Undoing the first exchange first would fail, since 1 and 2 are no longer adjacent, so deapply
  // must run the members in reverse order.
  o.deapply(g);
  EXPECT_EQ(g, start);
}

TEST(Ordered, DeapplySkipsIncompleteMembersButApplyDoesNot) {
  const genom start = identity(4);
  owned a(new rev(0, 1, start));
  owned b(new rev(3, 3, start));
  owned incomplete(new ordered(std::vector<rrrmt*>{b.get()}, false));
  ordered outer(std::vector<rrrmt*>{a.get(), incomplete.get()}, true);

  genom g = start;
  // a inverts positions 0 to 1 to give -2 -1 3 4, and the incomplete member still inverts gene 4.
  outer.apply(g);
  EXPECT_EQ(g, make({-2, -1, 3, -4}));
  // An incomplete member is skipped when the outer scenario undoes its members.
  outer.deapply(g);
  EXPECT_EQ(g, make({1, 2, 3, -4})) << "only the complete member is undone";
  // Called directly, the scenario ignores its own false flag.
  incomplete->deapply(g);
  EXPECT_EQ(g, start) << "called directly, the incomplete scenario undoes its members";
}

TEST(Ordered, CloneIsADeepCopy) {
  auto* o = three_events();
  // The clone must survive deleting the original and keep its text and its three events.
  owned copy(o->clone());
  const std::string before = longform(*o);
  delete o;
  EXPECT_EQ(copy->type(), 5);
  EXPECT_EQ(longform(*copy), before);
  EXPECT_EQ(copy->length(1), 3u);
}

TEST(Ordered, CreateGivesAnEmptyCompleteScenario) {
  owned a(new rev(0, 0, identity(1)));
  ordered incomplete(std::vector<rrrmt*>{a.get()}, false);
  // create gives an empty, complete ordered scenario whatever the receiver holds or its flag says.
  owned created(incomplete.create());
  EXPECT_EQ(created->type(), 5);
  EXPECT_EQ(created->length(1), 0u);
  EXPECT_TRUE(created->iscomplete());
  EXPECT_EQ(longform(*created), "ordered[\n] complete=1\n");
}

TEST(Ordered, GetrrrmtFlattensAndAppendsEachTime) {
  owned_list list;
  list.items.push_back(new rev(0, 0, identity(1)));  // already there; must stay
  auto* o = three_events();
  // getrrrmt appends clones of the single events, descends into nested scenarios and skips
  // emptyscen; the leading 7 is the item that was already there.
  o->getrrrmt(list.items, 3);
  EXPECT_EQ(types_of(list.items), (std::vector<int>{7, 7, 7, 2}));
  // A second call appends again rather than replacing; mode 1 lists the same three events here.
  o->getrrrmt(list.items, 1);
  EXPECT_EQ(types_of(list.items), (std::vector<int>{7, 7, 7, 2, 7, 7, 2}));
  for (const rrrmt* r : list.items)
    for (const rrrmt* m : o->members()) EXPECT_NE(r, m);
  delete o;
  // The clones outlive the scenario.
  EXPECT_EQ(longform(*list.items[1]), "inversion(1 2 )\n");
  EXPECT_EQ(longform(*list.items[2]), "inversion(3 )\n");
  EXPECT_EQ(longform(*list.items[3]), "transposition(4 ,5 ,)\n");
}

TEST(Ordered, IscompleteAsksFlagThenMembers) {
  owned a(new rev(0, 0, identity(1)));
  owned incomplete(new ordered(std::vector<rrrmt*>{a.get()}, false));
  // The flag is asked first; with a true flag, any incomplete member makes the whole scenario
  // incomplete, and an empty list counts as complete.
  EXPECT_FALSE(ordered(std::vector<rrrmt*>{a.get()}, false).iscomplete());
  EXPECT_TRUE(ordered(std::vector<rrrmt*>{a.get()}, true).iscomplete());
  EXPECT_FALSE(ordered(std::vector<rrrmt*>{a.get(), incomplete.get()}, true).iscomplete());
  EXPECT_TRUE(ordered(std::vector<rrrmt*>{}, true).iscomplete());
}

TEST(Ordered, LengthCountsSingleEvents) {
  owned o(three_events());
  // Every mode counts the same three events: emptyscen adds nothing, the nested scenario adds its
  // one event.
  for (int mode : {1, 2, 3}) EXPECT_EQ(o->length(mode), 3u);
  EXPECT_EQ(ordered().length(1), 0u);
}

TEST(Ordered, RenameReachesNestedMembers) {
  owned o(three_events());
  // 1<->5, 2<->4, 3 stays.
  const std::vector<std::vector<int>> mapping{{}, {5}, {4}, {3}, {2}, {1}};
  o->rename(mapping, &kNames, 5);
  EXPECT_EQ(longform(*o),
            "ordered[\n"
            "\tinversion(d e )\n"
            ",\tinversion(c )\n"
            ",Empty\n"
            ",\tordered[\n"
            "\t\ttransposition(a ,b ,)\n"
            "\t] complete=1\n"
            "] complete=1\n");
}

// --- simplify --------------------------------------------------------------

TEST(OrderedSimplify, NoMembersGivesEmptyscen) {
  ordered o;
  // With no members simplify returns an emptyscen rather than an empty ordered scenario.
  owned s(o.simplify());
  EXPECT_EQ(s->type(), 0);
}

TEST(OrderedSimplify, OnlyMemberGivesItsSimplification) {
  const genom g = identity(5);
  owned a(new rev(1, 3, g));
  // A single member comes back as its own simplification, a new object not wrapped in ordered,
  // whatever the flag.
  ordered one_rev(std::vector<rrrmt*>{a.get()}, false);
  owned s(one_rev.simplify());
  EXPECT_EQ(s->type(), 7);
  EXPECT_EQ(longform(*s), "inversion(2 3 4 )\n");
  EXPECT_NE(s.get(), one_rev.members()[0]);

  // A TDRL that moves one block simplifies to a transposition.
  owned t(new tdrl(keep_vector("FFTTT"), g));
  ordered one_tdrl(std::vector<rrrmt*>{t.get()}, true);
  owned st(one_tdrl.simplify());
  EXPECT_EQ(st->type(), 2);
  EXPECT_EQ(longform(*st), "transposition(1 2 ,3 4 5 ,)\n");
  EXPECT_EQ(one_tdrl.members()[0]->type(), 3) << "the receiver is unchanged";
}

TEST(OrderedSimplify, FlattensNestingAndKeepsEmptyMembers) {
  const genom g = identity(6);
  owned a(new rev(0, 0, g)), b(new rev(1, 1, g)), c(new rev(2, 2, g)), d(new rev(3, 3, g));
  owned e(new emptyscen());
  owned two(new ordered(std::vector<rrrmt*>{a.get(), b.get()}, true));
  owned deeper(new ordered(std::vector<rrrmt*>{two.get(), c.get()}, true));

  struct row {
    std::string name;
    std::vector<rrrmt*> members;
    std::vector<int> types;
  };
  // Nested scenarios are flattened in order at every depth, and emptyscen members are kept.
  const std::vector<row> rows{
      {"nested pair and a third event", {two.get(), d.get()}, {7, 7, 7}},
      {"two levels of nesting", {deeper.get(), d.get()}, {7, 7, 7, 7}},
      {"emptyscen member stays", {a.get(), e.get()}, {7, 0}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    ordered o(r.members, false);
    const std::string before = longform(o);
    owned s(o.simplify());
    ASSERT_EQ(s->type(), 5);
    const auto* flat = static_cast<const ordered*>(s.get());
    EXPECT_EQ(types_of(flat->members()), r.types);
    EXPECT_TRUE(flat->iscomplete()) << "the receiver's flag is not carried over";
    EXPECT_EQ(longform(o), before) << "the receiver is unchanged";
    // The flattened scenario must act on the genome exactly as the original does.
    genom x = g, y = g;
    o.apply(x);
    s->apply(y);
    EXPECT_EQ(x, y);
  }
}

TEST(OrderedSimplify, NestedScenarioWithOneMemberComesBackAsThatEvent) {
  const genom g = identity(3);
  owned a(new rev(0, 0, g)), b(new rev(1, 2, g));
  // Inside an outer scenario a one-member scenario is flattened to its event, while the outer one
  // stays ordered.
  owned single(new ordered(std::vector<rrrmt*>{a.get()}, true));
  ordered o(std::vector<rrrmt*>{single.get(), b.get()}, true);
  owned s(o.simplify());
  ASSERT_EQ(s->type(), 5);
  EXPECT_EQ(longform(*s), "ordered[\n\tinversion(1 )\n,\tinversion(2 3 )\n] complete=1\n");
}

// --- text form -------------------------------------------------------------

TEST(OrderedText, LongFormPutsTheCommaBeforeTheNextMember) {
  const genom g = make({1, 2, 3}, &kNames);
  owned a(new rev(0, 1, g)), b(new rev(2, 2, g));
  ordered o(std::vector<rrrmt*>{a.get(), b.get()}, false);
  // Members after the first start with the comma, one tab deeper than the scenario, and the flag
  // follows the closing bracket.
  EXPECT_EQ(longform(o), "ordered[\n\tinversion(a b )\n,\tinversion(c )\n] complete=0\n");
}

TEST(OrderedText, EveryDetailLevel) {
  const genom g = identity(3);
  owned a(new rev(0, 1, g)), b(new rev(2, 2, g)), e(new emptyscen());
  owned t(new transp(gene_sets{{1}, {2}}, nullptr));
  owned nested(new ordered(std::vector<rrrmt*>{t.get()}, true));
  ordered two(std::vector<rrrmt*>{a.get(), b.get()}, true);
  ordered with_empty(std::vector<rrrmt*>{a.get(), e.get()}, true);
  ordered with_nested(std::vector<rrrmt*>{a.get(), nested.get()}, false);
  ordered none;

  struct row {
    std::string name;
    const ordered* o;
    unsigned int l, d;
    std::string pquot, expected;
  };
  // Detail 0 indents every nesting level by one more tab, detail 1 uses brackets and commas and
  // ignores the level, detail 2 keeps only short names; emptyscen shows as "Empty" at detail 1 and
  // as a blank at detail 2.
  const std::vector<row> rows{
      {"d0 at level 1", &two, 1, 0, "",
       "\tordered[\n\t\tinversion(1 2 )\n,\t\tinversion(3 )\n\t] complete=1\n"},
      {"d1", &two, 0, 1, "", "[I(1 2 ),I(3 )]"},
      {"d1 ignores the level", &two, 3, 1, "", "[I(1 2 ),I(3 )]"},
      {"d2", &two, 0, 2, "", "[I,I]"},
      {"d0 quoted", &two, 0, 0, "'",
       "ordered'[\n\tinversion'(1 2 ')\n,\tinversion'(3 ')\n'] complete=1\n"},
      {"d1 quoted", &two, 0, 1, "'", "'[I'(1 2 '),I'(3 ')']"},
      {"emptyscen member d0", &with_empty, 0, 0, "",
       "ordered[\n\tinversion(1 2 )\n,Empty\n] complete=1\n"},
      {"emptyscen member d1", &with_empty, 0, 1, "", "[I(1 2 ),Empty]"},
      {"emptyscen member d2", &with_empty, 0, 2, "", "[I, ]"},
      {"nested d0", &with_nested, 0, 0, "",
       "ordered[\n\tinversion(1 2 )\n,\tordered[\n\t\ttransposition(1 ,2 ,)\n\t] "
       "complete=1\n] complete=0\n"},
      {"nested d1", &with_nested, 0, 1, "", "[I(1 2 ),[T(1 ,2 ,)]]"},
      {"nested d2", &with_nested, 0, 2, "", "[I,[T]]"},
      {"no members d1", &none, 0, 1, "", "[]"},
  };
  for (const row& r : rows) EXPECT_EQ(text(*r.o, r.l, r.d, r.pquot), r.expected) << r.name;
}

// ========================================== inversions and transpositions

TEST(Rev, ConstructorTakesGeneNumbersOfThePositions) {
  // Positions 0 to 2 of 2 -1 3 hold genes {1, 2, 3}, printed in ascending order; apply inverts the
  // stretch holding those genes, giving -3 1 -2, and a second apply restores it.
  const genom g = make({2, -1, 3});
  rev r(0, 2, g);
  EXPECT_EQ(longform(r), "inversion(1 2 3 )\n");
  genom x = g;
  r.apply(x);
  EXPECT_EQ(x, make({-3, 1, -2}));
  r.apply(x);
  EXPECT_EQ(x, g);

  // Position 1 holds gene 1 (as -1); inverting it gives 2 1 3.
  rev one(1, 1, g);
  EXPECT_EQ(longform(one), "inversion(1 )\n");
  x = g;
  one.apply(x);
  EXPECT_EQ(x, make({2, 1, 3}));
  one.deapply(x);
  EXPECT_EQ(x, g);
}

TEST(Rev, EventDoesNotDependOnTheGenomeAfterwards) {
  auto* g = new genom(make({4, -2, 1, 3}, &kNames));
  // The event keeps genes 2 and 1, not positions; on -1 2 3 4 they stand at positions 0 to 1 and
  // become -2 1.
  rev r(1, 2, *g);
  delete g;
  genom x = make({-1, 2, 3, 4});
  r.apply(x);
  EXPECT_EQ(x, make({-2, 1, 3, 4}));
  EXPECT_EQ(longform(r), "inversion(a b )\n");
}

TEST(Transp, SetsAreHeldInLexicographicOrder) {
  // Sets {2, 3} and {1} are stored as {1}, {2, 3}; apply exchanges the adjacent stretches holding
  // them wherever they stand, so a second apply swaps them back.
  transp t(gene_sets{{2, 3}, {1}}, nullptr);
  EXPECT_EQ(longform(t), "transposition(1 ,2 3 ,)\n");
  genom g = identity(4);
  t.apply(g);
  EXPECT_EQ(g, make({2, 3, 1, 4}));
  t.apply(g);
  EXPECT_EQ(g, identity(4));
  t.apply(g);
  t.deapply(g);
  EXPECT_EQ(g, identity(4));
}

TEST(Transp, ApplyOnSeparatedStretchesThrows) {
  transp t(gene_sets{{1}, {3}}, nullptr);
  genom g = identity(4);
  // {1} and {3} are separated by gene 2, and {1, 3} is not one stretch in 1 2 3 4; each failure
  // throws its own exception and leaves the genome unchanged.
  EXPECT_THROW(t.apply(g), NonConsecutiveIntervalsException);
  EXPECT_EQ(g, identity(4));
  transp split(gene_sets{{1, 3}, {2}}, nullptr);
  genom h = make({1, 2, 3, 4});
  EXPECT_THROW(split.apply(h), NoIntervalException);
  EXPECT_EQ(h, identity(4));
}

TEST(Revtransp, ExamplesInBothDirections) {
  const genom start = identity(4);
  // Positions 0 to 1 are inverted and moved behind positions 2 to 3, giving 3 4 -2 -1; applying
  // again inverts -2 -1 back and moves it in front.
  revtransp right(0, 1, 2, 3, start);
  EXPECT_EQ(longform(right), "inverse transposition(1 2 ,3 4 ,)\n");
  genom g = start;
  right.apply(g);
  EXPECT_EQ(g, make({3, 4, -2, -1}));
  right.apply(g);
  EXPECT_EQ(g, start);

  // Here the stretch at 2 to 3 is inverted and placed before 1 2, giving -4 -3 1 2.
  revtransp left(2, 3, 0, 1, start);
  EXPECT_EQ(longform(left), "inverse transposition(3 4 ,1 2 ,)\n");
  g = start;
  left.apply(g);
  EXPECT_EQ(g, make({-4, -3, 1, 2}));
  left.deapply(g);
  EXPECT_EQ(g, start);
}

TEST(Revtransp, ConstructorAcceptsNonAdjacentStretches) {
  // The constructor takes stretches that are not next to each other; only sorting, sign and bounds
  // are checked.
  revtransp far(0, 0, 3, 3, identity(4));
  EXPECT_EQ(longform(far), "inverse transposition(1 ,4 ,)\n");
}

// Random signed permutations against an oracle that works on positions.
TEST(SingleEvents, ApplyMatchesPositionOracleAndTwiceRestores) {
  std::mt19937 rng(20240611);
  for (int round = 0; round < 400; ++round) {
    const int n = 2 + static_cast<int>(rng() % 9);
    const std::vector<int> v = random_signed_permutation(n, rng);
    const genom g = make(v);
    // Three cut points a < b < c bound two adjacent blocks [a, b) and [b, c).
    std::vector<int> cuts(n + 1);
    std::iota(cuts.begin(), cuts.end(), 0);
    std::shuffle(cuts.begin(), cuts.end(), rng);
    std::sort(cuts.begin(), cuts.begin() + 3);
    const int a = cuts[0], b = cuts[1], c = cuts[2];
    SCOPED_TRACE(genes_string(v) + "cuts " + std::to_string(a) + "," + std::to_string(b) + "," +
                 std::to_string(c));

    std::vector<std::pair<owned, std::vector<int>>> cases;
    cases.emplace_back(owned(new rev(a, c - 1, g)), inverted(v, a, c - 1));
    std::set<int> left, right;
    for (int x = a; x < b; ++x) left.insert(std::abs(v[x]));
    for (int x = b; x < c; ++x) right.insert(std::abs(v[x]));
    // The order of the two sets does not matter, since transp sorts them.
    cases.emplace_back(owned(new transp(gene_sets{right, left}, nullptr)), exchanged(v, a, b, c));
    // Invert the left block and move it behind the right one ...
    cases.emplace_back(owned(new revtransp(a, b - 1, b, c - 1, g)),
                       exchanged(inverted(v, a, b - 1), a, b, c));
    // ... or invert the right block and move it in front of the left one.
    cases.emplace_back(owned(new revtransp(b, c - 1, a, b - 1, g)),
                       exchanged(inverted(v, b, c - 1), a, b, c));

    for (const auto& [event, expected] : cases) {
      SCOPED_TRACE(longform(*event));
      genom x = g;
      event->apply(x);
      ASSERT_EQ(x, make(expected));
      genom y = x;
      event->apply(y);
      // Each of these events applied twice gives the start again, and deapply undoes apply.
      ASSERT_EQ(y, g) << "applied twice";
      event->deapply(x);
      ASSERT_EQ(x, g) << "apply then deapply";
    }
  }
}

TEST(SingleEvents, CloneGetrrrmtAndSimplifyHandOutIndependentCopies) {
  for (const auto& make_event : single_events()) {
    owned r(make_event());
    const std::string before = longform(*r);
    owned copy(r->clone());
    // clone, simplify and getrrrmt each give a new object with the same text, which the caller
    // must delete.
    owned simple(r->simplify());
    EXPECT_NE(copy.get(), r.get());
    EXPECT_EQ(copy->type(), r->type());
    EXPECT_EQ(longform(*copy), before);
    EXPECT_NE(simple.get(), r.get());
    EXPECT_EQ(simple->type(), r->type());
    EXPECT_EQ(longform(*simple), before);
    for (int mode : {1, 2, 3}) {
      owned_list list;
      r->getrrrmt(list.items, mode);
      ASSERT_EQ(list.items.size(), 1u);
      EXPECT_NE(list.items[0], r.get());
      EXPECT_EQ(longform(*list.items[0]), before);
    }
    // Relabelling the copy leaves the original alone.
    const std::vector<std::vector<int>> mapping{{}, {4}, {3}, {2}, {1}};
    copy->rename(mapping, &kNames, 4);
    EXPECT_EQ(longform(*r), before);
    EXPECT_NE(longform(*copy), before);
  }
}

// --- constructor failures --------------------------------------------------

struct failure_row {
  std::string name;
  std::function<void()> construct;
  std::string message;
};

namespace {
std::vector<failure_row> constructor_failures() {
  // Each message names the first failed check: rev checks sign, then order, then bounds; revtransp
  // checks sign, then order, then bounds; transp needs exactly two sets.
  return {
      {"rev unsorted", [] { rev(2, 1, identity(3)); },
       "cannot construct inversion with end index 1 < start index 2"},
      {"rev negative start", [] { rev(-1, 2, identity(3)); },
       "cannot construct inversion with negative indicees: -1,2"},
      {"rev negative end before unsorted", [] { rev(3, -2, identity(5)); },
       "cannot construct inversion with negative indicees: 3,-2"},
      {"rev beyond the end", [] { rev(0, 3, identity(3)); },
       "cannot construct inversion exeeding the genome boundaries (3): 0,3"},
      {"rev unsorted before boundaries", [] { rev(7, 5, identity(3)); },
       "cannot construct inversion with end index 5 < start index 7"},
      {"revtransp beyond the end", [] { revtransp(0, 0, 1, 4, identity(4)); },
       "cannot construct inverse transposition exeeding the genome boundaries: (4): 0,0,1,4"},
      {"revtransp j beyond the end", [] { revtransp(2, 4, 0, 1, identity(4)); },
       "cannot construct inverse transposition exeeding the genome boundaries: (4): 2,4,0,1"},
      {"revtransp unsorted first", [] { revtransp(1, 0, 2, 3, identity(4)); },
       "cannot construct inverse transposition with unsorted indices: 1,0,2,3"},
      {"revtransp unsorted second before boundaries", [] { revtransp(0, 1, 9, 2, identity(4)); },
       "cannot construct inverse transposition with unsorted indices: 0,1,9,2"},
      {"revtransp negative", [] { revtransp(0, 1, 2, -3, identity(4)); },
       "cannot construct inverse transposition with negative indices: 0,1,2,-3"},
      {"revtransp negative before unsorted", [] { revtransp(-1, -2, 5, 0, identity(4)); },
       "cannot construct inverse transposition with negative indices: -1,-2,5,0"},
      {"transp three sets",
       [] {
         transp(gene_sets{{1}, {2}, {3}}, nullptr);
       },
       "internal error: transp::transp() called with 3 sets"},
      {"transp one set",
       [] {
         transp(gene_sets{{1, 2}}, nullptr);
       },
       "internal error: transp::transp() called with 1 sets"},
      {"transp no set", [] { transp(gene_sets{}, nullptr); },
       "internal error: transp::transp() called with 0 sets"},
  };
}
}  // namespace

TEST(ConstructorFailures, MessageOnStandardErrorAndStatusOne) {
  for (const failure_row& row : constructor_failures()) {
    SCOPED_TRACE(row.name);
    // run_captured observes the fatal end in-process: status 1, the message and a newline on
    // stderr, nothing on stdout.
    const outcome o = run_captured(row.construct);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, row.message + "\n");
    EXPECT_EQ(o.out, "");
  }
}

TEST(ConstructorFailuresDeathTest, EndTheProcessWithStatusOne) {
  for (const failure_row& row : constructor_failures()) {
    SCOPED_TRACE(row.name);
    // The death test runs the construction in a child process and checks the real exit code and
    // the whole stderr text.
    EXPECT_EXIT(row.construct(), ::testing::ExitedWithCode(1), exactly(row.message + "\n"));
  }
}

// --- rename ----------------------------------------------------------------

TEST(SingleEventRename, RelabelsThroughAbsoluteValues) {
  const genom g = identity(4);
  // 1 -> 3, 2 -> 1, 3 -> 2, 4 -> 4, once with positive and once with negative
  // entries: signs in the mapping are ignored.
  const std::vector<std::vector<int>> positive{{}, {3}, {1}, {2}, {4}};
  const std::vector<std::vector<int>> negative{{}, {-3}, {-1}, {2}, {-4}};
  // Only the absolute value of each mapping entry counts: genes {1, 2} become {3, 1}, printed as
  // "1 3".
  for (const auto* mapping : {&positive, &negative}) {
    rev r(0, 1, g);
    r.rename(*mapping, nullptr, 4);
    EXPECT_EQ(longform(r), "inversion(1 3 )\n");

    // The sets are re-sorted: {1}, {2, 3} become {3}, {1, 2}, held as {1, 2}, {3}.
    transp t(gene_sets{{1}, {2, 3}}, nullptr);
    t.rename(*mapping, nullptr, 4);
    EXPECT_EQ(longform(t), "transposition(1 2 ,3 ,)\n");

    // The inverted stretch stays first even when it now sorts last.
    revtransp rt(0, 0, 1, 2, g);
    rt.rename(*mapping, nullptr, 4);
    EXPECT_EQ(longform(rt), "inverse transposition(3 ,1 2 ,)\n");
  }
}

TEST(SingleEventRename, ListsAreUnitedAndNameTableReplaced) {
  rev r(0, 1, make({1, 2}, &kNames));
  EXPECT_EQ(longform(r), "inversion(a b )\n");
  // Gene 1 maps to 5 and 6, gene 2 to 6, and the results are united into {5, 6}, printed "t u"
  // from the new table; next genes 5 and 6 both map to 1, and with no table it prints as a number.
  const std::vector<std::vector<int>> mapping{{}, {5, -6}, {6}};
  std::vector<std::string> other{"INVALID_GENE_0", "p", "q", "r", "s", "t", "u"};
  r.rename(mapping, &other, 6);
  EXPECT_EQ(longform(r), "inversion(t u )\n");
  r.rename(std::vector<std::vector<int>>{{}, {}, {}, {}, {}, {1}, {1}}, nullptr, 6);
  EXPECT_EQ(longform(r), "inversion(1 )\n");
}

TEST(SingleEventRename, RenamedEventActsOnTheRelabelledGenome) {
  revtransp rt(1, 2, 3, 3, identity(5));
  // gene x becomes 6 - x
  const std::vector<std::vector<int>> mapping{{}, {5}, {4}, {3}, {2}, {1}};
  // After x becomes 6 - x the event moves genes {4, 3} behind {2}: 5 4 3 2 1 turns into 5 2 -3 -4
  // 1.
  rt.rename(mapping, nullptr, 5);
  genom g = make({5, 4, 3, 2, 1});
  rt.apply(g);
  EXPECT_EQ(g, make({5, 2, -3, -4, 1}));
}

// --- text forms ------------------------------------------------------------

TEST(SingleEventText, EveryDetailLevelWithAndWithoutNames) {
  const genom named = make({1, 2, 3}, &kNames);
  const genom plain = identity(3);
  owned rn(new rev(0, 2, named)), rp(new rev(0, 2, plain));
  owned tn(new transp(gene_sets{{1}, {2, 3}}, &kNames)),
      tp(new transp(gene_sets{{1}, {2, 3}}, nullptr));
  owned itn(new revtransp(1, 2, 0, 0, named)), itp(new revtransp(1, 2, 0, 0, plain));
  // Genes print in numeric order, so 10 comes after 1, not as text would sort it.
  owned wide(new rev(0, 1, make({1, 10, 2, 3, 4, 5, 6, 7, 8, 9})));

  struct row {
    const rrrmt* r;
    unsigned int l, d;
    std::string pquot, expected;
  };
  const std::vector<row> rows{
      {rn.get(), 0, 0, "", "inversion(a b c )\n"},
      {rp.get(), 0, 0, "", "inversion(1 2 3 )\n"},
      {rn.get(), 2, 0, "", "\t\tinversion(a b c )\n"},
      {rn.get(), 2, 1, "", "I(a b c )"},
      {rn.get(), 2, 2, "", "I"},
      {rn.get(), 0, 5, "", "I"},
      {rn.get(), 0, 0, "\"", "inversion\"(a b c \")\n"},
      {tn.get(), 0, 0, "", "transposition(a ,b c ,)\n"},
      {tp.get(), 1, 0, "", "\ttransposition(1 ,2 3 ,)\n"},
      {tp.get(), 1, 1, "", "T(1 ,2 3 ,)"},
      {tp.get(), 0, 2, "", "T"},
      {itn.get(), 0, 0, "", "inverse transposition(b c ,a ,)\n"},
      {itp.get(), 0, 0, "", "inverse transposition(2 3 ,1 ,)\n"},
      {itp.get(), 3, 1, "'", "iT'(2 3 ,1 ,')"},
      {itp.get(), 3, 2, "'", "iT"},
      {wide.get(), 0, 0, "", "inversion(1 10 )\n"},
  };
  for (const row& r : rows)
    EXPECT_EQ(text(*r.r, r.l, r.d, r.pquot), r.expected)
        << "l=" << r.l << " d=" << r.d << " pquot=" << r.pquot;
}

// ================================================================= tdrl

struct keep_row {
  std::string keep;  // T keeps a gene in the first copy, F in the second
  std::vector<int> genome;
  std::string sets;  // the d = 1 text form
  // blocks is the block table indexed by gene number: 0 for entry 0 and for genes outside the
  // event, otherwise the run number counted from 1.
  std::vector<int> blocks;
  // real is what is_real must return: true in these rows only when more than two blocks move.
  bool real;
  std::vector<int> applied;
};

// Lets gtest print a row as its keep string and genome in failure messages.
void PrintTo(const keep_row& row, std::ostream* os) {
  *os << row.keep << " on " << genes_string(row.genome);
}

class TdrlKeepVector : public ::testing::TestWithParam<keep_row> {};

TEST_P(TdrlKeepVector, SetsBlocksAndApply) {
  const keep_row& row = GetParam();
  const genom g = make(row.genome);
  tdrl t(keep_vector(row.keep), g);
  EXPECT_EQ(text(t, 0, 1), row.sets);
  EXPECT_EQ(t.block_table(), row.blocks);
  EXPECT_EQ(t.is_real(), row.real);
  genom x = g;
  t.apply(x);
  EXPECT_EQ(x, make(row.applied));
  // The definition of the event: first-copy genes, then second-copy genes.
  EXPECT_EQ(x, make(keep_result(keep_vector(row.keep), row.genome)));
}

// In the TTFTFTFF row the event spans positions 2 to 5, genes 6 -5 4 -3 with keep F T F T, so they
// fall into blocks 1 to 4: the table reads 4 3 2 1 at genes 3 to 6, and the sets are {3, 5} and
// {4, 6}.
INSTANTIATE_TEST_SUITE_P(
    Shapes, TdrlKeepVector,
    ::testing::Values(
        keep_row{"TTTT", {1, 2, 3, 4}, "tdrl(,,)", {0, 0, 0, 0, 0}, false, {1, 2, 3, 4}},
        keep_row{"FFFF", {1, 2, 3, 4}, "tdrl(,,)", {0, 0, 0, 0, 0}, false, {1, 2, 3, 4}},
        keep_row{"T", {1}, "tdrl(,,)", {0, 0}, false, {1}},
        keep_row{"F", {1}, "tdrl(,,)", {0, 0}, false, {1}},
        // true prefix, false suffix: one change from true to false, nothing moves
        keep_row{"TTFF", {2, -1, 4, 3}, "tdrl(,,)", {0, 0, 0, 0, 0}, false, {2, -1, 4, 3}},
        // one change from false to true: a transposition
        keep_row{"FFTTT",
                 {1, 2, 3, 4, 5},
                 "tdrl(3 4 5 ,1 2 ,)",
                 {0, 1, 1, 2, 2, 2},
                 false,
                 {3, 4, 5, 1, 2}},
        keep_row{"FT", {1, 2}, "tdrl(2 ,1 ,)", {0, 1, 2}, false, {2, 1}},
        keep_row{
            "TFFTF", {1, 2, 3, 4, 5}, "tdrl(4 ,2 3 ,)", {0, 0, 1, 1, 2, 0}, false, {1, 4, 2, 3, 5}},
        // several changes
        keep_row{"TFTFTF",
                 {1, 2, 3, 4, 5, 6},
                 "tdrl(3 5 ,2 4 ,)",
                 {0, 0, 1, 2, 3, 4, 0},
                 true,
                 {1, 3, 5, 2, 4, 6}},
        keep_row{"FTFT", {1, 2, 3, 4}, "tdrl(2 4 ,1 3 ,)", {0, 1, 2, 3, 4}, true, {2, 4, 1, 3}},
        keep_row{"FFTFTTF",
                 {1, 2, 3, 4, 5, 6, 7},
                 "tdrl(3 5 6 ,1 2 4 ,)",
                 {0, 1, 1, 2, 3, 4, 4, 0},
                 true,
                 {3, 5, 6, 1, 2, 4, 7}},
        // true prefix and false suffix around a genuine TDRL; signed genes,
        // sets by gene number, blocks indexed by gene number
        keep_row{"TTFTFTFF",
                 {8, -7, 6, -5, 4, -3, 2, -1},
                 "tdrl(3 5 ,4 6 ,)",
                 {0, 0, 0, 4, 3, 2, 1, 0, 0},
                 true,
                 {8, -7, -5, -3, 6, 4, 2, -1}},
        keep_row{
            "FTFT", {-3, 1, -2, 4}, "tdrl(1 4 ,2 3 ,)", {0, 2, 3, 1, 4}, true, {1, 4, -3, -2}}),
    [](const ::testing::TestParamInfo<keep_row>& param_info) {
      // Each instance is named from the keep string and its index, since the same keep string can
      // appear in two rows.
      return param_info.param.keep + "_" + std::to_string(param_info.index);
    });

TEST(Tdrl, TextFormAtEveryDetailLevel) {
  const genom named = make({1, 2, 3, 4, 5, 6}, &kNames);
  tdrl t(keep_vector("TFTFTF"), named);
  // Unlike the other events, tdrl prints its sets at detail 1 and its long name as its short one.
  EXPECT_EQ(longform(t), "tdrl(c e ,b d ,)\n");
  EXPECT_EQ(text(t, 2, 0), "\t\ttdrl(c e ,b d ,)\n");
  EXPECT_EQ(text(t, 2, 1), "tdrl(c e ,b d ,)");
  EXPECT_EQ(text(t, 2, 2), "tdrl");
  EXPECT_EQ(text(t, 0, 1, "'"), "tdrl'(c e ,b d ,')");

  // Sets in ascending gene number, not in genome order; numbers unpadded.
  tdrl p(keep_vector("TFFTTFFFFFFF"), make({12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));
  EXPECT_EQ(longform(p), "tdrl(8 9 ,10 11 ,)\n");

  tdrl none(keep_vector("TTT"), named);
  EXPECT_EQ(longform(none), "tdrl(,,)\n");
  EXPECT_EQ(text(none, 1, 0), "\ttdrl(,,)\n");
}

TEST(Tdrl, ApplyOnAnInterruptedStretchThrowsAndLeavesTheGenome) {
  // Gene 1 splits genes 2 3 from 4 5, so the event's genes are not one stretch.
  tdrl t(keep_vector("TFTFTF"), identity(6));  // moves genes 2 to 5
  const genom split = make({2, 3, 1, 4, 5, 6});
  genom g = split;
  EXPECT_THROW(t.apply(g), NoIntervalException);
  EXPECT_EQ(g, split);
  genom h = make({6, 2, 3, 4, -1, -5});
  EXPECT_THROW(t.apply(h), NoIntervalException);
  EXPECT_EQ(h, make({6, 2, 3, 4, -1, -5}));
}

TEST(Tdrl, ApplyChoosesTheFirstSetByTheBlockOfTheFirstGene) {
  // _t[0] = {3, 5}, _t[1] = {2, 4}. On a genome whose stretch begins with a
  // gene of block 2 the second set goes first; outside genes keep their places.
  tdrl t(keep_vector("TFTFTF"), identity(6));
  genom g = make({1, 3, 5, 2, 4, 6});
  t.apply(g);
  EXPECT_EQ(g, make({1, 2, 4, 3, 5, 6}));
  genom h = make({-6, -2, 5, 4, -3, 1});
  t.apply(h);
  // In -6 -2 5 4 -3 1 the stretch begins with gene 2 of block 1, so {3, 5} goes first, in stretch
  // order 5 -3, then -2 4.
  EXPECT_EQ(h, make({-6, 5, -3, -2, 4, 1}));
}

TEST(Tdrl, ApplyLeavesSignsAndNameTable) {
  genom g = make({-1, 2, -3}, &kNames);
  // Keep FTF on -1 2 -3 spans positions 0 to 1; the genes move with their signs, giving 2 -1 -3,
  // and -3 stays outside.
  tdrl t(keep_vector("FTF"), g);
  t.apply(g);
  EXPECT_EQ(g, make({2, -1, -3}));
  EXPECT_EQ(g.get_nmap(), &kNames);
  EXPECT_EQ(g.getCircular(), 0);
}

TEST(Tdrl, DeapplyExamples) {
  tdrl t(keep_vector("TFTFTF"), identity(6));
  genom g = make({1, 3, 5, 2, 4, 6});
  // Deapply rebuilds the order the event was made from.
  t.deapply(g);
  EXPECT_EQ(g, identity(6));

  // Two blocks: the second candidate is the given genome itself, which is no
  // reconstruction, so the event is still undone.
  tdrl two(keep_vector("FFTTT"), identity(5));
  genom h = make({3, 4, 5, 1, 2});
  const outcome o = run_captured([&] { two.deapply(h); });
  EXPECT_EQ(o.status, -1) << "deapply ended the program:\n" << o.out << o.err;
  EXPECT_EQ(h, identity(5));

  genom named = make({3, 4, 5, 1, 2}, &kNames);
  two.deapply(named);
  EXPECT_EQ(named.get_nmap(), &kNames);
}

TEST(Tdrl, ApplyThenDeapplyRestoresRandomGenomes) {
  std::mt19937 rng(7);
  int genuine = 0, transpositions = 0;
  for (int round = 0; round < 3000; ++round) {
    const int n = 2 + static_cast<int>(rng() % 11);
    const std::vector<int> v = random_signed_permutation(n, rng);
    std::vector<bool> keep(n);
    for (int i = 0; i < n; ++i) keep[i] = rng() % 2;
    SCOPED_TRACE(genes_string(v) + keep_string(keep));
    const genom g = make(v);
    tdrl t(keep, g);
    genom x = g;
    t.apply(x);
    ASSERT_EQ(x, make(keep_result(keep, v)));
    // When nothing moved there is nothing to undo, and deapply on an empty event ends the program,
    // as the failure tests show.
    if (x == g) continue;  // nothing moved: there is nothing to undo
    const outcome o = run_captured([&] { t.deapply(x); });
    ASSERT_EQ(o.status, -1) << "deapply ended the program:\n" << o.out << o.err;
    ASSERT_EQ(x, g);
    ++(t.is_real() ? genuine : transpositions);
  }
  // The random keep vectors must have produced both kinds of event.
  EXPECT_GT(genuine, 100);
  EXPECT_GT(transpositions, 100);
}

TEST(Tdrl, SimplifyGivesATranspositionExactlyWhenOneBlockMoves) {
  std::mt19937 rng(99);
  for (int round = 0; round < 2000; ++round) {
    const int n = 1 + static_cast<int>(rng() % 10);
    const std::vector<int> v = random_signed_permutation(n, rng);
    std::vector<bool> keep(n);
    for (int i = 0; i < n; ++i) keep[i] = rng() % 2;
    SCOPED_TRACE(genes_string(v) + keep_string(keep));
    const genom g = make(v, &kNames);
    tdrl t(keep, g);
    const std::string before = longform(t);

    // Runs of equal keep values between the first false and the last true.
    int s = 0, e = 0;
    // tdl_normalform sets s and e to the ends of the part of the keep vector that the event
    // changes.
    tdl_normalform(keep, s, e);
    int blocks = 0;
    for (int i = s; i < e; ++i)
      if (i == s || keep[i] != keep[i - 1]) ++blocks;

    owned simple(t.simplify());
    EXPECT_EQ(longform(t), before) << "the receiver is unchanged";
    // No block gives an emptyscen and exactly two a transposition; any other count stays a TDRL
    // with its text unchanged.
    const int expected_type = blocks == 0 ? 0 : blocks == 2 ? 2 : 3;
    ASSERT_EQ(simple->type(), expected_type) << "blocks " << blocks;
    if (expected_type == 3) {
      EXPECT_EQ(longform(*simple), before);
    }
    genom x = g, y = g;
    t.apply(x);
    simple->apply(y);
    EXPECT_EQ(x, y);
  }
}

TEST(Tdrl, SimplifiedTranspositionKeepsSetsAndNames) {
  // Positions 1 to 4 hold genes 2 to 5 with keep F F T T, so the blocks {2, 3} and {4, 5} are
  // exchanged, printed through the name table.
  tdrl t(keep_vector("TFFTTF"), make({1, 2, 3, 4, 5, 6}, &kNames));
  owned s(t.simplify());
  ASSERT_EQ(s->type(), 2);
  EXPECT_EQ(longform(*s), "transposition(b c ,d e ,)\n");
}

TEST(Tdrl, RenameThenApplyOnRelabelledGenome) {
  std::mt19937 rng(4242);
  for (int round = 0; round < 1000; ++round) {
    const int n = 2 + static_cast<int>(rng() % 10);
    const std::vector<int> v = random_signed_permutation(n, rng);
    std::vector<bool> keep(n);
    for (int i = 0; i < n; ++i) keep[i] = rng() % 2;
    // Gene x becomes |label[x - 1]|; the sign in the mapping is dropped.
    const std::vector<int> label = random_signed_permutation(n, rng);
    std::vector<std::vector<int>> mapping(n + 1);
    for (int x = 1; x <= n; ++x) mapping[x] = {label[x - 1]};
    // Each gene takes the absolute value of its label and keeps its own sign.
    const auto relabel = [&](const std::vector<int>& genes) {
      std::vector<int> out;
      for (int y : genes) out.push_back((y < 0 ? -1 : 1) * std::abs(label[std::abs(y) - 1]));
      return out;
    };
    SCOPED_TRACE(genes_string(v) + keep_string(keep) + " labels " + genes_string(label));

    tdrl t(keep, make(v));
    const bool real = t.is_real();
    t.rename(mapping, &kNames, n);
    // Renaming keeps whether the event is a genuine TDRL, and the block table grows to the new
    // gene count plus one.
    EXPECT_EQ(t.is_real(), real);
    EXPECT_EQ(t.block_table().size(), static_cast<std::size_t>(n) + 1);
    genom x = make(relabel(v), &kNames);
    t.apply(x);
    const std::vector<int> expected = relabel(keep_result(keep, v));
    ASSERT_EQ(x, make(expected));
    // Skips events that move nothing, as in the loop above.
    if (x == make(relabel(v))) continue;
    const outcome o = run_captured([&] { t.deapply(x); });
    ASSERT_EQ(o.status, -1) << "deapply ended the program:\n" << o.out << o.err;
    ASSERT_EQ(x, make(relabel(v)));
  }
}

TEST(Tdrl, RenameResizesTheBlockTableAndReplacesNames) {
  tdrl t(keep_vector("TFTFTF"), identity(6));
  // genes 1..6 become 9, 8, 7, 6, 5, 4 in a labelling of 10 genes
  const std::vector<std::vector<int>> mapping{{}, {9}, {-8}, {7}, {-6}, {5}, {4}};
  // Each gene's block follows it to its new number: gene 2 of block 1 becomes 8, gene 5 of block 4
  // becomes 5; the sets {3, 5} and {2, 4} become {5, 7} and {6, 8}.
  t.rename(mapping, &kNames, 10);
  EXPECT_EQ(t.block_table(), (std::vector<int>{0, 0, 0, 0, 0, 4, 3, 2, 1, 0, 0}));
  EXPECT_EQ(longform(t), "tdrl(e g ,f h ,)\n");
  EXPECT_TRUE(t.is_real());
}

TEST(Tdrl, CloneIsIndependentAndBaseAnswersHold) {
  tdrl t(keep_vector("FTFT"), identity(4));
  owned copy(t.clone());
  // Renaming the copy leaves the original's sets and block table unchanged.
  copy->rename(std::vector<std::vector<int>>{{}, {4}, {3}, {2}, {1}}, nullptr, 4);
  EXPECT_EQ(longform(t), "tdrl(2 4 ,1 3 ,)\n");
  EXPECT_EQ(longform(*copy), "tdrl(1 3 ,2 4 ,)\n");
  EXPECT_EQ(t.block_table(), (std::vector<int>{0, 1, 2, 3, 4}));
  owned_list list;
  t.getrrrmt(list.items, 2);
  ASSERT_EQ(list.items.size(), 1u);
  EXPECT_EQ(longform(*list.items[0]), longform(t));
  // As for the other single events, create gives an emptyscen.
  owned created(t.create());
  EXPECT_EQ(created->type(), 0);
}

// --- deapply's fatal cases -------------------------------------------------

namespace {
// Genes 1 to 4 in blocks 1 to 4, gene 5 outside; the genome puts gene 5
// between genes of the event.
const genom kSplitGenome = make({1, 2, 5, 3, 4});
// Keep FTFTF on genes 1 to 5 puts genes 1 to 4 in blocks 1 to 4 and leaves gene 5 outside.
tdrl split_event() { return tdrl(keep_vector("FTFTF"), identity(5)); }

// Blocks {1, 2} and {3, 4}; on 1 3 4 2 both candidates, 1 2 3 4 and 3 4 1 2,
// are one TDRL away.
const genom kTwinGenome = make({1, 3, 4, 2});
// Keep FFTT makes two blocks, {1, 2} and {3, 4}.
tdrl twin_event() { return tdrl(keep_vector("FFTT"), identity(4)); }

// True prefix and false suffix: no gene moves, so deapply has nothing to rebuild.
tdrl empty_event() { return tdrl(keep_vector("TTFF"), identity(4)); }

// The exact stderr text deapply writes for the split genome, ending without a newline; the stdout
// part, checked separately, is the event's block table.
const std::string kSplitStderr =
    "internal error: tdrl::deapply 3 != 0 \n"
    "  1   2   5   3   4\n"
    "tdrl::deapply tdrl(2 4 ,1 3 ,)\n"
    "tdrl::deapply orgord ";
// Written to stdout and followed by the event's long form, as the tests below expect.
const std::string kNotReconstructed =
    "internal error: tdrl::deapply: could not reconstruct tdrl with distance 1\n";
}  // namespace

TEST(TdrlDeapplyFailure, GeneOfTheEventAfterTheStretch) {
  const outcome o = run_captured([] {
    genom g = kSplitGenome;
    split_event().deapply(g);
  });
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, kSplitStderr);
  // The block table of split_event, entries 0 to 5, appears on stdout.
  EXPECT_EQ(o.out, "0 1 2 3 4 0 \n");
}

TEST(TdrlDeapplyFailure, BothCandidatesAtDistanceOne) {
  const outcome o = run_captured([] {
    genom g = kTwinGenome;
    twin_event().deapply(g);
  });
  EXPECT_EQ(o.status, 1);
  // The two candidates tie, so deapply cannot choose one and ends with status 1.
  EXPECT_EQ(o.err, "internal error: tdrl::deapply equal distance\n");
  EXPECT_EQ(o.out, "");
}

TEST(TdrlDeapplyFailure, EmptyEventCannotBeReconstructed) {
  // The empty event fails on any genome, in order or shuffled; its message goes to stdout and
  // stderr stays empty.
  for (const genom& g : {identity(4), make({4, -2, 3, 1})}) {
    const outcome o = run_captured([&] {
      genom x = g;
      empty_event().deapply(x);
    });
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, kNotReconstructed + "tdrl(,,)\n");
    EXPECT_EQ(o.err, "");
  }
}

TEST(TdrlDeapplyFailure, NoCandidateAtDistanceOne) {
  // On 1 5 4 3 2 6 the blocks of the example stand in the order 4 3 2 1: the
  // candidates are 1 2 3 4 5 6, two TDRLs away (four chains), and the genome
  // itself, no TDRL away.
  tdrl t(keep_vector("TFTFTF"), identity(6));
  const outcome o = run_captured([&] {
    genom g = make({1, 5, 4, 3, 2, 6});
    t.deapply(g);
  });
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, kNotReconstructed + "tdrl(3 5 ,2 4 ,)\n");
  EXPECT_EQ(o.err, "");
}

TEST(TdrlDeapplyFailureDeathTest, ExitStatusAndStandardError) {
  EXPECT_EXIT(
      {
        genom g = kSplitGenome;
        split_event().deapply(g);
      },
      ::testing::ExitedWithCode(1), exactly(kSplitStderr));
  // The same fatal end in a child process, with the real exit code and exact stderr.
  EXPECT_EXIT(
      {
        genom g = kTwinGenome;
        twin_event().deapply(g);
      },
      ::testing::ExitedWithCode(1), exactly("internal error: tdrl::deapply equal distance\n"));
  // For the empty event stderr must be empty, since its message goes to stdout.
  EXPECT_EXIT(
      {
        genom g = identity(4);
        empty_event().deapply(g);
      },
      ::testing::ExitedWithCode(1), "^$");
}
