// The ASPI numbering (aspi/core/numbering.h) of the kernel's devices: adapters are the SCSI
// hosts that have at least one usable generic device.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "aspi/core/numbering.h"
#include "aspi/sg/sysfs.h"

namespace aspi::sg {

using core::kMaxAdapters;
using core::kMaxTarget;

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
