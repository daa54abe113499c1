// The per-pair output of the driver: the scenario block of the default mode,
// the distance line, and the replay check that stops the program when a
// scenario does not lead to the second genome.
#include "morvel.h"

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "genom.h"
#include "helpers.h"
#include "rearrangements.h"

namespace {

class PairReport : public ::testing::Test {
 protected:
  std::vector<std::string> nmap{"INVALID_GENE_0", "a", "b", "c", "d"};
  genom g(const std::vector<int>& order) { return genom(order, 0, &nmap, 1); }

  std::string pair(const std::vector<genom>& genomes, const std::vector<std::string>& names,
                   unsigned int i, unsigned int j, bool distance) {
    std::ostringstream out;
    report_pair(out, i, j, genomes, names, distance);
    return out.str();
  }
};

TEST_F(PairReport, OneInversionInBothModes) {
  const std::vector<genom> genomes{g({1, 2, 3}), g({-1, 2, 3})};
  const std::vector<std::string> names{"A", "B"};
  EXPECT_EQ(pair(genomes, names, 0, 1, false),
            "A --> B:\n"
            "a b c\n"
            "\tinversion(a )\n"
            "-a b c\n"
            "\n");
  EXPECT_EQ(pair(genomes, names, 1, 0, false),
            "B --> A:\n"
            "-a b c\n"
            "\tinversion(a )\n"
            "a b c\n"
            "\n");
  EXPECT_EQ(pair(genomes, names, 0, 1, true), "A\tB\t1\n");
  EXPECT_EQ(pair(genomes, names, 1, 0, true), "B\tA\t1\n");
}

TEST_F(PairReport, EqualGenomesGetNoScenario) {
  const std::vector<genom> genomes{g({2, -1, 3}), g({2, -1, 3})};
  const std::vector<std::string> names{"A", "B"};
  EXPECT_EQ(pair(genomes, names, 0, 1, false), "A = B\n\n");
  EXPECT_EQ(pair(genomes, names, 1, 0, true), "B\tA\t0\n");
}

// a b c d -> a b -c -d: the engine finds an inverse transposition and two
// transpositions (worked out by hand from the sorting rules), so the block has
// 2 + 2 x 3 + 1 lines and every second line after the start order is an event.
TEST_F(PairReport, ThreeStepBlock) {
  const std::vector<genom> genomes{g({1, 2, 3, 4}), g({1, 2, -3, -4})};
  const std::vector<std::string> names{"A", "B"};
  EXPECT_EQ(pair(genomes, names, 0, 1, false),
            "A --> B:\n"
            "a b c d\n"
            "\tinverse transposition(c d ,a b ,)\n"
            "-d -c a b\n"
            "\ttransposition(a b ,c ,)\n"
            "-d a b -c\n"
            "\ttransposition(a b c ,d ,)\n"
            "a b -c -d\n"
            "\n");
  EXPECT_EQ(pair(genomes, names, 0, 1, true), "A\tB\t3\n");
  const std::string back = pair(genomes, names, 1, 0, false);
  std::istringstream lines(back);
  std::vector<std::string> got;
  for (std::string line; std::getline(lines, line);) got.push_back(line);
  ASSERT_EQ(got.size(), 2u + 2u * 3u + 1u) << back;
  EXPECT_EQ(got[0], "B --> A:");
  EXPECT_EQ(got[1], "a b -c -d");
  for (unsigned int step = 0; step < 3; ++step) EXPECT_EQ(got[2 + 2 * step][0], '\t') << back;
  EXPECT_EQ(got[7], "a b c d");
  EXPECT_EQ(got[8], "");
}

// A fatal end through the driver's exit path, turned into an exception so
// that the text written before it can be inspected in this process.
struct program_ended {
  int status;
};
[[noreturn]] void throw_on_exit(int status) { throw program_ended{status}; }

class ReplayCheck : public PairReport {
 protected:
  // A scenario that does not lead from a b c to -a b c: it inverts b.
  ordered* wrong_scenario() {
    rev step(1, 1, g({1, 2, 3}));
    return new ordered(std::vector<rrrmt*>{&step}, false);
  }
  const std::string expected =
      "A --> B:\n"
      "a b c\n"
      "\tinversion(b )\n"
      "a -b c\n"
      "\n"
      "ERROR: Scenario does not transform a b c into -a b c---> exiting!\n"
      "ordered[\n"
      "\tinversion(b )\n"
      "] complete=0\n"
      "\n";
};

TEST_F(ReplayCheck, WrongScenarioIsReportedAfterItsBlock) {
  std::unique_ptr<ordered> scenario(wrong_scenario());
  std::ostringstream out;
  const exit_handler previous = set_exit_handler(throw_on_exit);
  int status = -1;
  try {
    report_scenario(out, "A", "B", g({1, 2, 3}), g({-1, 2, 3}), *scenario);
  } catch (const program_ended& e) {
    status = e.status;
  }
  set_exit_handler(previous);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(out.str(), expected);
}

// Brackets and parentheses are special in a regular expression.
std::string escaped(const std::string& text) {
  std::string re;
  for (char c : text) {
    if (std::string("()[]{}.*+?|^$\\").find(c) != std::string::npos) re += '\\';
    re += c;
  }
  return re;
}

using ReplayCheckDeathTest = ReplayCheck;

TEST_F(ReplayCheckDeathTest, WrongScenarioEndsTheProgramWithStatusOne) {
  // The report goes to the stream it is given; handing it the error stream
  // lets the death test see every byte.
  EXPECT_EXIT(
      {
        std::unique_ptr<ordered> scenario(wrong_scenario());
        report_scenario(std::cerr, "A", "B", g({1, 2, 3}), g({-1, 2, 3}), *scenario);
      },
      ::testing::ExitedWithCode(1), "^" + escaped(expected) + "$");
}

TEST_F(ReplayCheck, CorrectScenarioReturns) {
  rev step(0, 0, g({1, 2, 3}));
  ordered scenario(std::vector<rrrmt*>{&step}, false);
  std::ostringstream out;
  report_scenario(out, "A", "B", g({1, 2, 3}), g({-1, 2, 3}), scenario);
  EXPECT_EQ(out.str(), "A --> B:\na b c\n\tinversion(a )\n-a b c\n\n");
}

}  // namespace
