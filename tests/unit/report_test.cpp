#include "outputs/report.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "scenario/pair_text.h"
#include "scenario/scenario_record.h"

namespace {

// Four genomes of the genes a b c d:
//   A = a b c d, B = -a b c d (one inversion from A),
//   D = c d -b -a (a transposition, then an inversion of a b), E = A's order.
class ReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    nmap = {"INVALID_GENE_0", "a", "b", "c", "d"};
    genomes = {genom({1, 2, 3, 4}, 0, &nmap, 1), genom({-1, 2, 3, 4}, 0, &nmap, 1),
               genom({3, 4, -2, -1}, 0, &nmap, 1), genom({1, 2, 3, 4}, 0, &nmap, 1)};
    names = {"A", "B", "D", "E"};
    // A -> D: the transposition of {a, b} and {c, d}, then the inversion of {a, b}.
    a_to_d.genes = {1, 2, 3, 4, 1, 2};
    a_to_d.steps = {{event_kind::transposition, 0, 2, 4, 4}, {event_kind::inversion, 4, 6, 6, 6}};
    a_to_b.genes = {1};
    a_to_b.steps = {{event_kind::inversion, 0, 1, 1, 1}};
  }

  // The page after the three pairs that start at A.
  std::string page(report_limits limits = {}) {
    report_builder b(genomes, names, "four.txt", limits);
    b.add_pair(0, 1, 1, &a_to_b);
    b.add_pair(0, 2, 2, &a_to_d);
    b.add_pair(0, 3, 0, nullptr);
    std::ostringstream out;
    b.write(out);
    return out.str();
  }

  std::vector<std::string> nmap;
  std::vector<genom> genomes;
  std::vector<std::string> names;
  scenario_record a_to_d, a_to_b;
};

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++n;
  return n;
}

// The markup of one figure, from its opening tag to its closing one.
std::string figure_of(const std::string& page, const std::string& id) {
  const std::size_t start = page.find("<figure class=\"pair\" id=\"" + id + "\">");
  if (start == std::string::npos) return "";
  return page.substr(start, page.find("</figure>", start) - start);
}

// The rows of a figure, each the markup of one gene order.
std::vector<std::string> rows_of(const std::string& figure) {
  std::vector<std::string> rows;
  const std::string open = "<g class=\"row\">";
  for (std::size_t at = figure.find(open); at != std::string::npos;) {
    const std::size_t next = figure.find(open, at + 1);
    rows.push_back(figure.substr(at, next == std::string::npos ? std::string::npos : next - at));
    at = next;
  }
  return rows;
}

struct box {
  std::string gene, classes, fill;
  std::vector<std::pair<double, double>> points;  // outline of the arrow
};

// The value of the attribute `name` in the first tag of `markup` that has it.
std::string attr(const std::string& markup, const std::string& name) {
  const std::size_t at = markup.find(" " + name + "=\"");
  if (at == std::string::npos) return "";
  const std::size_t start = at + name.size() + 3;
  return markup.substr(start, markup.find('"', start) - start);
}

// The gene boxes of a row in drawing order, their relative path commands
// (M, h, v, l, z) turned into absolute outline points.
std::vector<box> boxes_of(const std::string& row) {
  std::vector<box> boxes;
  const std::string open = "<g class=\"gene";
  for (std::size_t at = row.find(open); at != std::string::npos; at = row.find(open, at + 1)) {
    const std::string g = row.substr(at, row.find("</g>", at) - at);
    const std::string path = g.substr(g.find("<path"));
    box b{attr(g, "data-gene"), attr(g, "class"), attr(path, "fill"), {}};
    std::istringstream d(attr(path, "d"));
    double x = 0, y = 0;
    char cmd;
    while (d >> cmd && cmd != 'z') {
      double a = 0, c = 0;
      if (cmd == 'M' || cmd == 'l') d >> a >> c;
      if (cmd == 'h' || cmd == 'v') d >> a;
      if (cmd == 'M') x = a, y = c;
      if (cmd == 'l') x += a, y += c;
      if (cmd == 'h') x += a;
      if (cmd == 'v') y += a;
      b.points.push_back({x, y});
    }
    boxes.push_back(b);
  }
  return boxes;
}

TEST_F(ReportTest, OneFigurePerPairInTheOrderTheyCame) {
  const std::string html = page();
  EXPECT_EQ(count(html, "<figure class=\"pair\""), 3u);
  const std::size_t p01 = html.find("id=\"pair-0-1\""), p02 = html.find("id=\"pair-0-2\""),
                    p03 = html.find("id=\"pair-0-3\"");
  ASSERT_NE(p03, std::string::npos);
  EXPECT_LT(p01, p02);
  EXPECT_LT(p02, p03);
  EXPECT_NE(html.find("4 genomes, 4 genes, 3 ordered pairs, 3 figures."), std::string::npos);
}

TEST_F(ReportTest, OneBoxPerGenePerRowWithOrientationAndMovedGenes) {
  const std::vector<std::string> rows = rows_of(figure_of(page(), "pair-0-2"));
  ASSERT_EQ(rows.size(), 3u);  // the start and one row per step
  struct expected_row {
    const char* genes;
    const char* orientations;
    const char* moved;
  };
  const expected_row want[] = {{"abcd", "++++", "...."},  // A
                               {"cdab", "++++", "****"},  // the transposition moves all
                               {"cdba", "++--", "..**"}};  // the inversion of a b
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const std::vector<box> boxes = boxes_of(rows[r]);
    ASSERT_EQ(boxes.size(), 4u) << "row " << r;
    for (std::size_t p = 0; p < 4; ++p) {
      SCOPED_TRACE("row " + std::to_string(r) + " position " + std::to_string(p));
      EXPECT_EQ(boxes[p].gene, std::string(1, want[r].genes[p]));
      const bool forward = want[r].orientations[p] == '+';
      EXPECT_NE(boxes[p].classes.find(forward ? "fwd" : "rev"), std::string::npos);
      EXPECT_EQ(boxes[p].classes.find("moved") != std::string::npos, want[r].moved[p] == '*');
      // The arrow's point is the vertex at half height; it must stand at the
      // right edge of a forward gene and at the left edge of a reversed one.
      double top = 1e9, bottom = -1e9, left = 1e9, right = -1e9;
      for (const auto& pt : boxes[p].points) {
        top = std::min(top, pt.second), bottom = std::max(bottom, pt.second);
        left = std::min(left, pt.first), right = std::max(right, pt.first);
      }
      bool point_found = false;
      for (const auto& pt : boxes[p].points)
        if (std::abs(pt.second - (top + bottom) / 2) < 1e-9) {
          point_found = true;
          EXPECT_DOUBLE_EQ(pt.first, forward ? right : left);
        }
      EXPECT_TRUE(point_found);
    }
  }
}

TEST_F(ReportTest, GenesKeepTheColourOfTheirPlaceInTheFirstGenome) {
  const std::vector<std::string> rows = rows_of(figure_of(page(), "pair-0-2"));
  ASSERT_EQ(rows.size(), 3u);
  const std::vector<box> start = boxes_of(rows[0]), last = boxes_of(rows[2]);
  ASSERT_EQ(start.size(), 4u);
  ASSERT_EQ(last.size(), 4u);
  for (std::size_t p = 0; p < 4; ++p) EXPECT_EQ(start[p].fill, viridis(p / 3.0));
  // c d -b -a: a is still the first colour, d the last
  EXPECT_EQ(last[3].fill, viridis(0));
  EXPECT_EQ(last[1].fill, viridis(1));
  EXPECT_EQ(viridis(0), "#440154");
  EXPECT_EQ(viridis(1), "#fde725");
}

TEST_F(ReportTest, EveryStepNamesItsKindAndEvent) {
  const std::string fig = figure_of(page(), "pair-0-2");
  const std::size_t t = fig.find("<title>transposition(a b ,c d ,)</title>");
  const std::size_t i = fig.find("<title>inversion(a b )</title>");
  ASSERT_NE(t, std::string::npos);
  ASSERT_NE(i, std::string::npos);
  EXPECT_LT(t, i);
  EXPECT_EQ(count(fig, "</tspan>\xE2\x80\x82transposition</text>"), 1u);
  EXPECT_EQ(count(fig, "</tspan>\xE2\x80\x82inversion</text>"), 1u);
  EXPECT_NE(fig.find("2 rearrangements"), std::string::npos);
}

TEST_F(ReportTest, TextFormIsTheDefaultModeBlock) {
  std::string text;
  scenario_block_writer blocks(&nmap);
  ASSERT_TRUE(blocks.append(text, "A", "D", genomes[0], genomes[2], a_to_d));
  text.pop_back();  // the page leaves out the empty line that closes a block
  EXPECT_NE(figure_of(page(), "pair-0-2").find("<pre>" + html_escape(text) + "</pre>"),
            std::string::npos)
      << text;
  EXPECT_NE(figure_of(page(), "pair-0-3").find("<pre>A = E\n</pre>"), std::string::npos);
}

TEST_F(ReportTest, EqualGenomesGetOneRowAndNoStep) {
  const std::string fig = figure_of(page(), "pair-0-3");
  const std::vector<std::string> rows = rows_of(fig);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(boxes_of(rows[0]).size(), 4u);
  EXPECT_EQ(count(fig, "moved"), 0u);
  EXPECT_NE(fig.find("equal gene orders"), std::string::npos);
}

TEST_F(ReportTest, HeatMapCellsLinkToTheirFigures) {
  const std::string html = page();
  const std::size_t start = html.find("<section class=\"heat\" id=\"heatmap\">");
  ASSERT_NE(start, std::string::npos);
  const std::string heat = html.substr(start, html.find("</section>", start) - start);
  for (const char* id : {"pair-0-1", "pair-0-2", "pair-0-3"}) {
    EXPECT_EQ(count(heat, std::string("<a href=\"#") + id + "\">"), 1u) << id;
    EXPECT_EQ(count(html, std::string("id=\"") + id + "\""), 1u) << id;
  }
  EXPECT_EQ(count(heat, "<a href="), 3u);
  EXPECT_EQ(count(heat, "<rect class=\"diag\""), 4u);
  EXPECT_EQ(count(heat, "<rect class=\"none\""), 12u - 3u);  // pairs not added
  // each linked cell shows its length, coloured on a scale up to the longest (2)
  const int want_length[] = {-1, 1, 2, 0};
  int cells = 0;
  for (int j = 1; j <= 3; ++j) {
    const std::string link = "<a href=\"#pair-0-" + std::to_string(j) + "\">";
    const std::size_t at = heat.find(link);
    if (at == std::string::npos) continue;
    const std::string cell = heat.substr(at, heat.find("</a>", at) - at);
    const std::size_t text = cell.find("<text ");
    ASSERT_NE(text, std::string::npos) << j;
    const std::size_t value = cell.find('>', text) + 1;
    ++cells;
    EXPECT_EQ(cell.substr(value, cell.find("</text>") - value), std::to_string(want_length[j]))
        << j;
    EXPECT_EQ(attr(cell.substr(cell.find("<rect")), "fill"), heat_colour(want_length[j] / 2.0))
        << j;
  }
  EXPECT_EQ(cells, 3);
  // the legend names the lengths and the special cells
  EXPECT_NE(heat.find("same genome"), std::string::npos);
  EXPECT_NE(heat.find("not in this run"), std::string::npos);
  // row and column names
  EXPECT_EQ(count(heat, ">D</text>"), 2u);
}

TEST_F(ReportTest, LargeRunsAreCutAndThePageSaysSo) {
  report_limits few_figures;
  few_figures.figures = 2;
  const std::string a = page(few_figures);
  EXPECT_EQ(count(a, "<figure class=\"pair\""), 2u);
  EXPECT_NE(a.find("Figures are drawn for the first 2 of the 3 pairs."), std::string::npos);
  EXPECT_EQ(count(a, "<a href=\"#pair-0-3\">"), 0u);  // no link to a figure that is not there

  report_limits small_map;
  small_map.heatmap_genomes = 3;
  const std::string b = page(small_map);
  EXPECT_EQ(b.find("id=\"heatmap\""), std::string::npos);
  EXPECT_NE(b.find("No heat map: the file holds 4 genomes, more than the 3"), std::string::npos);
  EXPECT_EQ(count(b, "<figure class=\"pair\""), 3u);

  report_limits few_boxes;
  few_boxes.boxes = 10;  // A -> B needs 8 boxes, A -> D 12 more
  const std::string c = page(few_boxes);
  EXPECT_EQ(count(c, "<figure class=\"pair\""), 1u);
  EXPECT_NE(c.find("Figures are drawn for the first 1 of the 3 pairs, as many as fit into 10 "
                   "gene boxes"),
            std::string::npos);
}

// A figure's boxes count against the budget: every row of every step.
TEST_F(ReportTest, BoxBudgetCountsEveryRow) {
  report_limits few_boxes;
  few_boxes.boxes = 7;  // the two rows of A -> B need 8
  report_builder c(genomes, names, "four.txt", few_boxes);
  c.add_pair(0, 1, 1, &a_to_b);
  std::ostringstream none;
  c.write(none);
  EXPECT_EQ(count(none.str(), "<figure class=\"pair\""), 0u);
}

TEST_F(ReportTest, LargeHeatMapIsAPictureWithLinksOverIt) {
  report_limits picture;
  picture.heatmap_vector_genomes = 3;
  const std::string html = page(picture);
  const std::size_t start = html.find("<section class=\"heat\" id=\"heatmap\">");
  ASSERT_NE(start, std::string::npos);
  const std::string heat = html.substr(start, html.find("</section>", start) - start);
  EXPECT_EQ(count(heat, "<image "), 1u);
  EXPECT_EQ(count(heat, "href=\"data:image/png;base64,iVBORw0KGgo"), 1u);  // the PNG signature
  EXPECT_EQ(count(heat, "<rect class=\"diag\""), 0u);
  for (const char* id : {"pair-0-1", "pair-0-2", "pair-0-3"})
    EXPECT_EQ(count(heat, std::string("<a href=\"#") + id + "\"><rect class=\"hit\""), 1u) << id;
}

TEST_F(ReportTest, SelfContainedAndEscaped) {
  names[1] = "<b>&\"x'";
  const std::string html = page();
  EXPECT_EQ(html.find("<b>&"), std::string::npos);
  EXPECT_NE(html.find("&lt;b&gt;&amp;&quot;x&#39;"), std::string::npos);
  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_EQ(html.find(" src="), std::string::npos);
  EXPECT_EQ(html.find("href=\"http"), std::string::npos);
  EXPECT_EQ(html.find("@import"), std::string::npos);
  EXPECT_EQ(html.rfind("</html>\n"), html.size() - 8);
}

TEST(ReportHelpers, Escape) {
  EXPECT_EQ(html_escape("a<b>&\"c'"), "a&lt;b&gt;&amp;&quot;c&#39;");
  EXPECT_EQ(html_escape("plain"), "plain");
}

}  // namespace
