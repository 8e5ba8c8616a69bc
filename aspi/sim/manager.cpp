/*
 * Implements the simulated manager's side of the core. Adapter and device-type queries are
 * answered from the bus. Each execute request is matched against the fault rules and run on its
 * device under any fault. The command's time is charged to a clock or slept, then the request's
 * adapter status, target status and sense are filled and a trace entry is recorded. Requests held
 * by a never-completing fault sit in a list under the mutex until Withdraw removes them.
 */
#include "aspi/sim/manager.h"

#include <algorithm>
#include <array>
#include <span>
#include <thread>
#include <utility>

#include "aspi/core/request.h"
#include "aspi/core/results.h"
#include "aspi/sim/crc32.h"
#include "aspi/sim/exchange.h"
#include "aspi/sim/faulted.h"
#include "aspi/sim/kind.h"
#include "scsi/sense.h"

namespace aspi::sim {
namespace {

constexpr core::TextField kManagerId = core::Text("SIMULATED ASPI", 0);
constexpr core::TextField kAdapterId = core::Text("SIMULATED BUS", 0);

}  // namespace

// Refusals are answered in the return value only and leave SRB_Status as the host left it,
// as some managers do; a host must take such a return value as final.
Manager::Manager(Bus bus, Completion completion)
    : bus_(std::move(bus)),
      completion_(completion),
      core_(
          *this, *this,
          {.managerId = kManagerId, .completion = completion, .refusal = core::Refusal::Returned}) {
}

Manager::~Manager() {
  core_.Stop();
}

core::AdapterInfo Manager::Adapter(std::uint8_t adapter) const {
  // The adapter pointer is dereferenced unchecked, so the index must be below AdapterCount().
  const sim::Adapter& a = *bus_.AdapterAt(adapter);
  return {.answers = a.answersInquiry, .identifier = kAdapterId, .targetCount = a.reportedTargets};
}

std::optional<std::uint8_t> Manager::DeviceType(std::uint8_t adapter, std::uint8_t target) const {
  const Device* device = bus_.DeviceAt(adapter, target);
  return device != nullptr ? std::optional(device->Type()) : std::nullopt;
}

TraceEntry Manager::StartEntry(const SRB_ExecSCSICmd& request) const {
  TraceEntry entry;
  entry.timeMs = NowMs();
  entry.adapter = request.SRB_HaId;
  entry.target = request.SRB_Target;
  const std::span<const std::uint8_t> cdb = core::CdbOf(request);
  std::copy_n(cdb.begin(), std::min(cdb.size(), entry.cdb.size()), entry.cdb.begin());
  entry.direction = core::DirectionOf(request.SRB_Flags);
  entry.length = request.SRB_BufLen;
  entry.kind = KindOf(cdb);
  return entry;
}

std::uint64_t Manager::NowMs() const {
  // Virtual time is used only in before-return mode with a clock set. Otherwise the time is
  // milliseconds of steady clock since construction.
  if (completion_ == Completion::BeforeReturn && clock_ != nullptr) {
    return clock_->NowMs();
  }
  const auto elapsed = std::chrono::steady_clock::now() - started_;
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

std::uint8_t Manager::Perform(SRB_ExecSCSICmd& request) {
  TraceEntry entry = StartEntry(request);
  // The device is dereferenced unchecked, so the request must name a populated target.
  Device& device = *bus_.DeviceAt(request.SRB_HaId, request.SRB_Target);
  const std::span<std::uint8_t> data{request.SRB_BufPointer, request.SRB_BufLen};
  if (entry.direction == Direction::Out) {
    // The checksum is taken before the device runs, so it reflects the bytes the host sent.
    entry.hasDataCrc = true;
    entry.dataCrc = Crc32(data);
  }

  std::optional<Fault> fault;
  {
    std::lock_guard lock(mutex_);
    // Fault matching and the held list share the mutex, so rule counters advance in one order
    // across threads. The device itself runs outside the lock.
    fault = faults_.Match(entry.kind, entry.adapter, entry.target, device.Resets());
    if (fault && fault->action == FaultAction::NeverComplete) {
      held_.push_back(&request);
      // A held request gets no status, fields or trace entry here. It stays listed until Withdraw
      // removes it.
      return core::kHeld;
    }
  }

  const FaultedOutcome run =
      ExecuteUnderFault(device, core::CdbOf(request), entry.direction, data, fault);
  const Outcome& outcome = run.outcome;
  entry.injected = run.injected;
  entry.violation = outcome.violation;

  // This second exchange carries no delivery limit and serves only to ask the device its latency.
  const Exchange exchange(core::CdbOf(request), entry.direction, data);
  // Example: 5 ms latency plus 20 ms busy gives 25 ms. That advances the clock in before-return
  // mode, or is slept in worker mode with real time on. In worker mode without real time it costs
  // nothing.
  const std::uint64_t took = device.LatencyMs(exchange) + outcome.busyMs;
  if (completion_ == Completion::BeforeReturn) {
    if (clock_ != nullptr) {
      clock_->Advance(took);
    }
  } else if (realTime_ && took != 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(took));
  }

  request.SRB_HaStat = outcome.haStat;
  // A data-in the drive ended early with good status is flagged as every manager flags it
  // where the system tells it how much came.
  if (outcome.status == SS_COMP && entry.direction == Direction::In &&
      outcome.transferred < request.SRB_BufLen && !(fault && fault->noResidual)) {
    // Example: a 36-byte answer into a 96-byte buffer with good status sets HASTAT_DO_DU, unless
    // the fault asks for no residual.
    request.SRB_HaStat = HASTAT_DO_DU;
  }
  if (outcome.checkCondition) {
    request.SRB_TargStat = scsi::kCheckCondition;
    // Target status and sense are written only on check condition; otherwise the host's sense area
    // is left as it was.
    core::CopySense(scsi::FixedSense(outcome.sense), core::SenseAreaOf(request));
    entry.hasSense = true;
    entry.sense = outcome.sense;
  }
  Record(entry, outcome.status);
  return outcome.status;
}

bool Manager::Withdraw(SRB_ExecSCSICmd& request) {
  std::lock_guard lock(mutex_);
  const auto held = std::find(held_.begin(), held_.end(), &request);
  if (held == held_.end()) {
    return false;
  }
  held_.erase(held);
  // Returns true only when the request was held. For an unheld request nothing changes.
  return true;
}

void Manager::Ended(const SRB_ExecSCSICmd& request, std::uint8_t status) {
  Record(StartEntry(request), status);
}

void Manager::Record(TraceEntry entry, std::uint8_t status) {
  entry.status = status;
  trace_.Add(entry);
  // The sink runs on whichever thread finished the request, outside the mutex.
  if (sink_) {
    sink_(entry);
  }
}

void Manager::AddFault(const Fault& fault) {
  std::lock_guard lock(mutex_);
  faults_.Add(fault);
}

std::size_t Manager::HeldCount() const {
  std::lock_guard lock(mutex_);
  return held_.size();
}

}  // namespace aspi::sim
