// The ASPI numbering of the kernel's devices. Adapters are the SCSI hosts that have at least
// one usable generic device, in ascending host number, counted from 0; a device's target id
// is its kernel target id on channel 0, lun 0. Every adapter reports the same number of
// target ids: one more than the highest target id of any device.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "aspi/sg/sysfs.h"

namespace aspi::sg {

inline constexpr std::size_t kMaxAdapters = 0xFF;
// The target count is one byte, so the highest target it can cover is one less.
inline constexpr std::uint32_t kMaxTarget = 0xFE;

struct MappedDevice {
  GenericNode node;
  std::uint8_t adapter = 0;
  std::uint8_t target = 0;
};

struct BusMap {
  std::vector<std::uint32_t> hosts;   // adapter number -> SCSI host number
  std::vector<MappedDevice> devices;  // ascending adapter, then target
  std::uint8_t targetCount = 0;

  // The device at an adapter and target, if any.
  const MappedDevice* Find(std::uint8_t adapter, std::uint8_t target) const;
  std::optional<std::size_t> IndexOf(std::uint8_t adapter, std::uint8_t target) const;
};

// Whether the ASPI numbering can express the node at all: channel 0, lun 0, a target id
// that fits.
bool Addressable(const GenericNode& node);

// Numbers the usable nodes; nodes the numbering cannot express, and hosts past the 255th,
// are left out.
BusMap MapBus(std::span<const GenericNode> usable);

}  // namespace aspi::sg
