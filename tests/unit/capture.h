#ifndef MORVEL_TESTS_CAPTURE_H
#define MORVEL_TESTS_CAPTURE_H

// Lets a test observe a fatal end of the program in-process: both standard
// streams are captured and the exit becomes a status, so that a test can
// compare streams and their order. Death tests check the real exit status.

#include <functional>
#include <iostream>
#include <sstream>
#include <streambuf>
#include <string>

#include "fatal.h"

struct program_end {
  int status;
};
[[noreturn]] inline void throw_program_end(int status) { throw program_end{status}; }

struct outcome {
  int status = -1;  // -1: the program was not ended
  std::string out, err;
};

// Runs `body` with both streams captured and a program end turned into a status.
inline outcome run_captured(const std::function<void()>& body) {
  std::ostringstream out, err;
  std::streambuf* old_out = std::cout.rdbuf(out.rdbuf());
  std::streambuf* old_err = std::cerr.rdbuf(err.rdbuf());
  morvel::model::exit_handler old_handler = morvel::model::set_exit_handler(throw_program_end);
  outcome result;
  try {
    body();
  } catch (const program_end& end) {
    result.status = end.status;
  }
  morvel::model::set_exit_handler(old_handler);
  std::cout.rdbuf(old_out);
  std::cerr.rdbuf(old_err);
  result.out = out.str();
  result.err = err.str();
  return result;
}

// Writes what both standard streams receive into one log, every line tagged
// with its stream, so that a test sees the streams and their interleaving.
class tag_buf : public std::streambuf {
 public:
  tag_buf(std::string& log, std::string tag) : log_(log), tag_(std::move(tag)) {}

 protected:
  int overflow(int c) override {
    if (c == traits_type::eof()) return 0;
    if (at_line_start_) log_ += tag_;
    log_ += static_cast<char>(c);
    at_line_start_ = c == '\n';
    return c;
  }

 private:
  std::string& log_;
  std::string tag_;
  bool at_line_start_ = true;
};

#endif  // MORVEL_TESTS_CAPTURE_H
