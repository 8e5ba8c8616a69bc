#include "aspi/sg/bus_map.h"

#include <algorithm>

namespace aspi::sg {

bool Addressable(const GenericNode& node) {
  return node.address.channel == 0 && node.address.lun == 0 && node.address.target <= kMaxTarget;
}

BusMap MapBus(std::span<const GenericNode> usable) {
  BusMap map;
  for (const GenericNode& node : usable) {
    if (Addressable(node)) {
      map.hosts.push_back(node.address.host);
    }
  }
  std::sort(map.hosts.begin(), map.hosts.end());
  map.hosts.erase(std::unique(map.hosts.begin(), map.hosts.end()), map.hosts.end());
  if (map.hosts.size() > kMaxAdapters) {
    map.hosts.resize(kMaxAdapters);
  }

  for (const GenericNode& node : usable) {
    const auto host = std::lower_bound(map.hosts.begin(), map.hosts.end(), node.address.host);
    if (!Addressable(node) || host == map.hosts.end() || *host != node.address.host) {
      continue;
    }
    const auto adapter = static_cast<std::uint8_t>(host - map.hosts.begin());
    const auto target = static_cast<std::uint8_t>(node.address.target);
    map.devices.push_back({node, adapter, target});
    map.targetCount = std::max(map.targetCount, static_cast<std::uint8_t>(target + 1));
  }
  std::sort(map.devices.begin(), map.devices.end(), [](const auto& a, const auto& b) {
    return a.adapter != b.adapter ? a.adapter < b.adapter : a.target < b.target;
  });
  return map;
}

const MappedDevice* BusMap::Find(std::uint8_t adapter, std::uint8_t target) const {
  const std::optional<std::size_t> index = IndexOf(adapter, target);
  return index ? &devices[*index] : nullptr;
}

std::optional<std::size_t> BusMap::IndexOf(std::uint8_t adapter, std::uint8_t target) const {
  for (std::size_t i = 0; i < devices.size(); ++i) {
    if (devices[i].adapter == adapter && devices[i].target == target) {
      return i;
    }
  }
  return std::nullopt;
}

}  // namespace aspi::sg
