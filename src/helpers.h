#ifndef MORVEL_HELPERS_H
#define MORVEL_HELPERS_H

#include <ostream>
#include <string>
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

// `count` split as evenly as possible: lower = floor(count / 2) and
// upper = ceil(count / 2), exact for every unsigned count.
struct halves {
  unsigned int lower, upper;
};
constexpr halves halves_of(unsigned int count) { return {count / 2, count - count / 2}; }

// Every fatal end of the program goes through end_program(). By default it
// flushes the standard streams and calls exit(status); a test harness (the
// fuzzer, say) may install a handler that throws instead, so that a fatal end
// becomes an observable outcome. A handler must not return.
using exit_handler = void (*)(int status);
exit_handler set_exit_handler(exit_handler handler);  // returns the previous one
[[noreturn]] void end_program(int status);

// Writes `message` and a line end to `stream`, then ends the program with
// status 1.
[[noreturn]] void fatal(std::ostream& stream, const std::string& message);

#endif  // MORVEL_HELPERS_H
