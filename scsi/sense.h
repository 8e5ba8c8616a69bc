// The sense codes this system speaks: what a drive answers a refused command with, as the
// program tests them and as the simulated drive gives them, and how they travel (the status of
// a refusal, the fixed-format sense bytes). A sense key with its additional
// sense code and qualifier, written key/ASC/ASCQ in hexadecimal (2/3A/00).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace scsi {

struct SenseCode {
  std::uint8_t key = 0;
  std::uint8_t asc = 0;
  std::uint8_t ascq = 0;
  friend bool operator==(const SenseCode&, const SenseCode&) = default;
};

// Not ready: the drive is becoming ready and asks to be asked again.
inline constexpr SenseCode kBecomingReady{0x02, 0x04, 0x01};
// Not ready: there is no medium in the drive.
inline constexpr SenseCode kMediumNotPresent{0x02, 0x3A, 0x00};
// Illegal request: the operation code, an address, a field of the block, the order of the
// commands.
inline constexpr SenseCode kInvalidOpcode{0x05, 0x20, 0x00};
inline constexpr SenseCode kLbaOutOfRange{0x05, 0x21, 0x00};
inline constexpr SenseCode kInvalidFieldInCdb{0x05, 0x24, 0x00};
inline constexpr SenseCode kCommandSequenceError{0x05, 0x2C, 0x00};
// Unit attention: the drive has been reset (as after programming its flash).
inline constexpr SenseCode kPowerOnReset{0x06, 0x29, 0x00};

// The sense key of a unit attention, with no flag bit set.
inline constexpr std::uint8_t kUnitAttention = 0x06;

// The status byte of a command the device refused: the reason is in its sense data.
inline constexpr std::uint8_t kCheckCondition = 0x02;

// Sense data in fixed format: the response code (a current or a deferred error), the key in
// byte 2, an additional length that covers the rest, ASC and ASCQ in bytes 12 and 13.
inline constexpr std::size_t kFixedSenseBytes = 18;
inline constexpr std::uint8_t kFixedCurrent = 0x70;
inline constexpr std::uint8_t kFixedDeferred = 0x71;

constexpr std::array<std::uint8_t, kFixedSenseBytes> FixedSense(const SenseCode& code,
                                                                bool deferred = false) {
  std::array<std::uint8_t, kFixedSenseBytes> fixed{};
  fixed[0] = deferred ? kFixedDeferred : kFixedCurrent;
  fixed[2] = code.key;
  fixed[7] = kFixedSenseBytes - 8;
  fixed[12] = code.asc;
  fixed[13] = code.ascq;
  return fixed;
}

}  // namespace scsi
