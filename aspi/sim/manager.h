// The simulated ASPI manager: answers the adapter inquiry and the device-type scan within the
// call, and completes execute requests either on its own worker thread (as real managers do)
// or before the call returns (for deterministic runs on the host's virtual clock).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "aspi/abi.h"
#include "aspi/sim/bus.h"
#include "aspi/sim/clock.h"
#include "aspi/sim/fault.h"
#include "aspi/sim/trace.h"

namespace aspi::sim {

enum class Completion : std::uint8_t {
  Worker,        // a worker thread completes each request; the call returns SS_PENDING
  BeforeReturn,  // the request is complete when the call returns SS_PENDING
};

class Manager {
 public:
  explicit Manager(Bus bus, Completion completion = Completion::Worker);
  ~Manager();
  Manager(const Manager&) = delete;
  Manager& operator=(const Manager&) = delete;

  // The two entry points.
  std::uint32_t SupportInfo() const;
  std::uint32_t Send(void* request);

  // Settings; change them only while no request is outstanding.
  // Before-return mode moves this clock on by every command's time.
  void SetClock(Clock* clock) { clock_ = clock; }
  // Worker mode sleeps every command's time for real.
  void SetRealTime(bool realTime) { realTime_ = realTime; }
  // The status byte of the support-information word.
  void SetManagerStatus(std::uint8_t status) { managerStatus_ = status; }
  // Called with every finished request, on the thread that finished it.
  void SetTraceSink(std::function<void(const TraceEntry&)> sink) { sink_ = std::move(sink); }

  void AddFault(const Fault& fault);
  std::vector<TraceEntry> TraceEntries() const { return trace_.Entries(); }
  // Requests held by a never-completing fault and not yet aborted.
  std::size_t HeldCount() const;

  Bus& bus() { return bus_; }
  const Bus& bus() const { return bus_; }

 private:
  std::uint32_t InquireAdapter(SRB_HAInquiry& request) const;
  std::uint32_t DeviceType(SRB_GDEVBlock& request) const;
  std::uint32_t Submit(SRB_ExecSCSICmd& request);
  std::uint32_t Abort(SRB_Abort& request);
  void Process(SRB_ExecSCSICmd& request);
  void Finish(SRB_ExecSCSICmd& request, TraceEntry entry, std::uint8_t status);
  void Refuse(SRB_ExecSCSICmd& request, std::uint8_t status);
  TraceEntry StartEntry(const SRB_ExecSCSICmd& request) const;
  std::uint64_t NowMs() const;
  void WorkerLoop();

  Bus bus_;
  const Completion completion_;
  Clock* clock_ = nullptr;
  bool realTime_ = false;
  std::uint8_t managerStatus_ = SS_COMP;
  std::function<void(const TraceEntry&)> sink_;
  const std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<SRB_ExecSCSICmd*> queue_;
  std::vector<SRB_ExecSCSICmd*> held_;
  FaultPlan faults_;
  Trace trace_;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace aspi::sim
