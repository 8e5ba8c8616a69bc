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
  if (settings_.completion != Completion::BeforeReturn) {
    worker_.emplace([this](Accepted& accepted) { Run(accepted); }, settings_.workerStart);
  }
}

ManagerCore::~ManagerCore() {
  Stop();
}

void ManagerCore::Stop() {
  if (worker_) {
    worker_->Stop([this](Accepted& accepted) { End(accepted, SS_ABORTED); }, stopBegun_);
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
  // The checks and everything after them read this copy, never the host's record.
  Accepted here{.host = &request, .request = request};
  const std::uint8_t refusal = RefusalOf(here.request, bus_, settings_.maxTransfer);
  if (refusal != SS_PENDING) {
    return Refuse(request, here.request, refusal);
  }
  here.request.SRB_Status = SS_PENDING;
  if (RunsHere(here)) {
    // Carried out from this stack: nothing else reaches the request before it ends, so it
    // needs no slot, and an abort meanwhile finds it neither queued nor kept, as it answers
    // for a running one.
    PublishStatus(request, SS_PENDING);
    RunHere(here);
    worker_->Resume();
    return SS_PENDING;
  }
  Accepted* accepted = accepted_.Take(request, here.request);
  if (accepted == nullptr) {
    return Refuse(request, here.request, SS_ERR);
  }
  // Pending before anyone else can see it: the worker may end it before Start returns.
  PublishStatus(request, SS_PENDING);
  return Start(*accepted);
}

// Where a request that does not run on the caller's thread goes.
std::uint32_t ManagerCore::Start(Accepted& accepted) {
  if (!worker_) {
    Run(accepted);
    return SS_PENDING;
  }
  if (!worker_->Push(accepted)) {
    SRB_ExecSCSICmd& host = *accepted.host;
    const SRB_ExecSCSICmd checked = accepted.request;
    accepted_.Release(&accepted);
    return Refuse(host, checked, SS_ERR);
  }
  return SS_PENDING;
}

// True when the request may run on the caller's thread and the worker, idle, is now held for
// it.
bool ManagerCore::RunsHere(const Accepted& accepted) {
  if (settings_.completion != Completion::CallerWhenIdle) {
    return false;
  }
  if (settings_.stayOnWorker != nullptr && settings_.stayOnWorker(CdbOf(accepted.request))) {
    return false;
  }
  if (!worker_->Borrow()) {
    return false;
  }
  // Asked with the worker held: no request runs that could change the answer.
  if (executor_.KeepsOnWorker(accepted.request)) {
    worker_->Resume();
    return false;
  }
  return true;
}

// An executor that lets the caller's thread complete requests never keeps one.
void ManagerCore::RunHere(Accepted& here) {
  const std::uint8_t status = executor_.Perform(here.request);
  CopyResults(here);
  PublishStatus(*here.host, status);
}

void ManagerCore::Run(Accepted& accepted) {
  const std::uint8_t status = executor_.Perform(accepted.request);
  if (status == kHeld) {
    return;  // the executor keeps it until the host aborts it
  }
  CopyResults(accepted);
  Publish(accepted, status);
}

std::uint32_t ManagerCore::Refuse(SRB_ExecSCSICmd& host, const SRB_ExecSCSICmd& checked,
                                  std::uint8_t status) {
  executor_.Ended(checked, status);
  if (settings_.refusal == Refusal::Written) {
    PublishStatus(host, status);
  }
  return status;
}

void ManagerCore::End(Accepted& accepted, std::uint8_t status) {
  executor_.Ended(accepted.request, status);
  Publish(accepted, status);
}

// The slot is free again before the status goes out: once the host sees the status it may
// send the same record again.
void ManagerCore::Publish(Accepted& accepted, std::uint8_t status) {
  SRB_ExecSCSICmd& host = *accepted.host;
  accepted_.Release(&accepted);
  PublishStatus(host, status);
}

std::uint32_t ManagerCore::Abort(SRB_Abort& request) {
  const auto* target = static_cast<const SRB_ExecSCSICmd*>(request.SRB_ToAbort);
  // A queued request never ran, and a kept one is the executor's to give back. One that runs
  // now cannot be called back: it ends with its own result.
  Accepted* taken = worker_ ? worker_->Remove(target) : nullptr;
  if (taken == nullptr) {
    Accepted* kept = accepted_.Find(target);
    if (kept != nullptr && executor_.Withdraw(kept->request)) {
      taken = kept;
    }
  }
  if (taken == nullptr) {
    return Answer(request, SS_ABORT_FAIL);
  }
  End(*taken, SS_ABORTED);
  return Answer(request, SS_COMP);
}

}  // namespace aspi::core
