// --write-compared's file: read back by the text reader it gives the same
// genomes, numbered alike, and its header stays comment lines whatever the
// source's path or the left-out names hold.

#include "outputs/compared_writer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "io.h"

using namespace morvel::model;

using namespace morvel::outputs;

namespace {

using strings = std::vector<std::string>;

TEST(ComparedWriter, ReadsBackToTheSameGenomes) {
  // Gene names with a quote, parentheses, an underscore and a tab, and an empty third genome, must
  // all read back unchanged.
  strings nmap = {"INVALID_GENE_0", "cox1", "trnL2", "3'_rps12", "_(x)", "a\tb"};
  std::vector<genom> genomes;
  genomes.emplace_back(std::vector<int>{1, -2, 3, 4, 5}, 0, &nmap, 1);
  genomes.emplace_back(std::vector<int>{-5, 4, 1, 2, -3}, 0, &nmap, 1);
  genomes.emplace_back(std::vector<int>{}, 0, &nmap, 1);
  const strings names = {"first genome", "NC_1.1", "empty"};
  // The path holds a newline and a left-out genome name a carriage return; in the header each
  // becomes a space, as the expected "we ird.gb" and "x y" show.
  compared_source source{"dir/we\nird.gb",  "GenBank", "cox1", {"x\ry", "z"},
                         {"trnS", "rrn16"}, {},        {}};
  std::ostringstream out;
  write_compared(out, genomes, names, source);
  const std::string text = out.str();

  std::vector<genom> read;
  strings read_names, read_nmap;
  read_faults faults;
  ASSERT_TRUE(read_genomes(genome_source{"compared", &text}, read, read_names, 0, read_nmap, true,
                           true, 1, faults))
      << text;
  // Names, the gene map and each genome's order must match the written ones, so the numbering
  // survives the round trip.
  EXPECT_EQ(read_names, names);
  EXPECT_EQ(read_nmap, nmap);
  ASSERT_EQ(read.size(), genomes.size());
  for (std::size_t i = 0; i < read.size(); ++i)
    EXPECT_EQ(read[i].getChromosom(), genomes[i].getChromosom()) << i;

  std::istringstream lines(text);
  std::string line;
  strings header;
  while (std::getline(lines, line) && line[0] == '#') header.push_back(line);
  // Header lines are those read until the first line not starting with '#'; all five must be
  // comments, with the genome lines after them.
  EXPECT_EQ(
      header,
      (strings{"# the gene orders as morvel compared them", "# source: dir/we ird.gb (GenBank)",
               "# --circular=cox1: every genome begins with it", "# left out genomes (2): x y, z",
               "# left out genes (2): trnS, rrn16"}));
}

}  // namespace
