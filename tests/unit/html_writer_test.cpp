/*
 * Tests for html_writer and json_quote, each writing into an ostringstream and comparing its text.
 * Text and attribute values are escaped and must read back unchanged through a local unescape.
 * Elements nest, void elements get no end tag, and misuse throws. json_script keeps every '<' out
 * of its body, and raw_trusted_spliced puts a constant in at a given offset.
 */
#include "outputs/report/html_writer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>

using namespace morvel::outputs;

namespace {

// Hostile values: each must come back unchanged from the markup and never
// open, close or end anything in it.
const char* const kHostile[] = {
    "<script>window.__pwned=1</script>",
    "\"'><img src=x onerror=window.__pwned=2>",
    "a & b &amp; c",
    "]]></svg></script><!--",
    "caf\xC3\xA9 \xE2\x86\x92 \xF0\x9F\xA7\xAC",
    "",
};

// Undoes the five character references html_escape writes.
std::string unescape(std::string s) {
  // All five references start with '&', and each is tried at the current position only.
  const std::pair<const char*, char> refs[] = {
      {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}, {"&amp;", '&'}};
  std::string out;
  // A single left-to-right pass never rescans what it wrote, so "&amp;lt;" becomes "&lt;" and not
  // "<".
  for (std::size_t at = 0; at < s.size();) {
    bool replaced = false;
    for (const auto& r : refs) {
      // compare clamps at the end of s, so a reference cut short at the end does not match and its
      // bytes are copied as they are.
      const std::size_t len = std::char_traits<char>::length(r.first);
      if (s.compare(at, len, r.first) == 0) {
        out += r.second;
        at += len;
        replaced = true;
        break;
      }
    }
    if (!replaced) out += s[at++];
  }
  return out;
}

TEST(HtmlWriter, TextAndAttributesAreEscapedAndReadBack) {
  for (const char* value : kHostile) {
    SCOPED_TRACE(value);
    std::ostringstream out;
    html_writer w(out);
    w.open("p").attr("title", value).text(value).close();
    const std::string html = out.str();
    // One start tag, one end tag, one attribute: nothing in the value made more.
    EXPECT_EQ(html.find('<', 1), html.rfind("</p>"));
    // The first quote opens the title value. An unescaped quote in the value would close it early,
    // and the next check would then fail.
    const std::size_t quote = html.find('"');
    const std::size_t end_quote = html.find('"', quote + 1);
    EXPECT_EQ(html.substr(0, quote), "<p title=");
    EXPECT_EQ(html[end_quote + 1], '>');
    EXPECT_EQ(unescape(html.substr(quote + 1, end_quote - quote - 1)), value);
    // The text runs from just after '>' up to the four characters of "</p>". For the empty value,
    // `<p title=""></p>` has end_quote 10, so it starts at 12 with length 16-10-2-4 = 0.
    EXPECT_EQ(unescape(html.substr(end_quote + 2, html.size() - end_quote - 2 - 4)), value);
  }
}

TEST(HtmlWriter, ElementsNestAndVoidElementsHaveNoEndTag) {
  std::ostringstream out;
  html_writer w(out);
  // input is void: its close() writes no end tag, and finish() then closes svg and div.
  w.open("div").attr("id", "a").open("input").attr("size", 3).close().open("svg");
  // As the expected text shows, 2.0 is written as 2, and -0.004 is rounded to 0 without a sign.
  w.open("rect").attr("x", 1.5).attr("y", 2.0).attr("w", -0.004).close();
  w.finish();
  EXPECT_EQ(out.str(),
            "<div id=\"a\"><input size=\"3\"><svg><rect x=\"1.5\" y=\"2\" w=\"0\"></rect>"
            "</svg></div>");
}

TEST(HtmlWriter, MisuseThrows) {
  std::ostringstream out;
  html_writer w(out);
  EXPECT_THROW(w.close(), std::logic_error);
  EXPECT_THROW(w.open("p onclick=x"), std::invalid_argument);
  EXPECT_THROW(w.open("p").attr("x\"", "v"), std::invalid_argument);
  w.text("t");
  // An attribute after text has been written to the element is refused.
  EXPECT_THROW(w.attr("title", "late"), std::logic_error);
}

TEST(HtmlWriter, JsonScriptCannotEndItsElement) {
  const std::string json = "{\"name\":\"</script><script>alert(1)</script>\",\"x\":\"<!--\"}";
  std::ostringstream out;
  html_writer w(out);
  w.json_script("data", json);
  const std::string html = out.str();
  const std::string open = "<script type=\"application/json\" id=\"data\">";
  ASSERT_EQ(html.compare(0, open.size(), open), 0);
  // The output ends in exactly one "</script>" of nine characters.
  ASSERT_EQ(html.size() - html.rfind("</script>"), 9u);
  const std::string body = html.substr(open.size(), html.size() - open.size() - 9);
  // With no '<' in the body, neither "</script" nor "<!--" can appear in it.
  EXPECT_EQ(body.find('<'), std::string::npos);
  // \u003c reads back as '<' inside a JSON string: the data is unchanged.
  std::string back = body;
  for (std::size_t at = back.find("\\u003c"); at != std::string::npos; at = back.find("\\u003c"))
    back.replace(at, 6, "<");
  EXPECT_EQ(back, json);
}

TEST(HtmlWriter, JsonQuoteEscapesQuotesBackslashesAndControls) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "\"plain\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {std::string("tab\there\nnul\0!", 14), "\"tab\\u0009here\\u000anul\\u0000!\""},
      {"caf\xC3\xA9", "\"caf\xC3\xA9\""},
  };
  for (const auto& c : cases) EXPECT_EQ(json_quote(c.first), c.second) << c.first;
}

}  // namespace

TEST(HtmlWriter, SplicedConstantGoesInAtItsPlace) {
  static const char markup[] = "ab|cd";
  static const char insert[] = "XY";
  const struct {
    std::size_t at;
    const char* expected;
  } cases[] = {{0, "XYab|cd"}, {2, "abXY|cd"}, {5, "ab|cdXY"}, {99, "ab|cdXY"}};
  for (const auto& c : cases) {
    std::ostringstream out;
    morvel::outputs::html_writer w(out);
    w.raw_trusted_spliced(markup, c.at, insert);
    w.finish();
    EXPECT_EQ(out.str(), c.expected) << "at " << c.at;
  }
}
