#ifndef MORVEL_HELPERS_H
#define MORVEL_HELPERS_H

#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Appends to `tokens`, in order, every maximal run of characters of `str` that
// holds no character of `delimiters`. Never appends an empty token and does not
// clear `tokens` first.
void split_string(const std::string& str, std::vector<std::string>& tokens,
                  const std::string& delimiters);

// Remove, in place, the whitespace (isspace in the "C" locale) at the start,
// respectively the end, of `str`.
void strip_leading_ws(std::string& str);
void strip_trailing_ws(std::string& str);

// `text` between single quotes for a message: control characters shown as
// \t, \r, \n or \xHH, so that a stray one can be seen; past
// `message_quote_bytes` bytes only a prefix, and the quote says so:
// 'PREFIX...' (cut after 64 of 52428800 bytes). A file's line can hold a
// gigabyte, which a message must not repeat.
constexpr std::size_t message_quote_bytes = 64;
std::string quoted_for_message(std::string_view text);

// `count` split as evenly as possible: lower = floor(count / 2) and
// upper = ceil(count / 2), exact for every unsigned count.
struct halves {
  unsigned int lower, upper;
};
constexpr halves halves_of(unsigned int count) { return {count / 2, count - count / 2}; }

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

#endif  // MORVEL_HELPERS_H
