// The simulated ASPI manager: the manager core (aspi/core) over a bus of virtual devices. It
// answers the adapter inquiry and the device-type scan within the call, and completes
// execute requests either on the core's worker thread (as real managers do) or before the
// call returns (for deterministic runs on the host's virtual clock).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "aspi/abi.h"
#include "aspi/core/bus_view.h"
#include "aspi/core/executor.h"
#include "aspi/core/held_devices.h"
#include "aspi/core/manager_core.h"
#include "aspi/sim/bus.h"
#include "aspi/sim/clock.h"
#include "aspi/sim/fault.h"
#include "aspi/sim/trace.h"

namespace aspi::sim {

using Completion = core::Completion;

class Manager final : private core::BusView, private core::Executor {
 public:
  explicit Manager(Bus bus, Completion completion = Completion::Worker);
  ~Manager() override;
  Manager(const Manager&) = delete;
  Manager& operator=(const Manager&) = delete;

  // The two entry points.
  std::uint32_t SupportInfo() const { return core_.SupportInfo(); }
  std::uint32_t Send(void* request) { return core_.Send(request); }
  // See core::ManagerCore::OnStopBegun.
  void OnStopBegun(std::function<void()> begun) { core_.OnStopBegun(std::move(begun)); }

  // Settings; change them only while no request is outstanding.
  // Before-return mode moves this clock on by every command's time.
  void SetClock(Clock* clock) { clock_ = clock; }
  // Worker mode sleeps every command's time for real.
  void SetRealTime(bool realTime) { realTime_ = realTime; }
  // The status byte of the support-information word.
  void SetManagerStatus(std::uint8_t status) { managerStatus_ = status; }
  // Called with every finished request, on the thread that finished it.
  void SetTraceSink(std::function<void(const TraceEntry&)> sink) { sink_ = std::move(sink); }
  // The drives another program holds, which the bus does not have (config.h, HeldDevicesOf).
  void SetHeld(core::HeldDevices held) { heldElsewhere_ = std::move(held); }
  const core::HeldDevices& Held() const { return heldElsewhere_; }

  void AddFault(const Fault& fault);
  std::vector<TraceEntry> TraceEntries() const { return trace_.Entries(); }
  // Requests held by a never-completing fault and not yet aborted.
  std::size_t HeldCount() const;

  Bus& bus() { return bus_; }
  const Bus& bus() const { return bus_; }

 private:
  // The bus as the core sees it.
  std::uint8_t ManagerStatus() const override { return managerStatus_; }
  std::size_t AdapterCount() const override { return bus_.AdapterCount(); }
  core::AdapterInfo Adapter(std::uint8_t adapter) const override;
  std::optional<std::uint8_t> DeviceType(std::uint8_t adapter, std::uint8_t target) const override;

  // Carrying out a request, and the trace of every request however it ends.
  std::uint8_t Perform(SRB_ExecSCSICmd& request) override;
  bool Withdraw(SRB_ExecSCSICmd& request) override;
  void Ended(const SRB_ExecSCSICmd& request, std::uint8_t status) override;
  void Record(TraceEntry entry, std::uint8_t status);
  TraceEntry StartEntry(const SRB_ExecSCSICmd& request) const;
  std::uint64_t NowMs() const;

  Bus bus_;
  const Completion completion_;
  Clock* clock_ = nullptr;
  bool realTime_ = false;
  std::uint8_t managerStatus_ = SS_COMP;
  core::HeldDevices heldElsewhere_;
  std::function<void(const TraceEntry&)> sink_;
  const std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();

  mutable std::mutex mutex_;  // the held requests and the faults
  std::vector<SRB_ExecSCSICmd*> held_;
  FaultPlan faults_;
  Trace trace_;
  // Last: its worker starts once everything it calls is in place.
  core::ManagerCore core_;
};

}  // namespace aspi::sim
