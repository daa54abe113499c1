// Lineages and taxon ids: the tidying of a lineage as records and users
// write it, the --lineages file and its refusals, the taxon id of a
// cross-reference, and the --genomes table.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "inputs/annotated_record.h"
#include "inputs/lineages.h"
#include "outputs/genomes_writer.h"

namespace {

using morvel::inputs::genome_collection;
using strings = std::vector<std::string>;

// The cases show what tidying does: a trailing full stop and the blanks around the whole lineage
// go, any run of spaces, tabs or line ends after a semicolon becomes one space, and double quotes
// around the whole lineage are dropped. Single quotes and quotes inside the lineage stay, and a
// lone "." tidies to empty.
TEST(Lineages, Tidy) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Eukaryota; Metazoa; Chordata.", "Eukaryota; Metazoa; Chordata"},
      {"  Eukaryota;  Metazoa;\n            Chordata; Mammalia.  ",
       "Eukaryota; Metazoa; Chordata; Mammalia"},
      {"\"Eukaryota; Fungi\"", "Eukaryota; Fungi"},
      {"Bacteria; 'Candidatus Foo'; Bar", "Bacteria; 'Candidatus Foo'; Bar"},
      {"Eukaryota; \"quoted\" group; X.", "Eukaryota; \"quoted\" group; X"},
      {"Eukaryota;\tMetazoa", "Eukaryota; Metazoa"},
      {".", ""},
      {"", ""},
  };
  for (const auto& [written, kept] : cases)
    EXPECT_EQ(morvel::inputs::tidy_lineage(written), kept) << written;
}

// The first "taxon:" entry among the comma-separated cross-references wins, even when a space
// follows the comma before a later one. With no such entry, or nothing after the colon, the result
// is the empty string.
TEST(Lineages, TaxonOfCrossReferences) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"taxon:9606", "9606"},
      {"GeneID:123,taxon:10116", "10116"},
      {"taxon:83755, taxon:1", "83755"},
      {"BOLD:ABC123", ""},
      {"taxon:", ""},
      {"", ""},
  };
  for (const auto& [xrefs, taxon] : cases)
    EXPECT_EQ(morvel::inputs::taxon_of(xrefs), taxon) << xrefs;
}

// The second genome already carries a lineage from its record, so the file cases can show a file
// line replacing or clearing it, while genomes the file leaves out keep an empty lineage.
genome_collection three_genomes() {
  genome_collection c;
  c.file = "g.txt";
  c.gene_names = {"INVALID_GENE_0", "a", "b"};
  c.names = {"one", "two", "three"};
  c.orders = {{1, 2}, {2, 1}, {1, 2}};
  c.origins.resize(3);
  c.origins[1].lineage = "from the record";
  return c;
}

// The file is made by mkstemp, so each call gets a new name; the caller removes it. A failed
// mkstemp is only reported by EXPECT_GE, and the test goes on.
std::string written_file(const std::string& text) {
  char path[] = "/tmp/lineages_testXXXXXX";
  const int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  std::FILE* f = fdopen(fd, "w");
  std::fputs(text.c_str(), f);
  std::fclose(f);
  return path;
}

struct file_case {
  const char* label;
  std::string text;
  strings lineages;   // per genome after applying, when accepted
  std::string error;  // with the file's path as "FILE"
};

TEST(Lineages, File) {
  const std::vector<file_case> cases = {
      {"sets and replaces",
       "one\tA; B; C.\n# a comment\n\n two\t \"X; Y\"\r\n",
       {"A; B; C", "X; Y", ""},
       ""},
      {"replaces a record's", "two\tX;\n", {"", "X;", ""}, ""},
      {"an empty lineage clears", "two\t\n", {"", "", ""}, ""},
      {"a name that is no genome's",
       "one\tA\nfour\tB\n",
       {},
       "morvel: FILE: line 2: no genome named 'four' in g.txt"},
      {"no tab", "one A\n", {}, "morvel: FILE: line 1: expected NAME<TAB>LINEAGE"},
      {"no name", "\tA\n", {}, "morvel: FILE: line 1: expected NAME<TAB>LINEAGE"},
      {"a name twice",
       "one\tA\nthree\tC\none\tB\n",
       {},
       "morvel: FILE: line 3: genome 'one' was given a lineage at line 1 already"},
  };
  for (const file_case& k : cases) {
    genome_collection c = three_genomes();
    const std::string path = written_file(k.text);
    std::string error;
    const bool applied = morvel::inputs::apply_lineages(path, c, error);
    std::string expected = k.error;
    // Only the first "FILE" is replaced, and each expected message holds it at most once.
    if (expected.find("FILE") != std::string::npos)
      expected.replace(expected.find("FILE"), 4, path);
    // apply_lineages must succeed exactly when no error is expected, and it must leave the error
    // empty on success.
    EXPECT_EQ(applied, k.error.empty()) << k.label;
    EXPECT_EQ(error, expected) << k.label;
    // Lineages are compared only for accepted files: a refused file's effect on the collection is
    // not checked.
    if (applied) {
      strings got;
      for (const auto& origin : c.origins) got.push_back(origin.lineage);
      EXPECT_EQ(got, k.lineages) << k.label;
    }
    std::remove(path.c_str());
  }
  // A path that cannot be opened fails with a message naming that path.
  genome_collection c = three_genomes();
  std::string error;
  EXPECT_FALSE(morvel::inputs::apply_lineages("/nonexistent/lineages.tsv", c, error));
  EXPECT_EQ(error, "morvel: cannot read the lineages file /nonexistent/lineages.tsv");
}

// The order column numbers distinct gene orders by first appearance: 1 2 3 is 1, 1 -2 3 is 2, and
// 3 2 1 is 3. g3 and g4 repeat the first two orders and get 1 and 2 again.
TEST(GenomesTable, RowsWithOriginsAndOrderNumbers) {
  std::vector<std::string> nmap = {"INVALID_GENE_0", "a", "b", "c"};
  std::vector<genom> genomes;
  for (const std::vector<int>& order :
       std::vector<std::vector<int>>{{1, 2, 3}, {1, -2, 3}, {1, 2, 3}, {1, -2, 3}, {3, 2, 1}})
    genomes.emplace_back(order, 0, &nmap, 1);
  const strings names = {"g1", "g\t2", "g3", "g4", "g5"};
  // Four origins for five genomes: the row of g5 still appears, with its four origin fields empty.
  std::vector<morvel::inputs::record_origin> origins(4);  // the last genome has none
  origins[0].organism = "Homo sapiens";
  origins[0].accession = "NC_012920.1";
  origins[0].lineage = "Eukaryota; Metazoa";
  origins[0].taxon = "9606";
  // Names and origin fields are escaped as in the lengths table, so "g\t2" and "a\nb" are written
  // as "g\\t2" and "a\\nb".
  origins[1].organism = "a\nb";
  std::ostringstream out;
  morvel::outputs::write_genomes_table(out, genomes, names, origins);
  EXPECT_EQ(out.str(),
            "genome\torganism\taccession\tlineage\ttaxon\tgenes\torder\n"
            "g1\tHomo sapiens\tNC_012920.1\tEukaryota; Metazoa\t9606\t3\t1\n"
            "g\\t2\ta\\nb\t\t\t\t3\t2\n"
            "g3\t\t\t\t\t3\t1\n"
            "g4\t\t\t\t\t3\t2\n"
            "g5\t\t\t\t\t3\t3\n");
}

}  // namespace
