/*
 * Gives the usable generic nodes ASPI adapter and target numbers by handing their SCSI addresses
 * to the shared numbering, then pairs each numbered entry with its node; lookups search that list
 * by adapter and target.
 */
#include "aspi/sg/bus_map.h"

#include <utility>

namespace aspi::sg {

bool Addressable(const GenericNode& node) {
  return core::Addressable(node.address);
}

BusMap MapBus(std::span<const GenericNode> usable) {
  std::vector<ScsiAddress> addresses;
  for (const GenericNode& node : usable) {
    addresses.push_back(node.address);
  }
  core::Numbering numbering = core::NumberDevices(addresses);
  BusMap map;
  map.hosts = std::move(numbering.hosts);
  map.targetCount = numbering.targetCount;
  for (const core::NumberedDevice& device : numbering.devices) {
    // device.index is valid for usable because addresses were pushed in the same order as the
    // nodes.
    map.devices.push_back({usable[device.index], device.adapter, device.target});
  }
  return map;
}

const MappedDevice* BusMap::Find(std::uint8_t adapter, std::uint8_t target) const {
  const std::optional<std::size_t> index = IndexOf(adapter, target);
  return index ? &devices[*index] : nullptr;
}

std::optional<std::size_t> BusMap::IndexOf(std::uint8_t adapter, std::uint8_t target) const {
  // Linear scan: the first match wins, and no match gives nullopt.
  for (std::size_t i = 0; i < devices.size(); ++i) {
    if (devices[i].adapter == adapter && devices[i].target == target) {
      return i;
    }
  }
  return std::nullopt;
}

}  // namespace aspi::sg
