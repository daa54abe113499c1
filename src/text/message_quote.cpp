/*
 * Quotes a text for a message, showing at most message_quote_bytes input bytes; control bytes and
 * 0x7f become escapes, bytes from 0x80 pass unchanged, and a cut quote reports both sizes.
 */
#include "text/message_quote.h"

namespace morvel::model {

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
      // Byte 0x1b, for example: 0x1b >> 4 is 1 and 0x1b & 0xF is 11, giving \x1b.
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

}  // namespace morvel::model
