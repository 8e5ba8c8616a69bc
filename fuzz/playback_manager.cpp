/*
 * Plays the drives' side of ASPI from fuzz input, through one live manager published in current.
 * Discovery is answered from the device count, and each execute request from the next input bytes
 * as its mode byte directs. Execute also logs every request in requests_, stamped through the
 * optional observers. A request left pending is held until an Abort for it publishes SS_ABORTED.
 */
#include "fuzz/playback_manager.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <span>
#include <stdexcept>

#include "scsi/opcodes.h"
#include "scsi/sense.h"

namespace fuzz {
namespace {

// The manager that the static entry points serve; the constructor refuses a second one while this
// is set.
PlaybackManager* current = nullptr;

// The adapter status given for a target that never answered.
constexpr std::uint8_t kSelectionTimeout = 0x11;
// The HA_Unique byte that reports the adapter's target count, set to 8 below.
constexpr std::size_t kTargetCountByte = 3;
constexpr std::uint8_t kDataFlag = 0x04;
constexpr std::uint8_t kNeverFlag = 0x08;

enum Mode : std::uint8_t { kGood, kCheck, kStatus, kReturnOnly };

void Publish(aspi::SRB_ExecSCSICmd& request, std::uint8_t status) {
  // Release ordering through atomic_ref makes the sense and data written before it visible to a
  // host that polls SRB_Status.
  std::atomic_ref<std::uint8_t>(request.SRB_Status).store(status, std::memory_order_release);
}

// A pending status stays pending only where the mode byte asks for a request that never ends.
std::uint8_t Final(std::uint8_t status, std::uint8_t mode) {
  // E.g. status 00h under mode 02h becomes SS_ERR, but under mode 0Ah, with bit 3 set, it stays
  // pending.
  return status == aspi::SS_PENDING && (mode & kNeverFlag) == 0 ? aspi::SS_ERR : status;
}

// Reads every byte the request says the buffer holds, so that a length beyond the program's
// buffer is caught where it is claimed.
void TouchBuffer(const aspi::SRB_ExecSCSICmd& request) {
  // volatile keeps the reads from being dropped as unused.
  volatile std::uint8_t sum = 0;
  for (std::uint32_t i = 0; i < request.SRB_BufLen; ++i)
    sum = static_cast<std::uint8_t>(sum + request.SRB_BufPointer[i]);
}

}  // namespace

PlaybackManager::PlaybackManager(ByteReader& input, std::uint8_t devices)
    : input_(input), devices_(std::min(devices, kMaxPlaybackDevices)) {
  if (current != nullptr)
    throw std::logic_error("one playback manager at a time");
  current = this;
}

PlaybackManager::~PlaybackManager() {
  current = nullptr;
}

aspi::GetASPI32SupportInfoFn PlaybackManager::SupportInfoEntry() {
  return &PlaybackManager::SupportInfo;
}

aspi::SendASPI32CommandFn PlaybackManager::SendEntry() {
  return &PlaybackManager::Send;
}

std::uint32_t BRISOLT_ASPI_CALL PlaybackManager::SupportInfo() {
  // One adapter when any device is played, none otherwise.
  return aspi::SupportInfo(current->devices_ == 0 ? 0 : 1, aspi::SS_COMP);
}

std::uint32_t BRISOLT_ASPI_CALL PlaybackManager::Send(void* request) {
  PlaybackManager& m = *current;
  std::uint8_t command = 0;
  std::memcpy(&command, request, 1);
  switch (command) {
    case aspi::SC_HA_INQUIRY: {
      auto& inquiry = *static_cast<aspi::SRB_HAInquiry*>(request);
      if (inquiry.SRB_HaId != 0)
        return inquiry.SRB_Status = aspi::SS_INVALID_HA;
      inquiry.HA_Count = 1;
      inquiry.HA_Unique[kTargetCountByte] = 8;
      return inquiry.SRB_Status = aspi::SS_COMP;
    }
    case aspi::SC_GET_DEV_TYPE: {
      auto& scan = *static_cast<aspi::SRB_GDEVBlock*>(request);
      // Targets 0 through devices_ - 1 at LUN 0 of adapter 0 are CD-ROM devices; anything else
      // reports no device.
      if (scan.SRB_HaId != 0 || scan.SRB_Target >= m.devices_ || scan.SRB_Lun != 0)
        return scan.SRB_Status = aspi::SS_NO_DEVICE;
      scan.SRB_DeviceType = aspi::DTYPE_CDROM;
      return scan.SRB_Status = aspi::SS_COMP;
    }
    case aspi::SC_EXEC_SCSI_CMD:
      return m.Execute(*static_cast<aspi::SRB_ExecSCSICmd*>(request));
    case aspi::SC_ABORT_SRB:
      return m.Abort(*static_cast<aspi::SRB_Abort*>(request));
    default:
      return aspi::SS_INVALID_CMD;
  }
}

void PlaybackManager::PlayData(aspi::SRB_ExecSCSICmd& request) {
  // Data fills only a data-in buffer, at most its SRB_BufLen bytes.
  if ((request.SRB_Flags & aspi::SRB_DIR_IN) != 0)
    input_.Copy({request.SRB_BufPointer, request.SRB_BufLen});
}

std::uint32_t PlaybackManager::Execute(aspi::SRB_ExecSCSICmd& request) {
  PlayedRequest played;
  played.target = request.SRB_Target;
  std::copy_n(request.CDBByte, played.cdb.size(), played.cdb.begin());
  played.length = request.SRB_BufLen;
  // Without an observer, messagesBefore is 0 and afterRelease is false.
  played.messagesBefore = messagesShown ? messagesShown() : 0;
  played.afterAbort = aborts_ != 0;
  played.afterRelease = libraryLoaded && !libraryLoaded();
  TouchBuffer(request);

  std::uint32_t returned = aspi::SS_PENDING;
  const std::optional<std::uint8_t> mode = input_.Next();
  // No input left, another adapter, or a target beyond the devices all fail as a selection
  // time-out, with no sense and no data.
  if (!mode || request.SRB_HaId != 0 || request.SRB_Target >= devices_) {
    request.SRB_HaStat = kSelectionTimeout;
    Publish(request, aspi::SS_ERR);
  } else {
    // The low two bits pick the mode; bits 2 and 3 are the flags.
    switch (*mode & 0x03) {
      case kGood:
        PlayData(request);
        Publish(request, aspi::SS_COMP);
        break;
      case kCheck: {
        std::array<std::uint8_t, aspi::kSenseBytes> sense{};
        // All kSenseBytes are consumed whatever SRB_SenseLen is, so the input position does not
        // depend on the host's sense length.
        input_.Copy(sense);
        std::memcpy(request.SenseArea, sense.data(),
                    std::min<std::size_t>(request.SRB_SenseLen, sense.size()));
        if ((*mode & kDataFlag) != 0)
          PlayData(request);
        request.SRB_TargStat = scsi::kCheckCondition;
        Publish(request, aspi::SS_ERR);
        break;
      }
      case kStatus: {
        // The status byte comes first, then the adapter status; missing bytes read as SS_ERR and
        // 0.
        const std::uint8_t status = Final(input_.NextOr(aspi::SS_ERR), *mode);
        request.SRB_HaStat = input_.NextOr(0);
        if ((*mode & kDataFlag) != 0)
          PlayData(request);
        // A pending status is never published. held_ keeps one request, and a later pending
        // request replaces it.
        if (status == aspi::SS_PENDING)
          held_ = &request;
        else
          Publish(request, status);
        break;
      }
      // SRB_Status keeps whatever the host put there; only the return value carries the answer.
      case kReturnOnly:
        returned = Final(input_.NextOr(aspi::SS_ERR), *mode);
        if (returned == aspi::SS_PENDING)
          held_ = &request;
        break;
    }
  }
  // Outside kReturnOnly the outcome is read back from SRB_Status, and it stays SS_PENDING for a
  // held request.
  played.status = returned != aspi::SS_PENDING
                      ? static_cast<std::uint8_t>(returned)
                      : std::atomic_ref<std::uint8_t>(request.SRB_Status).load();
  // A length of 36 or more ensures that bytes 33..35 lie within the transfer the request claimed.
  if (played.status == aspi::SS_COMP && played.cdb[0] == scsi::kInquiry && played.length >= 36)
    std::copy_n(request.SRB_BufPointer + 33, 3, played.revision.begin());
  requests_.push_back(played);
  // SS_PENDING in every mode but kReturnOnly, which leaves the host to watch SRB_Status.
  return returned;
}

std::uint32_t PlaybackManager::Abort(aspi::SRB_Abort& request) {
  // Every abort is counted, even a failed one, so later requests are marked afterAbort.
  ++aborts_;
  // Only the held request can be aborted; it is then published as SS_ABORTED and forgotten.
  if (held_ == nullptr || request.SRB_ToAbort != held_) {
    request.SRB_Status = aspi::SS_ABORT_FAIL;
    return aspi::SS_ABORT_FAIL;
  }
  Publish(*held_, aspi::SS_ABORTED);
  held_ = nullptr;
  request.SRB_Status = aspi::SS_COMP;
  return aspi::SS_COMP;
}

}  // namespace fuzz
