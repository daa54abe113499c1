#include "helpers.h"

#include <cctype>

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
