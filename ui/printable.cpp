/*
 * Keeps bytes from 20h to 7Eh and writes each other byte as two uppercase hex digits: a line feed
 * becomes \x0A.
 */
#include "ui/printable.h"

#include <cstdint>

namespace ui {

std::string Printable(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      out += c;
      continue;
    }
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
  }
  return out;
}

}  // namespace ui
