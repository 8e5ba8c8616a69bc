// Just enough JSON for the console's documents: strings escaped so that any byte a drive sends
// stays inside its string and the document stays valid UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace app {

// A JSON string literal of the text. Quotes, backslashes and control characters are escaped;
// a byte from 80h up is taken as the Latin-1 character it would be (drives identify in
// ASCII; anything else is shown, never passed on raw).
inline std::string JsonString(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (byte < 0x20 || byte >= 0x7F) {
      out += "\\u00";
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

}  // namespace app
