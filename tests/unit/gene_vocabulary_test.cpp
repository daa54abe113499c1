// The gene vocabulary: tables of names as real annotations write them (the
// GenBank records and the MitoZoa table in tests/data) and the one name each
// must become, the evidence that tells the two leucine and serine tRNAs
// apart, the names the text format cannot hold, and the synonyms file.

#include "inputs/gene_vocabulary.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

using morvel::inputs::feature_type;
using morvel::inputs::gene_annotation;
using morvel::inputs::gene_name;
using morvel::inputs::synonyms;
using morvel::inputs::vocabulary_kind;

// One naming case: the written name and product given, the single name expected, and whether the
// vocabulary should report the name as recognised.
struct name_case {
  const char* written;
  const char* product;
  const char* expected;
  bool recognised;
};

void check_names(vocabulary_kind kind, const std::vector<name_case>& cases) {
  for (const name_case& c : cases) {
    gene_annotation gene;
    gene.written = c.written;
    gene.product = c.product;
    // The flag starts at the opposite of the expected value. A gene_name that left it untouched
    // would fail in both directions.
    bool recognised = !c.recognised;
    EXPECT_EQ(gene_name(gene, kind, synonyms(), recognised), c.expected)
        << "written '" << c.written << "', product '" << c.product << "'";
    EXPECT_EQ(recognised, c.recognised) << "written '" << c.written << "'";
  }
}

// Every spelling of a protein or rRNA gene in the turtle, rat and marsupial
// records, and the common ones beside them.
TEST(GeneVocabulary, AnimalProteinAndRrnaSpellings) {
  check_names(vocabulary_kind::animal_mitochondrial,
              {
                  {"COX1", "", "cox1", true},
                  {"COI", "", "cox1", true},
                  {"CO1", "", "cox1", true},
                  {"cox1", "", "cox1", true},
                  {"coxI", "", "cox1", true},
                  {"", "cytochrome c oxidase subunit I", "cox1", true},
                  {"", "Cytochrome C Oxidase Subunit 1", "cox1", true},
                  {"COII", "", "cox2", true},
                  {"COX2", "", "cox2", true},
                  {"", "cytochrome c oxidase subunit II", "cox2", true},
                  {"COIII", "", "cox3", true},
                  {"COX3", "", "cox3", true},
                  {"", "cytochrome c oxidase subunit III", "cox3", true},
                  {"ATPase 6", "", "atp6", true},
                  {"ATP6", "", "atp6", true},
                  {"atp6", "", "atp6", true},
                  {"", "ATP synthase F0 subunit 6", "atp6", true},
                  {"ATPase 8", "", "atp8", true},
                  {"ATP8", "", "atp8", true},
                  {"", "ATP synthase F0 subunit 8", "atp8", true},
                  {"ND1", "", "nad1", true},
                  {"NADH1", "", "nad1", true},
                  {"nad1", "", "nad1", true},
                  {"", "NADH dehydrogenase subunit 1", "nad1", true},
                  {"ND2", "", "nad2", true},
                  {"NADH2", "", "nad2", true},
                  {"ND3", "", "nad3", true},
                  {"NADH3", "", "nad3", true},
                  {"ND4", "", "nad4", true},
                  {"NADH4", "", "nad4", true},
                  {"ND4L", "", "nad4L", true},
                  {"NADH4L", "", "nad4L", true},
                  {"nad4L", "", "nad4L", true},
                  {"nad4l", "", "nad4L", true},
                  {"", "NADH dehydrogenase subunit 4L", "nad4L", true},
                  {"ND5", "", "nad5", true},
                  {"NADH5", "", "nad5", true},
                  {"ND6", "", "nad6", true},
                  {"NADH6", "", "nad6", true},
                  {"", "NADH dehydrogenase subunit 6", "nad6", true},
                  {"CYTB", "", "cob", true},
                  {"Cytb", "", "cob", true},
                  {"cytb", "", "cob", true},
                  {"cob", "", "cob", true},
                  {"", "cytochrome b", "cob", true},
                  {"12S rRNA", "", "rrnS", true},
                  {"rrnS", "", "rrnS", true},
                  {"", "s-rRNA", "rrnS", true},
                  {"", "12S ribosomal RNA", "rrnS", true},
                  {"", "small subunit ribosomal RNA", "rrnS", true},
                  {"16S rRNA", "", "rrnL", true},
                  {"rrnL", "", "rrnL", true},
                  {"", "l-rRNA", "rrnL", true},
                  {"", "16S ribosomal RNA", "rrnL", true},
                  {"", "large subunit ribosomal RNA", "rrnL", true},
                  // The written name comes first; the product serves when it says
                  // nothing known.
                  {"ND1", "nad1", "nad1", true},
                  {"COX1", "hypothetical protein", "cox1", true},
                  {"orf1", "cytochrome b", "cob", true},
                  // Not in the vocabulary: kept as written, blanks as '_', and listed.
                  {"cox1*", "", "cox1*", false},
                  {"nad5_3", "", "nad5_3", false},
                  {"hypothetical protein", "", "hypothetical_protein", false},
                  {"", "hypothetical protein", "hypothetical_protein", false},
                  {"atp9", "", "atp9", false},
                  {"mutS", "", "mutS", false},
              });
}

// Every form of a tRNA comes down to trn plus the one-letter code. These forms include the
// three-letter amino acid, with a dash or a blank, the bare one-letter code, upper-case TRNF, and
// a codon or anticodon in brackets or after a dash.
TEST(GeneVocabulary, AnimalTrnaSpellings) {
  check_names(vocabulary_kind::animal_mitochondrial,
              {
                  {"tRNA-Phe", "", "trnF", true},
                  {"trnF", "", "trnF", true},
                  {"F", "", "trnF", true},
                  {"trnF(gaa)", "", "trnF", true},
                  {"trnF-GAA", "", "trnF", true},
                  {"TRNF", "", "trnF", true},
                  {"", "tRNA-Phe", "trnF", true},
                  {"tRNA Phe", "", "trnF", true},
                  {"", "tRNA-Val", "trnV", true},
                  {"V", "V", "trnV", true},
                  {"tRNA-Val", "V", "trnV", true},
                  {"", "tRNA-Ala", "trnA", true},
                  {"trnA", "", "trnA", true},
                  {"A", "", "trnA", true},
                  {"", "tRNA-Arg", "trnR", true},
                  {"", "tRNA-Asn", "trnN", true},
                  {"", "tRNA-Asp", "trnD", true},
                  {"", "tRNA-Cys", "trnC", true},
                  {"", "tRNA-Gln", "trnQ", true},
                  {"", "tRNA-Glu", "trnE", true},
                  {"", "tRNA-Gly", "trnG", true},
                  {"", "tRNA-His", "trnH", true},
                  {"", "tRNA-Ile", "trnI", true},
                  {"", "tRNA-Lys", "trnK", true},
                  {"", "tRNA-Met", "trnM", true},
                  {"", "tRNA-Pro", "trnP", true},
                  {"", "tRNA-Thr", "trnT", true},
                  {"", "tRNA-Trp", "trnW", true},
                  {"", "tRNA-Tyr", "trnY", true},
                  // MitoZoa's forms: other tRNAs with a codon or anticodon after them.
                  {"trnM(UAU)", "", "trnM", true},
                  {"trnI(cau)", "", "trnI", true},
                  {"trnR(ucu)", "", "trnR", true},
                  {"trnA(CUN)", "", "trnA", true},
                  // MitoZoa marks copies and halves of a gene: not in the vocabulary.
                  {"trnL*", "", "trnL*", false},
                  {"trnS(AGN)**", "", "trnS(AGN)**", false},
                  {"5_nad5", "", "5_nad5", false},
                  {"ORFX", "", "ORFX", false},
                  // The initiator of plastids is no animal tRNA.
                  {"trnfM", "", "trnfM", false},
              });
}

// Which leucine and serine tRNA, from each kind of evidence, and trnL/trnS
// without any.
struct evidence_case {
  const char* label;
  gene_annotation gene;
  const char* expected;
};

// A tRNA feature with only its written name and product set. Every other piece of evidence is
// empty.
gene_annotation trna(const char* written, const char* product = "") {
  gene_annotation g;
  g.type = feature_type::trna;
  g.written = written;
  g.product = product;
  return g;
}

// Takes the gene by value, sets one string field through the member pointer and returns the copy.
// This lets a case add exactly one piece of evidence inline.
gene_annotation with(gene_annotation g, std::string gene_annotation::*field, const char* value) {
  g.*field = value;
  return g;
}

// A number in the written name or the product decides first. A number beats codon_recognized, as
// the "a number wins" case shows, where L1 wins over UUR. The anticodon is read as its reverse
// complement: seq taa gives codon UUA and trnL2, and tag gives CUA and trnL1. GFF3 codon numbers
// that point to both tRNAs decide nothing and leave plain trnL.
TEST(GeneVocabulary, LeucineAndSerineEvidence) {
  const std::vector<evidence_case> cases = {
      {"number", trna("trnL1"), "trnL1"},
      {"number", trna("L2"), "trnL2"},
      {"number", trna("tRNA-Leu2"), "trnL2"},
      {"number", trna("trnS1"), "trnS1"},
      {"number", trna("S2", "S2"), "trnS2"},
      {"gene over tRNA", trna("tRNA-Leu", "L2"), "trnL2"},
      {"gene over tRNA", trna("tRNA-Ser", "S1"), "trnS1"},
      {"codon_recognized", with(trna("", "tRNA-Leu"), &gene_annotation::codon_recognized, "UUR"),
       "trnL2"},
      {"codon_recognized", with(trna("", "tRNA-Leu"), &gene_annotation::codon_recognized, "CUN"),
       "trnL1"},
      {"codon_recognized", with(trna("", "tRNA-Ser"), &gene_annotation::codon_recognized, "AGY"),
       "trnS1"},
      {"codon_recognized", with(trna("", "tRNA-Ser"), &gene_annotation::codon_recognized, "UCN"),
       "trnS2"},
      {"anticodon",
       with(trna("", "L"), &gene_annotation::anticodon, "(pos:2761..2763,aa:Leu,seq:taa)"),
       "trnL2"},
      {"anticodon",
       with(trna("", "L"), &gene_annotation::anticodon, "(pos:11792..11794,aa:Leu,seq:tag)"),
       "trnL1"},
      {"anticodon",
       with(trna("trnS"), &gene_annotation::anticodon, "(pos:complement(5)..3,aa:Ser,seq:tga)"),
       "trnS2"},
      {"anticodon", with(trna("trnS"), &gene_annotation::anticodon, "(pos:9..11,aa:Ser,seq:gct)"),
       "trnS1"},
      {"suffix", trna("trnL-TAA"), "trnL2"},
      {"suffix", trna("trnL(uag)"), "trnL1"},
      {"suffix", trna("tRNA-Leu (CUN)"), "trnL1"},
      {"suffix", trna("trnL(UUR)"), "trnL2"},
      {"suffix", trna("trnL(CUN)"), "trnL1"},
      {"suffix", trna("trnL(UAA)"), "trnL2"},
      {"suffix", trna("trnL(UAG)"), "trnL1"},
      {"suffix", trna("trnS(UCN)"), "trnS2"},
      {"suffix", trna("trnS(AGY)"), "trnS1"},
      {"suffix", trna("trnS(AGN)"), "trnS1"},
      {"suffix", trna("trnS(uga)"), "trnS2"},
      {"suffix", trna("trnS(UGA)"), "trnS2"},
      {"suffix", trna("trnS-GCU"), "trnS1"},
      {"note", with(trna("", "tRNA-Leu"), &gene_annotation::note, "codons recognized: UUR"),
       "trnL2"},
      {"note", with(trna("", "L"), &gene_annotation::note, "codon recognized: CUA"), "trnL1"},
      {"note", with(trna("", "S"), &gene_annotation::note, "codon recognized: AGC"), "trnS1"},
      {"note", with(trna("", "S"), &gene_annotation::note, "codon recognized: UCA"), "trnS2"},
      {"GFF3 codons", with(trna("", "tRNA-Leu"), &gene_annotation::codons, "2,3"), "trnL2"},
      {"GFF3 codons", with(trna("", "tRNA-Leu"), &gene_annotation::codons, "16,17,18,19"), "trnL1"},
      {"GFF3 codons", with(trna("", "tRNA-Ser"), &gene_annotation::codons, "4,5,6,7"), "trnS2"},
      {"GFF3 codons", with(trna("", "tRNA-Ser"), &gene_annotation::codons, "44,45"), "trnS1"},
      {"GFF3 codons that disagree", with(trna("", "tRNA-Leu"), &gene_annotation::codons, "2,16"),
       "trnL"},
      {"a number wins", with(trna("L1"), &gene_annotation::codon_recognized, "UUR"), "trnL1"},
      {"none", trna("", "tRNA-Leu"), "trnL"},
      {"none", trna("tRNA-Ser"), "trnS"},
      {"none", trna("trnL"), "trnL"},
      {"none", trna("L"), "trnL"},
      {"a note of something else", with(trna("", "tRNA-Leu"), &gene_annotation::note, "putative"),
       "trnL"},
  };
  for (const evidence_case& c : cases) {
    bool recognised = false;
    EXPECT_EQ(gene_name(c.gene, vocabulary_kind::animal_mitochondrial, synonyms(), recognised),
              c.expected)
        << c.label << ": written '" << c.gene.written << "', product '" << c.gene.product << "'";
    // Even without any evidence of which copy it is, trnL or trnS is a known name, so every case
    // here counts as recognised.
    EXPECT_TRUE(recognised) << c.label;
  }
}

// The moss chloroplasts' spellings: tRNAs become trnX-NNN, rRNAs rrn16 ...,
// other genes stay as written, and the slips are listed.
TEST(GeneVocabulary, OrganelleSpellings) {
  // For organelles, a tRNA becomes trn, its letter, a dash and the anticodon in upper case with T
  // written as U, so "trnP (TGG)" gives trnP-UGG. rRNAs become rrn plus their size. Known gene
  // names stay as written. Leucine numbering from the animal rules does not apply, so the product
  // L1 leaves trnL. Misspellings such as atpl are kept but not recognised.
  check_names(vocabulary_kind::organelle,
              {
                  {"trnV-GAC", "", "trnV-GAC", true},
                  {"trnV (GAC)", "", "trnV-GAC", true},
                  {"trnV(gac)", "", "trnV-GAC", true},
                  {"trnP (TGG)", "", "trnP-UGG", true},
                  {"trnM (CAT)", "", "trnM-CAU", true},
                  {"trnfM-CAU", "", "trnfM-CAU", true},
                  {"trnfM (CAU)", "", "trnfM-CAU", true},
                  {"trnA (UGC)", "", "trnA-UGC", true},
                  {"trnS-GCU", "", "trnS-GCU", true},
                  {"", "tRNA-Val", "trnV", true},
                  {"trnV", "V", "trnV", true},
                  {"V", "", "trnV", true},
                  {"", "R", "trnR", true},
                  {"trnI", "", "trnI", true},
                  {"trnL", "L1", "trnL", true},
                  {"16S", "", "rrn16", true},
                  {"rrn16", "", "rrn16", true},
                  {"", "16S ribosomal RNA", "rrn16", true},
                  {"23S", "", "rrn23", true},
                  {"", "23S ribosomal RNA", "rrn23", true},
                  {"4.5S", "", "rrn4.5", true},
                  {"rrn4.5", "", "rrn4.5", true},
                  {"", "4.5S ribosomal RNA", "rrn4.5", true},
                  {"5S", "", "rrn5", true},
                  {"rrn5", "5S ribosomal RNA", "rrn5", true},
                  {"16S rRNA", "", "rrn16", true},
                  {"atpI", "ATP synthase CF0 subunit I", "atpI", true},
                  {"psaI", "", "psaI", true},
                  {"ndhI", "", "ndhI", true},
                  {"rps12", "", "rps12", true},
                  {"ycf3", "", "ycf3", true},
                  {"rpoC1", "", "rpoC1", true},
                  {"orf197", "", "orf197", true},
                  {"nad4L", "", "nad4L", true},
                  {"5'rps12", "", "5'rps12", true},
                  {"3' rps12", "", "3'_rps12", true},
                  {"", "AtpF", "AtpF", false},
                  // Slips of real annotations: kept as written, and listed.
                  {"atpl", "AtpI", "atpl", false},
                  {"psal", "", "psal", false},
                  {"ndhl", "", "ndhl", false},
                  {"trnl (GAU)", "", "trnl_(GAU)", false},
                  {"", "hypothetical protein", "hypothetical_protein", false},
                  {"", "(hypothetical protein)", "_(hypothetical_protein)", false},
              });
}

// The anticodon can come from the codon as well: codon GUC reverse-complements to GAC. A codon
// family such as UUR names no single anticodon, so the name stays trnL.
TEST(GeneVocabulary, OrganelleAnticodonFromOtherEvidence) {
  const std::vector<evidence_case> cases = {
      {"anticodon", with(trna("trnV"), &gene_annotation::anticodon, "(pos:5..7,aa:Val,seq:gac)"),
       "trnV-GAC"},
      {"note", with(trna("trnV"), &gene_annotation::note, "codon recognized: GUC"), "trnV-GAC"},
      {"codon_recognized", with(trna("trnL"), &gene_annotation::codon_recognized, "UUA"),
       "trnL-UAA"},
      {"one GFF3 codon", with(trna("trnL"), &gene_annotation::codons, "2"), "trnL-UAA"},
      {"a codon family gives none", with(trna("trnL"), &gene_annotation::codon_recognized, "UUR"),
       "trnL"},
  };
  for (const evidence_case& c : cases) {
    bool recognised = false;
    EXPECT_EQ(gene_name(c.gene, vocabulary_kind::organelle, synonyms(), recognised), c.expected)
        << c.label;
    EXPECT_TRUE(recognised) << c.label;
  }
}

// as_written only trims, turns each inner run of blanks into one '_' and treats every name as
// recognised, even a product such as tRNA-Leu.
TEST(GeneVocabulary, AsWrittenKeepsNamesTrimmed) {
  check_names(vocabulary_kind::as_written, {
                                               {"  COX1 ", "", "COX1", true},
                                               {"3' rps12", "", "3'_rps12", true},
                                               {"", "tRNA-Leu", "tRNA-Leu", true},
                                               {"a \t b", "", "a_b", true},
                                           });
}

// Blanks are trimmed and runs of them become one '_'. An empty or all-blank name becomes "_". A
// name starting with one of the characters here (- + # ( ] >) gets a '_' in front; a '-' at the
// end or a leading '_' is left as it is.
TEST(GeneVocabulary, TextSafeNames) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"cox1", "cox1"},
      {" 3' rps12 ", "3'_rps12"},
      {"a  b\tc", "a_b_c"},
      {"-x", "_-x"},
      {"+x", "_+x"},
      {"#x", "_#x"},
      {"(x)", "_(x)"},
      {"]x", "_]x"},
      {">x", "_>x"},
      {"x-", "x-"},
      {"", "_"},
      {"   ", "_"},
      {"_x", "_x"},
  };
  for (const auto& [written, expected] : cases)
    EXPECT_EQ(morvel::inputs::text_safe_name(written), expected) << "'" << written << "'";
}

// Aliases are checked on the trimmed written name or the product before any rule, and must match
// case exactly. So "coi" misses the alias COI and falls to the rules, which give cox1. The target
// of an alias is made text-safe as well, so "my gene 2" becomes my_gene_2.
TEST(GeneVocabulary, SynonymsComeBeforeTheRules) {
  const synonyms own = {{"COI", "cox1a"}, {"tRNA-Leu", "trnL9"}, {"my gene", "my gene 2"}};
  const std::vector<std::pair<gene_annotation, const char*>> cases = {
      {trna("COI"), "cox1a"},     {trna("", "tRNA-Leu"), "trnL9"}, {trna("my gene"), "my_gene_2"},
      {trna("  COI  "), "cox1a"}, {trna("coi"), "cox1"},  // aliases match as written, case included
  };
  for (const auto& [gene, expected] : cases) {
    bool recognised = false;
    EXPECT_EQ(gene_name(gene, vocabulary_kind::animal_mitochondrial, own, recognised), expected);
    EXPECT_TRUE(recognised);
  }
}

TEST(GeneVocabulary, VocabularyForRecords) {
  using morvel::inputs::record_origin;
  using morvel::inputs::vocabulary_for;
  // A GenBank-style origin: the organelle qualifier and the lineage text, which together choose
  // the vocabulary.
  struct origin_case {
    const char* organelle;
    const char* lineage;
    vocabulary_kind expected;
  };
  // A mitochondrion counts as animal when its lineage is empty or names Metazoa or Eumetazoa; any
  // other lineage counts as organelle. Chloroplast and plastid names are always organelle. An
  // empty or other organelle, such as nucleomorph, keeps names as written.
  const std::vector<origin_case> cases = {
      {"mitochondrion", "", vocabulary_kind::animal_mitochondrial},
      {"mitochondrion",
       "Eukaryota; Metazoa; Chordata; Craniata; Vertebrata; Euteleostomi; "
       "Mammalia; Eutheria; "
       "Euarchontoglires; Glires; Rodentia; Myomorpha; Muroidea; Muridae; "
       "Murinae; Rattus.",
       vocabulary_kind::animal_mitochondrial},
      // A flatworm's lineage names Eumetazoa without Metazoa.
      {"mitochondrion", "Eukaryota; Eumetazoa; Bilateria; Platyhelminthes; Cestoda.",
       vocabulary_kind::animal_mitochondrial},
      {"mitochondrion", "Eukaryota; Viridiplantae; Streptophyta; Embryophyta.",
       vocabulary_kind::organelle},
      {"mitochondrion", "Eukaryota; Fungi; Dikarya; Ascomycota.", vocabulary_kind::organelle},
      {"mitochondrion", "Eukaryota; Sar; Stramenopiles; Oomycota.", vocabulary_kind::organelle},
      {"plastid:chloroplast", "Eukaryota; Viridiplantae; Bryophyta.", vocabulary_kind::organelle},
      {"chloroplast", "", vocabulary_kind::organelle},
      {"plastid:apicoplast", "", vocabulary_kind::organelle},
      {"", "Eukaryota; Metazoa; Chordata.", vocabulary_kind::as_written},
      {"", "", vocabulary_kind::as_written},
      {"nucleomorph", "", vocabulary_kind::as_written},
  };
  for (const origin_case& c : cases) {
    record_origin origin;
    origin.organelle = c.organelle;
    origin.lineage = c.lineage;
    EXPECT_EQ(vocabulary_for(origin), c.expected) << c.organelle << " / " << c.lineage;
  }
}

// The process id and the static counter keep each file's path distinct across calls and concurrent
// test processes. Binary mode writes "\r\n" exactly as given.
std::string temp_file(const std::string& text) {
  static int counter = 0;
  const std::string path = ::testing::TempDir() + "gene_vocabulary_test_" +
                           std::to_string(static_cast<long>(getpid())) + "_" +
                           std::to_string(counter++) + ".tsv";
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

TEST(GeneVocabulary, SynonymsFile) {
  // The text mixes a '#' comment, a CRLF line ending, a blank line, blanks around the tab, and an
  // exact repeat of the first pair.
  const std::string path =
      temp_file("# my names\nCOI\tcox1\r\n\n  tRNA-Leu (X) \t trnL2 \nCOI\tcox1\n");
  synonyms own;
  std::string error;
  ASSERT_TRUE(morvel::inputs::read_synonyms(path, own, error)) << error;
  // Blanks inside an alias stay, as in "tRNA-Leu (X)". A repeated pair that agrees is kept once
  // rather than refused.
  EXPECT_EQ(own, (synonyms{{"COI", "cox1"}, {"tRNA-Leu (X)", "trnL2"}}));
}

// An editor's byte-order mark is no part of the first alias.
TEST(GeneVocabulary, SynonymsFileAfterAByteOrderMark) {
  const std::string path = temp_file(
      "\xEF\xBB\xBF"
      "COI\tcox1\nND1\tnad1\n");
  synonyms own;
  std::string error;
  ASSERT_TRUE(morvel::inputs::read_synonyms(path, own, error)) << error;
  EXPECT_EQ(own, (synonyms{{"COI", "cox1"}, {"ND1", "nad1"}}));
}

// Names kept as written that the text format's spelling makes one are told,
// once per name, with both spellings; names that a rule or the user's own
// synonyms make one are meant to be one and are not.
TEST(GeneVocabulary, DifferentNamesThatBecameOne) {
  using morvel::inputs::merged_name;
  // Both aliases map to names that become x_y. This merge was asked for, so it must not be
  // reported.
  const synonyms own{{"mine a", "x y"}, {"mine_b", "x_y"}};
  struct row {
    std::vector<std::string> written;
    vocabulary_kind kind;
    std::vector<std::string> merged;  // first, second, name; empty: none
  } rows[] = {
      {{"g D", "g_D"}, vocabulary_kind::animal_mitochondrial, {"g D", "g_D", "g_D"}},
      {{"g_D", "g  D", "g D"}, vocabulary_kind::as_written, {"g_D", "g  D", "g_D"}},
      {{"-x", "_-x"}, vocabulary_kind::as_written, {"-x", "_-x", "_-x"}},
      {{"g D", "g D", "h"}, vocabulary_kind::as_written, {}},
      {{"COI", "cox1", "CO1"}, vocabulary_kind::animal_mitochondrial, {}},  // one gene by the rules
      {{"mine a", "mine_b", "x y"}, vocabulary_kind::as_written, {}},       // by the user's names
  };
  // Each row uses a fresh namer, so merges from one row do not carry into the next. A merge is
  // reported once, as the first spelling met, the other spelling and the shared name. Two
  // identical spellings, such as "g D" twice, are not a merge.
  for (const row& r : rows) {
    // Given a kind, the namer names under that vocabulary. The later tests pass nullptr instead
    // and call start_record with each record's origin.
    morvel::inputs::gene_namer namer(own, &r.kind);
    for (const std::string& w : r.written) namer.name(trna(w.c_str()));
    std::vector<std::string> got;
    for (const merged_name& m : namer.merged_names())
      got.insert(got.end(), {m.first, m.second, m.name});
    EXPECT_EQ(got, r.merged) << r.written.front() << " ...";
  }
  EXPECT_EQ(morvel::inputs::merged_name_line("a.gb", {"g D", "g_D", "g_D"}),
            "morvel: a.gb: the names 'g D' and 'g_D' became one name, g_D");
}

// The note lists every alias that named no gene, once, quoted.
TEST(GeneVocabulary, AliasesThatMatchedNoGene) {
  // The third alias holds control bytes, to check that the note quotes them.
  const synonyms own{{"COI", "cox1"}, {"ND1", "nad1"}, {"odd\x1b]0;x\x07", "y"}};
  morvel::inputs::gene_namer namer(own, nullptr);
  morvel::inputs::record_origin mito;
  mito.organelle = "mitochondrion";
  namer.start_record(mito);
  EXPECT_EQ(namer.name(trna("COI")), "cox1");
  EXPECT_EQ(namer.name(trna("COI")), "cox1");
  EXPECT_EQ(namer.name(trna("nad2")), "nad2");
  // Matched aliases form a set: COI twice counts once, and nad2 matched no alias because the rules
  // named it.
  EXPECT_EQ(namer.aliases_matched(), std::set<std::string>{"COI"});
  // Unmatched aliases are counted with singular or plural wording, quoted, and their control bytes
  // are shown as escapes. When every alias matched, the line is empty.
  EXPECT_EQ(morvel::inputs::unmatched_aliases_line("n.tsv", own, namer.aliases_matched()),
            "morvel: n.tsv: 2 aliases matched no gene: 'ND1' 'odd\\x1b]0;x\\x07'");
  EXPECT_EQ(morvel::inputs::unmatched_aliases_line("n.tsv", own, {"COI", "odd\x1b]0;x\x07"}),
            "morvel: n.tsv: 1 alias matched no gene: 'ND1'");
  EXPECT_EQ(morvel::inputs::unmatched_aliases_line("n.tsv", own, {"COI", "ND1", "odd\x1b]0;x\x07"}),
            "");
}

TEST(GeneVocabulary, SynonymsFileErrorsNameFileAndLine) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"COI cox1\n", "line 1: expected alias<TAB>name"},
      {"a\tb\n\nc\td\te\n", "line 3: expected alias<TAB>name"},
      {"\tcox1\n", "line 1: empty alias"},
      {"COI\t \n", "line 1: empty name"},
      {"COI\tcox1\nCOI\tcox2\n", "line 2: alias 'COI' was already given the name 'cox1'"},
  };
  for (const auto& [text, message] : cases) {
    const std::string path = temp_file(text);
    synonyms own;
    std::string error;
    EXPECT_FALSE(morvel::inputs::read_synonyms(path, own, error)) << text;
    EXPECT_EQ(error, "morvel: " + path + ": " + message);
  }
  synonyms own;
  std::string error;
  // A file that cannot be read gets its own message, with no line number.
  EXPECT_FALSE(morvel::inputs::read_synonyms("/nonexistent/names.tsv", own, error));
  EXPECT_EQ(error, "morvel: cannot read the gene names file /nonexistent/names.tsv");
}

// The text format with the vocabulary: genes whose names become one are one
// gene, and unknown names are listed once.
TEST(GeneVocabulary, ApplyToCollection) {
  morvel::inputs::genome_collection c;
  // Both COX1 and cox1 become cox1, so their numbers 1 and 2 merge. The numbers after them close
  // up: 3 becomes 2, 4 becomes 3 and 5 becomes 4. Signs are kept, so {-2,3,4,-5} becomes
  // {-1,2,3,-4}.
  c.gene_names = {"INVALID_GENE_0", "COX1", "cox1", "ND1", "odd one", "trnL(UUR)"};
  c.names = {"a", "b"};
  c.orders = {{1, -3, 4, 5}, {-2, 3, 4, -5}};
  // odd_one is already in the unknown list, so apply_vocabulary must not add it again.
  std::vector<std::string> unknown{"odd_one"};
  morvel::inputs::apply_vocabulary(c, vocabulary_kind::animal_mitochondrial, synonyms(), unknown);
  EXPECT_EQ(c.gene_names,
            (std::vector<std::string>{"INVALID_GENE_0", "cox1", "nad1", "odd_one", "trnL2"}));
  EXPECT_EQ(c.orders, (std::vector<std::vector<int>>{{1, -2, 3, 4}, {-1, 2, 3, -4}}));
  EXPECT_EQ(unknown, std::vector<std::string>{"odd_one"});
}

// The unrecognised list spans records in the order names were first met. atpl, met under both the
// plastid and the mitochondrion, appears once.
TEST(GeneVocabulary, NamerListsUnknownNamesOnce) {
  const synonyms none;
  morvel::inputs::gene_namer namer(none, nullptr);
  morvel::inputs::record_origin plastid;
  plastid.organelle = "plastid:chloroplast";
  namer.start_record(plastid);
  EXPECT_EQ(namer.name(trna("atpl")), "atpl");
  EXPECT_EQ(namer.name(trna("16S")), "rrn16");
  morvel::inputs::record_origin mito;
  mito.organelle = "mitochondrion";
  namer.start_record(mito);
  EXPECT_EQ(namer.name(trna("COI")), "cox1");
  EXPECT_EQ(namer.name(trna("atpl")), "atpl");
  EXPECT_EQ(namer.name(trna("psal")), "psal");
  EXPECT_EQ(namer.unrecognised(), (std::vector<std::string>{"atpl", "psal"}));
  EXPECT_EQ(morvel::inputs::unrecognised_names_line("x.gb", namer.unrecognised()),
            "morvel: x.gb: 2 gene names were not recognised and kept as written: "
            "atpl psal");
  // With nothing unrecognised, the note is empty, so the caller prints nothing.
  EXPECT_EQ(morvel::inputs::unrecognised_names_line("x.gb", {}), "");
  // A name that holds control bytes is quoted, never written raw to a terminal.
  EXPECT_EQ(morvel::inputs::unrecognised_names_line("x.txt", {"a\x1b]0;owned\x07", "b\x7f", "c"}),
            "morvel: x.txt: 3 gene names were not recognised and kept as written: "
            "'a\\x1b]0;owned\\x07' 'b\\x7f' c");
}

// The namer keeps the names it gave by their evidence: every piece of
// evidence and the record's vocabulary must tell names apart, so a namer that
// meets the same genes again, records of different vocabularies between
// them, gives each what gene_name() gives it afresh.
TEST(GeneVocabulary, NamerGivesWhatTheRulesGiveEveryTime) {
  // The namer remembers names it gave. This test checks that it still gives exactly what gene_name
  // would for each gene, under each origin. A cache that ignored one field or the vocabulary would
  // return a name meant for another gene or record.
  const synonyms none;
  morvel::inputs::gene_namer namer(none, nullptr);
  morvel::inputs::record_origin animal, plant, plastid;
  animal.organelle = plant.organelle = "mitochondrion";
  animal.lineage = "Eukaryota; Metazoa; Chordata";
  plant.lineage = "Eukaryota; Viridiplantae; Streptophyta";
  plastid.organelle = "plastid:chloroplast";
  // Genes that differ in one piece of evidence each.
  std::vector<gene_annotation> genes(10);
  // Genes 0 to 2 differ only in anticodon; 3, 4 and 8 share a product but differ in their other
  // evidence; 5 and 9 differ only in codons.
  genes[0].written = genes[1].written = genes[2].written = "tRNA-Leu";
  genes[1].anticodon = "(pos:1..3,aa:Leu,seq:tag)";  // CUA: trnL1
  genes[2].anticodon = "(pos:1..3,aa:Leu,seq:taa)";  // UUA: trnL2
  genes[3].product = "tRNA-Ser";
  genes[3].codon_recognized = "UCN";  // trnS2
  genes[4].product = "tRNA-Ser";
  genes[4].note = "codons recognized: AGN";  // trnS1
  genes[5].written = "trnS";
  genes[5].codons = "46,47";  // AGA, AGG: trnS1
  genes[6].written = "atpl";  // no rule knows it
  genes[7].written = "COI";
  genes[8].product = "tRNA-Ser";
  genes[9].written = "trnS";
  // Built from gene_name's own verdicts, each unrecognised name once in first-met order, to
  // compare with what the namer collected.
  std::vector<std::string> unknown;  // as the rules see them, each once
  // The second round meets every gene again after all three vocabularies have been used, so a name
  // cached under one record would show up as a mismatch.
  for (int round = 0; round < 2; ++round) {
    for (const auto& [origin, kind] : {std::pair{animal, vocabulary_kind::animal_mitochondrial},
                                       std::pair{plant, vocabulary_kind::organelle},
                                       std::pair{plastid, vocabulary_kind::organelle}}) {
      namer.start_record(origin);
      for (const gene_annotation& gene : genes) {
        // Starts true so that a gene_name that never touched the flag would not make a name look
        // unknown.
        bool recognised = true;
        const std::string expected = gene_name(gene, kind, none, recognised);
        EXPECT_EQ(namer.name(gene), expected)
            << "round " << round << ", '" << gene.written << gene.product << "', lineage '"
            << origin.lineage << "'";
        if (!recognised && std::find(unknown.begin(), unknown.end(), expected) == unknown.end())
          unknown.push_back(expected);
      }
    }
  }
  EXPECT_EQ(namer.unrecognised(), unknown);
}

}  // namespace
