// The Update button: lock the window, the gate, one pass per candidate, then the ending.
#include "commands/commands.h"
#include "update/candidate_checks.h"
#include "update/workflow.h"

namespace update {

namespace {
constexpr std::uint32_t kGateBlockLength = 128;

// Marks the sequence as running. While it runs, quitting only asks the application to end;
// every way out of the sequence has asked that, and quitting once more after the flag is
// down releases the manager library, once, when no command can follow.
class RunningScope {
 public:
  explicit RunningScope(Workflow& w) : w_(w) { w_.update.Running = true; }
  ~RunningScope() {
    w_.update.Running = false;
    w_.window.QuitApplication();
  }

 private:
  Workflow& w_;
};

// Asks before an older or the same revision of the image's own family is installed.
bool VersionAccepted(Workflow& w) {
  if (w.image.ImageFamilyLetter != w.update.DriveFamilyLetter)
    return true;
  if (w.image.ImageRevision > w.update.DriveRevision)
    return true;
  const Message question = w.image.ImageRevision < w.update.DriveRevision ? Message::kOlderFirmware
                                                                          : Message::kSameFirmware;
  return w.window.Show(question) == ui::ModalResult::kYes;
}

bool UpdatePass(Workflow& w) {
  StartupState& s = w.startup;
  const std::uint8_t entry = s.CandidateList[--s.CandidateCount];
  SelectDrive(w, entry);

  // Each pass judges its own drive, never the previous drive's answers.
  w.update.DriveFamilyLetter = 0;
  w.update.DriveRevision = 0;
  w.update.CommitUnconfirmed = false;
  if (commands::Inquiry(w.t, 36)) {
    w.update.DriveFamilyLetter = w.t.DataBuffer[33];
    w.update.DriveRevision =
        static_cast<std::uint8_t>((w.t.DataBuffer[34] - '0') * 10 + (w.t.DataBuffer[35] - '0'));
  }
  if (w.image.ImageModelLetter != s.ModelLetter) {
    w.window.Show(Message::kModelMismatch);
    AbortUpdate(w);
    return false;
  }
  if (!VersionAccepted(w)) {
    AbortUpdate(w);
    return false;
  }
  return UploadImage(w) && RecoverDrive(w);
}
}  // namespace

void AbortUpdate(Workflow& w) {
  w.window.SetSystemMenuIcon(true);
  w.window.QuitApplication();
}

void bbFlashClick(Workflow& w) {
  if (w.update.Running)
    return;  // one run per program, never one inside another
  RunningScope running(w);

  w.window.DisableButtons();
  w.window.SetSystemMenuIcon(false);
  w.window.SetWatchdog(true);

  if (commands::ReadVendorBlock(w.t, kGateBlockLength, 7) && FailsGate(w.t.DataBuffer[7])) {
    w.window.Show(Message::kGateMismatch);
    AbortUpdate(w);
    return;
  }
  if (w.startup.CandidateCount == 0) {
    w.window.Show(Message::kNoMatch);
    w.window.QuitApplication();
    return;
  }
  const std::uint8_t passes = w.startup.CandidateCount;
  for (std::uint8_t pass = 0; pass < passes; ++pass) {
    if (!UpdatePass(w))
      return;
  }
  CompleteUpdate(w);
}

}  // namespace update
