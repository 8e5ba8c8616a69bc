// The commands this system speaks, by the bytes that say which command a block is: the
// standard operation codes, and for the maker's F3h family the sub-code (byte 1) and function
// (byte 2) beside it. Stated once here, below everything that builds, times, recognises or
// answers a block: the command table, the managers' time-outs, the simulated drive and the
// fuzz targets.
#pragma once

#include <cstdint>

namespace scsi {

inline constexpr std::uint8_t kTestUnitReady = 0x00;
inline constexpr std::uint8_t kInquiry = 0x12;
inline constexpr std::uint8_t kStartStopUnit = 0x1B;
inline constexpr std::uint8_t kPreventAllowMediumRemoval = 0x1E;
// Every command of the maker's own family has this operation code.
inline constexpr std::uint8_t kVendor = 0xF3;

struct VendorFunction {
  std::uint8_t subcode;   // byte 1
  std::uint8_t function;  // byte 2
  friend bool operator==(const VendorFunction&, const VendorFunction&) = default;
};

// Reading what the drive is: its model letter, its flash size, where its region data lies and
// the block that holds it.
inline constexpr VendorFunction kReadDriveInfo{0x0E, 0x02};
inline constexpr VendorFunction kReadFlashSize{0x0E, 0x10};
inline constexpr VendorFunction kReadVendorDescriptor{0x0F, 0x00};
inline constexpr VendorFunction kReadVendorBlock{0x0F, 0x02};
// The drive's buffer and its flash: commit and finish program the flash from the buffer.
inline constexpr VendorFunction kCommitFlash{0x0F, 0x80};
inline constexpr VendorFunction kReadBufferChunk{0x0F, 0x81};
inline constexpr VendorFunction kWriteBufferChunk{0x0F, 0x82};
inline constexpr VendorFunction kFinishFlash{0x0F, 0x83};

// The commands this system never sends but a kernel sends a drive on its own (its probe, and
// the request for the sense of a refused command over a transport that does not carry sense):
// what a drive served to the kernel must know of them beyond "not one of ours".
inline constexpr std::uint8_t kRequestSense = 0x03;

// The block that the F3h vendor block read asks for: the one that holds the region data.
inline constexpr std::uint16_t kVendorBlock = 7;

}  // namespace scsi
