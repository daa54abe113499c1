#ifndef MORVEL_TEXT_MESSAGE_QUOTE_H
#define MORVEL_TEXT_MESSAGE_QUOTE_H

#include <cstddef>
#include <string>
#include <string_view>

namespace morvel::model {

// `text` between single quotes for a message: control characters shown as
// \t, \r, \n or \xHH, so that a stray one can be seen; past
// `message_quote_bytes` bytes only a prefix, and the quote says so:
// 'PREFIX...' (cut after 64 of 52428800 bytes). A file's line can hold a
// gigabyte, which a message must not repeat.
constexpr std::size_t message_quote_bytes = 64;
std::string quoted_for_message(std::string_view text);

}  // namespace morvel::model

#endif  // MORVEL_TEXT_MESSAGE_QUOTE_H
