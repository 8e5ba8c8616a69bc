// The Update button: lock the window, the gate, one pass per candidate, then the ending.
#include <optional>

#include "update/judge.h"
#include "update/model_families.h"
#include "update/probe.h"
#include "update/workflow.h"

namespace update {

namespace {

// Marks the sequence as running, and holds off sleep, shutdown and the signals that end the
// program for as long. While it runs, quitting only asks the application to end; every way
// out of the sequence has asked that, and quitting once more after the flag is down releases
// the manager library, once, when no command can follow. Only then may the desktop end us.
class RunningScope {
 public:
  explicit RunningScope(Workflow& w) : w_(w) {
    w_.window.BeginCriticalWork();
    w_.update.Running = true;
  }
  ~RunningScope() {
    w_.update.Running = false;
    w_.window.QuitApplication();
    w_.window.EndCriticalWork();
  }

 private:
  Workflow& w_;
};

// Asks before an older or the same revision of the image's own family is installed.
bool VersionAccepted(Workflow& w, Verdict verdict) {
  if (verdict != Verdict::kSameVersion && verdict != Verdict::kOlderVersion)
    return true;
  const Message question =
      verdict == Verdict::kOlderVersion ? Message::kOlderFirmware : Message::kSameFirmware;
  return w.window.Show(question) == ui::ModalResult::kYes;
}

// Ends the running pass's record, if a pass runs.
void EndPass(Workflow& w, PassRecord::Outcome outcome, std::optional<Message> message) {
  UpdateState& u = w.update;
  if (u.PassCount == 0 || u.Passes[u.PassCount - 1].outcome != PassRecord::Outcome::kRunning)
    return;
  PassRecord& pass = u.Passes[u.PassCount - 1];
  pass.outcome = outcome;
  pass.message = message;
  pass.endedMs = w.window.NowMs();
}

// The candidates left when an end was asked for between two drives: each gets its record.
void RecordNotStarted(Workflow& w) {
  StartupState& s = w.startup;
  UpdateState& u = w.update;
  while (s.CandidateCount > 0 && u.PassCount < u.Passes.size()) {
    const std::uint64_t now = w.window.NowMs();
    u.Passes[u.PassCount++] = {.device = s.CandidateList[--s.CandidateCount],
                               .outcome = PassRecord::Outcome::kNotStarted,
                               .message = std::nullopt,
                               .reason = {},
                               .beganMs = now,
                               .endedMs = now};
  }
}

// Whether a pass of this run updated its drive: a run whose drives were all declined has
// nothing to report as completed.
bool AnyUpdated(const UpdateState& u) {
  for (std::size_t i = 0; i < u.PassCount; ++i) {
    if (u.Passes[i].outcome == PassRecord::Outcome::kUpdated)
      return true;
  }
  return false;
}

bool UpdatePass(Workflow& w) {
  StartupState& s = w.startup;
  const DeviceIndex device = s.CandidateList[--s.CandidateCount];
  SelectDrive(w, device);
  if (w.update.PassCount < w.update.Passes.size())
    w.update.Passes[w.update.PassCount++] = {.device = device,
                                             .outcome = PassRecord::Outcome::kRunning,
                                             .message = std::nullopt,
                                             .reason = {},
                                             .beganMs = w.window.NowMs(),
                                             .endedMs = 0};

  // Each pass judges its own drive by its identification now, never the previous drive's
  // answers, with the model letter that start-up chose the upload by.
  w.update.CommitUnconfirmed = false;
  // The two are judged apart: the upload's own step stops a run whose letter has no row, after
  // the question.
  DriveFacts identified;
  probe::Identification(w.t, device, identified);
  DriveFacts uploadsBy;
  uploadsBy.modelLetter = Fact<std::uint8_t>::Answer(s.ModelLetter);
  if (!Judge(uploadsBy, w.image, ModelFamilies()).ThisModel())
    return AbortWith(w, Message::kModelMismatch);
  if (!VersionAccepted(w, Judge(identified, w.image, ModelFamilies()).verdict)) {
    EndPass(w, PassRecord::Outcome::kDeclined, std::nullopt);
    if (w.update.DeclineSkipsDrive)
      return true;
    AbortUpdate(w);
    return false;
  }
  if (w.update.DryRun) {
    EndPass(w, PassRecord::Outcome::kWouldUpdate, std::nullopt);
    return true;
  }
  if (!UploadImage(w, device) || !RecoverDrive(w, device))
    return false;
  EndPass(w, PassRecord::Outcome::kUpdated, std::nullopt);
  return true;
}
}  // namespace

void AbortUpdate(Workflow& w) {
  w.window.SetSystemMenuIcon(true);
  w.window.QuitApplication();
}

bool AbortWith(Workflow& w, Message message) {
  EndPass(w, PassRecord::Outcome::kFailed, message);
  w.window.Show(message);
  AbortUpdate(w);
  return false;
}

bool CloseAndAbortWith(Workflow& w, Message message) {
  EndPass(w, PassRecord::Outcome::kFailed, message);
  w.window.Show(message);
  w.window.CloseWindow();
  AbortUpdate(w);
  return false;
}

void bbFlashClick(Workflow& w) {
  if (w.update.Running)
    return;  // one run per program, never one inside another
  RunningScope running(w);

  w.window.DisableButtons();
  w.window.SetSystemMenuIcon(false);
  w.window.SetWatchdog(true);

  // A front end that skips unfit drives has checked the gate of every candidate already.
  if (!w.update.SkipUnfitDrives) {
    DriveFacts gate;
    probe::Gate(w.t, w.startup.SelectedDevice, gate);
    if (Judge(gate, w.image, ModelFamilies()).check == Check::kGate) {
      AbortWith(w, Message::kGateMismatch);
      return;
    }
  }
  if (w.startup.CandidateCount == 0) {
    w.window.Show(Message::kNoMatch);
    w.window.QuitApplication();
    return;
  }
  const std::uint8_t passes = w.startup.CandidateCount;
  for (std::uint8_t pass = 0; pass < passes; ++pass) {
    // Ending the run (as the scope does) is all that is left once an end was asked for.
    if (pass > 0 && w.window.EndRequested()) {
      RecordNotStarted(w);
      return;
    }
    if (!UpdatePass(w))
      return;
  }
  if (!w.update.DryRun && AnyUpdated(w.update))
    CompleteUpdate(w);
}

}  // namespace update
