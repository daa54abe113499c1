#ifndef MORVEL_FATAL_H
#define MORVEL_FATAL_H

// The fatal-error path: how a fault ends the program, or, under a fatal_trap,
// comes back to the caller as a fatal_error.

#include <ostream>
#include <stdexcept>
#include <string>

namespace morvel::model {

// Every fatal end of the program goes through end_program(). By default it
// runs the flush hook (the standard-output layer writes what it holds) and
// calls exit(status); a test harness (the fuzzer, say) may install a handler
// that throws instead, so that a fatal end becomes an observable outcome. A
// handler must not return.
using exit_handler = void (*)(int status);
exit_handler set_exit_handler(exit_handler handler);  // returns the previous one
[[noreturn]] void end_program(int status);

// Called by end_program() before the program ends (at most one; null: none).
void set_flush_hook(void (*hook)());

// A fatal end caught instead of taken: its message (without line end) and
// whether it belongs on standard output rather than standard error.
class fatal_error : public std::runtime_error {
 public:
  fatal_error(const std::string& message, bool on_stdout)
      : std::runtime_error(message), on_stdout_(on_stdout) {}
  bool on_stdout() const { return on_stdout_; }

 private:
  bool on_stdout_;
};

// While a fatal_trap lives on a thread, fatal() on that thread throws
// fatal_error instead of writing and ending the program, and so does
// end_program() (with the message "internal error"). The pair loop's
// computing threads hold one, so that only the main thread ends a run; so
// does a library caller that must never end its process (the Python module).
class fatal_trap {
 public:
  fatal_trap();
  ~fatal_trap();
  fatal_trap(const fatal_trap&) = delete;
  fatal_trap& operator=(const fatal_trap&) = delete;
  static bool active();
};

// Writes `message` and a line end to `stream`, then ends the program with
// status 1; under a fatal_trap throws fatal_error instead.
[[noreturn]] void fatal(std::ostream& stream, const std::string& message);

// Writes the message of `e` and a line end to its stream and ends the program
// with status 1: what fatal() would have done where it was raised.
[[noreturn]] void end_with(const fatal_error& e);

}  // namespace morvel::model

#endif  // MORVEL_FATAL_H
