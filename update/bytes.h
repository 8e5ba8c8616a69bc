// Big-endian fields of drive responses, read one byte at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace update {

inline std::uint16_t Be16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] << 8 | b[at + 1]);
}

inline std::uint32_t Be24(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) << 16 | static_cast<std::uint32_t>(b[at + 1]) << 8 |
         b[at + 2];
}

inline std::uint32_t Be32(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) << 24 | Be24(b, at + 1);
}

}  // namespace update
