// The two halves around every drive command: prepare the shared request, then submit it and
// wait for the manager's final status.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "scsi/sense.h"
#include "transport/transport.h"

namespace transport {
namespace {

// The manager writes the status byte last, possibly from its own thread.
std::uint8_t StatusOf(aspi::SRB_ExecSCSICmd& request) {
  return std::atomic_ref<std::uint8_t>(request.SRB_Status).load(std::memory_order_acquire);
}

// Asks the manager to give up the request it never completed.
void AbortRequest(Transport& t) {
  aspi::SRB_Abort abort{};
  abort.SRB_Cmd = aspi::SC_ABORT_SRB;
  abort.SRB_HaId = t.CommandRequest.SRB_HaId;
  abort.SRB_ToAbort = &t.CommandRequest;
  t.SendASPI32Command(&abort);
}

// Waits until the request leaves SS_PENDING or the time limit passes; returns the final status,
// or SS_PENDING when the request is lost.
std::uint8_t WaitForCompletion(Transport& t) {
  // A manager that completed the request on this thread has left its final status: the
  // clock is not read for it.
  if (const std::uint8_t status = StatusOf(t.CommandRequest); status != aspi::SS_PENDING) {
    return status;
  }
  const std::uint64_t started = t.pump->NowMs();
  t.pump->BeginSpin(&t.CommandRequest.SRB_Status);
  for (;;) {
    const std::uint8_t status = StatusOf(t.CommandRequest);
    if (status != aspi::SS_PENDING) {
      return status;
    }
    if (t.pump->NowMs() - started >= kCommandTimeLimitMs) {
      return aspi::SS_PENDING;
    }
    t.pump->SpinPause();
  }
}

}  // namespace

void PrepareCommand(Transport& t) {
  aspi::SRB_ExecSCSICmd& request = t.CommandRequest;
  // Everything up to the sense area is cleared; the sense area keeps what the last command left.
  std::memset(&request, 0, offsetof(aspi::SRB_ExecSCSICmd, SenseArea));
  request.SRB_Cmd = aspi::SC_EXEC_SCSI_CMD;
  request.SRB_BufPointer = t.DataBuffer.data();
  request.SRB_SenseLen = kSenseLength;
  request.SRB_CDBLen = kCdbLength;
}

namespace {
Ending EndingOf(const aspi::SRB_ExecSCSICmd& request, std::uint32_t status, bool shortRead) {
  switch (status) {
    case aspi::SS_COMP:
      return shortRead ? Ending::kShort : Ending::kGood;
    case aspi::SS_ERR:
      return request.SRB_TargStat == scsi::kCheckCondition ? Ending::kCheckCondition
                                                           : Ending::kTransportError;
    case aspi::SS_NO_DEVICE:
    case aspi::SS_INVALID_HA:
      return Ending::kGone;
    default:
      return Ending::kTransportError;
  }
}
}  // namespace

Ending Execute(Transport& t, DeviceIndex device) {
  // Nothing goes out without a manager, to a device index outside the table, or after a lost
  // request that the manager may still be writing into. Such a command still ends as a failed
  // one does, with the window's messages let through once: the loops that repeat a failing
  // command until a time limit on the widget clock rely on that clock moving.
  t.ShortRead = false;
  if (t.SendASPI32Command == nullptr || device >= kMaxDevices || t.Stalled) {
    t.pump->ProcessMessages();
    return Ending::kTransportError;
  }
  const std::uint32_t address = t.DeviceTable[device];
  t.CommandRequest.SRB_HaId = static_cast<std::uint8_t>(address >> 8);
  t.CommandRequest.SRB_Target = static_cast<std::uint8_t>(address);

  // Not every manager reports a short data-in: a drive that ends one with good status after
  // fewer bytes than asked would leave an earlier command's bytes, perhaps another drive's,
  // where its answer belongs. The managers keep what the buffer holds where the drive sent
  // nothing, so what it does not send reads as the fill (zero); bytes past the length stay.
  if ((t.CommandRequest.SRB_Flags & aspi::SRB_DIR_IN) != 0) {
    const std::size_t length =
        std::min<std::size_t>(t.CommandRequest.SRB_BufLen, t.DataBuffer.size());
    std::memset(t.DataBuffer.data(), t.DataInFill, length);
  }

  std::atomic_ref<std::uint8_t>(t.CommandRequest.SRB_Status)
      .store(aspi::SS_PENDING, std::memory_order_release);
  const std::uint32_t returned = t.SendASPI32Command(&t.CommandRequest);
  // A manager that answers at once with a final status may never write SRB_Status.
  std::uint32_t status = returned;
  if (returned == aspi::SS_PENDING) {
    status = WaitForCompletion(t);
    if (status == aspi::SS_PENDING) {
      AbortRequest(t);
      t.Stalled = true;
      t.pump->ProcessMessages();
      // The sense area is not read: the manager may still write into it.
      return Ending::kTransportError;
    }
  }

  t.pump->ProcessMessages();
  std::memcpy(t.SenseCopy.data(), t.CommandRequest.SenseArea, kSenseLength);
  t.ShortRead = status == aspi::SS_COMP && (t.CommandRequest.SRB_Flags & aspi::SRB_DIR_IN) != 0 &&
                t.CommandRequest.SRB_HaStat == aspi::HASTAT_DO_DU;
  return EndingOf(t.CommandRequest, status, t.ShortRead);
}

}  // namespace transport
