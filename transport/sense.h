// The sense codes that the client tests, and how they are read from SenseCopy. A drive answers
// a failed command with fixed-format sense data: the sense key in the low four bits of byte 2
// (flag bits above it), the additional sense code (ASC) in byte 12 and its qualifier (ASCQ) in
// byte 13. Commands and the update workflow read sense only through this header.
#pragma once

#include <array>
#include <cstdint>

#include "transport/transport.h"

namespace transport {

// A sense key with its ASC and ASCQ, written key/ASC/ASCQ in hexadecimal (2/3A/00).
struct SenseCode {
  std::uint8_t key = 0;
  std::uint8_t asc = 0;
  std::uint8_t ascq = 0;

  friend bool operator==(const SenseCode&, const SenseCode&) = default;
};

// Not ready: there is no medium in the drive.
inline constexpr SenseCode kMediumNotPresent{0x02, 0x3A, 0x00};
// Not ready: the drive is becoming ready and asks to be asked again.
inline constexpr SenseCode kBecomingReady{0x02, 0x04, 0x01};
// Unit attention: the drive has been reset (as after programming its flash).
inline constexpr SenseCode kPowerOnReset{0x06, 0x29, 0x00};
// Illegal request: a field of the command block is refused.
inline constexpr SenseCode kInvalidFieldInCdb{0x05, 0x24, 0x00};

// The sense key of a unit attention, with no flag bit set.
inline constexpr std::uint8_t kUnitAttention = 0x06;

// The last command's sense code: key (byte 2, low four bits), ASC and ASCQ.
inline SenseCode LastSense(const Transport& t) {
  return {static_cast<std::uint8_t>(std::get<2>(t.SenseCopy) & 0x0F), std::get<12>(t.SenseCopy),
          std::get<13>(t.SenseCopy)};
}

// The last command's byte 2 whole: the sense key with the flag bits (filemark, end of medium,
// incorrect length) above it.
inline std::uint8_t LastSenseKeyByte(const Transport& t) {
  return std::get<2>(t.SenseCopy);
}

}  // namespace transport
