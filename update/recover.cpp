// After each upload: wait for the drive, wait out its unit attention, show its new
// identification; after the last drive, the success message.
#include <optional>
#include <string>

#include "commands/commands.h"
#include "scsi/sense.h"
#include "update/judge.h"
#include "update/model_families.h"
#include "update/probe.h"
#include "update/workflow.h"

namespace update {

namespace {
constexpr std::uint64_t kUnitAttentionLimitMs = 60'000;

// A drive that keeps reporting unit attention is given a minute; then its identification
// decides as for any other drive. Byte 2 is compared whole on purpose, unlike every other
// sense test: a unit attention with a flag bit set above the key (46h) ends the wait.
void WaitOutUnitAttention(Workflow& w, DeviceIndex device) {
  const std::uint64_t began = w.window.NowMs();
  for (;;) {
    const commands::Outcome<> ready = commands::TestUnitReady(w.t, device);
    if (ready || ready.SenseKeyByte() != scsi::kUnitAttention ||
        w.window.NowMs() - began >= kUnitAttentionLimitMs)
      return;
  }
}

// A drive whose commit was not confirmed counts as updated only when it now reports the
// image's family and revision: the judge would call it the same version.
bool ReportsTheImage(const Workflow& w, const DriveFacts& facts) {
  return Judge(facts, w.image, ModelFamilies()).verdict == Verdict::kSameVersion;
}
}  // namespace

bool RecoverDrive(Workflow& w, DeviceIndex device) {
  w.window.WaitTicks(10);
  w.window.SetPosition(48);
  WaitOutUnitAttention(w, device);
  w.window.SetPosition(60);
  DriveFacts facts;
  probe::Identification(w.t, device, facts);
  if (!facts.identification.Answered() ||
      (w.update.CommitUnconfirmed && !ReportsTheImage(w, facts)))
    return AbortWith(w, Message::kFlashMayError);
  // The list's items are the table's devices, in its order.
  const int item = device;
  w.window.SetDriveItem(item, std::string(facts.identification->Text()));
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
