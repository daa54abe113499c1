// The leucine and serine tRNAs told apart by the anticodon arm of their own
// sequence: real tRNAs whose records say which they are (a table of whole
// tRNAs as the records bound them), and the sequences that must give no class.

#include "inputs/anticodon_arm.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using morvel::inputs::class_from_sequence;
using morvel::inputs::fit_anticodon_arms;

struct real_trna {
  const char* source;  // the record, and the evidence that names the class
  char amino_acid;
  int genetic_code;
  int expected;
  const char* sequence;
};

// From tests/data/genbank/: NC_008137.gb (a marsupial, /codon_recognized),
// NC_029888.gb (the rat, /codon_recognized), and in chordates_200.gb.gz a
// tunicate (CHE00043.1, /transl_table=13, where AGR codes glycine) and the
// lancelet (CHE00158.1, /transl_table=5), both with /anticodon.
const real_trna real_trnas[] = {
    {"NC_008137 tRNA-Leu UUR", 'L', 2, 2,
     "ATTAAGGTGGCAGAGCAGGCAATTGCATAAAACTTAAGCCTTTATAATCAGAGGTTCAAATCCTCTCCTTAATA"},
    {"NC_008137 tRNA-Leu CUN", 'L', 2, 1,
     "TACTTTTAAAGGATGACAGCTAATCCATTGGTCTTAGGAACCAGTTACTTTGGTGCAACTCCAAATAAAAGTA"},
    {"NC_008137 tRNA-Ser UCN", 'S', 2, 2,
     "TGTTTGTCATAAAGGTTATGGAATTGACTTGAAATCAGTTTTAGGGGGTTCAATTCCTCCCTTTCTTG"},
    // No D-arm: the anticodon arm follows the acceptor stem after a few bases.
    {"NC_008137 tRNA-Ser AGY, no D-arm", 'S', 2, 1,
     "GAGAAAGTTACAAGAACTGCTAACTCTTGACCCCATATATAACCAATATGGCTTTCTTA"},
    {"NC_029888 tRNA-Leu UUR", 'L', 2, 2,
     "ATTAGGGTGGCAGAGCCAGGTAATTGCGTAAGACTTAAAACCTTGTTCCCAGAGGTTCAAATCCTCTCCCTAATA"},
    {"NC_029888 tRNA-Leu CUN", 'L', 2, 1,
     "ACTTTTATAGGATAGTAGTAATCCATTGGTCTTAGGAACCAAAAATCTTGGTGCAACTCCAAATAAAAGTA"},
    {"NC_029888 tRNA-Ser UCN", 'S', 2, 2,
     "GAGAAAGACATAGTGGTTATGAAATTGGCTTGAAACCAGTTGTAGGGGGTTCGAATCCTTCCTTTCTTA"},
    {"NC_029888 tRNA-Ser AGY, no D-arm", 'S', 2, 1,
     "AAGAAAGTATGCAAGAACTGCTAATTCATGCACCCATACCTAAACATATGGCTTTCTTA"},
    {"CHE00043 tRNA-Leu tag", 'L', 13, 1,
     "CGTTAGGTAGGATAAGTTAAAATCTATTAATTTTAGGAATTAATAATATAAGTTTTTATCTTAACGT"},
    {"CHE00043 tRNA-Leu taa", 'L', 13, 2,
     "ACTAAAATGGCAGAATTTAATGCATAAAATCTAAGCTTTTATTATGTAATATTAATTTACTTTTAGTT"},
    {"CHE00043 tRNA-Ser tga", 'S', 13, 2,
     "AAAGAAATAGTTTAATAGAATTTTTAGTTTGAAACTAAAAGGTGGTCATTGTTTTACGACTTTTCTTTG"},
    {"CHE00043 tRNA-Ser gct, 55 bases", 'S', 13, 1,
     "AAGTAATTATATATATAAACTGCTAATTTATATTTGTTTACGTAAATCTTATGTA"},
    {"CHE00158 tRNA-Leu tag", 'L', 5, 1,
     "ATTCAATTAGTATATTTATTACATTGGTTTTAGGAACCAAAAAATGAAGTAGTGCTTCAATTGAATG"},
    {"CHE00158 tRNA-Leu taa", 'L', 5, 2,
     "ACTAAAATAGCAAAAAGTATTGCGTGAGGCCTAAGCCCTTTAGTTATAGGTGCAACCCCTATTTTTAGTG"},
    {"CHE00158 tRNA-Ser tga", 'S', 5, 2,
     "GGAAATATGGCAGAGAGAATGTGATCGGCTTGAAACCGATGGACAGAGGTTTAGATTACCTTTTGTTTCCG"},
    {"CHE00158 tRNA-Ser tct", 'S', 5, 1,
     "GGTGTTACGAGGCTTAGGTTATGTTGCTACCATAACTGATCAGAGTTCAATTCTCTGATAATACCA"},
};

TEST(AnticodonArm, RealTrnasGetTheClassTheirRecordsGive) {
  for (const real_trna& t : real_trnas)
    EXPECT_EQ(class_from_sequence(t.amino_acid, t.sequence, t.genetic_code), t.expected)
        << t.source;
}

TEST(AnticodonArm, TheArmFoundIsTheOneAroundTheAnticodon) {
  // The rat's tRNA-Ser(AGY): its anticodon GCT is loop bases 3-5.
  const std::string trna = real_trnas[7].sequence;
  const auto fits = fit_anticodon_arms('S', trna, 2);
  ASSERT_GE(fits.first.loop_start, 0);
  EXPECT_EQ(trna.substr(static_cast<std::size_t>(fits.first.loop_start) + 2, 3), "GCT");
  EXPECT_GT(fits.first.score, fits.second.score);
}

std::string with_anticodon_hidden(std::string trna, char amino_acid, int code) {
  const auto fits = fit_anticodon_arms(amino_acid, trna, code);
  const auto& best = fits.first.score > fits.second.score ? fits.first : fits.second;
  trna[static_cast<std::size_t>(best.loop_start) + 3] = 'N';
  return trna;
}

TEST(AnticodonArm, NoClassWithoutARealArm) {
  for (const real_trna& t : real_trnas) {
    // An amino acid other than leucine and serine has no classes here.
    EXPECT_EQ(class_from_sequence('F', t.sequence, t.genetic_code), 0) << t.source;
    // The anticodon's middle base unknown (an IUPAC code): no guess from
    // the arm that held it may name the class.
    const std::string hidden = with_anticodon_hidden(t.sequence, t.amino_acid, t.genetic_code);
    const auto fits = fit_anticodon_arms(t.amino_acid, hidden, t.genetic_code);
    EXPECT_LT(std::max(fits.first.score, fits.second.score),
              std::max(fit_anticodon_arms(t.amino_acid, t.sequence, t.genetic_code).first.score,
                       fit_anticodon_arms(t.amino_acid, t.sequence, t.genetic_code).second.score))
        << t.source;
  }
  // Nothing to fold: too short, unknown bases only, one base repeated.
  for (const std::string& none :
       {std::string(), std::string("ACGT"), std::string(70, 'N'), std::string(70, 'A')}) {
    EXPECT_EQ(class_from_sequence('L', none, 2), 0) << none;
    EXPECT_EQ(class_from_sequence('S', none, 2), 0) << none;
  }
}

TEST(AnticodonArm, TheGeneticCodeNarrowsSerineClassOne) {
  // The rat's tRNA-Ser(AGY) with its anticodon GCU made UCU, which reads AGR:
  // serine in the invertebrate code 5, no serine codons in the vertebrate
  // code 2 and the ascidian code 13, where that arm names no class.
  std::string trna = real_trnas[7].sequence;
  const auto fits = fit_anticodon_arms('S', trna, 2);
  trna[static_cast<std::size_t>(fits.first.loop_start) + 2] = 'T';
  EXPECT_EQ(class_from_sequence('S', trna, 5), 1);
  EXPECT_EQ(class_from_sequence('S', trna, 0), 1);
  EXPECT_EQ(class_from_sequence('S', trna, 2), 0);
  EXPECT_EQ(class_from_sequence('S', trna, 13), 0);
}

}  // namespace
