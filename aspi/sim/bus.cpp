/*
 * Keeps adapters in a vector indexed by their number; attaching replaces whatever sat in the slot,
 * and lookups return null rather than throwing for an index out of range.
 */
#include "aspi/sim/bus.h"

#include <stdexcept>
#include <utility>

namespace aspi::sim {

std::uint8_t Bus::AddAdapter(std::uint8_t reportedTargets) {
  // Numbers must fit the uint8_t returned, so at most 255 adapters, numbered 0 to 254.
  if (adapters_.size() >= 0xFF) {
    throw std::length_error("too many simulated adapters");
  }
  adapters_.emplace_back();
  adapters_.back().reportedTargets = reportedTargets;
  return static_cast<std::uint8_t>(adapters_.size() - 1);
}

Device& Bus::Attach(std::uint8_t adapter, std::uint8_t target, std::unique_ptr<Device> device) {
  if (adapter >= adapters_.size() || target >= kTargetSlots || device == nullptr) {
    throw std::out_of_range("no such simulated adapter or target");
  }
  // A device already in the slot is destroyed here, along with what any earlier reference pointed
  // at.
  adapters_[adapter].targets[target] = std::move(device);
  return *adapters_[adapter].targets[target];
}

const Adapter* Bus::AdapterAt(std::size_t adapter) const {
  return adapter < adapters_.size() ? &adapters_[adapter] : nullptr;
}

Adapter* Bus::AdapterAt(std::size_t adapter) {
  return adapter < adapters_.size() ? &adapters_[adapter] : nullptr;
}

Device* Bus::DeviceAt(std::size_t adapter, std::size_t target) const {
  const Adapter* a = AdapterAt(adapter);
  if (a == nullptr || target >= kTargetSlots) {
    return nullptr;
  }
  return a->targets[target].get();
}

}  // namespace aspi::sim
