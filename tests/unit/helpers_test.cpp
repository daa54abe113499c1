#include "helpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The halves of the greedy sorting's TDRL step, around 2^24, where single
// precision stops holding every integer, and at the ends of the range.
TEST(HalvesOf, FloorAndCeilingOfHalfAroundTwoToThe24AndAtTheEnds) {
  const unsigned int t24 = 1u << 24;
  for (unsigned int m : {0u, 1u, 2u, 3u, t24 - 3, t24 - 2, t24 - 1, t24, t24 + 1, t24 + 2, t24 + 3,
                         t24 + 5, 4294967294u, 4294967295u}) {
    const halves h = halves_of(m);
    EXPECT_EQ(static_cast<unsigned long long>(h.lower) * 2 + m % 2, m) << m;
    EXPECT_EQ(h.upper, h.lower + m % 2) << m;
  }
}

// Why the halves are integers: the single-precision formula they replace
// agrees below 2^24 and breaks just above it, where m itself rounds.
TEST(HalvesOf, SinglePrecisionFormulaBreaksAboveTwoToThe24) {
  const auto by_float = [](unsigned int m) {
    const float half = static_cast<float>(m) * 0.5f;
    return halves{static_cast<unsigned int>(std::floor(half)),
                  static_cast<unsigned int>(std::ceil(half))};
  };
  const unsigned int t24 = 1u << 24;
  for (unsigned int m = t24 - 1000; m <= t24; ++m) {
    EXPECT_EQ(by_float(m).lower, halves_of(m).lower) << m;
    EXPECT_EQ(by_float(m).upper, halves_of(m).upper) << m;
  }
  // 2^24 + 1 rounds to 2^24: both halves 2^23 instead of 2^23 and 2^23 + 1.
  EXPECT_EQ(by_float(t24 + 1).upper, t24 / 2);
  EXPECT_EQ(halves_of(t24 + 1).upper, t24 / 2 + 1);
}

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
    std::vector<std::string> tokens;
    split_string(c.str, tokens, c.delimiters);
    EXPECT_EQ(tokens, c.tokens) << c.label;
  }
}

TEST(SplitString, AppendsBehindExistingTokens) {
  std::vector<std::string> tokens{"old"};
  split_string(" new one ", tokens, " ");
  EXPECT_EQ(tokens, (std::vector<std::string>{"old", "new", "one"}));
}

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
      {"every C-locale space character", " \t\n\v\f\rx\r\f\v\n\t ", "x\r\f\v\n\t ",
       " \t\n\v\f\rx"},
      {"whitespace only", " \t\r\n", "", ""},
      {"inner whitespace stays", "a \t b", "a \t b", "a \t b"},
      {"bytes above 127 are no whitespace", "\xa0x\x85", "\xa0x\x85", "\xa0x\x85"},
      {"carriage return of a CRLF line", ">A\r", ">A\r", ">A"},
      {"NUL is no whitespace", std::string("\0a\0", 3), std::string("\0a\0", 3),
       std::string("\0a\0", 3)},
  };
  for (const strip_case& c : cases) {
    std::string lead = c.in;
    strip_leading_ws(lead);
    EXPECT_EQ(lead, c.leading) << c.label;
    std::string trail = c.in;
    strip_trailing_ws(trail);
    EXPECT_EQ(trail, c.trailing) << c.label;
  }
}

struct program_end {
  int status;
};
[[noreturn]] void throw_end(int status) { throw program_end{status}; }
int returned_status = -1;
void returning_handler(int status) { returned_status = status; }

// Counts flushes of the stream it is installed in.
class sync_counter : public std::stringbuf {
 public:
  int syncs = 0;

 protected:
  int sync() override {
    ++syncs;
    return std::stringbuf::sync();
  }
};

TEST(EndProgram, ThrowingHandlerObservesStatus) {
  const exit_handler previous = set_exit_handler(throw_end);
  for (int status : {0, 1, 42}) {
    try {
      end_program(status);
      ADD_FAILURE() << "end_program returned";
    } catch (const program_end& e) {
      EXPECT_EQ(e.status, status);
    }
  }
  EXPECT_EQ(set_exit_handler(previous), &throw_end);
}

TEST(EndProgram, FlushesBothStreamsBeforeTheHandler) {
  const exit_handler previous = set_exit_handler(throw_end);
  sync_counter out, err;
  std::streambuf* old_out = std::cout.rdbuf(&out);
  std::streambuf* old_err = std::cerr.rdbuf(&err);
  int status = -1;
  try {
    end_program(7);
  } catch (const program_end& e) {
    status = e.status;
  }
  std::cout.rdbuf(old_out);
  std::cerr.rdbuf(old_err);
  set_exit_handler(previous);
  EXPECT_EQ(status, 7);
  EXPECT_GE(out.syncs, 1);
  EXPECT_GE(err.syncs, 1);
}

TEST(EndProgram, FatalWritesMessageAndLineEndThenEndsWithOne) {
  const exit_handler previous = set_exit_handler(throw_end);
  std::ostringstream stream;
  int status = -1;
  try {
    fatal(stream, "error: something");
  } catch (const program_end& e) {
    status = e.status;
  }
  set_exit_handler(previous);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(stream.str(), "error: something\n");
}

TEST(EndProgramDeathTest, DefaultHandlerExitsWithTheStatus) {
  EXPECT_EXIT(end_program(3), ::testing::ExitedWithCode(3), "^$");
  EXPECT_EXIT(fatal(std::cerr, "bad input"), ::testing::ExitedWithCode(1), "^bad input\n$");
}

TEST(EndProgramDeathTest, NullRestoresTheDefault) {
  EXPECT_EXIT(
      {
        set_exit_handler(throw_end);
        set_exit_handler(nullptr);
        end_program(4);
      },
      ::testing::ExitedWithCode(4), "^$");
}

TEST(EndProgramDeathTest, AHandlerThatReturnsStillEndsTheProgram) {
  EXPECT_EXIT(
      {
        set_exit_handler(returning_handler);
        end_program(5);
      },
      ::testing::ExitedWithCode(5), "^$");
}

}  // namespace
