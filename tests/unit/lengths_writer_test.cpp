// The table of --lengths: the escaping of names (hand-checked rows, a round
// trip over every short string of the awkward bytes, what the inverse
// refuses) and the rows the writer makes from the pair loop's outcomes.
#include "outputs/lengths_writer.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "genom.h"
#include "outputs/whole_file.h"
#include "scenario/scenario_record.h"

using namespace morvel::scenario;

using namespace morvel::outputs;

namespace {

TEST(TableField, EscapesTheFourBytesThatCouldBreakARow) {
  struct row {
    std::string raw, escaped;
  };
  const row rows[] = {
      {"", ""},
      {"Homo sapiens", "Homo sapiens"},
      {"tab\there", "tab\\there"},
      {"new\nline", "new\\nline"},
      {"carriage\rreturn", "carriage\\rreturn"},
      {"back\\slash", "back\\\\slash"},
      // an escaped-looking name is itself escaped
      {"\\t", "\\\\t"},
      {"\t\n\r\\", "\\t\\n\\r\\\\"},
      // everything else, quotes, other control bytes and non-UTF-8, stays
      {"\"q\" 'x'\x01\x7f\xff\xc3\xa9", "\"q\" 'x'\x01\x7f\xff\xc3\xa9"},
  };
  for (const row& r : rows) {
    EXPECT_EQ(escape_table_field(r.raw), r.escaped) << r.raw;
    std::string back;
    EXPECT_TRUE(unescape_table_field(r.escaped, back)) << r.escaped;
    EXPECT_EQ(back, r.raw) << r.escaped;
  }
}

// Every string of up to four bytes from an alphabet of the escaped bytes,
// the escape letters and a plain letter: the escaped form holds no raw tab,
// newline or carriage return and unescapes to the original.
TEST(TableField, RoundTripsEveryShortStringOfAwkwardBytes) {
  const std::string alphabet = std::string("\\\t\n\rtnrx") + '\0';
  std::vector<std::string> strings{""};
  for (std::size_t from = 0, length = 0; length < 4; ++length) {
    const std::size_t to = strings.size();
    for (std::size_t k = from; k < to; ++k)
      for (char c : alphabet) strings.push_back(strings[k] + c);
    from = to;
  }
  for (const std::string& raw : strings) {
    const std::string escaped = escape_table_field(raw);
    ASSERT_EQ(escaped.find_first_of("\t\n\r"), std::string::npos);
    std::string back;
    ASSERT_TRUE(unescape_table_field(escaped, back));
    ASSERT_EQ(back, raw);
  }
}

TEST(TableField, UnescapeRefusesWhatNoEscapedFieldHolds) {
  for (const std::string text :
       {"\\", "end\\", "\\x", "\\T", "a\\0", "raw\ttab", "raw\nline", "raw\rreturn", "\\\\\\"}) {
    std::string field;
    EXPECT_FALSE(unescape_table_field(text, field)) << text;
  }
}

// Genomes over genes a..e: the identity, one inversion, one transposition.
class TableWriter : public ::testing::Test {
 protected:
  TableWriter() {
    nmap = {"INVALID_GENE_0", "a", "b", "c", "d", "e"};
    genomes.emplace_back(std::vector<int>{1, 2, 3, 4, 5}, 0, &nmap, 1);
    genomes.emplace_back(std::vector<int>{1, 2, -4, -3, 5}, 0, &nmap, 1);
    genomes.emplace_back(std::vector<int>{1, 4, 2, 3, 5}, 0, &nmap, 1);
  }
  std::vector<std::string> nmap;
  std::vector<genom> genomes;
};

const char* const header =
    "first\tsecond\tlength\tinversions\ttranspositions\tinverse_transpositions\ttdrls\t"
    "lower_bound\n";

// n genomes of one gene order: every pair's lower bound is 0.
std::vector<genom> alike(std::size_t n) {
  return std::vector<genom>(n, genom(std::vector<int>{1, 2, 3}, 0, nullptr, 1));
}

TEST_F(TableWriter, WritesTheHeaderAndOneRowPerPairWithEscapedNames) {
  const std::vector<std::string> names = {"plain", "tab\tand\nnewline", "back\\slash\r"};
  std::ostringstream out;
  lengths_writer table(out, names, genomes);
  // Counts from the loop's kind counts, from a record, and for equal orders.
  const std::array<unsigned int, 4> kinds = {3, 0, 12, 1};
  table.pair_done({0, 1, 16, nullptr, &kinds});
  scenario_recorder recorder;
  const scenario_record& record = recorder.record(genomes[0], genomes[2]);  // a transposition
  table.pair_done({1, 2, 1, &record, nullptr});
  table.pair_done({2, 0, 0, nullptr, nullptr});
  EXPECT_EQ(out.str(), "") << "rows wait in the buffer";
  EXPECT_TRUE(table.finish());
  // Lower bounds: 1 2 -4 -3 5 has two ascending runs (one step at least);
  // 1 4 2 3 5 in its labels is 1 -3 2 -4 5, three runs (two steps at least).
  EXPECT_EQ(out.str(), std::string(header) + "plain\ttab\\tand\\nnewline\t16\t3\t0\t12\t1\t1\n" +
                           "tab\\tand\\nnewline\tback\\\\slash\\r\t1\t0\t1\t0\t0\t2\n" +
                           "back\\\\slash\\r\tplain\t0\t0\t0\t0\t0\t0\n");
}

TEST_F(TableWriter, CountsOfSingleRearrangementsAreOneOfTheirKind) {
  std::ostringstream out;
  lengths_writer table(out, {"id", "inv", "tr"}, genomes);
  scenario_recorder recorder;
  for (unsigned int j : {1u, 2u}) {
    const scenario_record& record = recorder.record(genomes[0], genomes[j]);
    table.pair_done({0, j, static_cast<unsigned int>(record.length()), &record, nullptr});
  }
  ASSERT_TRUE(table.finish());
  EXPECT_EQ(out.str(),
            std::string(header) + "id\tinv\t1\t1\t0\t0\t0\t1\n" + "id\ttr\t1\t0\t1\t0\t0\t1\n");
}

TEST_F(TableWriter, APairWithoutCountsIsAnInternalError) {
  std::ostringstream out;
  const std::vector<genom> same = alike(2);
  lengths_writer table(out, {"x", "y"}, same);
  EXPECT_THROW(table.pair_done({0, 1, 2, nullptr, nullptr}), std::logic_error);
}

// A stream that refuses every byte, as a full disk does.
struct refusing_buffer : std::streambuf {
  int overflow(int) override { return traits_type::eof(); }
  std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

TEST_F(TableWriter, AFailingStreamIsReported) {
  refusing_buffer refuse;
  std::ostream out(&refuse);
  const std::vector<genom> same = alike(2);
  lengths_writer table(out, {"x", "y"}, same);
  EXPECT_TRUE(table.good()) << "nothing written yet";
  EXPECT_FALSE(table.finish());
  EXPECT_FALSE(table.good());
}

// Rows longer than the writer's buffer pass through whole.
TEST_F(TableWriter, NamesLongerThanTheBufferPassWhole) {
  const std::string long_name(3 * buffered_text::chunk, 'n');
  std::ostringstream out;
  const std::vector<genom> same = alike(2);
  lengths_writer table(out, {long_name, "y"}, same);
  const std::array<unsigned int, 4> kinds = {1, 0, 0, 0};
  for (int k = 0; k < 3; ++k) table.pair_done({0, 1, 1, nullptr, &kinds});
  ASSERT_TRUE(table.finish());
  const std::string row = long_name + "\ty\t1\t1\t0\t0\t0\t0\n";
  EXPECT_EQ(out.str(), header + row + row + row);
}

// Rows alike but for their lower bound: the kept row ends tell them apart.
TEST(TableWriterBounds, RowsThatDifferOnlyInTheirLowerBound) {
  const std::vector<genom> genomes = {
      genom(std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 0, nullptr, 1),
      genom(std::vector<int>{1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 7}, 0, nullptr, 1),
      genom(std::vector<int>{2, 1, 4, 3, 6, 5, 8, 7, 10, 9, 12, 11}, 0, nullptr, 1)};
  std::ostringstream out;
  lengths_writer table(out, {"a", "b", "c"}, genomes);
  const std::array<unsigned int, 4> kinds = {1, 1, 1, 1};
  for (unsigned int j : {1u, 2u, 1u, 2u}) table.pair_done({0, j, 4, nullptr, &kinds});
  ASSERT_TRUE(table.finish());
  // Two runs need one step; seven need three (1, 2, 5, 10 runs).
  const std::string one = "a\tb\t4\t1\t1\t1\t1\t1\n", three = "a\tc\t4\t1\t1\t1\t1\t3\n";
  EXPECT_EQ(out.str(), header + one + three + one + three);
}

// A row written the plain way, as the reference for the writer's own.
std::string plain_row(const std::string& first, const std::string& second, unsigned int length,
                      const std::array<unsigned int, 4>& kinds) {
  std::string row = first + "\t" + second + "\t" + std::to_string(length);
  for (unsigned int count : kinds) row += "\t" + std::to_string(count);
  return row + "\t0\n";  // genomes alike(): a lower bound of 0
}

// Names around the writer's copy blocks (their tab included: 31, 32 and 33
// bytes, and more than two blocks), with counts on both sides of the limit
// below which a row's end is kept and copied, alone and together in a row.
TEST_F(TableWriter, RowsAroundNameBlocksAndCountLimitsMatchPlainFormatting) {
  const std::vector<std::string> names = {"",
                                          "x",
                                          std::string(30, 'a'),
                                          std::string(31, 'b'),
                                          std::string(32, 'c'),
                                          std::string(70, 'd')};
  // {256, 0, ...} and {0, 1, ...} would share a key if counts of 256 were kept.
  const std::array<std::array<unsigned int, 5>, 8> counts = {{{0, 0, 0, 0, 0},
                                                              {255, 255, 255, 255, 255},
                                                              {256, 0, 0, 0, 0},
                                                              {0, 1, 0, 0, 0},
                                                              {0, 0, 0, 0, 256},
                                                              {9, 10, 99, 100, 128},
                                                              {0, 0, 0, 0, 0},
                                                              {1000, 255, 256, 511, 512}}};
  std::ostringstream out;
  const std::vector<genom> same = alike(names.size());
  lengths_writer table(out, names, same);
  std::string expected = header;
  for (unsigned int i = 0; i < names.size(); ++i)
    for (unsigned int j = 0; j < names.size(); ++j)
      for (const auto& c : counts) {
        const std::array<unsigned int, 4> kinds = {c[1], c[2], c[3], c[4]};
        table.pair_done({i, j, c[0], nullptr, &kinds});
        expected += plain_row(names[i], names[j], c[0], kinds);
      }
  ASSERT_TRUE(table.finish());
  EXPECT_EQ(out.str(), expected);
}

// More combinations of counts than the writer keeps row ends for, twice
// over in different orders: a kept end that another replaced is never
// written for the wrong counts.
TEST_F(TableWriter, ManyCombinationsOfCountsEachGetTheirOwnRowEnd) {
  std::ostringstream out;
  const std::vector<genom> same = alike(2);
  lengths_writer table(out, {"p", "q"}, same);
  std::string expected = header;
  for (unsigned int pass = 0; pass < 2; ++pass)
    for (unsigned int a = 0; a < 40; ++a)
      for (unsigned int b = 0; b < 40; ++b) {
        const unsigned int x = pass == 0 ? a : 39 - b, y = pass == 0 ? b : 39 - a;
        const std::array<unsigned int, 4> kinds = {y, x % 3, 200 + y, x};
        table.pair_done({0, 1, x + y, nullptr, &kinds});
        expected += plain_row("p", "q", x + y, kinds);
      }
  ASSERT_TRUE(table.finish());
  EXPECT_EQ(out.str(), expected);
}

// Counts of every number of digits, each row once into a string stream and
// once into an output file, whose buffer the writer fills in place: the
// rows cross the buffer's end many times, and one is longer than it.
class TableWriterFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "table_writer_test.XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(folder); }

  template <class Stream>
  static void write_rows(Stream& out, const std::vector<std::string>& names) {
    const std::vector<genom> genomes = alike(names.size());
    lengths_writer table(out, names, genomes);
    const unsigned int counts[] = {
        0, 9, 10, 99, 100, 999, 1000, 65536, std::numeric_limits<unsigned int>::max()};
    for (unsigned int row = 0; row < 40000; ++row) {
      const auto count = [&](unsigned int k) { return counts[(row + k) % std::size(counts)]; };
      const std::array<unsigned int, 4> kinds = {count(1), count(2), count(3), count(4)};
      // The last name only twice: it is longer than the buffer.
      const unsigned int first = row == 100 || row == 20000 ? 3 : row % 3;
      table.pair_done({first, (row + 1) % 3, count(0), nullptr, &kinds});
    }
    ASSERT_TRUE(table.finish());
  }

  std::string folder;
};

TEST_F(TableWriterFile, AFileGetsTheSameBytesAsAStringStream) {
  const std::vector<std::string> names = {"a\\tb", "e", "c\td",
                                          std::string(3 * buffered_text::chunk, 'n')};
  std::ostringstream expected;
  write_rows(expected, names);
  const std::string path = folder + "/table.tsv";
  {
    whole_file file(path, "table");
    write_rows(file.stream(), names);
    file.commit();
  }
  std::ifstream written(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(written)),
                         std::istreambuf_iterator<char>());
  EXPECT_EQ(text.size(), expected.str().size());
  EXPECT_TRUE(text == expected.str());
  EXPECT_NE(expected.str().find("\t4294967295\t0\t9\t10\t99\t0\n"), std::string::npos)
      << "every number of digits is written";
}

}  // namespace
