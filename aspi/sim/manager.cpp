#include "aspi/sim/manager.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <span>
#include <utility>

#include "aspi/sim/crc32.h"
#include "aspi/sim/exchange.h"
#include "aspi/sim/kind.h"

namespace aspi::sim {
namespace {

constexpr std::uint8_t kHostScsiId = 7;
constexpr std::size_t kTargetCountByte = 3;
constexpr char kManagerId[] = "SIMULATED ASPI";
constexpr char kAdapterId[] = "SIMULATED BUS";

// The manager writes the status last; the host reads it with acquire from its own thread.
void PublishStatus(std::uint8_t& status, std::uint8_t value) {
  std::atomic_ref<std::uint8_t>(status).store(value, std::memory_order_release);
}

Direction DirectionOf(std::uint8_t flags) {
  if ((flags & SRB_DIR_IN) != 0) {
    return Direction::In;
  }
  return (flags & SRB_DIR_OUT) != 0 ? Direction::Out : Direction::None;
}

std::span<const std::uint8_t> CdbOf(const SRB_ExecSCSICmd& request) {
  return {request.CDBByte, std::min<std::size_t>(request.SRB_CDBLen, kCdbBytes)};
}

Outcome FaultOutcome(const Fault& fault) {
  if (fault.action == FaultAction::CheckCondition) {
    return Exchange::Error(fault.sense);
  }
  Outcome outcome;
  outcome.status = fault.status;
  return outcome;
}

}  // namespace

Manager::Manager(Bus bus, Completion completion) : bus_(std::move(bus)), completion_(completion) {
  if (completion_ == Completion::Worker) {
    worker_ = std::thread([this] { WorkerLoop(); });
  }
}

Manager::~Manager() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (worker_.joinable()) {
    worker_.join();
  }
}

std::uint32_t Manager::SupportInfo() const {
  const auto adapters = static_cast<std::uint8_t>(std::min<std::size_t>(bus_.AdapterCount(), 0xFF));
  return aspi::SupportInfo(adapters, managerStatus_);
}

std::uint32_t Manager::Send(void* request) {
  if (request == nullptr) {
    return SS_INVALID_CMD;
  }
  // Every record starts with the request code.
  std::uint8_t command = 0;
  std::memcpy(&command, request, 1);
  switch (command) {
    case SC_HA_INQUIRY:
      return InquireAdapter(*static_cast<SRB_HAInquiry*>(request));
    case SC_GET_DEV_TYPE:
      return DeviceType(*static_cast<SRB_GDEVBlock*>(request));
    case SC_EXEC_SCSI_CMD:
      return Submit(*static_cast<SRB_ExecSCSICmd*>(request));
    case SC_ABORT_SRB:
      return Abort(*static_cast<SRB_Abort*>(request));
    default:
      return SS_INVALID_CMD;
  }
}

std::uint32_t Manager::InquireAdapter(SRB_HAInquiry& request) const {
  const Adapter* adapter = bus_.AdapterAt(request.SRB_HaId);
  if (adapter == nullptr) {
    request.SRB_Status = SS_INVALID_HA;
    return SS_INVALID_HA;
  }
  if (!adapter->answersInquiry) {
    request.SRB_Status = SS_ERR;
    return SS_ERR;
  }
  request.HA_Count = static_cast<std::uint8_t>(std::min<std::size_t>(bus_.AdapterCount(), 0xFF));
  request.HA_SCSI_ID = kHostScsiId;
  std::memcpy(request.HA_ManagerId, kManagerId, sizeof kManagerId - 1);
  std::memcpy(request.HA_Identifier, kAdapterId, sizeof kAdapterId - 1);
  request.HA_Unique[kTargetCountByte] = adapter->reportedTargets;
  request.SRB_Status = SS_COMP;
  return SS_COMP;
}

std::uint32_t Manager::DeviceType(SRB_GDEVBlock& request) const {
  if (bus_.AdapterAt(request.SRB_HaId) == nullptr) {
    request.SRB_Status = SS_INVALID_HA;
    return SS_INVALID_HA;
  }
  const Device* device = bus_.DeviceAt(request.SRB_HaId, request.SRB_Target);
  if (device == nullptr || request.SRB_Lun != 0) {
    request.SRB_Status = SS_NO_DEVICE;
    return SS_NO_DEVICE;
  }
  request.SRB_DeviceType = device->Type();
  request.SRB_Status = SS_COMP;
  return SS_COMP;
}

std::uint32_t Manager::Submit(SRB_ExecSCSICmd& request) {
  // Refusals are answered in the return value only and leave SRB_Status as the host left it,
  // as some managers do; a host must take such a return value as final.
  if (bus_.AdapterAt(request.SRB_HaId) == nullptr) {
    Refuse(request, SS_INVALID_HA);
    return SS_INVALID_HA;
  }
  if (bus_.DeviceAt(request.SRB_HaId, request.SRB_Target) == nullptr || request.SRB_Lun != 0) {
    Refuse(request, SS_NO_DEVICE);
    return SS_NO_DEVICE;
  }
  const bool bothDirections =
      (request.SRB_Flags & (SRB_DIR_IN | SRB_DIR_OUT)) == (SRB_DIR_IN | SRB_DIR_OUT);
  const bool notifies = (request.SRB_Flags & (SRB_POSTING | SRB_EVENT_NOTIFY)) != 0;
  const bool noBuffer = request.SRB_BufLen != 0 && request.SRB_BufPointer == nullptr;
  if (bothDirections || notifies || noBuffer || request.SRB_CDBLen == 0 ||
      request.SRB_CDBLen > kCdbBytes) {
    Refuse(request, SS_INVALID_CMD);
    return SS_INVALID_CMD;
  }

  if (completion_ == Completion::BeforeReturn) {
    Process(request);
    return SS_PENDING;
  }
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(&request);
  }
  wake_.notify_one();
  return SS_PENDING;
}

std::uint32_t Manager::Abort(SRB_Abort& request) {
  auto* target = static_cast<SRB_ExecSCSICmd*>(request.SRB_ToAbort);
  bool found = false;
  {
    std::lock_guard lock(mutex_);
    if (const auto held = std::find(held_.begin(), held_.end(), target); held != held_.end()) {
      held_.erase(held);
      found = true;
    } else if (const auto queued = std::find(queue_.begin(), queue_.end(), target);
               queued != queue_.end()) {
      queue_.erase(queued);
      found = true;
    }
  }
  if (!found) {
    request.SRB_Status = SS_ABORT_FAIL;
    return SS_ABORT_FAIL;
  }
  Finish(*target, StartEntry(*target), SS_ABORTED);
  request.SRB_Status = SS_COMP;
  return SS_COMP;
}

void Manager::Refuse(SRB_ExecSCSICmd& request, std::uint8_t status) {
  TraceEntry entry = StartEntry(request);
  entry.status = status;
  trace_.Add(entry);
  if (sink_) {
    sink_(entry);
  }
}

TraceEntry Manager::StartEntry(const SRB_ExecSCSICmd& request) const {
  TraceEntry entry;
  entry.timeMs = NowMs();
  entry.adapter = request.SRB_HaId;
  entry.target = request.SRB_Target;
  const std::span<const std::uint8_t> cdb = CdbOf(request);
  std::copy_n(cdb.begin(), std::min(cdb.size(), entry.cdb.size()), entry.cdb.begin());
  entry.direction = DirectionOf(request.SRB_Flags);
  entry.length = request.SRB_BufLen;
  entry.kind = KindOf(cdb);
  return entry;
}

std::uint64_t Manager::NowMs() const {
  if (completion_ == Completion::BeforeReturn && clock_ != nullptr) {
    return clock_->NowMs();
  }
  const auto elapsed = std::chrono::steady_clock::now() - started_;
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

void Manager::Process(SRB_ExecSCSICmd& request) {
  TraceEntry entry = StartEntry(request);
  Device& device = *bus_.DeviceAt(request.SRB_HaId, request.SRB_Target);
  const Exchange exchange(CdbOf(request), entry.direction,
                          {request.SRB_BufPointer, request.SRB_BufLen});
  if (entry.direction == Direction::Out) {
    entry.hasDataCrc = true;
    entry.dataCrc = Crc32(exchange.data());
  }

  std::optional<Fault> fault;
  {
    std::lock_guard lock(mutex_);
    fault = faults_.Match(entry.kind, entry.adapter, entry.target, device.Resets());
    if (fault && fault->action == FaultAction::NeverComplete) {
      held_.push_back(&request);
      return;
    }
  }

  const Outcome outcome = fault ? FaultOutcome(*fault) : device.Execute(exchange);
  entry.injected = fault.has_value();
  entry.violation = outcome.violation;

  const std::uint64_t took = device.LatencyMs(exchange) + outcome.busyMs;
  if (completion_ == Completion::BeforeReturn) {
    if (clock_ != nullptr) {
      clock_->Advance(took);
    }
  } else if (realTime_ && took != 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(took));
  }

  request.SRB_HaStat = outcome.haStat;
  if (outcome.checkCondition) {
    request.SRB_TargStat = kCheckCondition;
    std::array<std::uint8_t, kSenseBytes> fixed{};
    fixed[0] = 0x70;
    fixed[2] = outcome.sense.key;
    fixed[7] = static_cast<std::uint8_t>(kSenseBytes - 8);
    fixed[12] = outcome.sense.asc;
    fixed[13] = outcome.sense.ascq;
    std::memcpy(request.SenseArea, fixed.data(),
                std::min<std::size_t>(request.SRB_SenseLen, kSenseBytes));
    entry.hasSense = true;
    entry.sense = outcome.sense;
  }
  Finish(request, entry, outcome.status);
}

void Manager::Finish(SRB_ExecSCSICmd& request, TraceEntry entry, std::uint8_t status) {
  entry.status = status;
  trace_.Add(entry);
  if (sink_) {
    sink_(entry);
  }
  PublishStatus(request.SRB_Status, status);
}

void Manager::AddFault(const Fault& fault) {
  std::lock_guard lock(mutex_);
  faults_.Add(fault);
}

std::size_t Manager::HeldCount() const {
  std::lock_guard lock(mutex_);
  return held_.size();
}

void Manager::WorkerLoop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (stopping_) {
      return;
    }
    SRB_ExecSCSICmd* request = queue_.front();
    queue_.pop_front();
    lock.unlock();
    Process(*request);
    lock.lock();
  }
}

}  // namespace aspi::sim
