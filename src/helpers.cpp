#include "helpers.h"

#include <cctype>
#include <cstdlib>
#include <iostream>

void split_string(const std::string& str, std::vector<std::string>& tokens,
                  const std::string& delimiters) {
  std::string::size_type start = str.find_first_not_of(delimiters, 0);
  while (start != std::string::npos) {
    std::string::size_type end = str.find_first_of(delimiters, start);
    if (end == std::string::npos) end = str.size();
    tokens.push_back(str.substr(start, end - start));
    start = str.find_first_not_of(delimiters, end);
  }
}

namespace {
// isspace() takes an unsigned char value; bytes above 127 are never whitespace
// in the "C" locale, which the program never changes.
bool is_ws(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
}  // namespace

std::string quoted_for_message(std::string_view text) {
  const std::string_view shown = text.substr(0, message_quote_bytes);
  std::string out = "'";
  for (const char c : shown) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (byte < 0x20 || byte == 0x7f) {
      static const char hex[] = "0123456789abcdef";
      out += "\\x";
      out += hex[byte >> 4];
      out += hex[byte & 0xF];
    } else {
      out += c;
    }
  }
  if (shown.size() == text.size()) return out + "'";
  return out + "...' (cut after " + std::to_string(shown.size()) + " of " +
         std::to_string(text.size()) + " bytes)";
}

void strip_leading_ws(std::string& str) {
  std::string::size_type i = 0;
  while (i < str.size() && is_ws(str[i])) ++i;
  str.erase(0, i);
}

void strip_trailing_ws(std::string& str) {
  std::string::size_type n = str.size();
  while (n > 0 && is_ws(str[n - 1])) --n;
  str.erase(n);
}

namespace {
[[noreturn]] void default_exit(int status) { std::exit(status); }
exit_handler current_exit_handler = default_exit;
void (*flush_hook)() = nullptr;
thread_local int traps = 0;
}  // namespace

exit_handler set_exit_handler(exit_handler handler) {
  exit_handler previous = current_exit_handler;
  current_exit_handler = handler ? handler : default_exit;
  return previous;
}

void set_flush_hook(void (*hook)()) { flush_hook = hook; }

fatal_trap::fatal_trap() { ++traps; }
fatal_trap::~fatal_trap() { --traps; }
bool fatal_trap::active() { return traps > 0; }

void end_program(int status) {
  if (fatal_trap::active()) throw fatal_error("internal error", false);
  if (flush_hook != nullptr) flush_hook();
  std::cout.flush();
  std::cerr.flush();
  current_exit_handler(status);
  std::exit(status);  // a handler that returns must still not let the caller go on
}

void fatal(std::ostream& stream, const std::string& message) {
  if (fatal_trap::active()) throw fatal_error(message, &stream == &std::cout);
  stream << message << std::endl;
  end_program(1);
}

void end_with(const fatal_error& e) {
  std::ostream& stream = e.on_stdout() ? std::cout : std::cerr;
  stream << e.what() << std::endl;
  end_program(1);
}
