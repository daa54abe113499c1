#include "io.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "capture.h"
#include "fatal.h"
#include "line_reader.h"

using namespace morvel::model;

namespace {

namespace fs = std::filesystem;
using order = std::vector<int>;
using strings = std::vector<std::string>;

order order_of(const genom& g) {
  order o;
  for (unsigned int i = 0; i < g.size(); ++i) o.push_back(g[i]);
  return o;
}

// One call of read_genomes with both streams captured and a program end
// turned into a status instead of an exit.
struct read_result {
  int status = -1;  // -1: read_genomes returned
  std::string log;
  std::vector<genom> genomes;
  strings names;
  strings nmap;
};

void read_captured(const std::string& path, read_result& r, int circular = 0, bool allowdel = false,
                   bool allowdup = false, int normto = 1,
                   const reader_limits& limits = reader_limits()) {
  tag_buf out(r.log, "out: "), err(r.log, "err: ");
  std::streambuf* old_out = std::cout.rdbuf(&out);
  std::streambuf* old_err = std::cerr.rdbuf(&err);
  const exit_handler old_handler = set_exit_handler(throw_program_end);
  try {
    read_genomes(path, r.genomes, r.names, circular, r.nmap, allowdel, allowdup, normto, limits);
  } catch (const program_end& e) {
    r.status = e.status;
  }
  set_exit_handler(old_handler);
  std::cout.rdbuf(old_out);
  std::cerr.rdbuf(old_err);
}

// One call of the collecting read_genomes, of a file or of text, with both
// streams captured: it must write nothing and end nothing.
struct collected_result {
  bool read = false;
  std::string log;
  read_faults faults;
  std::vector<genom> genomes;
  strings names;
  strings nmap;
};

collected_result read_collected(const genome_source& source, bool allowdel = false,
                                bool allowdup = false,
                                const reader_limits& limits = reader_limits()) {
  collected_result r;
  tag_buf out(r.log, "out: "), err(r.log, "err: ");
  // Restored also when the reader throws (under a fatal_trap).
  struct redirect {
    std::ostream& stream;
    std::streambuf* old;
    ~redirect() { stream.rdbuf(old); }
  } to_out{std::cout, std::cout.rdbuf(&out)}, to_err{std::cerr, std::cerr.rdbuf(&err)};
  r.read =
      read_genomes(source, r.genomes, r.names, 0, r.nmap, allowdel, allowdup, 1, r.faults, limits);
  return r;
}

// The lines of a tagged log that went to one stream, without their tags.
std::string stream_of(const std::string& log, const std::string& tag) {
  std::istringstream in(log);
  std::string line, text;
  while (std::getline(in, line))
    if (line.compare(0, tag.size(), tag) == 0) text += line.substr(tag.size()) + "\n";
  return text;
}

std::string replace_all(std::string s, const std::string& from, const std::string& to) {
  for (std::size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size()))
    s.replace(p, from.size(), to);
  return s;
}

class ReadGenomes : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "morvel-io-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string write(const std::string& name, const std::string& content) {
    const std::string path = (dir_ / name).string();
    std::ofstream f(path, std::ios::binary);
    f << content;
    return path;
  }

  fs::path dir_;
};

// ---- files that read without fault -------------------------------------------

struct good_case {
  const char* label;
  std::string content;
  std::vector<order> genomes;
  strings names;
  strings genes;  // nmap without its entry 0
};

void PrintTo(const good_case& c, std::ostream* os) { *os << c.label; }

const std::vector<good_case>& good_cases() {
  static const std::vector<good_case> cases = {
      {"numbering by first occurrence",
       ">A\ny -x z\n>B\nx y -z\n",
       {{1, -2, 3}, {2, 1, -3}},
       {"A", "B"},
       {"y", "x", "z"}},
      {"gene lines joined, blank lines and comments skipped",
       ">A\na b\n\n   \nc\n# a comment\n  ( also one\n] and this\n>B\nc -b a\n",
       {{1, 2, 3}, {3, -2, 1}},
       {"A", "B"},
       {"a", "b", "c"}},
      {"comments and blank lines only", "# nothing\n\n \t \n(x)\n]\n", {}, {}, {}},
      {"empty file", "", {}, {}, {}},
      {"headers only give empty genomes", ">A\n>B\n", {{}, {}}, {"A", "B"}, {}},
      {"names stripped, inner spaces kept, empty name",
       "  >  A B  \nx\n>\nx\n>\t C\t\nx\n> \n-x\n",
       {{1}, {1}, {1}, {-1}},
       {"A B", "", "C", ""},
       {"x"}},
      {"names need not be unique", ">A\nx\n>A\nx\n", {{1}, {1}}, {"A", "A"}, {"x"}},
      {"CRLF line ends",
       ">A\r\na -b\r\n\r\n>B\r\nb a\r\n",
       {{1, -2}, {2, 1}},
       {"A", "B"},
       {"a", "b"}},
      {"CR line ends (old Mac files)",
       ">A\rcox1 cox2 cox3\r>B\rcox1 -cox2 cox3\r",
       {{1, 2, 3}, {1, -2, 3}},
       {"A", "B"},
       {"cox1", "cox2", "cox3"}},
      // A CR ends a line wherever it stands: inside a gene line it splits the
      // line (the parts are joined again), inside a header it ends the name.
      {"LF, CR and CRLF mixed; a CR inside a line ends it",
       ">A\ra\rb c\r\n>B x\rc\n\r\n-b a\r\n>C\rc\rb a",
       {{1, 2, 3}, {3, -2, 1}, {3, 2, 1}},
       {"A", "B x", "C"},
       {"a", "b", "c"}},
      {"last line without a newline", ">A\na b\n>B\nb a", {{1, 2}, {2, 1}}, {"A", "B"}, {"a", "b"}},
      {"vertical tab and form feed at the ends are whitespace",
       ">A\v\n\fa b\f\n>B\nb a\r\r\n",
       {{1, 2}, {2, 1}},
       {"A", "B"},
       {"a", "b"}},
      {"a tab inside a line belongs to the token",
       ">A\n\ta\tb c\t\n>B\nc a\tb\n",
       {{1, 2}, {2, 1}},
       {"A", "B"},
       {"a\tb", "c"}},
      {"one leading sign: +a, a and -a are one gene",
       ">A\n-a b\n>B\n+a -b\n>C\na +b\n",
       {{-1, 2}, {1, -2}, {1, 2}},
       {"A", "B", "C"},
       {"a", "b"}},
      {"a sign after the first character belongs to the name",
       ">A\na- b+c -d-+\n>B\n-b+c d-+ a-\n",
       {{1, 2, -3}, {-2, 3, 1}},
       {"A", "B"},
       {"a-", "b+c", "d-+"}},
      {"names compare exactly: case and leading zeros",
       ">A\na A 1 01\n>B\n01 1 A a\n",
       {{1, 2, 3, 4}, {4, 3, 2, 1}},
       {"A", "B"},
       {"a", "A", "1", "01"}},
      {"an opening square bracket starts a gene line; a later # is a gene",
       ">A\n[a b # c\n>B\nc # b [a\n",
       {{1, 2, 3, 4}, {4, 3, 2, 1}},
       {"A", "B"},
       {"[a", "b", "#", "c"}},
      {"bytes outside ASCII are part of names",
       ">\xc3\x84\n\xce\xb1 -\xce\xb2\n>B\n\xce\xb2 \xce\xb1\n",
       {{1, -2}, {2, 1}},
       {"\xc3\x84", "B"},
       {"\xce\xb1", "\xce\xb2"}},
      {"a '>' inside a gene line is an ordinary token",
       ">A\na >b c\n>B\nc >b a\n",
       {{1, 2, 3}, {3, 2, 1}},
       {"A", "B"},
       {"a", ">b", "c"}},
  };
  return cases;
}

class ReadGoodFile : public ReadGenomes, public ::testing::WithParamInterface<good_case> {};

TEST_P(ReadGoodFile, GenomesNamesAndTable) {
  const good_case& c = GetParam();
  read_result r;
  read_captured(write("in.txt", c.content), r);
  ASSERT_EQ(r.status, -1) << r.log;
  EXPECT_EQ(r.log, "");  // a good file is read silently
  ASSERT_EQ(r.genomes.size(), c.genomes.size());
  for (std::size_t k = 0; k < c.genomes.size(); ++k) {
    EXPECT_EQ(order_of(r.genomes[k]), c.genomes[k]) << "genome " << k;
    EXPECT_EQ(r.genomes[k].get_nmap(), &r.nmap) << "genome " << k;
    EXPECT_EQ(r.genomes[k].getCircular(), 0);
  }
  EXPECT_EQ(r.names, c.names);
  strings nmap{"INVALID_GENE_0"};
  nmap.insert(nmap.end(), c.genes.begin(), c.genes.end());
  EXPECT_EQ(r.nmap, nmap);
}

// The same bytes as text in memory, and the file through the collecting
// reader: the same genomes, names and table, nothing written.
TEST_P(ReadGoodFile, TextAndCollectingReaderReadAsTheFile) {
  const good_case& c = GetParam();
  const std::string path = write("in.txt", c.content);
  for (const genome_source& source :
       {genome_source{path, nullptr}, genome_source{"<text>", &c.content}}) {
    const collected_result r = read_collected(source);
    ASSERT_TRUE(r.read) << source.name;
    EXPECT_EQ(r.log, "");
    EXPECT_TRUE(r.faults.lines.empty());
    ASSERT_EQ(r.genomes.size(), c.genomes.size());
    for (std::size_t k = 0; k < c.genomes.size(); ++k)
      EXPECT_EQ(order_of(r.genomes[k]), c.genomes[k]) << source.name << ", genome " << k;
    EXPECT_EQ(r.names, c.names);
    EXPECT_EQ(strings(r.nmap.begin() + 1, r.nmap.end()), c.genes);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, ReadGoodFile, ::testing::ValuesIn(good_cases()));

TEST_F(ReadGenomes, PassesCircularFlagAndNormalisationTarget) {
  read_result r;
  read_captured(write("in.txt", ">A\nx y z\n>B\nz -y x\n"), r, 1, false, false, 2);
  ASSERT_EQ(r.status, -1) << r.log;
  ASSERT_EQ(r.genomes.size(), 2u);
  EXPECT_EQ(order_of(r.genomes[0]), (order{2, 3, 1}));    // rotated to begin with 2
  EXPECT_EQ(order_of(r.genomes[1]), (order{2, -3, -1}));  // mirrored, then rotated
  EXPECT_EQ(r.genomes[0].getCircular(), 1);
}

// Lines that cross the reader's internal blocks, wherever the block ends fall:
// a comment of every length around 64 KiB, then CRLF (or CR) lines, the last
// one without a line end; and one gene line of some 170 KiB.
TEST_F(ReadGenomes, LongLinesAndBlockBoundaries) {
  for (const std::string eol : {"\r\n", "\r"}) {
    for (std::size_t len = 65520; len <= 65545; ++len) {
      read_result r;
      const std::string content =
          "#" + std::string(len, 'x') + eol + ">A" + eol + "a -b" + eol + ">B" + eol + "b a";
      read_captured(write("long.txt", content), r);
      ASSERT_EQ(r.status, -1) << len << r.log;
      ASSERT_EQ(r.genomes.size(), 2u) << len;
      EXPECT_EQ(order_of(r.genomes[0]), (order{1, -2})) << len;
      EXPECT_EQ(order_of(r.genomes[1]), (order{2, 1})) << len;
      EXPECT_EQ(r.names, (strings{"A", "B"})) << len;
      EXPECT_EQ(r.nmap, (strings{"INVALID_GENE_0", "a", "b"})) << len;
    }
  }

  const int n = 30000;
  std::string forward, backward;
  order identity, reversed;
  for (int k = 0; k < n; ++k) {
    forward += "gene" + std::to_string(k) + " ";
    backward += "-gene" + std::to_string(n - 1 - k) + " ";
    identity.push_back(k + 1);
    reversed.push_back(-(n - k));
  }
  read_result r;
  read_captured(write("wide.txt", ">F\n" + forward + "\n>R\n" + backward + "\n"), r);
  ASSERT_EQ(r.status, -1) << r.log;
  ASSERT_EQ(r.genomes.size(), 2u);
  EXPECT_EQ(order_of(r.genomes[0]), identity);
  EXPECT_EQ(order_of(r.genomes[1]), reversed);
  ASSERT_EQ(r.nmap.size(), static_cast<std::size_t>(n) + 1);
  EXPECT_EQ(r.nmap[n], "gene" + std::to_string(n - 1));
}

// Text is read in the file's blocks too: lines that cross them, CRLF split
// between two, and a line longer than the limit, named by the text's name.
TEST_F(ReadGenomes, TextAcrossBlockBoundaries) {
  for (std::size_t len = 65530; len <= 65538; ++len) {
    const std::string text = "#" + std::string(len, 'x') + "\r\n>A\r\na -b\r\n>B\nb a";
    const collected_result r = read_collected(genome_source{"<text>", &text});
    ASSERT_TRUE(r.read) << len;
    ASSERT_EQ(r.genomes.size(), 2u) << len;
    EXPECT_EQ(order_of(r.genomes[0]), (order{1, -2})) << len;
    EXPECT_EQ(order_of(r.genomes[1]), (order{2, 1})) << len;
    EXPECT_EQ(r.names, (strings{"A", "B"})) << len;
  }
  reader_limits limits;
  limits.max_line_bytes = 70000;
  const std::string text = ">A\n" + std::string(70001, 'g') + "\n";
  fatal_trap trap;
  try {
    read_collected(genome_source{"<text>", &text}, false, false, limits);
    ADD_FAILURE() << "a line over the limit was read";
  } catch (const fatal_error& e) {
    EXPECT_STREQ(e.what(), "morvel: <text>: line 2 is longer than the limit of 70000 bytes");
  }
}

// ---- lines too long to hold -------------------------------------------------

// The bound on one line, with a small stand-in for the real one: a line of
// exactly the limit is read, one byte more ends the program naming the line.
// Every line end counts once, a CRLF too, also where its CR is the last byte
// of the reader's first 64 KiB block and its LF the first of the next.
TEST_F(ReadGenomes, LineLongerThanTheLimit) {
  reader_limits limits;
  limits.max_line_bytes = 70000;
  const std::string comment = "#" + std::string(65534, 'x') + "\r\n";
  const std::string at_limit = "a" + std::string(limits.max_line_bytes - 2, ' ') + "b";
  const std::string head = comment + ">A\r" + at_limit + "\n>B\r\n";

  read_result fits;
  read_captured(write("fits.txt", head + "b a"), fits, 0, false, false, 1, limits);
  ASSERT_EQ(fits.status, -1) << fits.log;
  ASSERT_EQ(fits.genomes.size(), 2u);
  EXPECT_EQ(order_of(fits.genomes[1]), (order{2, 1}));

  read_result over;
  const std::string path = write("over.txt", head + at_limit + " \n");
  const std::string message =
      "morvel: " + path + ": line 5 is longer than the limit of 70000 bytes\n";
  read_captured(path, over, 0, false, false, 1, limits);
  EXPECT_EQ(over.status, 1);
  EXPECT_EQ(over.log, "err: " + message);
  EXPECT_EXIT(read_genomes(path, over.genomes, over.names, 0, over.nmap, false, false, 1, limits),
              ::testing::ExitedWithCode(1), ::testing::Eq(message));
}

// An endless line: without the bound it would grow until memory runs out.
TEST_F(ReadGenomes, EndlessLineEndsAtTheLimit) {
  reader_limits limits;
  limits.max_line_bytes = 1 << 20;
  read_result r;
  read_captured("/dev/zero", r, 0, false, false, 1, limits);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.log, "err: morvel: /dev/zero: line 1 is longer than the limit of 1048576 bytes\n");
}

#if defined(__SANITIZE_ADDRESS__)
#define MORVEL_TEST_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MORVEL_TEST_UNDER_ASAN 1
#endif
#endif

#ifndef MORVEL_TEST_UNDER_ASAN
// The address space this process holds now, in bytes.
std::size_t address_space_now() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0;
  statm >> pages;
  return pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// Reads `path` with the address space bounded to 64 MiB above what is in use.
void read_with_little_memory(const std::string& path) {
  const rlim_t bound = address_space_now() + (std::size_t{64} << 20);
  const rlimit limit{bound, bound};
  if (setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(99);
  std::vector<genom> genomes;
  strings names, nmap;
  read_genomes(path, genomes, names, 0, nmap, false, false, 1);
}
#endif

// Running out of memory while reading (here an endless line under the real
// bound of 1 GiB) ends with a message and status 1, not an abort. Not part
// of a sanitizer build, whose AddressSanitizer reserves more address space
// than the bound leaves; the plain build runs it.
#ifndef MORVEL_TEST_UNDER_ASAN
TEST(ReadGenomesDeathTest, OutOfMemoryEndsWithAMessage) {
  EXPECT_EXIT(read_with_little_memory("/dev/zero"), ::testing::ExitedWithCode(1),
              ::testing::Eq("morvel: out of memory while reading /dev/zero\n"));
}
#endif

// ---- faulty files ------------------------------------------------------------

struct bad_case {
  const char* label;
  std::string content;
  std::string log;  // "err: "/"out: " tagged lines; @FILE@ stands for the path
  bool allowdel = false;
  bool allowdup = false;
};

void PrintTo(const bad_case& c, std::ostream* os) { *os << c.label; }

const char kClosing[] = "out: errors occured while reading @FILE@ -> exiting\n";

const std::vector<bad_case>& bad_cases() {
  static const std::vector<bad_case> cases = {
      {"a missing gene", ">A\n1 2 3\n>B\n1 2\n",
       std::string("err: B: missing gene 3\n") + kClosing},
      {"a repeated gene: position glued to the name", ">A\n1 2 3\n>B\n1 2 2 3\n>C\n3 2 1\n",
       std::string("err: 1B: 2 gene 2\n") + kClosing},
      {"a two-digit position",
       ">A\ng\n>B\ng\n>C\ng\n>D\ng\n>E\ng\n>F\ng\n>G\ng\n>H\ng\n>I\ng\n>J\ng\n>K\ng g g\n",
       std::string("err: 10K: 3 gene g\n") + kClosing},
      // Genome by genome, each in ascending bytewise order of gene names ("10"
      // before "9", upper before lower case, bytes above 127 last); names as
      // they stood after the ">" (the leading blank of " B" and the tab).
      {"ascending bytewise order, genome by genome, names before stripping",
       ">A\n9 10 B b \xc3\xa9\n> B \n10 10 \xc3\xa9\n>C\n9 10 B b \xc3\xa9 9 9\n"
       ">\tD\n10 10 b B 9\n",
       std::string("err: 1 B: 2 gene 10\n"
                   "err:  B: missing gene 9\n"
                   "err:  B: missing gene B\n"
                   "err:  B: missing gene b\n"
                   "err: 2C: 3 gene 9\n"
                   "err: 3\tD: 2 gene 10\n"
                   "err: \tD: missing gene \xc3\xa9\n") +
           kClosing},
      {"two headers in a row: the empty genome lacks every gene", ">A\n>B\nx -y\n",
       std::string("err: A: missing gene x\nerr: A: missing gene y\n") + kClosing},
      {"an empty genome name", ">\nx\n>B\nx y\n",
       std::string("err: : missing gene y\n") + kClosing},
      {"CRLF line ends", ">A\r\na b\r\n>B \r\na\r\n",
       std::string("err: B: missing gene b\n") + kClosing},
      {"a gene line before the first header", "# comment\nx y\n>A\nx y\n",
       "err: error: missing header\n"},
      {"a missing header ends reading before later faults", "x\n>A\nx\n>B\n",
       "err: error: missing header\n"},
      // A token that is only a sign, or that has a second sign after the
      // first, names no gene: "+-x" would be a gene "-x", printed as "-x",
      // which read back is the reverse strand of "x".
      {"a lone sign", ">A\na b\n>B\na - b\n",
       std::string("err: genome B: gene token '-' has no gene name\n") + kClosing},
      {"every pair of signs", ">A\nw x y z\n>B\nw x y z +-w -+x --y ++z\n",
       std::string("err: genome B: gene token '+-w' has a second sign\n"
                   "err: genome B: gene token '-+x' has a second sign\n"
                   "err: genome B: gene token '--y' has a second sign\n"
                   "err: genome B: gene token '++z' has a second sign\n") +
           kClosing},
      // Genome by genome: its refused tokens in file order, then its missing
      // and repeated genes; a refused token counts as no gene at all.
      {"refused tokens first, genome by genome, then missing and repeated genes",
       ">A\na b\n> B \n++a b -\n+\n>C\na b a +-b\n>D\nb -a\n",
       std::string("err: genome  B: gene token '++a' has a second sign\n"
                   "err: genome  B: gene token '-' has no gene name\n"
                   "err: genome  B: gene token '+' has no gene name\n"
                   "err:  B: missing gene a\n"
                   "err: genome C: gene token '+-b' has a second sign\n"
                   "err: 2C: 2 gene a\n") +
           kClosing},
      {"only refused tokens: no gene at all", ">A\n-\n>B\n+ --\n",
       std::string("err: genome A: gene token '-' has no gene name\n"
                   "err: genome B: gene token '+' has no gene name\n"
                   "err: genome B: gene token '--' has a second sign\n") +
           kClosing},
      {"refused tokens are faults even where missing and repeated genes are allowed",
       ">A\na\n>B\n--a a a\n",
       std::string("err: genome B: gene token '--a' has a second sign\n") + kClosing, true, true},
      {"missing and repeated genes", ">A\na b c\n>B\na a\n",
       std::string("err: 1B: 2 gene a\nerr: B: missing gene b\nerr: B: missing gene c\n") +
           kClosing},
      {"missing genes allowed", ">A\na b c\n>B\na a\n",
       std::string("err: 1B: 2 gene a\n") + kClosing, true, false},
      {"repeated genes allowed", ">A\na b c\n>B\na a\n",
       std::string("err: B: missing gene b\nerr: B: missing gene c\n") + kClosing, false, true},
  };
  return cases;
}

class ReadBadFile : public ReadGenomes, public ::testing::WithParamInterface<bad_case> {};

TEST_P(ReadBadFile, MessagesStreamsAndOrder) {
  const bad_case& c = GetParam();
  read_result r;
  const std::string path = write("bad.txt", c.content);
  read_captured(path, r, 0, c.allowdel, c.allowdup, 1);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.log, replace_all(c.log, "@FILE@", path));
}

TEST_P(ReadBadFile, ExitsWithOneAfterTheMessages) {
  const bad_case& c = GetParam();
  const std::string path = write("bad.txt", c.content);
  const std::string err = stream_of(replace_all(c.log, "@FILE@", path), "err: ");
  std::vector<genom> genomes;
  strings names, nmap;
  EXPECT_EXIT(read_genomes(path, genomes, names, 0, nmap, c.allowdel, c.allowdup, 1),
              ::testing::ExitedWithCode(1), ::testing::Eq(err));
}

// Collected, the faults are the lines the program writes to standard error
// and the closing line the one it writes to standard output; nothing is
// written and nothing ends. Text gets the same, named by its own name.
TEST_P(ReadBadFile, CollectedFaultsAreTheLinesTheProgramWrites) {
  const bad_case& c = GetParam();
  const std::string path = write("bad.txt", c.content);
  for (const genome_source& source :
       {genome_source{path, nullptr}, genome_source{"<text>", &c.content}}) {
    const collected_result r = read_collected(source, c.allowdel, c.allowdup);
    EXPECT_FALSE(r.read) << source.name;
    EXPECT_EQ(r.log, "") << source.name;
    const std::string log = replace_all(c.log, "@FILE@", source.name);
    std::string lines;
    for (const std::string& line : r.faults.lines) lines += line + "\n";
    EXPECT_EQ(lines, stream_of(log, "err: ")) << source.name;
    const std::string closing = stream_of(log, "out: ");
    EXPECT_EQ(r.faults.closing, closing.empty() ? "" : closing.substr(0, closing.size() - 1))
        << source.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, ReadBadFile, ::testing::ValuesIn(bad_cases()));

TEST_F(ReadGenomes, BothFaultsAllowedReadsTheFile) {
  read_result r;
  read_captured(write("in.txt", ">A\na b c\n>B\na a\n"), r, 0, true, true, 1);
  ASSERT_EQ(r.status, -1) << r.log;
  EXPECT_EQ(r.log, "");
  ASSERT_EQ(r.genomes.size(), 2u);
  EXPECT_EQ(order_of(r.genomes[1]), (order{1, 1}));
}

// A path that cannot be read: nonexistent, empty, or a directory (which can be
// opened but not read: the read error must not pass for an empty file).
TEST_F(ReadGenomes, UnreadablePaths) {
  for (const std::string& path :
       {(dir_ / "no-such-file.txt").string(), std::string(), dir_.string()}) {
    read_result r;
    read_captured(path, r);
    EXPECT_EQ(r.status, 1) << path;
    EXPECT_EQ(r.log, "err: read_genomes: could not read: " + path + "\n");
    EXPECT_TRUE(r.genomes.empty());
    EXPECT_TRUE(r.names.empty());
    std::vector<genom> genomes;
    strings names, nmap;
    EXPECT_EXIT(read_genomes(path, genomes, names, 0, nmap, false, false, 1),
                ::testing::ExitedWithCode(1),
                ::testing::Eq("read_genomes: could not read: " + path + "\n"));
  }
}

// Under a fatal_trap a path that cannot be read throws, with the system's
// reason, and writes nothing.
TEST_F(ReadGenomes, UnreadablePathsUnderATrapThrowWithTheReason) {
  const std::pair<std::string, int> cases[] = {{(dir_ / "no-such-file.txt").string(), ENOENT},
                                               {std::string(), ENOENT},
                                               {dir_.string(), EISDIR}};
  for (const auto& [path, error_number] : cases) {
    fatal_trap trap;
    try {
      const collected_result r = read_collected(genome_source{path, nullptr});
      ADD_FAILURE() << "read '" << path << "': " << r.log;
    } catch (const unreadable_file& e) {
      EXPECT_EQ(e.error_number(), error_number) << path;
      EXPECT_EQ(e.what(), "read_genomes: could not read: " + path);
      EXPECT_FALSE(e.on_stdout());
    }
  }
}

// The lines that are not empty, each with the number next() gives it, read
// line by line or, when `skipping`, after passing over every run of empty
// lines at once.
std::vector<std::pair<std::string, std::size_t>> non_empty_lines(const std::string& text,
                                                                 bool skipping) {
  const genome_source source{"<test>", &text};
  line_reader reader(source, std::size_t{1} << 20);
  std::vector<std::pair<std::string, std::size_t>> lines;
  std::string line;
  for (;;) {
    if (skipping) reader.skip_empty_lines();
    if (!reader.next(line)) break;
    if (!line.empty()) lines.emplace_back(line, reader.lines());
  }
  return lines;
}

// Passing over empty lines in one go counts every line end as next() does
// (LF, CR, CR LF as one), also when a CR LF is cut by a block's end: random
// texts of line ends and short lines, and runs of line ends longer than a
// block, read both ways, must give the same lines with the same numbers.
TEST(LineReader, RunsOfEmptyLinesKeepTheLineNumbers) {
  std::mt19937 rng(38);
  const char* const pieces[] = {"\n", "\r", "\r\n", "a", "b c"};
  std::vector<std::string> texts = {"", "\n", "\r\n\r\n", "\r", "x", "\n\nx\r\n\ry\r"};
  for (int n = 0; n < 400; ++n) {
    std::string text;
    const std::size_t length = rng() % 30;
    for (std::size_t k = 0; k < length; ++k) text += pieces[rng() % 5];
    texts.push_back(text);
  }
  // A CR LF across the first block's end (64 KiB), after a run of empty lines.
  for (std::size_t run = 65530; run <= 65540; ++run) {
    texts.push_back(std::string(run, '\n') + "\r\nx\n");
    texts.push_back(std::string(run, '\r') + "\nx");
    texts.push_back("y" + std::string(run, '\n') + "\r\n\r\nx\r");
  }
  for (const std::string& text : texts)
    EXPECT_EQ(non_empty_lines(text, true), non_empty_lines(text, false))
        << "text of " << text.size() << " bytes";
}

}  // namespace
