// After each upload: wait for the drive, wait out its unit attention, show its new
// identification; after the last drive, the success message.
#include "commands/commands.h"
#include "update/workflow.h"

namespace update {

namespace {
constexpr std::uint8_t kUnitAttention = 6;
constexpr std::uint64_t kUnitAttentionLimitMs = 60'000;

// A drive that keeps reporting unit attention is given a minute; then its identification
// decides as for any other drive.
void WaitOutUnitAttention(Workflow& w) {
  const std::uint64_t began = w.window.NowMs();
  while (!commands::TestUnitReady(w.t) && w.t.SenseCopy[2] == kUnitAttention &&
         w.window.NowMs() - began < kUnitAttentionLimitMs) {
  }
}

// A drive whose commit was not confirmed counts as updated only when it now reports the
// image's family and revision.
bool ReportsTheImage(const Workflow& w) {
  const auto& b = w.t.DataBuffer;
  const auto revision = static_cast<std::uint8_t>((b[34] - '0') * 10 + (b[35] - '0'));
  return b[33] == w.image.ImageFamilyLetter && revision == w.image.ImageRevision;
}
}  // namespace

bool RecoverDrive(Workflow& w) {
  w.window.WaitTicks(10);
  w.window.SetPosition(48);
  WaitOutUnitAttention(w);
  w.window.SetPosition(60);
  if (!commands::Inquiry(w.t, 36) || (w.update.CommitUnconfirmed && !ReportsTheImage(w))) {
    w.window.Show(Message::kFlashMayError);
    AbortUpdate(w);
    return false;
  }
  const int item = w.t.CurrentDeviceIndex;
  w.window.SetDriveItem(item, InquiryText(w.t));
  w.window.SelectDriveItem(item);
  w.window.FocusDriveList();
  return true;
}

void CompleteUpdate(Workflow& w) {
  w.window.SetWatchdog(false);
  w.window.Show(Message::kCompleted);
  w.window.QuitApplication();
}

}  // namespace update
