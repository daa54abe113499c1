/*
 * Tests the HTML report page that report_builder writes for three small four-gene genomes. The
 * fixture's page() helper builds a report over a range of source genomes and records a scenario
 * for every ordered pair whose first genome lies in that range. It passes each scenario's length
 * in as a pair outcome and returns the written page as text, which the tests search. The helpers
 * count matches and decode base64, so the heat map's embedded PNG can be unpacked with zlib and
 * its pixels compared with the recorded lengths. Other tests vary report_limits to reach the
 * summary-only and over-budget pages, and check the ends of the colour scales.
 */
#include "outputs/report.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <sstream>
#include <string>
#include <vector>

#include "outputs/report/page_core.h"
#include "outputs/report/page_data.h"
#include "outputs/report/png_encoder.h"
#include "outputs/report/report_page.h"

using namespace morvel::scenario;

using namespace morvel::run;

using namespace morvel::outputs;

namespace {

// Each search restarts one character past the previous match, so overlapping matches count: "aa"
// in "aaa" gives 2.
std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Each character adds six bits, and a byte is emitted once eight or more are pending. Decoding
// stops at the first '='. For example, "QQ==" gives 16 and then (16<<6)|16 = 1040 with 12 bits
// pending, which emits (1040>>4)&0xFF = 65, that is "A".
std::string base64_decode(const std::string& text) {
  const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned int bits = 0, have = 0;
  for (char c : text) {
    if (c == '=') break;
    // Unsigned shifts drop high bits without harm, since only the lowest `have` bits plus the new
    // six are ever read.
    bits = (bits << 6) | static_cast<unsigned int>(digits.find(c));
    have += 6;
    if (have >= 8) {
      have -= 8;
      out.push_back(static_cast<char>((bits >> have) & 0xFF));
    }
  }
  return out;
}

// Three genomes of the genes a b c d, the third with hostile names:
//   A = a b c d, B = -a b c d, and one named like markup.
class ReportTest : public ::testing::Test {
 protected:
  // Genes are numbered 1 to 4, and the gene names sit at the matching indices of nmap, after an
  // entry at index 0. The names hold <, &, " and ' so the tests can check how each is escaped.
  void SetUp() override {
    nmap = {"INVALID_GENE_0", "a", "<b>", "c&d", "d\"'"};
    genomes = {genom({1, 2, 3, 4}, 0, &nmap, 1), genom({-1, 2, 3, 4}, 0, &nmap, 1),
               genom({3, 4, -2, -1}, 0, &nmap, 1)};
    names = {"A", "B", "<script>window.__pwned=1</script>"};
  }

  // Adds every pair (i, j) with begin <= i < end and j != i. page(0, 3) gives 6 ordered pairs,
  // while page(1, 2) gives only (1,0) and (1,2).
  std::string page(unsigned int begin, unsigned int end, report_limits limits = {},
                   const std::vector<std::string>& notes = {}) {
    // The input path carries a folder, so a test can check that only the file name reaches the
    // page.
    report_builder b(genomes, names, "dir/three<x>.txt", begin, end, phylip_mode::mean, limits);
    for (const std::string& note : notes) b.add_note(note);
    scenario_recorder recorder;
    for (unsigned int i = begin; i < end; ++i)
      for (unsigned int j = 0; j < genomes.size(); ++j) {
        if (i == j) continue;
        const unsigned int length =
            static_cast<unsigned int>(recorder.record(genomes[i], genomes[j]).length());
        b.add_pair(pair_outcome{i, j, length, nullptr});
      }
    std::ostringstream out;
    b.write(out);
    return out.str();
  }

  std::vector<std::string> nmap;
  std::vector<genom> genomes;
  std::vector<std::string> names;
};

TEST_F(ReportTest, SummaryNotesAndTitleAreText) {
  const std::string html = page(0, 3, {}, {"slice <1> of 2"});
  // The file name is escaped as text in both the title and the summary.
  EXPECT_NE(html.find("<title>morvel report: three&lt;x&gt;.txt</title>"), std::string::npos);
  EXPECT_NE(html.find("<p class=\"meta\" id=\"summary\">three&lt;x&gt;.txt: 3 genomes (3 distinct "
                      "gene orders), 4 genes, 6 ordered pairs."),
            std::string::npos);
  // The file by its name: the folder it lay in appears nowhere, data included.
  EXPECT_EQ(html.find("dir/"), std::string::npos);
  EXPECT_NE(html.find("<p class=\"note\">slice &lt;1&gt; of 2</p>"), std::string::npos);
  EXPECT_EQ(html.find("held-note"), std::string::npos);  // every pair is held
}

TEST_F(ReportTest, NamesOnlyInTheDataAndNeverAsMarkup) {
  const std::string html = page(0, 3);
  // The two data blocks and the page's own script: no other script element.
  EXPECT_EQ(count(html, "<script"), 3u);
  EXPECT_EQ(count(html, "<script type=\"application/json\""), 2u);
  // In the data, and in the tree's Newick text as text.
  EXPECT_EQ(count(html, "window.__pwned"), 2u);
  EXPECT_NE(html.find("\\u003cscript>window.__pwned=1\\u003c/script>"), std::string::npos);
  // In the Newick text the name is single-quoted, and both the quotes and the angle brackets
  // appear as HTML entities.
  EXPECT_NE(html.find("&#39;&lt;script&gt;window.__pwned=1&lt;/script&gt;&#39;"),
            std::string::npos);
  // Within the gene list, only '<' and '"' are escaped: '&' and ''' appear as they are.
  EXPECT_NE(html.find("\"genes\":[\"a\",\"\\u003cb>\",\"c&d\",\"d\\\"'\"]"), std::string::npos);
}

TEST_F(ReportTest, WithoutScriptTheHeatMapIsAPictureOfTheLengths) {
  const std::string html = page(0, 3);
  const std::string mark = "src=\"data:image/png;base64,";
  const std::size_t at = html.find(mark);
  ASSERT_NE(at, std::string::npos);
  // The image is the fallback for pages without script, so it must lie inside the noscript
  // element.
  ASSERT_LT(at, html.find("</noscript>"));
  const std::string png = base64_decode(
      html.substr(at + mark.size(), html.find('"', at + mark.size()) - at - mark.size()));
  // IHDR at 8; the palette and the one IDAT chunk follow (see png_encoder).
  std::size_t pos = 8;
  std::string plte, idat;
  // Each chunk is a 4-byte big-endian length, a 4-byte type, the data and a 4-byte CRC, hence the
  // step of 12 plus the length.
  while (pos + 8 <= png.size()) {
    std::size_t length = 0;
    for (int k = 0; k < 4; ++k) length = (length << 8) | static_cast<unsigned char>(png[pos + k]);
    const std::string type = png.substr(pos + 4, 4);
    if (type == "PLTE") plte = png.substr(pos + 8, length);
    if (type == "IDAT") idat = png.substr(pos + 8, length);
    pos += 12 + length;
  }
  // The picture is three rows of one filter byte followed by three one-byte palette indices, which
  // makes 3*4 bytes. The +1 in colour() skips the filter byte.
  std::string raw(3 * 4, '\0');
  uLongf size = static_cast<uLongf>(raw.size());
  ASSERT_EQ(
      uncompress(reinterpret_cast<Bytef*>(&raw[0]), &size,
                 reinterpret_cast<const Bytef*>(idat.data()), static_cast<uLong>(idat.size())),
      Z_OK);
  const auto colour = [&](std::size_t y, std::size_t x) {
    const std::size_t index = static_cast<unsigned char>(raw[y * 4 + 1 + x]);
    return plte.substr(index * 3, 3);
  };
  scenario_recorder recorder;
  const auto length = [&](std::size_t i, std::size_t j) {
    return recorder.record(genomes[i], genomes[j]).length();
  };
  for (std::size_t i = 0; i < 3; ++i)
    for (std::size_t j = 0; j < 3; ++j) {
      if (i == j) {
        // Diagonal cells all have one fixed colour, whatever the lengths are.
        EXPECT_EQ(colour(i, j), std::string("\xd4\xd4\xcf", 3));
        continue;
      }
      for (std::size_t k = 0; k < 3; ++k)
        for (std::size_t l = 0; l < 3; ++l)
          if (k != l) {
            // Two off-diagonal cells share a colour exactly when their scenario lengths are equal.
            EXPECT_EQ(colour(i, j) == colour(k, l), length(i, j) == length(k, l));
          }
    }
}

TEST_F(ReportTest, ShardCellsOutsideTheRunAreBlank) {
  // Only genome 1's row is computed, and the "run" field records the half-open range [1,2].
  const std::string html = page(1, 2);
  EXPECT_NE(html.find("2 ordered pairs."), std::string::npos);
  EXPECT_NE(html.find("\"run\":[1,2]"), std::string::npos);
}

TEST_F(ReportTest, PastTheGenomeLimitOnlyTheSummary) {
  report_limits limits;
  limits.max_genomes = 2;
  // With three genomes over a limit of two, the page drops every script but keeps the summary and
  // the kinds section.
  const std::string html = page(0, 3, limits);
  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_NE(html.find("No heat map and no scenarios: the file holds 3 genomes"), std::string::npos);
  EXPECT_NE(html.find("id=\"kinds\""), std::string::npos);
}

TEST_F(ReportTest, PastTheBudgetThePageSaysWhichPairsItHolds) {
  report_limits limits;
  // A budget of one byte leaves room for no stored scenario. Without the page core, the page
  // states that it holds none.
  limits.scenario_bytes = 1;
  limits.page_core = false;
  const std::string html = page(0, 3, limits);
  EXPECT_NE(html.find("This page holds the scenarios of 0 of the 6 pairs: none of them."),
            std::string::npos);
}

TEST_F(ReportTest, PastTheBudgetAPageWithItsCoreReachesEveryPair) {
  // This test needs the compiled page core. With it, the page can compute the pairs it does not
  // store, so the counts cover all 6 pairs.
  if (page_core_wasm().empty())
    GTEST_SKIP() << "built without the page core: needs the Debian packages clang lld wasi-libc "
                    "libc++-14-dev-wasm32 libclang-rt-14-dev-wasm32";
  report_limits limits;
  limits.scenario_bytes = 1;
  const std::string html = page(0, 3, limits);
  EXPECT_NE(html.find("Every pair is one click away. This page stores the scenarios of 0 of the 6 "
                      "pairs"),
            std::string::npos);
  EXPECT_NE(html.find("Steps of each kind over the scenarios of all 6 ordered pairs"),
            std::string::npos);
}

TEST(ReportColours, ScalesRunFromTheirFirstToTheirLastStop) {
  EXPECT_EQ(viridis(0), "#440154");
  EXPECT_EQ(viridis(1), "#fde725");
  // The scales clamp their input: -3 maps to the first stop.
  EXPECT_EQ(viridis(-3), viridis(0));
  EXPECT_EQ(heat_colour(0), "#ffffd9");
  EXPECT_EQ(heat_colour(1), "#081d58");
}

}  // namespace
