/*
 * Tests how the program ends. end_program flushes std::cout and std::cerr and then passes its
 * status to the installed exit handler. fatal writes a message and a newline to a stream, then
 * ends with status 1. set_exit_handler installs a handler and returns the one it replaced.
 * Handlers that throw let ordinary tests catch the status while the test process keeps running.
 * Death tests cover the default handler, a reset to nullptr and a handler that returns.
 */
#include "fatal.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>

using namespace morvel::model;

namespace {

// Thrown by throw_end, so a test can catch the status that would otherwise end the process.
struct program_end {
  int status;
};
[[noreturn]] void throw_end(int status) { throw program_end{status}; }
int returned_status = -1;
// Stores the status and returns, so end_program has to end the process itself after the handler.
void returning_handler(int status) { returned_status = status; }

// Counts flushes of the stream it is installed in.
class sync_counter : public std::stringbuf {
 public:
  int syncs = 0;

 protected:
  // Each flush of the stream lands here, so a nonzero count shows that end_program flushed it. The
  // call to the base class keeps normal stringbuf behaviour.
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
  // Putting the old handler back also checks that set_exit_handler returns the handler this test
  // installed.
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
  // Both streams and the handler are restored before any EXPECT, so failures are reported on the
  // real streams.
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
  // "^$" requires that end_program itself writes nothing to stderr.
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
