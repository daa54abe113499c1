// The input layer: format detection, GenBank locations, the GenBank and GFF3
// readers (one gene per place, positions, names), gzip input, and the faults
// of broken files. Small fixtures show each rule; the real records of
// tests/data/genbank/ show that the readers agree with each other.

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iterator>
#include <set>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fatal.h"
#include "inputs/annotated_record.h"
#include "inputs/format_detection.h"
#include "inputs/input_formats.h"
#include "inputs/reading_stage.h"

using namespace morvel::model;

namespace {

namespace fs = std::filesystem;
using namespace morvel::inputs;
using strings = std::vector<std::string>;

const std::string data_dir = std::string(MORVEL_TEST_DATA) + "/genbank/";

// ---- helpers --------------------------------------------------------------

genome_collection read_request_whole(read_request request) {
  fatal_trap trap;
  genome_collection c;
  read_input(request, c, nullptr);
  return c;
}

genome_collection read_text(const std::string& text, format_choice format = std::nullopt,
                            genome_naming naming = genome_naming::accession) {
  read_request r;
  r.file = "<test>";
  r.text = &text;
  r.format = format;
  r.naming = naming;
  r.same_genes = false;
  return read_request_whole(r);
}

genome_collection read_file(const std::string& path) {
  read_request r;
  r.file = path;
  r.same_genes = false;
  return read_request_whole(r);
}

// The message of the fatal end that reading `text` takes, or "no failure".
std::string failure_of(const std::string& text, format_choice format = std::nullopt) {
  try {
    read_text(text, format);
  } catch (const fatal_error& e) {
    return e.what();
  }
  return "no failure";
}

// Genome i as signed names: "cox1 -trnF".
std::string order_text(const genome_collection& c, std::size_t i) {
  std::string text;
  for (int g : c.orders[i]) {
    if (!text.empty()) text += ' ';
    text += (g < 0 ? "-" : "") + c.gene_names[static_cast<std::size_t>(g < 0 ? -g : g)];
  }
  return text;
}

// A GenBank record around `features` (lines of the FEATURES table).
std::string record(const std::string& accession, const std::string& features,
                   const std::string& shape = "circular") {
  return "LOCUS       " + accession + "  16000 bp    DNA     " + shape +
         " VRT 01-JAN-2020\n"
         "ACCESSION   " +
         accession + "\nVERSION     " + accession +
         ".1\n"
         "SOURCE      mitochondrion Testus exemplaris\n"
         "  ORGANISM  Testus exemplaris\n"
         "            Eukaryota; Metazoa; Chordata.\n"
         "FEATURES             Location/Qualifiers\n"
         "     source          1..16000\n"
         "                     /organism=\"Testus exemplaris\"\n"
         "                     /organelle=\"mitochondrion\"\n" +
         features + "ORIGIN\n        1 gatcctaaga ctttagcgag\n       21 acgtacgtac\n//\n";
}

std::string feature(const std::string& key, const std::string& location,
                    const std::string& qualifiers) {
  std::string padded = "     " + key;
  padded.resize(21, ' ');
  return padded + location + "\n" + qualifiers;
}

std::string qualifier(const std::string& text) { return "                     /" + text + "\n"; }

// The number of the line that holds byte `at`, line ends counted as every
// reader counts them (LF, CR, CR LF as one): a plain reference, byte by byte.
std::size_t line_of(const std::string& text, std::size_t at) {
  std::size_t line = 1;
  for (std::size_t k = 0; k < at; ++k)
    line += text[k] == '\n' || (text[k] == '\r' && (k + 1 == text.size() || text[k + 1] != '\n'));
  return line;
}

// ---- detection --------------------------------------------------------------

TEST(FormatDetection, FromTheContent) {
  struct row {
    const char* head;
    input_format expected;
  } rows[] = {
      {"LOCUS       NC_1  100 bp DNA circular\n", input_format::genbank},
      {"\n\nLOCUS       NC_1\n", input_format::genbank},
      {"LOCUSX\n", input_format::text},
      // An editor's byte-order mark before the first line.
      {"\xEF\xBB\xBFLOCUS       NC_1  100 bp DNA circular\n", input_format::genbank},
      {"\xEF\xBB\xBF##gff-version 3\n", input_format::gff3},
      {"\xEF\xBB\xBF>a\nx y\n", input_format::text},
      {"##gff-version 3\n", input_format::gff3},
      {"##sequence-region NC_029888.1 1 16309\n", input_format::gff3},
      {"# a comment\nchr1\tsrc\tgene\t1\t9\t.\t+\t.\tID=a\n", input_format::gff3},
      // A "##" line that is no pragma stays a comment of the text format.
      {"## my gene orders\n>a\nx y\n", input_format::text},
      // Nine columns only count before the first genome header.
      {">a\nx\ty\tz\t1\t2\t3\t4\t5\t6\n", input_format::text},
      {">a\n1 2 3\n", input_format::text},
      {"\x7f"
       "ELF\x01\x02\x00\x00",
       input_format::text},
      {"", input_format::text},
  };
  for (const row& r : rows)
    EXPECT_EQ(detect_format(std::string_view(r.head, std::strlen(r.head)), true), r.expected)
        << r.head;
  // A binary file is no GFF3 file, whatever lines of nine columns its bytes
  // happen to hold after the first NUL byte.
  std::string binary(
      "\x7f"
      "ELF\x02\x01\n",
      7);
  binary += std::string(3, '\0') + "\na\tb\tc\td\te\tf\tg\th\ti\n";
  EXPECT_EQ(detect_format(binary, true), input_format::text);
  // A line cut off by the end of the bytes looked at is not judged.
  EXPECT_EQ(detect_format("# c\nchr1\tsrc\tgene\t1\t9\t.\t+\t.", false), input_format::text);
}

// ---- the formats' table ------------------------------------------------------

TEST(InputFormats, EachFormatHasOneRowWithItsWordNameAndReader) {
  std::set<std::string> words;
  std::set<std::string> names;
  for (const input_format_description& format : input_formats()) {
    const std::string word = format.word;
    EXPECT_EQ(&description_of(format.format), &format) << word << " is not its format's row";
    EXPECT_EQ(format_of_word(word), std::optional<input_format>(format.format)) << word;
    EXPECT_TRUE(words.insert(word).second) << word << " names two formats";
    EXPECT_TRUE(names.insert(format.display_name).second) << format.display_name;
    // A word is typed after --input-format= and completed: lower case, no space.
    EXPECT_FALSE(word.empty());
    EXPECT_EQ(word.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-"), std::string::npos)
        << word;
    EXPECT_NE(format.read, nullptr) << word << " has no reader";
    // Only the text format, what no other claims, has no sign of its own.
    EXPECT_EQ(format.claims_first_line == nullptr && format.claims_line == nullptr,
              format.format == input_format::text)
        << word;
  }
  // The words users type and the names reports give stay as they are; a new
  // format needs no line here.
  struct known {
    input_format format;
    const char* word;
    const char* display_name;
  } kept[] = {
      {input_format::genbank, "genbank", "GenBank"},
      {input_format::gff3, "gff3", "GFF3"},
      {input_format::text, "text", "text"},
  };
  for (const known& k : kept) {
    EXPECT_STREQ(description_of(k.format).word, k.word);
    EXPECT_STREQ(description_of(k.format).display_name, k.display_name);
  }
  EXPECT_EQ(input_formats().back().format, input_format::text);
  for (const char* word : {"", "GenBank", "gff", "fasta", "texts"})
    EXPECT_EQ(format_of_word(word), std::nullopt) << word;
}

TEST(InputFormats, MessagesListTheWords) {
  // "a, b or c", built here from the table's words in its order.
  std::vector<std::string> plain;
  std::vector<std::string> quoted;
  for (const input_format_description& format : input_formats()) {
    plain.push_back(format.word);
    quoted.push_back("'" + std::string(format.word) + "'");
  }
  quoted.push_back("None");
  const auto listed = [](const std::vector<std::string>& words) {
    std::string text = words.front();
    for (std::size_t i = 1; i + 1 < words.size(); ++i) text += ", " + words[i];
    return words.size() > 1 ? text + " or " + words.back() : text;
  };
  ASSERT_GE(plain.size(), 2U);
  EXPECT_EQ(format_words(), listed(plain));
  EXPECT_EQ(format_words("'", "None"), listed(quoted));
}

TEST(InputFormats, AChosenFormatIsReadByItsOwnReader) {
  // One GenBank record, read as each format: as GenBank a genome, as GFF3 a
  // line short of the nine columns, as text a file without a header.
  const std::string record =
      "LOCUS       NC_1  100 bp DNA linear\nFEATURES             Location/Qualifiers\n"
      "     gene            1..9\n                     /gene=\"cox1\"\n//\n";
  EXPECT_EQ(read_text(record, input_format::genbank).names, strings{"NC_1"});
  EXPECT_EQ(failure_of(record, input_format::gff3),
            "morvel: <test>: line 1: a GFF3 line has 1 tab-separated columns, not 9");
  EXPECT_EQ(failure_of(record, input_format::text), "error: missing header");
}

// ---- locations ---------------------------------------------------------------

TEST(Location, Parses) {
  struct row {
    const char* text;
    std::vector<location_part> parts;
  } rows[] = {
      {"100..200", {{100, 200, false}}},
      {"<1..>300", {{1, 300, false}}},
      {"5", {{5, 5, false}}},
      {"5^6", {{5, 5, false}}},
      {"complement(3839..3909)", {{3839, 3909, true}}},
      {"join(16000..16309,1..100)", {{16000, 16309, false}, {1, 100, false}}},
      {"complement(join(6447..6921, 7492..7499))", {{6447, 6921, true}, {7492, 7499, true}}},
      {"join(complement(70..90),1..5)", {{70, 90, true}, {1, 5, false}}},
      {"order(233..464,956..981)", {{233, 464, false}, {956, 981, false}}},
      {"join(J00194.1:100..202,1..10)", {{1, 10, false}}},
      {"16000..100", {{16000, 100, false}}},
  };
  for (const row& r : rows) {
    std::vector<location_part> parts;
    ASSERT_TRUE(parse_location(r.text, parts)) << r.text;
    ASSERT_EQ(parts.size(), r.parts.size()) << r.text;
    for (std::size_t k = 0; k < parts.size(); ++k) {
      EXPECT_EQ(parts[k].start, r.parts[k].start) << r.text;
      EXPECT_EQ(parts[k].end, r.parts[k].end) << r.text;
      EXPECT_EQ(parts[k].reverse, r.parts[k].reverse) << r.text;
    }
  }
}

TEST(Location, RefusesWhatDoesNotParse) {
  const std::string deep = std::string(200, 'c') + "1..2";
  std::string nested;
  for (int k = 0; k < 100; ++k) nested += "complement(";
  nested += "1..2" + std::string(100, ')');
  for (const std::string& text :
       {std::string(""), std::string("1.."), std::string("join(1..2"), std::string("x..y"),
        std::string("complement(1..2))"), std::string("1..2,3..4"), std::string("J00194.1:"),
        std::string("99999999999999999999..1"), deep, nested}) {
    std::vector<location_part> parts;
    EXPECT_FALSE(parse_location(text, parts)) << text;
  }
}

// A location wholly in other records parses to no part of this one.
TEST(Location, WhollyInOtherRecords) {
  for (const char* text : {"J00194.1:100..202", "complement(J00194.1:100..202)",
                           "join(J00194.1:1..5,J00195.1:7..9)", "order(AB1.1:<1..>9)"}) {
    std::vector<location_part> parts;
    EXPECT_TRUE(parse_location(text, parts)) << text;
    EXPECT_TRUE(parts.empty()) << text;
  }
}

// ---- GenBank ----------------------------------------------------------------

TEST(GenBank, OneGenePerPlaceInOrderOfPosition) {
  const std::string features =
      // Paired by locus tag: counted once, the product's name wins.
      feature("gene", "1..69", qualifier("locus_tag=\"T_01\"")) +
      feature("tRNA", "1..69",
              qualifier("locus_tag=\"T_01\"") + qualifier("product=\"tRNA-Phe\"")) +
      // No tags: paired by overlap on the same strand, locations differing.
      feature("gene", "complement(3970..5011)", qualifier("gene=\"tRNA-Leu\"")) +
      feature("tRNA", "complement(3970..>5011)",
              qualifier("gene=\"L2\"") + qualifier("product=\"L2\"")) +
      // Overlapping neighbours on the same strand stay two genes.
      feature("gene", "8000..8200", qualifier("gene=\"ATP8\"")) +
      feature("CDS", "8000..8200", qualifier("gene=\"ATP8\"")) +
      feature("gene", "8160..8840", qualifier("gene=\"ATP6\"")) +
      feature("CDS", "8160..8840", qualifier("gene=\"ATP6\"")) +
      // A gene over a join CDS; the CDS names it with a multi-line product.
      feature("gene", "900..1500", qualifier("locus_tag=\"T_02\"")) +
      feature("CDS", "join(900..1000,1200..1500)",
              qualifier("locus_tag=\"T_02\"") + qualifier("product=\"NADH dehydrogenase") +
                  "                     subunit 1\"\n" + qualifier("translation=\"MYFINILTL") +
                  "                     LLVPILIAM\"\n") +
      // Pseudo genes are left out, with their products.
      feature("gene", "2000..2100", qualifier("gene=\"cox9\"") + qualifier("pseudo")) +
      feature("CDS", "2000..2100", qualifier("gene=\"cox9\"")) +
      // A lone product, and a lone gene feature.
      feature("rRNA", "complement(3000..3500)", qualifier("product=\"12S ribosomal RNA\"")) +
      feature("gene", "6000..6100", qualifier("gene=\"COX1\"")) +
      // Crossing the origin: placed where it begins.
      feature("tRNA", "join(15950..16000,1..20)", qualifier("product=\"tRNA-Pro\"")) +
      feature("misc_feature", "7000..7100", qualifier("note=\"not a gene\""));
  const genome_collection c = read_text(record("NC_1", features));
  ASSERT_EQ(c.names, strings{"NC_1.1"});
  EXPECT_EQ(order_text(c, 0), "trnF nad1 -rrnS -trnL2 cox1 atp8 atp6 trnP");
  EXPECT_EQ(c.format, input_format::genbank);
  const record_origin& o = c.origins[0];
  EXPECT_EQ(o.accession, "NC_1.1");
  EXPECT_EQ(o.organism, "Testus exemplaris");
  EXPECT_EQ(o.organelle, "mitochondrion");
  EXPECT_EQ(o.lineage, "Eukaryota; Metazoa; Chordata");  // without the closing full stop
  EXPECT_EQ(o.taxon, "");
  EXPECT_EQ(o.shape, topology::circular);
  EXPECT_EQ(o.line, 1u);
}

// A feature wholly in another record is left out of its genome, counted, and
// the first one's line is told; the rest of the file reads as without it.
TEST(GenBank, FeaturesWhollyInOtherRecordsAreLeftOut) {
  const std::string local = feature("gene", "1..10", qualifier("gene=\"cox1\"")) +
                            feature("gene", "complement(20..30)", qualifier("gene=\"cox2\""));
  const std::string remote =
      feature("gene", "AB123.1:1..100", qualifier("gene=\"cox3\"")) +
      feature("CDS", "join(AB123.1:1..5,AB124.1:1..9)", qualifier("gene=\"nad1\""));
  const std::string text = record("NC_1", local + remote) + record("NC_2", remote + local);
  const genome_collection c = read_text(text);
  ASSERT_EQ(c.names, (strings{"NC_1.1", "NC_2.1"}));
  EXPECT_EQ(order_text(c, 0), "cox1 -cox2");
  EXPECT_EQ(order_text(c, 1), "cox1 -cox2");
  EXPECT_EQ(c.remote_features, 4u);
  const std::size_t first = line_of(text, text.find("AB123.1:1..100"));
  EXPECT_EQ(c.first_remote_line, first);
  const strings notes = reading_notes(c, true);
  EXPECT_NE(
      std::find(
          notes.begin(), notes.end(),
          "morvel: <test>: 4 feature(s) wholly in other records left out, the first at line " +
              std::to_string(first)),
      notes.end());
}

TEST(GenBank, EvidenceOfTheProductThenOfTheGene) {
  // The gene feature gives what its product lacks, never a locus tag.
  const std::string features =
      feature("gene", "10..80", qualifier("gene=\"tRNA-Leu\"")) +
      feature("tRNA", "10..80",
              qualifier("anticodon=(pos:40..42,aa:Leu,") + "                     seq:tag)\n") +
      feature("gene", "100..200", qualifier("locus_tag=\"X_9\""));
  read_request r;
  const std::string text = record("NC_2", features);
  const genome_collection c = read_text(text);
  // The name from the gene feature, which anticodon from the tRNA (UAG: CUN).
  EXPECT_EQ(order_text(c, 0), "trnL1");
  EXPECT_EQ(c.unnamed_genes, 1u);
  EXPECT_EQ(c.first_unnamed_line, 16u);
}

TEST(GenBank, RecordsLineEndsAndNames) {
  const std::string one =
      record("AB1", feature("gene", "1..10", qualifier("gene=\"COI\"")) +
                        feature("gene", "complement(20..30)", qualifier("gene=\"ND1\"")));
  const std::string two = record("AB2",
                                 feature("gene", "complement(1..10)", qualifier("gene=\"nad1\"")) +
                                     feature("gene", "20..30", qualifier("gene=\"cox1\"")),
                                 "linear");
  const std::string lf = one + "\n" + two;
  for (const std::string& ends : {std::string("\r\n"), std::string("\r"), std::string("\n")}) {
    std::string text;
    for (char ch : lf) text += ch == '\n' ? ends : std::string(1, ch);
    const genome_collection c = read_text(text);
    ASSERT_EQ(c.names, (strings{"AB1.1", "AB2.1"}));
    EXPECT_EQ(order_text(c, 0), "cox1 -nad1");
    EXPECT_EQ(order_text(c, 1), "-nad1 cox1");
    EXPECT_EQ(c.origins[1].shape, topology::linear);
    EXPECT_EQ(c.origins[1].line, 20u);  // after a blank line
  }
  const genome_collection named = read_text(lf, std::nullopt, genome_naming::organism_accession);
  EXPECT_EQ(named.names, (strings{"Testus_exemplaris_AB1.1", "Testus_exemplaris_AB2.1"}));
}

// ---- GFF3 -------------------------------------------------------------------

// Lineages as records wrap them (at any blank, with runs of blanks, quotes
// and CRLF line ends), and the taxon id of the source feature, the first of
// its cross-references that is one.
TEST(GenBank, LineagesAndTaxonIds) {
  const std::string gene = feature("gene", "1..69", qualifier("gene=\"COX1\""));
  struct lineage_case {
    const char* label;
    std::string lines;  // under ORGANISM
    std::string source_qualifiers;
    std::string lineage, taxon;
  };
  const std::vector<lineage_case> cases = {
      {"wrapped at a blank inside a name",
       "            Eukaryota; Metazoa; Chordata; Actinopterygii; African\n"
       "            cichlids; Haplochromini.\n",
       "                     /db_xref=\"taxon:323800\"\n",
       "Eukaryota; Metazoa; Chordata; Actinopterygii; African cichlids; Haplochromini", "323800"},
      {"runs of blanks, a quoted name, CRLF",
       "            Eukaryota;   Metazoa;\r\n            'Candidatus  X'; \"Y\".\r\n",
       "                     /db_xref=\"BOLD:AAA0001\"\n"
       "                     /db_xref=\"taxon:9\"\n                     /db_xref=\"taxon:10\"\n",
       "Eukaryota; Metazoa; 'Candidatus X'; \"Y\"", "9"},
      {"no lineage lines", "", "", "", ""},
  };
  for (const lineage_case& k : cases) {
    std::string text = record("NC_1", gene);
    const std::size_t lines = text.find("            Eukaryota; Metazoa; Chordata.\n");
    text.replace(lines, std::string("            Eukaryota; Metazoa; Chordata.\n").size(), k.lines);
    const std::size_t organelle = text.find("                     /organelle");
    text.insert(organelle, k.source_qualifiers);
    const genome_collection c = read_text(text);
    ASSERT_EQ(c.origins.size(), 1u) << k.label;
    EXPECT_EQ(c.origins[0].lineage, k.lineage) << k.label;
    EXPECT_EQ(c.origins[0].taxon, k.taxon) << k.label;
    EXPECT_EQ(order_text(c, 0), "cox1") << k.label;
  }
}

TEST(Gff3, RegionTaxonAndLineage) {
  const std::string text =
      "##gff-version 3\n"
      "s1\tRefSeq\tregion\t1\t5000\t.\t+\t.\tID=s1:1..5000;Dbxref=GeneID:7,taxon:83755;"
      "lineage=Eukaryota%3B Metazoa.\n"
      "s1\tRefSeq\tgene\t10\t80\t.\t+\t.\tID=gene-a;gene=COX1\n"
      "s2\tRefSeq\tgene\t10\t80\t.\t+\t.\tID=gene-b;gene=COX1\n";
  const genome_collection c = read_text(text);
  ASSERT_EQ(c.origins.size(), 2u);
  EXPECT_EQ(c.origins[0].taxon, "83755");
  EXPECT_EQ(c.origins[0].lineage, "Eukaryota; Metazoa");
  EXPECT_EQ(c.origins[1].taxon, "");
}

TEST(Gff3, ParentsEscapesAndSequences) {
  const std::string text =
      "##sequence-region s1 1 5000\n"
      "s1\tRefSeq\tregion\t1\t5000\t.\t+\t.\tID=s1:1..5000;Is_circular=true;genome=mitochondrion\n"
      "s1\tRefSeq\tgene\t10\t80\t.\t+\t.\tID=gene-a;Name=T_01;locus_tag=T_01\n"
      "s1\tRefSeq\ttRNA\t10\t80\t.\t+\t.\tID=rna-a;Parent=gene-a;codons=2%2C3;product=tRNA-Leu\n"
      "s1\tRefSeq\texon\t10\t80\t.\t+\t.\tID=exon-a;Parent=rna-a;product=tRNA-Leu\n"
      // A CDS under an mRNA under its gene, in two lines of one ID.
      "s1\tRefSeq\tgene\t100\t900\t.\t-\t.\tID=gene-b;Name=ND1;gene=ND1\n"
      "s1\tRefSeq\tmRNA\t100\t900\t.\t-\t.\tID=rna-b;Parent=gene-b\n"
      "s1\tRefSeq\tCDS\t500\t900\t.\t-\t0\tID=cds-b;Parent=rna-b;Name=YP_1.1;protein_id=YP_1.1;"
      "product=NADH%20dehydrogenase%3B 1\n"
      "s1\tRefSeq\tCDS\t100\t300\t.\t-\t0\tID=cds-b;Parent=rna-b;Name=YP_1.1;protein_id=YP_1.1\n"
      "s1\tRefSeq\tpseudogene\t1000\t1100\t.\t+\t.\tID=gene-c;gene=cox9\n"
      "s1\tRefSeq\tCDS\t1000\t1100\t.\t+\t.\tID=cds-c;Parent=gene-c;gene=cox9\n"
      "s2\tpipeline\tgene\t5\t50\t.\t-\t.\tID=g1;gene=cox2\n"
      "s2\tpipeline\tgene\t60\t90\t.\t+\t.\tID=g2;Name=COX3\n"
      "##FASTA\n>s1\nACGT\tnot\ta\tfeature\n";
  const genome_collection c = read_text(text);
  ASSERT_EQ(c.names, (strings{"s1", "s2"}));
  EXPECT_EQ(order_text(c, 0), "trnL2 -nad1");  // codons 2,3: UUA, UUG
  // No organelle: names as written.
  EXPECT_EQ(order_text(c, 1), "-cox2 COX3");
  EXPECT_EQ(c.origins[0].shape, topology::circular);
  EXPECT_EQ(c.origins[0].organelle, "mitochondrion");
  EXPECT_EQ(c.origins[1].shape, topology::unspecified);
  EXPECT_EQ(c.origins[1].line, 12u);
}

// ---- the real records -------------------------------------------------------

TEST(RealRecords, GenBankAndGff3OfOneRecordAgree) {
  const genome_collection gb = read_file(data_dir + "NC_029888.gb");
  const genome_collection gff = read_file(data_dir + "NC_029888.gff3");
  EXPECT_EQ(gb.format, input_format::genbank);
  EXPECT_EQ(gff.format, input_format::gff3);
  ASSERT_EQ(gb.names, strings{"NC_029888.1"});
  ASSERT_EQ(gff.names, strings{"NC_029888.1"});
  EXPECT_EQ(gb.orders[0].size(), 37u);
  EXPECT_EQ(order_text(gb, 0), order_text(gff, 0));
  EXPECT_EQ(gb.origins[0].shape, topology::circular);
  EXPECT_EQ(gff.origins[0].shape, topology::circular);
  EXPECT_EQ(gff.origins[0].organelle, "mitochondrion");
}

// The genes of genome i by name, sorted, signs dropped.
strings gene_set(const genome_collection& c, std::size_t i) {
  strings genes;
  for (int g : c.orders[i]) genes.push_back(c.gene_names[static_cast<std::size_t>(g < 0 ? -g : g)]);
  std::sort(genes.begin(), genes.end());
  return genes;
}

TEST(RealRecords, EveryTurtleIsAComplete37GeneGenome) {
  const genome_collection turtles = read_file(data_dir + "marine_turtles_31.gb");
  const genome_collection rat = read_file(data_dir + "NC_029888.gb");
  const strings standard = gene_set(rat, 0);
  ASSERT_EQ(standard.size(), 37u);
  ASSERT_EQ(std::set<std::string>(standard.begin(), standard.end()).size(), 37u);
  ASSERT_EQ(turtles.names.size(), 31u);
  EXPECT_EQ(turtles.names.front(), "AB012104.1");
  std::size_t circular = 0;
  for (std::size_t i = 0; i < turtles.names.size(); ++i) {
    EXPECT_EQ(gene_set(turtles, i), standard) << turtles.names[i];
    circular += turtles.origins[i].shape == topology::circular;
  }
  EXPECT_EQ(circular, 17u);
  EXPECT_TRUE(turtles.unrecognised.empty());
}

TEST(RealRecords, TheRawRecordLacksTwoGenes) {
  const strings standard = gene_set(read_file(data_dir + "NC_029888.gb"), 0);
  const strings raw = gene_set(read_file(data_dir + "NC_008137.gb"), 0);
  strings lacking;
  std::set_difference(standard.begin(), standard.end(), raw.begin(), raw.end(),
                      std::back_inserter(lacking));
  EXPECT_EQ(lacking, (strings{"trnP", "trnT"}));
  EXPECT_EQ(raw.size(), 35u);
}

TEST(RealRecords, ChloroplastsRepeatTheirInvertedRepeat) {
  const genome_collection c = read_file(data_dir + "chloroplasts_6.gb");
  ASSERT_EQ(c.names.size(), 6u);
  for (std::size_t i = 0; i < c.names.size(); ++i) {
    const strings genes = gene_set(c, i);
    EXPECT_GT(genes.size(), 100u) << c.names[i];
    // rrn5 lies in both copies of the inverted repeat.
    EXPECT_EQ(std::count(genes.begin(), genes.end(), "rrn5"), 2) << c.names[i];
  }
  // The slips of the real annotations are listed, not corrected.
  EXPECT_NE(std::find(c.unrecognised.begin(), c.unrecognised.end(), "atpl"), c.unrecognised.end());
}

// ---- gzip --------------------------------------------------------------------

// `plain` deflated: as one gzip member (window bits 16 + 15), or as raw
// deflate data (-15).
std::string deflated(const std::string& plain, int window_bits) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(deflateBound(&z, plain.size()) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
  z.avail_in = static_cast<uInt>(plain.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::string gzipped(const std::string& plain) { return deflated(plain, 16 + 15); }

std::string temp_file(const std::string& name, const std::string& content) {
  const fs::path path =
      fs::temp_directory_path() / ("morvel_inputs_" + std::to_string(::getpid()) + "_" + name);
  std::ofstream(path, std::ios::binary) << content;
  return path.string();
}

TEST(Gzip, AnyFormatReadsAsItsPlainForm) {
  std::ifstream in(data_dir + "NC_029888.gff3", std::ios::binary);
  const std::string gff((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string text = ">a\nx -y z\n>b\nz y x\n";
  // Two members, as concatenated gzip files are.
  const std::string gff_half = gff.substr(0, gff.size() / 2);
  const std::string path =
      temp_file("gff.gz", gzipped(gff_half) + gzipped(gff.substr(gff_half.size())));
  const std::string text_path = temp_file("text.gz", gzipped(text));
  EXPECT_EQ(order_text(read_file(path), 0), order_text(read_file(data_dir + "NC_029888.gff3"), 0));
  const genome_collection t = read_file(text_path);
  EXPECT_EQ(t.format, input_format::text);
  EXPECT_EQ(order_text(t, 0), "x -y z");
  fs::remove(path);
  fs::remove(text_path);
}

TEST(Gzip, AStreamCutShortIsAFault) {
  const std::string whole =
      gzipped(record("NC_5", feature("gene", "1..10", qualifier("gene=\"a\""))));
  const std::string path = temp_file("cut.gz", whole.substr(0, whole.size() - 12));
  try {
    read_file(path);
    ADD_FAILURE() << "a cut gzip stream was read";
  } catch (const fatal_error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("morvel: " + path + ": line ", 0), 0u) << e.what();
    EXPECT_NE(std::string(e.what()).find("the gzip stream is cut short"), std::string::npos)
        << e.what();
  }
  fs::remove(path);
}

// One gzip member of exactly `size` bytes holding `plain`, written by hand
// (header, raw deflate, CRC and length) rather than by the deflater's gzip
// mode: a comment in the header, of bytes that never compress, pads it.
std::string gzip_member_of_size(const std::string& plain, std::size_t size) {
  const std::string body = deflated(plain, -15);
  const auto little_endian = [](unsigned long value) {
    std::string bytes;
    for (int k = 0; k < 4; ++k) bytes += static_cast<char>((value >> (8 * k)) & 0xff);
    return bytes;
  };
  const std::size_t fixed = 10 + 1 + body.size() + 8;  // header, comment's NUL, body, trailer
  EXPECT_GE(size, fixed);
  const std::string header("\x1f\x8b\x08\x10\0\0\0\0\0\xff", 10);  // deflate, a comment follows
  const unsigned long crc =
      crc32(0, reinterpret_cast<const Bytef*>(plain.data()), static_cast<uInt>(plain.size()));
  std::string member = header + std::string(size - fixed, 'c') + std::string(1, '\0') + body +
                       little_endian(crc) + little_endian(plain.size());
  EXPECT_EQ(member.size(), size);
  return member;
}

// Every member of a file is read wherever the next one begins: the reader
// takes the file's first two bytes alone and then 64 KiB at a time, so a
// member that starts at the last byte of a block (65,537 + 65,536 k) has its
// magic cut in two. Three members, the second starting at each offset near a
// block's end, must read as the plain text they hold.
TEST(Gzip, EveryMemberIsReadWhereverItBegins) {
  const std::string first = ">A\nx -y z w\n>B\nz y x w\n", second = ">C\nw -x y z\n",
                    third = ">D\n-w z y x\n";
  const genome_collection plain = read_text(first + second + third);
  ASSERT_EQ(plain.names, (strings{"A", "B", "C", "D"}));
  for (const std::size_t block_end : {std::size_t{65538}, std::size_t{65538 + 65536}}) {
    for (std::size_t start = block_end - 3; start <= block_end; ++start) {
      const std::string path = temp_file(
          "members.gz", gzip_member_of_size(first, start) + gzipped(second) + gzipped(third));
      const genome_collection c = read_file(path);
      EXPECT_EQ(c.names, plain.names) << "second member at byte " << start;
      for (std::size_t i = 0; i < std::min(c.names.size(), plain.names.size()); ++i)
        EXPECT_EQ(order_text(c, i), order_text(plain, i)) << "second member at byte " << start;
      fs::remove(path);
    }
  }
}

// A file saved with a byte-order mark reads as the same file saved without
// one, in memory, from disk and through gzip.
TEST(ByteOrderMark, AnAnnotatedFileReadsAsWithoutIt) {
  std::ifstream in(data_dir + "NC_029888.gff3", std::ios::binary);
  const std::string gff((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string gb =
      record("NC_1", feature("gene", "1..10", qualifier("gene=\"cox1\"")) +
                         feature("gene", "complement(20..30)", qualifier("gene=\"cox2\"")));
  const std::string mark = "\xEF\xBB\xBF";
  for (const std::string& text : {gb, gff}) {
    const genome_collection want = read_text(text);
    ASSERT_EQ(want.names.size(), 1u);
    const std::string path = temp_file("marked", mark + text);
    const std::string packed = temp_file("marked.gz", gzipped(mark + text));
    for (const genome_collection& got :
         {read_text(mark + text), read_file(path), read_file(packed)}) {
      EXPECT_EQ(got.format, want.format) << text.substr(0, 20);
      EXPECT_EQ(got.names, want.names) << text.substr(0, 20);
      if (!got.names.empty()) {
        EXPECT_EQ(order_text(got, 0), order_text(want, 0));
      }
    }
    fs::remove(path);
    fs::remove(packed);
  }
}

// A byte damaged in the middle of a compressed file: the reader meets the
// garbage it decompresses before the stream's check fails, and must then
// say that the stream is damaged, not blame a line of the format. Every
// damaged byte among many gives that, or (when it changed nothing the reader
// keeps) the file as it was.
TEST(Gzip, ADamagedStreamIsToldAsSuch) {
  std::ifstream in(data_dir + "marine_turtles_31.gb", std::ios::binary);
  const std::string plain((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string packed = gzipped(plain);
  const genome_collection whole = read_text(plain);
  std::size_t told = 0;
  for (std::size_t k = 1; k <= 40; ++k) {
    std::string damaged = packed;
    damaged[packed.size() * k / 42] ^= 0x55;
    const std::string path = temp_file("damaged.gz", damaged);
    try {
      const genome_collection c = read_file(path);
      EXPECT_EQ(c.names, whole.names) << "byte " << packed.size() * k / 42;
      EXPECT_EQ(c.orders, whole.orders) << "byte " << packed.size() * k / 42;
    } catch (const fatal_error& e) {
      const std::string what = e.what();
      ++told;
      EXPECT_EQ(what.rfind("morvel: " + path + ": line ", 0), 0u) << what;
      EXPECT_TRUE(what.find(": the gzip stream is damaged (") != std::string::npos ||
                  what.find(": the gzip stream is cut short") != std::string::npos)
          << "byte " << packed.size() * k / 42 << ": " << what;
    }
    fs::remove(path);
  }
  EXPECT_GT(told, 30u);
}

// ---- faults -----------------------------------------------------------------

TEST(Faults, NameTheFileAndTheLine) {
  const std::string good_gene = feature("gene", "1..10", qualifier("gene=\"a\""));
  const std::string one = record("NC_1", good_gene);
  const std::string gff_head = "##gff-version 3\n";
  struct row {
    std::string text;
    std::string message;
  } rows[] = {
      {one.substr(0, one.size() - 3),
       "morvel: <test>: line 15: the record that begins at line 1 ends without its closing '//'"},
      {record("NC_1", feature("gene", "join(1..10", qualifier("gene=\"a\""))),
       "morvel: <test>: line 11: the location 'join(1..10' does not parse"},
      {record("NC_1", feature("CDS", "1..x", "")),
       "morvel: <test>: line 11: the location '1..x' does not parse"},
      {gff_head + "s1\tsrc\tgene\t1\t9\t.\t+\tID=a\n",
       "morvel: <test>: line 2: a GFF3 line has 8 tab-separated columns, not 9"},
      {gff_head + "s1\tsrc\tgene\tone\t9\t.\t+\t.\tID=a\n",
       "morvel: <test>: line 2: the start or end of a GFF3 feature is no whole number"},
      {one + std::string("\x01\x02garbage\x00\n", 11),
       "morvel: <test>: line 17: binary data (a control byte) in a GenBank file"},
      {gff_head + "s1\tsrc\tgene\t1\t9\t.\t+\t.\tgene=a\n\x7f"
                  "ELF\n",
       "morvel: <test>: line 3: binary data (a control byte) in a GFF3 file"},
      {one + "garbage\n",
       "morvel: <test>: line 17: expected a LOCUS line, the start of a GenBank record"},
      {"LOCUS       NC_9  10 bp DNA linear\n//\n",
       "morvel: <test>: line 1: record NC_9 is empty: it has no features"},
      {record("NC_1", feature("misc_feature", "1..10", qualifier("note=\"x\""))),
       "morvel: <test>: line 1: record NC_1.1 holds no gene (no named gene, CDS, tRNA or rRNA "
       "feature)"},
      {one + one,
       "morvel: <test>: line 17: two records are named NC_1.1: the records at lines 1 and 17"},
      {gff_head, "morvel: <test>: no records in the file"},
  };
  for (const row& r : rows) EXPECT_EQ(failure_of(r.text), r.message);
}

// `text` with every LF as `end`.
std::string with_line_ends(const std::string& text, const std::string& end) {
  std::string out;
  for (char c : text) {
    if (c == '\n')
      out += end;
    else
      out += c;
  }
  return out;
}

// The sequence after ORIGIN is passed over a block of the file at a time, not
// line by line: the lines it counts, the binary bytes it finds and the
// closing '//' it stops at must be those of the line by line reading, with
// every kind of line end, wherever the blocks (64 KiB) cut the lines. A note
// of growing length moves the first record's closing '//' (and the line ends
// before it) across the first block's end; the faults that follow name their
// lines as the reference counts them.
TEST(Faults, LongSequencesKeepTheLineNumbers) {
  const std::string sequence_line =
      " acgtacgtac acgtacgtac acgtacgtac acgtacgtac acgtacgtac acgtacgtac\n";
  const auto first_record = [&](std::size_t pad, std::size_t lines, bool binary) {
    const std::string head = record(
        "NC_1",
        feature("gene", "1..10",
                qualifier("gene=\"a\"") + qualifier("note=\"" + std::string(pad, 'x') + "\"")));
    std::string text = head.substr(0, head.find("ORIGIN\n") + 7);
    for (std::size_t k = 0; k < lines; ++k) {
      std::string line = std::to_string(60 * k + 1);
      line = std::string(9 - line.size(), ' ') + line + sequence_line;
      if (k == lines / 2) line[12] = '\t';              // a tab is no binary byte
      if (k + 3 == lines && binary) line[20] = '\x01';  // a control byte is
      text += line;
    }
    return text + "//\n";
  };
  const std::string second = record("NC_2", feature("gene", "bogus1..10", ""));
  struct variant {
    std::string end;       // the line end of the whole file
    bool lone_cr = false;  // and one CR alone inside the sequence
  } variants[] = {{"\n"}, {"\r\n"}, {"\r"}, {"\n", true}};
  for (const variant& v : variants) {
    // Sequence lines enough that the closing '//' comes before the first
    // block's end when nothing is padded; then pads that put it, and the
    // line end before it, across that end.
    const std::size_t head = with_line_ends(first_record(0, 0, false), v.end).size();
    const std::size_t lines = (65536 - 80 - head) / (sequence_line.size() + 9 + v.end.size() - 1);
    const std::string unpadded = with_line_ends(first_record(0, lines, false), v.end);
    const std::size_t close = unpadded.rfind(v.end + "//");
    ASSERT_LT(close + 4, std::size_t{65536});
    for (std::size_t pad = 65536 - close - 4; pad <= 65536 - close + 2; ++pad) {
      for (const bool binary : {false, true}) {
        std::string text = with_line_ends(first_record(pad, lines, binary) + second, v.end);
        if (v.lone_cr) text[text.find(" acgt", text.size() / 3) + 30] = '\r';
        const std::size_t at = binary ? text.find('\x01') : text.find("bogus");
        const std::string what = binary ? "binary data (a control byte) in a GenBank file"
                                        : "the location 'bogus1..10' does not parse";
        EXPECT_EQ(failure_of(text),
                  "morvel: <test>: line " + std::to_string(line_of(text, at)) + ": " + what)
            << "line end "
            << (v.end == "\n"   ? "LF"
                : v.end == "\r" ? "CR"
                                : "CR LF")
            << (v.lone_cr ? " with a lone CR" : "") << ", pad " << pad;
      }
    }
  }
}

// A NUL byte among the first 64 KiB (what the format detection looks at)
// marks a binary file: the text format refuses it at once, naming the line
// as the reference counts lines, detected or forced, plain or compressed.
TEST(Faults, ANulByteMakesAFileBinary) {
  const std::string nul(1, '\0');
  const std::string comment = "#" + std::string(65532, 'c') + "\n";  // 65,534 bytes
  struct row {
    std::string text;
    format_choice format;
  } rows[] = {
      {nul, std::nullopt},
      {">a\nx y\n>b" + nul + "\ny x\n", std::nullopt},
      {"\r\n>a\rx y\r\n\r" + nul, std::nullopt},
      {record("NC_1", "") + nul, input_format::text},
      {std::string(4096, '\n') +
           "\x7f"
           "ELF\x02\x01\x01" +
           nul,
       std::nullopt},
      {comment + ">" + nul, std::nullopt},  // the last byte looked at
  };
  for (const row& r : rows) {
    const std::size_t at = r.text.find('\0');
    ASSERT_LT(at, detection_bytes);
    EXPECT_TRUE(r.text.size() < 60000 || at == detection_bytes - 1) << at;
    EXPECT_EQ(failure_of(r.text, r.format), "morvel: <test>: line " +
                                                std::to_string(line_of(r.text, at)) +
                                                ": binary data (a NUL byte) in a gene-order file")
        << "NUL at byte " << at;
  }
  const std::string path = temp_file("zeros.gz", gzipped(std::string(std::size_t{1} << 24, '\0')));
  try {
    read_file(path);
    ADD_FAILURE() << "16 MiB of zeros were read";
  } catch (const fatal_error& e) {
    EXPECT_EQ(std::string(e.what()),
              "morvel: " + path + ": line 1: binary data (a NUL byte) in a gene-order file");
  }
  fs::remove(path);
}

TEST(Faults, ALineOverTheLimitEndsTheReading) {
  const std::string text =
      "LOCUS       NC_1\n" + std::string((std::size_t{16} << 20) + 1, 'a') + "\n";
  EXPECT_EQ(failure_of(text), "morvel: <test>: line 2 is longer than the limit of 16777216 bytes");
}

TEST(Faults, AForcedFormatReadsTheFileAsThat) {
  const std::string text = ">a\nx y\n>b\ny x\n";
  EXPECT_EQ(failure_of(text, input_format::genbank),
            "morvel: <test>: line 1: expected a LOCUS line, the start of a GenBank record");
  // A '>' line begins the sequences at the end of a GFF3 file.
  EXPECT_EQ(failure_of(text, input_format::gff3), "morvel: <test>: no records in the file");
  EXPECT_EQ(failure_of("x\ty\n" + text, input_format::gff3),
            "morvel: <test>: line 1: a GFF3 line has 2 tab-separated columns, not 9");
  // The text reader's own words for a file that is no gene-order file.
  EXPECT_EQ(failure_of(record("NC_1", ""), input_format::text), "error: missing header");
}

// ---- a tRNA's own sequence --------------------------------------------------

// The rat's two leucine tRNAs (NC_029888.gb, whose /codon_recognized says
// which is which): CUN (class 1) and UUR (class 2).
const std::string rat_leu_cun =
    "ACTTTTATAGGATAGTAGTAATCCATTGGTCTTAGGAACCAAAAATCTTGGTGCAACTCCAAATAAAAGTA";
const std::string rat_leu_uur =
    "ATTAGGGTGGCAGAGCCAGGTAATTGCGTAAGACTTAAAACCTTGTTCCCAGAGGTTCAAATCCTCTCCCTAATA";

std::string reverse_complement(const std::string& dna) {
  std::string out(dna.rbegin(), dna.rend());
  for (char& c : out) c = c == 'A' ? 'T' : c == 'T' ? 'A' : c == 'C' ? 'G' : c == 'G' ? 'C' : c;
  return out;
}

// 400 bases: the CUN tRNA at 101..171 on the forward strand, the UUR tRNA at
// 251..325 on the reverse strand, filler around them.
std::string two_leucine_tRNAs() {
  std::string bases(400, 'C');
  for (std::size_t k = 0; k < bases.size(); k += 3) bases[k] = 'A';
  bases.replace(100, rat_leu_cun.size(), rat_leu_cun);
  bases.replace(250, rat_leu_uur.size(), reverse_complement(rat_leu_uur));
  return bases;
}

// The ORIGIN lines of a GenBank record: sixty bases a line in groups of ten,
// lower case, as NCBI writes them.
std::string origin_lines(const std::string& bases) {
  std::string out = "ORIGIN\n";
  for (std::size_t k = 0; k < bases.size(); k += 60) {
    std::string number = std::to_string(k + 1);
    out += std::string(9 - number.size(), ' ') + number;
    for (std::size_t g = k; g < std::min(k + 60, bases.size()); g += 10) {
      std::string group = bases.substr(g, 10);
      for (char& c : group) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      out += " " + group;
    }
    out += "\n";
  }
  return out + "//\n";
}

// record() with `bases` after ORIGIN instead of its few.
std::string record_with_bases(const std::string& features, const std::string& bases) {
  std::string text = record("NC_7", features);
  return text.substr(0, text.find("ORIGIN")) + origin_lines(bases);
}

std::string leucine_features(const std::string& first_extra = "") {
  return feature("tRNA", "101..171", qualifier("product=\"tRNA-Leu\"") + first_extra) +
         feature("tRNA", "complement(251..325)", qualifier("product=\"tRNA-Leu\""));
}

TEST(TrnaSequence, LeucineAndSerineTrnasWithoutEvidenceReadTheirOwnAnticodon) {
  const std::string bases = two_leucine_tRNAs();
  std::string upper_case = record_with_bases(leucine_features(), bases);
  for (std::size_t k = upper_case.find("ORIGIN"); k < upper_case.size(); ++k)
    upper_case[k] = static_cast<char>(std::toupper(static_cast<unsigned char>(upper_case[k])));
  // Other line ends: CR alone takes the reader's line-by-line road.
  std::string crlf, cr;
  for (char ch : record_with_bases(leucine_features(), bases)) {
    crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    cr += ch == '\n' ? '\r' : ch;
  }
  std::string anticodon_unknown = bases, anticodon_gap = bases, elsewhere_iupac = bases;
  anticodon_unknown[100 + 34] = 'N';  // the middle base of CUN's anticodon UAG
  anticodon_gap[100 + 34] = '-';
  elsewhere_iupac[100 + 2] = 'R';  // outside the anticodon arm
  elsewhere_iupac[20] = 'y';
  struct row {
    const char* what;
    std::string text;
    const char* order;
    std::size_t from_sequence, disagreeing;
  } rows[] = {
      {"forward and reverse strand", record_with_bases(leucine_features(), bases), "trnL1 -trnL2",
       2, 0},
      {"upper-case sequence", upper_case, "trnL1 -trnL2", 2, 0},
      {"CR LF line ends", crlf, "trnL1 -trnL2", 2, 0},
      {"CR line ends", cr, "trnL1 -trnL2", 2, 0},
      {"no sequence: as before", record("NC_7", leucine_features()), "trnL -trnL", 0, 0},
      {"an unknown base in the anticodon: no guess",
       record_with_bases(leucine_features(), anticodon_unknown), "trnL -trnL2", 1, 0},
      {"a gap in the anticodon: no guess", record_with_bases(leucine_features(), anticodon_gap),
       "trnL -trnL2", 1, 0},
      {"IUPAC codes elsewhere", record_with_bases(leucine_features(), elsewhere_iupac),
       "trnL1 -trnL2", 2, 0},
      {"a location outside the sequence",
       record_with_bases(leucine_features(), bases.substr(0, 300)), "trnL1 -trnL", 1, 0},
      {"the record's evidence wins",
       record_with_bases(leucine_features(qualifier("codon_recognized=\"UUR\"")), bases),
       "trnL2 -trnL2", 1, 1},
      {"the record's agreeing evidence",
       record_with_bases(leucine_features(qualifier("codon_recognized=\"CUN\"")), bases),
       "trnL1 -trnL2", 1, 0},
  };
  for (const row& r : rows) {
    const genome_collection c = read_text(r.text);
    EXPECT_EQ(order_text(c, 0), r.order) << r.what;
    EXPECT_EQ(c.classes_from_sequence, r.from_sequence) << r.what;
    EXPECT_EQ(c.sequence_disagreements, r.disagreeing) << r.what;
  }
}

std::string gff3_of_two_leucine_tRNAs(const std::string& fasta) {
  return "##gff-version 3\n"
         "s1\tRefSeq\tregion\t1\t400\t.\t+\t.\tID=s1:1..400;genome=mitochondrion\n"
         "s1\tRefSeq\ttRNA\t101\t171\t.\t+\t.\tID=rna-1;product=tRNA-Leu\n"
         "s1\tRefSeq\ttRNA\t251\t325\t.\t-\t.\tID=rna-2;product=tRNA-Leu\n"
         "s1\tRefSeq\tCDS\t330\t390\t.\t+\t.\tID=cds-1;gene=COX1;transl_table=2\n" +
         fasta;
}

TEST(TrnaSequence, Gff3TakesTheSequenceOfItsFastaSection) {
  const std::string bases = two_leucine_tRNAs();
  const std::string wrapped = bases.substr(0, 250) + "\n" + bases.substr(250);
  struct row {
    const char* what;
    std::string fasta;
    const char* order;
  } rows[] = {
      {"its sequence", "##FASTA\n>s1 the record\n" + wrapped + "\n", "trnL1 -trnL2 cox1"},
      {"after another sequence", "##FASTA\n>other\nACGT\n>s1\n" + bases + "\n",
       "trnL1 -trnL2 cox1"},
      {"no ##FASTA line", ">s1\n" + bases + "\n", "trnL1 -trnL2 cox1"},
      {"lacking the record's sequence", "##FASTA\n>s2\n" + bases + "\n", "trnL -trnL cox1"},
      {"no section", "", "trnL -trnL cox1"},
      {"a name that only begins like it", "##FASTA\n>s10\n" + bases + "\n", "trnL -trnL cox1"},
  };
  for (const row& r : rows) {
    const genome_collection c = read_text(gff3_of_two_leucine_tRNAs(r.fasta));
    EXPECT_EQ(order_text(c, 0), r.order) << r.what;
  }
}

// `text` without its lines that hold `word`.
std::string without_lines_holding(const std::string& text, const std::string& word) {
  std::string out;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size() - 1) + 1;
    const std::string line = text.substr(start, end - start);
    if (line.find(word) == std::string::npos) out += line;
    start = end;
  }
  return out;
}

std::string whole_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(TrnaSequence, RealRecordsWithTheirEvidenceHiddenNameTheSameGenes) {
  const std::string gb = whole_file(data_dir + "NC_029888.gb");
  const std::string hidden = without_lines_holding(gb, "/codon_recognized");
  ASSERT_LT(hidden.size(), gb.size());
  const genome_collection with_evidence = read_text(gb), from_sequence = read_text(hidden);
  EXPECT_EQ(order_text(from_sequence, 0), order_text(with_evidence, 0));
  EXPECT_EQ(from_sequence.classes_from_sequence, 4u);
  EXPECT_EQ(with_evidence.sequence_disagreements, 0u);
  // NCBI's GFF3 of the same record with its codons= hidden, and the
  // sequence of the GenBank record as its FASTA section.
  std::string bases;
  for (std::size_t k = gb.find("\nORIGIN"); k < gb.size(); ++k)
    if (std::isalpha(static_cast<unsigned char>(gb[k]))) bases += gb[k];
  bases.erase(0, std::string("ORIGIN").size());
  std::string gff = whole_file(data_dir + "NC_029888.gff3");
  for (std::size_t at; (at = gff.find("codons=")) != std::string::npos;)
    gff.erase(at, gff.find_first_of(";\n", at) + 1 - at);
  const genome_collection gff_hidden = read_text(gff + "##FASTA\n>NC_029888.1\n" + bases + "\n");
  EXPECT_EQ(order_text(gff_hidden, 0), order_text(with_evidence, 0));
}

TEST(TrnaSequence, ChordateRecordsWithoutEvidenceGetTheirClasses) {
  const genome_collection c = read_file(data_dir + "chordates_200.gb.gz");
  ASSERT_EQ(c.names.size(), 200u);
  // About a quarter of the records name their leucine and serine tRNAs with
  // no evidence, two of each per record: nearly all are resolved, and only
  // few records' own evidence contradicts its sequence.
  EXPECT_GE(c.classes_from_sequence, 190u);
  EXPECT_LE(c.sequence_disagreements, 8u);
  std::size_t unresolved = 0;
  for (const std::vector<int>& order : c.orders)
    for (int g : order) {
      const std::string& name = c.gene_names[static_cast<std::size_t>(g < 0 ? -g : g)];
      unresolved += name == "trnL" || name == "trnS";
    }
  EXPECT_LE(unresolved, 4u);
}

// ---- neighbours ---------------------------------------------------------------

TEST(GenBank, OverlappingNeighboursStayTwoGenes) {
  struct row {
    const char* what;
    std::string features;
    const char* order;
  } rows[] = {
      {"a tRNA without a gene feature over the end of nad2",
       feature("gene", "100..1141", qualifier("gene=\"ND2\"")) +
           feature("CDS", "100..1141", qualifier("gene=\"ND2\"")) +
           feature("tRNA", "1100..1170", qualifier("product=\"tRNA-Trp\"")),
       "nad2 trnW"},
      {"more than half of the tRNA under the neighbour's gene feature",
       feature("gene", "100..1141", qualifier("gene=\"ND2\"")) +
           feature("tRNA", "1120..1160", qualifier("product=\"tRNA-Trp\"")),
       "nad2 trnW"},
      {"a tRNA inside a badly bounded rRNA gene",
       feature("gene", "1000..2600", qualifier("gene=\"rrnL\"")) +
           feature("rRNA", "1000..2600", qualifier("product=\"16S ribosomal RNA\"")) +
           feature("tRNA", "2540..2600",
                   qualifier("product=\"tRNA-Leu\"") + qualifier("codon_recognized=\"UUR\"")),
       "rrnL trnL2"},
      {"two products never pair",
       feature("rRNA", "1000..2600", qualifier("product=\"16S ribosomal RNA\"")) +
           feature("tRNA", "1000..1070", qualifier("product=\"tRNA-Val\"")),
       "rrnL trnV"},
      {"a gene feature and its tRNA, bounds a few bases apart",
       feature("gene", "500..568", qualifier("gene=\"trnV\"")) +
           feature("tRNA", "498..568",
                   qualifier("gene=\"trnV\"") + qualifier("product=\"tRNA-Val\"")),
       "trnV"},
      {"a gene feature spanning its unnamed CDS",
       feature("gene", "<1..>300", qualifier("gene=\"COX3\"")) +
           feature("CDS", "<1..>300", qualifier("note=\"partial\"")),
       "cox3"},
  };
  for (const row& r : rows)
    EXPECT_EQ(order_text(read_text(record("NC_8", r.features)), 0), r.order) << r.what;
}

}  // namespace
