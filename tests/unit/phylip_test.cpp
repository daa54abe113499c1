#include "outputs/phylip.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

TEST(PhylipMode, ParsesTheFourVariantsAndRefusesOthers) {
  struct row {
    const char* arg;
    bool ok;
    phylip_mode mode;
  };
  const row rows[] = {{"", true, phylip_mode::directional},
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
  const row rows[] = {{0, 0, 0, 0, 0, 0},
                      {3, 5, 3, 3, 5, 4},
                      {5, 2, 5, 2, 5, 3.5},
                      {4294967295u, 4294967295u, 4294967295.0, 4294967295.0,
                       4294967295.0, 4294967295.0}};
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

// Three genomes whose scenario lengths differ between the two directions:
//   (A,B)=1 (B,A)=2, (A,C)=3 (C,A)=3, (B,C)=2 (C,B)=4.
const std::vector<std::string> kNames = {"A", "Bee", "Cygnus_olor_x"};
const std::vector<unsigned int> kLengths = {99, 1, 3,  //
                                            2, 99, 2,  //
                                            3, 4, 99};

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
