// The simulated bus: host adapters, each with a fixed number of target slots and the target
// count it reports in byte 3 of HA_Unique.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "aspi/sim/device.h"

namespace aspi::sim {

inline constexpr std::size_t kTargetSlots = 16;

struct Adapter {
  // Byte 3 of HA_Unique; 0 is what some adapters report and hosts read as 8.
  std::uint8_t reportedTargets = 8;
  // An adapter that fails its inquiry is still on the bus and can be scanned.
  bool answersInquiry = true;
  std::array<std::unique_ptr<Device>, kTargetSlots> targets;
};

class Bus {
 public:
  // Adds an adapter and returns its number.
  std::uint8_t AddAdapter(std::uint8_t reportedTargets = 8);
  // Places a device; the adapter must exist and the target be below kTargetSlots.
  Device& Attach(std::uint8_t adapter, std::uint8_t target, std::unique_ptr<Device> device);

  std::size_t AdapterCount() const { return adapters_.size(); }
  const Adapter* AdapterAt(std::size_t adapter) const;
  Adapter* AdapterAt(std::size_t adapter);
  // Null when there is no such adapter, target or device.
  Device* DeviceAt(std::size_t adapter, std::size_t target) const;

  template <typename T>
  T& As(std::size_t adapter, std::size_t target) const {
    return dynamic_cast<T&>(*DeviceAt(adapter, target));
  }

 private:
  std::vector<Adapter> adapters_;
};

}  // namespace aspi::sim
