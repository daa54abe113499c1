/*
 * Table-driven tests of split_string and the two whitespace strippers from helpers.h. Each row
 * carries a label that is streamed into its failure message, and EXPECT (not ASSERT) lets the loop
 * run on, so one failing row names itself without hiding the others. split_string appends to the
 * caller's vector, which is why each row starts from an empty one and a separate test checks the
 * appending.
 */
#include "helpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One row: the input, the set of delimiter characters and the tokens expected, in order.
struct split_case {
  const char* label;
  std::string str;
  std::string delimiters;
  std::vector<std::string> tokens;
};

TEST(SplitString, Table) {
  const std::vector<split_case> cases = {
      {"single token", "abc", " ", {"abc"}},
      {"two tokens", "a b", " ", {"a", "b"}},
      {"runs of delimiters are one separator", "a   b", " ", {"a", "b"}},
      {"leading and trailing delimiters", "  a b  ", " ", {"a", "b"}},
      {"empty string", "", " ", {}},
      {"delimiters only", "    ", " ", {}},
      {"a tab is no space", "a\tb c", " ", {"a\tb", "c"}},
      {"any of several delimiters", ",a;;b,c;", ",;", {"a", "b", "c"}},
      {"no delimiters at all", "a b", "", {"a b"}},
      {"one-character tokens", "x y z", " ", {"x", "y", "z"}},
      {"signs stay with the token", "-a +b --c", " ", {"-a", "+b", "--c"}},
  };
  for (const split_case& c : cases) {
    // A new vector for each row, because split_string appends to what it is given.
    std::vector<std::string> tokens;
    split_string(c.str, tokens, c.delimiters);
    EXPECT_EQ(tokens, c.tokens) << c.label;
  }
}

TEST(SplitString, AppendsBehindExistingTokens) {
  std::vector<std::string> tokens{"old"};
  // " new one " gives no empty tokens for its outer spaces, so "old" is followed by exactly "new"
  // and "one".
  split_string(" new one ", tokens, " ");
  EXPECT_EQ(tokens, (std::vector<std::string>{"old", "new", "one"}));
}

// One input with the expected results of each stripper, checked separately.
struct strip_case {
  const char* label;
  std::string in;
  std::string leading;   // after strip_leading_ws
  std::string trailing;  // after strip_trailing_ws
};

TEST(StripWhitespace, Table) {
  const std::vector<strip_case> cases = {
      {"empty", "", "", ""},
      {"no whitespace", "abc", "abc", "abc"},
      {"spaces both sides", "  a b  ", "a b  ", "  a b"},
      {"every C-locale space character", " \t\n\v\f\rx\r\f\v\n\t ", "x\r\f\v\n\t ", " \t\n\v\f\rx"},
      {"whitespace only", " \t\r\n", "", ""},
      {"inner whitespace stays", "a \t b", "a \t b", "a \t b"},
      {"bytes above 127 are no whitespace", "\xa0x\x85", "\xa0x\x85", "\xa0x\x85"},
      {"carriage return of a CRLF line", ">A\r", ">A\r", ">A"},
      {"NUL is no whitespace", std::string("\0a\0", 3), std::string("\0a\0", 3),
       std::string("\0a\0", 3)},
  };
  for (const strip_case& c : cases) {
    // Each stripper works in place, so each gets its own copy of the original input.
    std::string lead = c.in;
    strip_leading_ws(lead);
    EXPECT_EQ(lead, c.leading) << c.label;
    std::string trail = c.in;
    strip_trailing_ws(trail);
    EXPECT_EQ(trail, c.trailing) << c.label;
  }
}

}  // namespace
