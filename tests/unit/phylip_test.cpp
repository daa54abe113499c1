#include "outputs/phylip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace morvel::outputs;

namespace {

TEST(PhylipMode, ParsesTheFourVariantsAndRefusesOthers) {
  struct row {
    const char* arg;
    bool ok;
    phylip_mode mode;
  };
  // The empty text is no variant: `--phylip=` is refused, not read as the
  // directional matrix of plain --phylip.
  const row rows[] = {{"", false, phylip_mode::directional},
                      {"min", true, phylip_mode::min},
                      {"max", true, phylip_mode::max},
                      {"mean", true, phylip_mode::mean},
                      {"MIN", false, phylip_mode::directional},
                      {"mi", false, phylip_mode::directional},
                      {"average", false, phylip_mode::directional}};
  for (const row& r : rows) {
    phylip_mode mode = phylip_mode::directional;
    EXPECT_EQ(parse_phylip_mode(r.arg, mode), r.ok) << r.arg;
    if (r.ok) {
      EXPECT_EQ(mode, r.mode) << r.arg;
    }
  }
}

TEST(FoldedLength, FoldsTheTwoDirections) {
  struct row {
    unsigned int ij, ji;
    double directional, min, max, mean;
  };
  const row rows[] = {
      {0, 0, 0, 0, 0, 0},
      {3, 5, 3, 3, 5, 4},
      {5, 2, 5, 2, 5, 3.5},
      {4294967295u, 4294967295u, 4294967295.0, 4294967295.0, 4294967295.0, 4294967295.0}};
  for (const row& r : rows) {
    EXPECT_EQ(folded_length(r.ij, r.ji, phylip_mode::directional), r.directional) << r.ij;
    EXPECT_EQ(folded_length(r.ij, r.ji, phylip_mode::min), r.min) << r.ij;
    EXPECT_EQ(folded_length(r.ij, r.ji, phylip_mode::max), r.max) << r.ij;
    EXPECT_EQ(folded_length(r.ij, r.ji, phylip_mode::mean), r.mean) << r.ij;
  }
}

TEST(PhylipNames, EveryFieldIsTenBytesAndUnique) {
  struct row {
    std::vector<std::string> in;
    std::vector<std::string> out;
  };
  const row rows[] = {
      // short names are padded, a name of exactly ten bytes is kept
      {{"A", "Transposed"}, {"A         ", "Transposed"}},
      // long names are cut
      {{"InvTransposed"}, {"InvTranspo"}},
      // characters of the tree format and control characters become '_'
      {{"a(b):c;d,e", "x[1]'\"\t"}, {"a_b__c_d_e", "x_1____   "}},
      // an empty name still gives a visible field
      {{""}, {"_         "}},
      // names equal after cutting, or equal in the file, get numbered ends
      {{"Species_alpha", "Species_alpine", "Species_al", "B", "B"},
       {"Species_al", "Species__2", "Species__3", "B         ", "B_2       "}},
      // spaces inside a name are kept
      {{"Homo sapiens"}, {"Homo sapie"}},
      // a cut never splits a UTF-8 sequence: "é" is two bytes at bytes 9-10
      {{"Pontederié"}, {"Pontederi "}},
  };
  for (const row& r : rows) {
    const std::vector<std::string> got = phylip_names(r.in);
    EXPECT_EQ(got, r.out) << r.in.front();
    for (const std::string& f : got) EXPECT_EQ(f.size(), phylip_name_width);
  }
}

// The name as the tree that a PHYLIP program writes shows it: the field
// without its padding, every inner blank an underscore.
std::string tree_label(const std::string& field) {
  std::string label = field.substr(0, field.find_last_not_of(' ') + 1);
  std::replace(label.begin(), label.end(), ' ', '_');
  return label;
}

// Every field is exactly ten bytes, and the tree labels of all fields are
// unique and not empty.
void expect_distinct_fields(const std::vector<std::string>& in, const std::string& what) {
  const std::vector<std::string> got = phylip_names(in);
  ASSERT_EQ(got.size(), in.size()) << what;
  std::set<std::string> labels;
  for (std::size_t k = 0; k < got.size(); ++k) {
    EXPECT_EQ(got[k].size(), phylip_name_width) << what << ", field " << k;
    const std::string label = tree_label(got[k]);
    EXPECT_FALSE(label.empty()) << what << ", field " << k << " is blank";
    EXPECT_TRUE(labels.insert(label).second)
        << what << ", field " << k << " repeats '" << label << "'";
  }
}

// Names that collide once cut, cleaned and padded, and numbered ends that
// collide with later names.
TEST(PhylipNames, CollisionsGetDistinctFields) {
  struct row {
    const char* what;
    std::vector<std::string> in;
    std::vector<std::string> out;
  };
  const std::vector<row> rows = {
      {"equal once the cut name is padded", {"ab", "ab        x"}, {"ab        ", "ab_2      "}},
      {"equal once cut", {"abcdefghijk", "abcdefghijX"}, {"abcdefghij", "abcdefgh_2"}},
      // PHYLIP writes an inner blank of a name as '_' in its trees
      {"equal in the tree",
       {"a b", "a_b", "x y z", "x_y z"},
       {"a b       ", "a_b_2     ", "x y z     ", "x_y z_2   "}},
      {"a numbered end equals a later name",
       {"a", "a", "a_2"},
       {"a         ", "a_2       ", "a_2_2     "}},
      {"a later numbered end skips an earlier name",
       {"a_2", "a", "a"},
       {"a_2       ", "a         ", "a_3       "}},
      {"a cut numbered end equals a later name",
       {"abcdefgh_2x", "abcdefghijk", "abcdefghijl"},
       {"abcdefgh_2", "abcdefghij", "abcdefgh_3"}},
      // bytes that cannot begin a UTF-8 character are no character to keep
      // whole: cutting at one must not walk back to an empty field
      {"only UTF-8 continuation bytes",
       {std::string(12, '\x80'), std::string(12, '\x80')},
       {std::string(10, '\x80'), std::string(8, '\x80') + "_2"}},
      {"control characters only",
       {"\x01\x02", "\x03\x04", "\x1f\x7f"},
       {"__        ", "___2      ", "___3      "}},
      // as an empty name
      {"blanks only", {" ", "   "}, {"_         ", "__2       "}},
  };
  for (const row& r : rows) {
    EXPECT_EQ(phylip_names(r.in), r.out) << r.what;
    expect_distinct_fields(r.in, r.what);
  }
}

// The numbered ends take room from the name as they grow: _2 ... _9, then
// _10 ... _99, then _100.
TEST(PhylipNames, ManyEqualNames) {
  const std::vector<std::string> got =
      phylip_names(std::vector<std::string>(101, "Drosophila_melanogaster"));
  ASSERT_EQ(got.size(), 101u);
  EXPECT_EQ(got[0], "Drosophila");
  EXPECT_EQ(got[1], "Drosophi_2");
  EXPECT_EQ(got[8], "Drosophi_9");
  EXPECT_EQ(got[9], "Drosoph_10");
  EXPECT_EQ(got[98], "Drosoph_99");
  EXPECT_EQ(got[99], "Drosop_100");
  EXPECT_EQ(got[100], "Drosop_101");
  expect_distinct_fields(std::vector<std::string>(101, "Drosophila_melanogaster"), "101 equal");
  expect_distinct_fields(std::vector<std::string>(1200, "B"), "1200 equal short names");
}

// Random names from an alphabet chosen to collide: blanks and underscores,
// a shared long prefix, digits that look like numbered ends, bytes of UTF-8
// characters and stray parts of them, and characters that become '_'.
TEST(PhylipNames, RandomCollidingNamesStayDistinct) {
  const std::vector<std::string> pieces = {
      "a",  "b",        " ",    "_", "_2",       "1", "(",
      "\t", "\xc3\xa9", "\x80", ":", "abcdefgh", "",  "\xf0\x9f\x90\x9f"};
  std::mt19937 rng(11);
  for (int round = 0; round < 200; ++round) {
    std::vector<std::string> names(1 + rng() % 60);
    for (std::string& name : names)
      for (unsigned k = rng() % 6; k > 0; --k) name += pieces[rng() % pieces.size()];
    expect_distinct_fields(names, "round " + std::to_string(round));
  }
}

// Three genomes whose scenario lengths differ between the two directions:
//   (A,B)=1 (B,A)=2, (A,C)=3 (C,A)=3, (B,C)=2 (C,B)=4.
const std::vector<std::string> kNames = {"A", "Bee", "Cygnus_olor_x"};
const std::vector<unsigned int> kLengths = {99, 1,  3,  //
                                            2,  99, 2,  //
                                            3,  4,  99};

std::string written(phylip_mode mode) {
  std::ostringstream out;
  write_phylip(out, kNames, kLengths, mode);
  return out.str();
}

TEST(WritePhylip, ExactMatrixInEveryVariant) {
  EXPECT_EQ(written(phylip_mode::directional),
            "3\n"
            "A          0 1 3\n"
            "Bee        2 0 2\n"
            "Cygnus_olo 3 4 0\n");
  EXPECT_EQ(written(phylip_mode::min),
            "3\n"
            "A          0 1 3\n"
            "Bee        1 0 2\n"
            "Cygnus_olo 3 2 0\n");
  EXPECT_EQ(written(phylip_mode::max),
            "3\n"
            "A          0 2 3\n"
            "Bee        2 0 4\n"
            "Cygnus_olo 3 4 0\n");
  EXPECT_EQ(written(phylip_mode::mean),
            "3\n"
            "A          0.0 1.5 3.0\n"
            "Bee        1.5 0.0 3.0\n"
            "Cygnus_olo 3.0 3.0 0.0\n");
}

TEST(WritePhylip, OneGenomeAndNoGenome) {
  std::ostringstream one;
  write_phylip(one, {"only"}, {7}, phylip_mode::max);
  EXPECT_EQ(one.str(), "1\nonly       0\n");
  std::ostringstream none;
  write_phylip(none, {}, {}, phylip_mode::directional);
  EXPECT_EQ(none.str(), "0\n");
}

}  // namespace
