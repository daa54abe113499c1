#ifndef MORVEL_HELPERS_H
#define MORVEL_HELPERS_H

// String helpers: splitting a line into tokens and trimming whitespace.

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

#endif  // MORVEL_HELPERS_H
