// The ASPI numbering of a system's devices. Adapters are the system's SCSI hosts (ports) that
// have at least one device the numbering can express, in ascending host number, counted from
// 0; a device's target id is its own target id on channel (path) 0, lun 0. Every adapter
// reports the same number of target ids: one more than the highest target id of any device.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace aspi::core {

// Where a device sits in the system's SCSI numbering.
struct DeviceAddress {
  std::uint32_t host = 0;     // the host adapter (Linux) or port (Windows)
  std::uint32_t channel = 0;  // the channel (Linux) or path (Windows)
  std::uint32_t target = 0;
  std::uint32_t lun = 0;
  friend bool operator==(const DeviceAddress&, const DeviceAddress&) = default;
};

inline constexpr std::size_t kMaxAdapters = 0xFF;
// The target count is one byte, so the highest target it can cover is one less.
inline constexpr std::uint32_t kMaxTarget = 0xFE;

// Whether the numbering can express the address at all: channel 0, lun 0, a target id that
// fits.
bool Addressable(const DeviceAddress& address);

struct NumberedDevice {
  std::size_t index = 0;  // of the address that was numbered
  std::uint8_t adapter = 0;
  std::uint8_t target = 0;
};

struct Numbering {
  std::vector<std::uint32_t> hosts;     // adapter number -> host number
  std::vector<NumberedDevice> devices;  // ascending adapter, then target
  std::uint8_t targetCount = 0;
};

// Numbers the addresses; those the numbering cannot express, and hosts past the 255th, are
// left out.
Numbering NumberDevices(std::span<const DeviceAddress> addresses);

}  // namespace aspi::core
