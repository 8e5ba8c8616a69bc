/*
 * Gives adapter numbers to the hosts of addressable devices, lowest host first, then pairs each
 * addressable device on a kept host with its adapter number and its own target id. The devices
 * come out sorted by adapter and target, each keeping the index of its address.
 */
#include "aspi/core/numbering.h"

#include <algorithm>

namespace aspi::core {

bool Addressable(const DeviceAddress& address) {
  return address.channel == 0 && address.lun == 0 && address.target <= kMaxTarget;
}

Numbering NumberDevices(std::span<const DeviceAddress> addresses) {
  Numbering numbering;
  for (const DeviceAddress& address : addresses) {
    if (Addressable(address)) {
      numbering.hosts.push_back(address.host);
    }
  }
  // Sorting and removing duplicates lets lower_bound find a host below, and makes adapter numbers
  // follow host order: hosts 7, 2, 7 become adapters 0 (host 2) and 1 (host 7).
  std::sort(numbering.hosts.begin(), numbering.hosts.end());
  numbering.hosts.erase(std::unique(numbering.hosts.begin(), numbering.hosts.end()),
                        numbering.hosts.end());
  // Only the lowest 255 hosts stay; lower_bound then misses a dropped host, so its devices are
  // skipped.
  if (numbering.hosts.size() > kMaxAdapters) {
    numbering.hosts.resize(kMaxAdapters);
  }

  for (std::size_t i = 0; i < addresses.size(); ++i) {
    const DeviceAddress& address = addresses[i];
    const auto host =
        std::lower_bound(numbering.hosts.begin(), numbering.hosts.end(), address.host);
    if (!Addressable(address) || host == numbering.hosts.end() || *host != address.host) {
      continue;
    }
    const auto adapter = static_cast<std::uint8_t>(host - numbering.hosts.begin());
    const auto target = static_cast<std::uint8_t>(address.target);
    numbering.devices.push_back({i, adapter, target});
    // Targets are at most kMaxTarget (0xFE), so target + 1 fits a byte; targets 3 and 5 give a
    // count of 6.
    numbering.targetCount = std::max(numbering.targetCount, static_cast<std::uint8_t>(target + 1));
  }
  std::sort(numbering.devices.begin(), numbering.devices.end(),
            [](const NumberedDevice& a, const NumberedDevice& b) {
              return a.adapter != b.adapter ? a.adapter < b.adapter : a.target < b.target;
            });
  return numbering;
}

}  // namespace aspi::core
