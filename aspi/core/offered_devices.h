// The devices a manager for real drives offers, numbered once when it is built, each with what
// the manager keeps of it (its link to the system's device). The answers the core asks of a bus
// come from here, the same for every system: ready when some adapter has a device, each
// adapter named by the system's own number for it, the highest target id plus one as every
// adapter's target count, and each device's type as the system gave it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "aspi/abi.h"
#include "aspi/core/bus_view.h"
#include "aspi/core/numbering.h"

namespace aspi::core {

template <typename Link>
class OfferedDevices final : public BusView {
 public:
  // A device the system listed, that the manager could open and claim.
  struct Offer {
    DeviceAddress address;
    std::uint8_t type = 0;  // peripheral device type
    Link link;
  };

  struct Device {
    std::uint8_t adapter = 0;
    std::uint8_t target = 0;
    std::uint8_t type = 0;
    DeviceAddress address;
    Link link;
  };

  // adapterPrefix: the adapter's identifier before its system number ("SCSI HOST ").
  explicit OfferedDevices(std::string adapterPrefix) : adapterPrefix_(std::move(adapterPrefix)) {}

  // Numbers the offered devices. The ones the numbering cannot express (another channel or
  // lun, a target id past a byte, a host past the 255th) are not offered: each goes to leftOut,
  // for the manager to let it go.
  template <typename LeftOut>
  void Number(std::vector<Offer> offers, LeftOut&& leftOut) {
    std::vector<DeviceAddress> addresses;
    addresses.reserve(offers.size());
    for (const Offer& offer : offers)
      addresses.push_back(offer.address);
    Numbering numbering = NumberDevices(addresses);
    hosts_ = std::move(numbering.hosts);
    targetCount_ = numbering.targetCount;
    std::vector<bool> numbered(offers.size());
    devices_.clear();
    for (const NumberedDevice& n : numbering.devices) {
      Offer& offer = offers[n.index];
      devices_.push_back({n.adapter, n.target, offer.type, offer.address, std::move(offer.link)});
      numbered[n.index] = true;
    }
    for (std::size_t i = 0; i < offers.size(); ++i) {
      if (!numbered[i])
        leftOut(offers[i].link);
    }
  }

  // The device at an adapter and target; null where there is none.
  Device* Find(std::uint8_t adapter, std::uint8_t target) {
    const auto found = std::find_if(devices_.begin(), devices_.end(), [&](const Device& d) {
      return d.adapter == adapter && d.target == target;
    });
    return found != devices_.end() ? &*found : nullptr;
  }
  const Device* Find(std::uint8_t adapter, std::uint8_t target) const {
    return const_cast<OfferedDevices*>(this)->Find(adapter, target);
  }

  // Ascending adapter, then target.
  std::span<Device> Devices() { return devices_; }
  std::span<const Device> Devices() const { return devices_; }
  // Adapter number to the system's number for it (host, port).
  std::span<const std::uint32_t> Hosts() const { return hosts_; }
  std::uint8_t TargetCount() const { return targetCount_; }

  // The bus as the core sees it.
  std::uint8_t ManagerStatus() const override { return hosts_.empty() ? SS_NO_ADAPTERS : SS_COMP; }
  std::size_t AdapterCount() const override { return hosts_.size(); }
  AdapterInfo Adapter(std::uint8_t adapter) const override {
    const std::string identifier = adapterPrefix_ + std::to_string(hosts_[adapter]);
    return {.identifier = Text(identifier, ' '), .targetCount = targetCount_};
  }
  std::optional<std::uint8_t> DeviceType(std::uint8_t adapter, std::uint8_t target) const override {
    const Device* device = Find(adapter, target);
    return device != nullptr ? std::optional(device->type) : std::nullopt;
  }

 private:
  std::string adapterPrefix_;
  std::vector<std::uint32_t> hosts_;
  std::vector<Device> devices_;
  std::uint8_t targetCount_ = 0;
};

}  // namespace aspi::core
