/*
 * Tests merge_lengths, which reads shard files of pair lengths and fills an n by n row-major
 * vector with zeros on the diagonal. Each file is either plain three-field distance lines or a
 * --lengths table opened by its header, and the pairs of distinct genomes must come in loop order
 * across the files. A parameterised suite checks each refusal message word for word, with "{k}"
 * standing for the path of the k-th temporary file. Other tests cover unreadable files, an empty
 * list of files, formats mixed across files, repeated and escaped names, files larger than the
 * reader's buffer, and over-long lines. temp_folder gives each test a directory of its own.
 */
#include "inputs/merge.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "scenario/pair_text.h"

using namespace morvel::scenario;

using namespace morvel::inputs;

namespace {

// A folder of its own for the files of one test, removed afterwards.
class temp_folder {
 public:
  // mkdtemp rewrites the XXXXXX of the pattern in place, hence the writable data() buffer. A
  // constructor cannot use ASSERT, so failure aborts the run.
  temp_folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "merge_test.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  // remove_all deletes the folder with everything written into it, so tests never remove their
  // files one by one.
  ~temp_folder() { std::filesystem::remove_all(path_); }
  // Copying is deleted so that no two objects remove the same folder.
  temp_folder(const temp_folder&) = delete;
  temp_folder& operator=(const temp_folder&) = delete;

  // Writes `text` to a file named `name` inside the folder; returns its path.
  std::string write(const std::string& name, const std::string& text) const {
    const std::string path = path_ + "/" + name;
    // Binary mode keeps "\r\n" and other bytes exactly as given. The temporary stream is flushed
    // and closed at the end of the statement, before the path is returned.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

const std::vector<std::string> kABC = {"A", "B", "C"};
// The six pairs of kABC in loop order, with lengths 1..6.
const std::string kAll = "A\tB\t1\nA\tC\t2\nB\tA\t3\nB\tC\t4\nC\tA\t5\nC\tB\t6\n";
// A file whose first line is this header is read as a table of seven fields per line; any other
// file is read as distance lines.
const std::string kHeader = table_header() + "\n";

struct bad_case {
  const char* name;
  std::vector<std::string> files;  // contents, written as 1.txt, 2.txt, ...
  std::string message;             // "{1}", "{2}": the paths of those files
};
// gtest prints a failing parameter through PrintTo, so a failure names the case instead of dumping
// raw bytes.
void PrintTo(const bad_case& c, std::ostream* os) { *os << c.name; }

std::string with_paths(std::string message, const std::vector<std::string>& paths) {
  for (std::size_t k = 0; k < paths.size(); ++k) {
    const std::string key = "{" + std::to_string(k + 1) + "}";
    for (std::size_t at; (at = message.find(key)) != std::string::npos;)
      message.replace(at, key.size(), paths[k]);
  }
  return message;
}

class MergeRefuses : public testing::TestWithParam<bad_case> {};

// Files are written as 1.txt, 2.txt and so on in list order, which is also the order in which
// merge_lengths reads them.
TEST_P(MergeRefuses, WithTheExactMessage) {
  const bad_case& c = GetParam();
  temp_folder tmp;
  std::vector<std::string> paths;
  for (std::size_t k = 0; k < c.files.size(); ++k)
    paths.push_back(tmp.write(std::to_string(k + 1) + ".txt", c.files[k]));
  std::vector<unsigned int> lengths;
  std::string error;
  EXPECT_FALSE(merge_lengths(paths, kABC, lengths, error));
  EXPECT_EQ(error, "morvel: --merge: " + with_paths(c.message, paths));
}

// This table holds only the pair A -> B: both names, the length, and four counts.
const std::string kTableAB = kHeader + "A\tB\t1\t1\t0\t0\t0\n";

// The cases follow the reader's checks: a pair out of place, bad fields, blocks of another output,
// pairs missing or extra, and table escapes. In distance lines the third field takes the rest of
// the line, so "A\tB\t1\t1" is refused for its number, not for its field count. "pairs_missing"
// names B -> A and the 3 pairs after it, the 4 of the 6 that the first file lacked. 4294967296 is
// 2^32, one more than an unsigned int holds.
INSTANTIATE_TEST_SUITE_P(
    Lines, MergeRefuses,
    testing::Values(
        bad_case{"gap",
                 {"A\tB\t1\nB\tA\t3\n"},
                 "{1} line 2: expected the pair 'A' -> 'C', found 'B' -> 'A' (a pair further "
                 "on: is a file missing, or out of order?)"},
        bad_case{"duplicate",
                 {"A\tB\t1\nA\tB\t1\n"},
                 "{1} line 2: expected the pair 'A' -> 'C', found 'A' -> 'B' (a pair read "
                 "before: is a file given twice, or out of order?)"},
        bad_case{"file_given_twice",
                 {"A\tB\t1\nA\tC\t2\n", "A\tB\t1\nA\tC\t2\n"},
                 "{2} line 1: expected the pair 'B' -> 'A', found 'A' -> 'B' (a pair read "
                 "before: is a file given twice, or out of order?)"},
        bad_case{"files_out_of_order",
                 {"B\tA\t3\nB\tC\t4\n", "A\tB\t1\nA\tC\t2\n"},
                 "{1} line 1: expected the pair 'A' -> 'B', found 'B' -> 'A' (a pair further "
                 "on: is a file missing, or out of order?)"},
        bad_case{"foreign_name",
                 {"A\tB\t1\nA\tD\t2\n"},
                 "{1} line 2: expected the pair 'A' -> 'C', found 'A' -> 'D' ('D' is not a "
                 "genome of the gene-order file)"},
        bad_case{"genome_with_itself",
                 {"A\tA\t0\n"},
                 "{1} line 1: expected the pair 'A' -> 'B', found 'A' -> 'A' (a genome paired "
                 "with itself)"},
        bad_case{"two_fields",
                 {"A\tB\n"},
                 "{1} line 1: expected the pair 'A' -> 'B' as 3 tab-separated fields, found 2"},
        bad_case{"four_fields",
                 {"A\tB\t1\t1\n"},
                 "{1} line 1: expected the pair 'A' -> 'B' with a whole number in the field "
                 "length, found '1\\t1'"},
        bad_case{"spaces_for_tabs",
                 {"A B 1\n"},
                 "{1} line 1: expected the pair 'A' -> 'B' as 3 tab-separated fields, found 1"},
        bad_case{"decimal_length",
                 {"A\tB\t1.5\n"},
                 "{1} line 1: expected the pair 'A' -> 'B' with a whole number in the field "
                 "length, found '1.5'"},
        bad_case{"negative_length",
                 {"A\tB\t-1\n"},
                 "{1} line 1: expected the pair 'A' -> 'B' with a whole number in the field "
                 "length, found '-1'"},
        bad_case{"empty_length",
                 {"A\tB\t\n"},
                 "{1} line 1: expected the pair 'A' -> 'B' with a whole number in the field "
                 "length, found ''"},
        bad_case{"length_beyond_32_bits",
                 {"A\tB\t4294967296\n"},
                 "{1} line 1: expected the pair 'A' -> 'B' with a whole number in the field "
                 "length, found '4294967296'"},
        bad_case{"carriage_return",
                 {"A\tB\t1\r\n"},
                 "{1} line 1: expected the pair 'A' -> 'B' with a whole number in the field "
                 "length, found '1\\r'"},
        bad_case{"empty_line",
                 {"A\tB\t1\n\n"},
                 "{1} line 2: expected the pair 'A' -> 'C', found an empty line"},
        bad_case{"cut_short",
                 {"A\tB\t1\nA\tC\t2"},
                 "{1} line 2: expected the pair 'A' -> 'C', found a last line without its line "
                 "end (is the file cut short?)"},
        bad_case{"scenario_blocks",
                 {"A --> B:\n1 2 3\n"},
                 "{1} line 1: expected the pair 'A' -> 'B', found 'A --> B:' (scenario blocks? "
                 "--merge reads the output of -d or a --lengths file)"},
        bad_case{"equal_pair_block",
                 {"A = B\n\n"},
                 "{1} line 1: expected the pair 'A' -> 'B', found 'A = B' (scenario blocks? "
                 "--merge reads the output of -d or a --lengths file)"},
        bad_case{"one_pair_missing",
                 {"A\tB\t1\nA\tC\t2\nB\tA\t3\nB\tC\t4\nC\tA\t5\n"},
                 "the pair 'C' -> 'B' is missing after the last file, {1}"},
        bad_case{"pairs_missing",
                 {"A\tB\t1\nA\tC\t2\n", ""},
                 "the pair 'B' -> 'A' and 3 more are missing after the last file, {2}"},
        bad_case{"one_pair_too_many",
                 {kAll + "A\tB\t1\n"},
                 "{1} line 7: expected no more pairs (all 6 are there), found 'A' -> 'B'"},
        bad_case{"a_file_too_many",
                 {kAll, "junk\n"},
                 "{2} line 1: expected no more pairs (all 6 are there), found 'junk'"},
        bad_case{"cut_short_after_the_last_pair",
                 {kAll + "A"},
                 "{1} line 7: expected no more pairs (all 6 are there), found a last line "
                 "without its line end (is the file cut short?)"},
        bad_case{"table_field_count",
                 {kHeader + "A\tB\t1\n"},
                 "{1} line 2: expected the pair 'A' -> 'B' as 7 tab-separated fields, found 3"},
        bad_case{"table_names_differ",
                 {kHeader + "A\tC\t1\t1\t0\t0\t0\n"},
                 "{1} line 2: expected the pair 'A' -> 'B', found 'A' -> 'C' (a pair further "
                 "on: is a file missing, or out of order?)"},
        bad_case{"table_escaped_name_differs",
                 {kHeader + "A\tB\\tx\t1\t1\t0\t0\t0\n"},
                 "{1} line 2: expected the pair 'A' -> 'B', found 'A' -> 'B\\tx' ('B\\tx' is "
                 "not a genome of the gene-order file)"},
        bad_case{"table_unknown_escape",
                 {kHeader + "A\tB\\q\t1\t1\t0\t0\t0\n"},
                 "{1} line 2: expected the pair 'A' -> 'B', found the unknown escape '\\q' in "
                 "'B\\q' (known: \\t \\n \\r \\\\)"},
        bad_case{"table_lone_backslash",
                 {kHeader + "A\\\tB\t1\t1\t0\t0\t0\n"},
                 "{1} line 2: expected the pair 'A' -> 'B', found the unknown escape '\\' in "
                 "'A\\' (known: \\t \\n \\r \\\\)"},
        bad_case{"table_length_not_a_number",
                 {kHeader + "A\tB\tx\t1\t0\t0\t0\n"},
                 "{1} line 2: expected the pair 'A' -> 'B' with a whole number in the field "
                 "length, found 'x'"},
        bad_case{"table_count_not_a_number",
                 {kHeader + "A\tB\t1\t1\t0\t0\t1.0\n"},
                 "{1} line 2: expected the pair 'A' -> 'B' with a whole number in the field "
                 "tdrls, found '1.0'"},
        // The header opens a table only as the first line of a file.
        bad_case{"header_inside_a_file",
                 {"A\tB\t1\n" + kHeader},
                 "{1} line 2: expected the pair 'A' -> 'C' as 3 tab-separated fields, found 7"},
        // Each file is told apart by its own first line.
        bad_case{"table_then_distance_lines",
                 {kTableAB, "A\tC\t2\t2\t0\t0\t0\n"},
                 "{2} line 1: expected the pair 'A' -> 'C' with a whole number in the field "
                 "length, found '2\\t2\\t0\\t0\\t0'"}),
    [](const testing::TestParamInfo<bad_case>& row) { return std::string(row.param.name); });

// Read errors carry the system's reason after the path. The third call shows that the earlier file
// is read first and the later one is still reported.
TEST(MergeReadErrors, NamesTheFileAndTheReason) {
  temp_folder tmp;
  std::vector<unsigned int> lengths;
  std::string error;
  const std::string absent = tmp.path() + "/absent.txt";
  EXPECT_FALSE(merge_lengths({absent}, kABC, lengths, error));
  EXPECT_EQ(error, "morvel: --merge: cannot read " + absent + ": No such file or directory");
  EXPECT_FALSE(merge_lengths({tmp.path()}, kABC, lengths, error));
  EXPECT_EQ(error, "morvel: --merge: cannot read " + tmp.path() + ": Is a directory");
  // A later file that cannot be read is found after the earlier ones were read.
  const std::string first = tmp.write("first.txt", "A\tB\t1\n");
  EXPECT_FALSE(merge_lengths({first, absent}, kABC, lengths, error));
  EXPECT_EQ(error, "morvel: --merge: cannot read " + absent + ": No such file or directory");
}

// With three genomes and no file, all six pairs are missing and the first is named. A single
// genome has no pairs, so it succeeds with just its zero diagonal.
TEST(MergeReadErrors, NoFileAtAll) {
  std::vector<unsigned int> lengths;
  std::string error;
  EXPECT_FALSE(merge_lengths({}, kABC, lengths, error));
  EXPECT_EQ(error,
            "morvel: --merge: the pair 'A' -> 'B' and 5 more are missing: no file was "
            "given");
  // One genome has no pair: nothing to read, nothing missing.
  EXPECT_TRUE(merge_lengths({}, {"A"}, lengths, error));
  EXPECT_EQ(lengths, std::vector<unsigned int>{0});
}

// This helper expects success and prints the reader's error otherwise, so a failing case shows why
// it failed.
std::vector<unsigned int> merged(const std::vector<std::string>& paths,
                                 const std::vector<std::string>& names) {
  std::vector<unsigned int> lengths;
  std::string error;
  EXPECT_TRUE(merge_lengths(paths, names, lengths, error)) << error;
  return lengths;
}

// Formats are chosen file by file. An empty file and a header-only file add no pair, and a table's
// four counts do not reach the lengths. The result is row-major: A -> B = 1 sits at index 1, and
// the diagonal entries 0, 4 and 8 are zero.
TEST(MergeReads, DistanceLinesTableFilesAndEmptyShardsInOneRun) {
  temp_folder tmp;
  const std::vector<std::string> paths = {
      tmp.write("1.txt", "A\tB\t1\nA\tC\t2\n"),
      tmp.write("2.txt", ""),  // a shard that got no genome
      tmp.write("3.txt", kHeader + "B\tA\t3\t1\t1\t1\t0\nB\tC\t4\t0\t0\t0\t4\n"),
      tmp.write("4.txt", kHeader), tmp.write("5.txt", "C\tA\t5\nC\tB\t6\n")};
  EXPECT_EQ(merged(paths, kABC), (std::vector<unsigned int>{0, 1, 2, 3, 0, 4, 5, 6, 0}));
}

// The two genomes named "A" can only be matched by position in the loop order, not by looking
// names up.
TEST(MergeReads, RepeatedNamesAndNamesWithTabsBackslashesAndLineEnds) {
  temp_folder tmp;
  // Two genomes named "A": the order of the lines tells them apart.
  const std::vector<std::string> names = {"A", "A", "x\ty"};
  // A name with a tab gives its distance lines four tab-separated pieces. The test expects
  // "A\tx\ty\t2" to be read as the pair A -> "x\ty" with length 2, and "x\ty\tA\t5" as "x\ty" ->
  // A.
  const std::string distance = "A\tA\t1\nA\tx\ty\t2\nA\tA\t3\nA\tx\ty\t4\nx\ty\tA\t5\nx\ty\tA\t6\n";
  const std::vector<unsigned int> want = {0, 1, 2, 3, 0, 4, 5, 6, 0};
  EXPECT_EQ(merged({tmp.write("d.txt", distance)}, names), want);

  // In the table form, backslash, line feed, carriage return and tab in names are written escaped,
  // so every row keeps seven plain fields.
  const std::vector<std::string> odd = {"a\\b", "l\nm\rn", "t\tu"};
  const std::string table = kHeader +
                            "a\\\\b\tl\\nm\\rn\t1\t1\t0\t0\t0\n"
                            "a\\\\b\tt\\tu\t2\t1\t1\t0\t0\n"
                            "l\\nm\\rn\ta\\\\b\t3\t0\t3\t0\t0\n"
                            "l\\nm\\rn\tt\\tu\t4\t0\t0\t4\t0\n"
                            "t\\tu\ta\\\\b\t5\t0\t0\t0\t5\n"
                            "t\\tu\tl\\nm\\rn\t6\t2\t2\t2\t0\n";
  EXPECT_EQ(merged({tmp.write("t.tsv", table)}, odd), want);
}

// Related gene orders are not needed here: any names and lengths will do, as
// long as there are enough lines to cross the reader's buffer many times.
TEST(MergeReads, RoundTripOfALargeFileThroughTheDistanceLines) {
  // A fixed seed makes the names, lengths and file cuts the same on every run.
  std::mt19937 rng(11);
  std::vector<std::string> names;
  // The number keeps names distinct, and the appended 0 to 39 x's vary the line lengths.
  for (int k = 0; k < 400; ++k)
    names.push_back("genome_" + std::to_string(k) + std::string(rng() % 40, 'x'));
  const std::size_t n = names.size();
  // Lengths are laid out row-major like merge_lengths' result, with diagonal entries left at 0.
  std::vector<unsigned int> lengths(n * n, 0);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j)
      if (i != j) lengths[i * n + j] = rng() % 100000;
  std::string all;
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j)
      if (i != j) append_distance_line(all, names[i], names[j], lengths[i * n + j]);
  temp_folder tmp;
  // Split at arbitrary line ends into three files, like three shards would be.
  const std::size_t cut1 = all.find('\n', all.size() / 3) + 1;
  const std::size_t cut2 = all.find('\n', 2 * all.size() / 3) + 1;
  const std::vector<std::string> paths = {tmp.write("1", all.substr(0, cut1)),
                                          tmp.write("2", all.substr(cut1, cut2 - cut1)),
                                          tmp.write("3", all.substr(cut2))};
  // std::size_t{4} << 20 is 4194304 bytes; 159600 lines over names of 9 to 50 bytes exceed it, so
  // the reader's buffer is refilled many times.
  EXPECT_GT(all.size(), std::size_t{4} << 20);
  EXPECT_EQ(merged(paths, names), lengths);
}

TEST(MergeReads, ALineLongerThanTheBuffer) {
  // 3 << 20 is 3145728 bytes, and the first line holds that name once.
  const std::vector<std::string> names = {std::string(3 << 20, 'n'), "m"};
  temp_folder tmp;
  const std::string path = tmp.write("long", names[0] + "\tm\t7\nm\t" + names[0] + "\t8\n");
  // Row-major for two genomes: index 1 is the first genome to "m", index 2 is "m" back to it.
  EXPECT_EQ(merged({path}, names), (std::vector<unsigned int>{0, 7, 8, 0}));
}

// The longest line a part of these genomes can hold: a table's line between
// the longest names, each byte of them escaped, and counts of 20 digits. It is
// read (and refused only for its counts); one byte more is refused at once,
// before any memory is spent on it, naming the part and the line.
TEST(MergeRefuses, ALineLongerThanAnyPartCanHold) {
  // 50 backslashes escape to 100, and 18446744073709551615 is the largest 64-bit count, with 20
  // digits. The longest line is 100 + 1 + 100 + 6 × 21 = 327 bytes, which longest_part_line must
  // return.
  const std::string longest(50, '\\'), escaped(100, '\\');
  const std::vector<std::string> names = {"a", longest};
  const std::string count = "18446744073709551615", tab = "\t";
  std::string line = escaped + tab + escaped;
  for (int k = 0; k < 6; ++k) line += tab + count;
  EXPECT_EQ(longest_part_line(names), line.size());
  temp_folder tmp;
  // With extra 0 the line is exactly at the limit: it is read and refused for other reasons. With
  // 1 or 1000 more bytes it must be refused as too long.
  for (const std::size_t extra : {0, 1, 1000}) {
    const std::string path = tmp.write("part", kHeader + "a\t" + escaped + "\t1\t1\t0\t0\t0\n" +
                                                   line + std::string(extra, '7') + "\n");
    std::vector<unsigned int> lengths;
    std::string error;
    EXPECT_FALSE(merge_lengths({path}, names, lengths, error));
    const std::string too_long = "morvel: --merge: " + path +
                                 " line 3: the line is longer than any "
                                 "line of a part can be (" +
                                 std::to_string(line.size()) +
                                 " bytes: two genome names of the gene-order file and the numbers "
                                 "of a pair)";
    // At the limit the error must be a different one, since the line fits.
    if (extra == 0)
      EXPECT_NE(error, too_long);
    else
      EXPECT_EQ(error, too_long);
  }
}

}  // namespace
