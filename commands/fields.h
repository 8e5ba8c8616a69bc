// Fields that a drive's replies and the firmware image carry alike, so that the two sides are
// compared as they were read: the region identifiers and the two-digit revision.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace commands {

inline constexpr std::size_t kRegionPairCount = 3;
inline constexpr std::size_t kRegionPairsLength = 2 * kRegionPairCount;

// An identifier byte and a second byte; valid when the two OR to FFh.
struct RegionPair {
  std::uint8_t id = 0;
  std::uint8_t check = 0;

  friend bool operator==(const RegionPair&, const RegionPair&) = default;
};

using RegionPairs = std::array<RegionPair, kRegionPairCount>;

inline bool IsValid(RegionPair pair) {
  return (pair.id | pair.check) == 0xFF;
}

// Three pairs from six bytes, each identifier before its second byte.
inline RegionPairs RegionPairsFrom(std::span<const std::uint8_t, kRegionPairsLength> bytes) {
  RegionPairs pairs;
  for (std::size_t i = 0; i < kRegionPairCount; ++i) {
    pairs[i] = RegionPair{bytes[2 * i], bytes[2 * i + 1]};
  }
  return pairs;
}

// Two characters read as decimal digits, tens first, in 8 bits. They are not checked for
// digits: other characters simply wrap, the same way on the drive's side and the image's.
constexpr std::uint8_t TwoDigitRevision(std::uint8_t tens, std::uint8_t ones) {
  return static_cast<std::uint8_t>((tens - '0') * 10 + (ones - '0'));
}

}  // namespace commands
