#include "aspi/core/manager_core.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "aspi/core/refusals.h"
#include "aspi/core/request.h"

namespace aspi::core {
namespace {

constexpr std::uint8_t kHostScsiId = 7;
constexpr std::size_t kTargetCountByte = 3;
constexpr std::size_t kMaxTransferByte = 4;  // HA_Unique bytes 4..7, little-endian

// The adapter inquiry, the device-type scan and the abort end within the call, so their
// status is written plainly and returned.
template <typename Record>
std::uint32_t Answer(Record& request, std::uint8_t status) {
  request.SRB_Status = status;
  return status;
}

}  // namespace

ManagerCore::ManagerCore(const BusView& bus, Executor& executor, const Settings& settings)
    : bus_(bus), executor_(executor), settings_(settings) {
  if (settings_.completion == Completion::Worker) {
    worker_.emplace([this](SRB_ExecSCSICmd& request) { Run(request); });
  }
}

ManagerCore::~ManagerCore() {
  Stop();
}

void ManagerCore::Stop() {
  if (worker_) {
    worker_->Stop([this](SRB_ExecSCSICmd& request) { End(request, SS_ABORTED); });
  }
}

std::uint8_t ManagerCore::AdapterCount() const {
  return static_cast<std::uint8_t>(std::min<std::size_t>(bus_.AdapterCount(), 0xFF));
}

std::uint32_t ManagerCore::SupportInfo() const {
  return aspi::SupportInfo(AdapterCount(), bus_.ManagerStatus());
}

std::uint32_t ManagerCore::Send(void* request) {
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

std::uint32_t ManagerCore::InquireAdapter(SRB_HAInquiry& request) const {
  if (request.SRB_HaId >= bus_.AdapterCount()) {
    return Answer(request, SS_INVALID_HA);
  }
  const AdapterInfo adapter = bus_.Adapter(request.SRB_HaId);
  if (!adapter.answers) {
    return Answer(request, SS_ERR);
  }
  request.HA_Count = AdapterCount();
  request.HA_SCSI_ID = kHostScsiId;
  std::copy(settings_.managerId.begin(), settings_.managerId.end(), request.HA_ManagerId);
  std::copy(adapter.identifier.begin(), adapter.identifier.end(), request.HA_Identifier);
  request.HA_Unique[kTargetCountByte] = adapter.targetCount;
  for (std::size_t i = 0; i < 4; ++i) {
    request.HA_Unique[kMaxTransferByte + i] =
        static_cast<std::uint8_t>(settings_.maxTransfer >> (8 * i));
  }
  return Answer(request, SS_COMP);
}

std::uint32_t ManagerCore::DeviceType(SRB_GDEVBlock& request) const {
  if (request.SRB_HaId >= bus_.AdapterCount()) {
    return Answer(request, SS_INVALID_HA);
  }
  const std::optional<std::uint8_t> type = bus_.DeviceType(request.SRB_HaId, request.SRB_Target);
  if (!type || request.SRB_Lun != 0) {
    return Answer(request, SS_NO_DEVICE);
  }
  request.SRB_DeviceType = *type;
  return Answer(request, SS_COMP);
}

std::uint32_t ManagerCore::Submit(SRB_ExecSCSICmd& request) {
  const std::uint8_t refusal = RefusalOf(request, bus_, settings_.maxTransfer);
  if (refusal != SS_PENDING) {
    return Refuse(request, refusal);
  }
  // Pending before anyone else can see it: the worker may end it before Start returns.
  PublishStatus(request, SS_PENDING);
  return Start(request);
}

// Where an accepted request runs: the one place that chooses between the caller's thread
// and the worker.
std::uint32_t ManagerCore::Start(SRB_ExecSCSICmd& request) {
  if (!worker_) {
    Run(request);
    return SS_PENDING;
  }
  if (!worker_->Push(request)) {
    return Refuse(request, SS_ERR);
  }
  return SS_PENDING;
}

void ManagerCore::Run(SRB_ExecSCSICmd& request) {
  const std::uint8_t status = executor_.Perform(request);
  if (status != kHeld) {
    PublishStatus(request, status);
  }
}

std::uint32_t ManagerCore::Refuse(SRB_ExecSCSICmd& request, std::uint8_t status) {
  executor_.Ended(request, status);
  if (settings_.refusal == Refusal::Written) {
    PublishStatus(request, status);
  }
  return status;
}

void ManagerCore::End(SRB_ExecSCSICmd& request, std::uint8_t status) {
  executor_.Ended(request, status);
  PublishStatus(request, status);
}

std::uint32_t ManagerCore::Abort(SRB_Abort& request) {
  auto* target = static_cast<SRB_ExecSCSICmd*>(request.SRB_ToAbort);
  // A queued request never ran, and a kept one is the executor's to give back. One that runs
  // now cannot be called back: it ends with its own result.
  const bool taken =
      target != nullptr && ((worker_ && worker_->Remove(target)) || executor_.Withdraw(*target));
  if (!taken) {
    return Answer(request, SS_ABORT_FAIL);
  }
  End(*target, SS_ABORTED);
  return Answer(request, SS_COMP);
}

}  // namespace aspi::core
