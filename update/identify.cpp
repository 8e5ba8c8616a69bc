// Start-up: the drive list, the candidates, the rights question and the selected drive.
#include <string>
#include <string_view>

#include "update/judge.h"
#include "update/model_families.h"
#include "update/probe.h"
#include "update/workflow.h"

namespace update {

namespace {
// A device that does not say who it is still gets its place in the list, so that item
// indexes stay the DeviceTable indexes that every pass selects by.
constexpr std::string_view kUnidentifiedDevice = "(device does not answer)";

Judgement JudgeDevice(const Workflow& w, DeviceIndex device) {
  return Judge(w.startup.Facts[device], w.image, ModelFamilies());
}

void FillDriveList(Workflow& w) {
  for (DeviceIndex d = 0; d < w.t.DeviceCount; ++d) {
    DriveFacts& facts = w.startup.Facts[d];
    facts = {};
    probe::Identification(w.t, d, facts);
    w.window.AddDriveItem(std::string(facts.identification.Answered() ? facts.identification->Text()
                                                                      : kUnidentifiedDevice));
  }
}

bool AnyDeviceAnswersVendorCommands(Workflow& w) {
  bool answered = false;
  for (DeviceIndex d = 0; d < w.t.DeviceCount; ++d) {
    probe::Descriptor(w.t, d, w.startup.Facts[d]);
    answered = answered || w.startup.Facts[d].descriptor.Answered();
  }
  return answered;
}

// A drive refused by its checks, for a front end that reports each drive on its own: recorded
// as a pass that failed them, with the judge's reason.
void RecordRefused(Workflow& w, DeviceIndex device, std::string_view reason) {
  UpdateState& u = w.update;
  if (u.PassCount >= u.Passes.size())
    return;
  const std::uint64_t now = w.window.NowMs();
  u.Passes[u.PassCount++] = {.device = device,
                             .outcome = PassRecord::Outcome::kCheckFailed,
                             .message = std::nullopt,
                             .reason = reason,
                             .beganMs = now,
                             .endedMs = now};
}

// False when a matching drive does not answer its descriptor read: start-up ends there. A
// front end that reports each drive on its own passes over that drive instead.
bool ScanCandidates(Workflow& w) {
  StartupState& s = w.startup;
  for (DeviceIndex d = 0; d < w.t.DeviceCount; ++d) {
    probe::ModelLetter(w.t, d, s.Facts[d]);
    if (!JudgeDevice(w, d).ThisModel())
      continue;
    probe::Descriptor(w.t, d, s.Facts[d]);
    const Judgement judged = JudgeDevice(w, d);
    if (judged.check == Check::kDescriptor) {
      if (w.update.SkipUnfitDrives) {
        RecordRefused(w, d, judged.reason);
        continue;
      }
      w.window.Show(Message::kNoVendorSupport);
      return false;
    }
    s.VendorBlockLength = s.Facts[d].descriptor->blockLength;
    if (s.CandidateCount == 0)
      s.DefaultCandidate = d;
    s.CandidateList[s.CandidateCount++] = d;
  }
  return true;
}

// Withdraws the candidates whose facts, read as the check needs them, the judge refuses; for a
// front end that reports each drive on its own each is recorded with its reason. True when the
// selected drive was among them. The selection stays where it was.
template <typename Read>
bool WithdrawRefused(Workflow& w, Read read) {
  StartupState& s = w.startup;
  bool selectedWithdrawn = false;
  std::uint8_t kept = 0;
  for (std::uint8_t i = 0; i < s.CandidateCount; ++i) {
    const DeviceIndex device = s.CandidateList[i];
    read(device);
    const Judgement judged = JudgeDevice(w, device);
    if (judged.Takes() ||
        (w.update.SkipUnfitDrives && w.update.PassCount >= w.update.Passes.size())) {
      s.CandidateList[kept++] = device;
      continue;
    }
    selectedWithdrawn = selectedWithdrawn || device == s.SelectedDevice;
    if (w.update.SkipUnfitDrives)
      RecordRefused(w, device, judged.reason);
  }
  s.CandidateCount = kept;
  return selectedWithdrawn;
}

// The window's checks of every candidate once the selected drive is prepared: another drive's
// flash size and gate, then every drive's region identifiers. The selected drive's gate waits
// for the click.
bool WithdrawUnfitCandidates(Workflow& w) {
  return WithdrawRefused(w, [&w](DeviceIndex device) {
    DriveFacts& facts = w.startup.Facts[device];
    const bool selected = device == w.startup.SelectedDevice;
    const auto refused = [&] { return !JudgeDevice(w, device).Takes(); };
    if (!selected && NeedsFlashSize(w.image, ModelFamilies())) {
      probe::FlashSize(w.t, device, facts);
      if (refused())
        return;
    }
    if (!selected) {
      probe::Gate(w.t, device, facts);
      if (refused())
        return;
    }
    if (NeedsRegions(w.image, ModelFamilies()))
      probe::Regions(w.t, device, facts);
  });
}

// The selected drive answers the vendor commands and its family has upload parameters.
bool PrepareSelectedDrive(Workflow& w) {
  const DeviceIndex device = w.startup.SelectedDevice;
  DriveFacts& facts = w.startup.Facts[device];
  if (!facts.vendorBlock.Asked())
    probe::VendorBlock(w.t, device, w.startup.VendorBlockLength, facts);
  if (JudgeDevice(w, device).check == Check::kVendorBlock) {
    w.window.Show(Message::kNoVendorSupport);
    return false;
  }
  // The model letter is read again after the block: it is what the upload of every pass goes
  // by, and a drive that cannot say it has not answered the vendor commands.
  DriveFacts again;
  probe::ModelLetter(w.t, device, again);
  if (!again.modelLetter.Answered()) {
    w.window.Show(Message::kNoVendorSupport);
    return false;
  }
  w.startup.ModelLetter = *again.modelLetter;
  return ApplyModelTable(w, device, w.startup.ModelLetter);
}
}  // namespace

void SelectDrive(Workflow& w, DeviceIndex device) {
  w.window.SelectDriveItem(device);
  w.startup.SelectedDevice = device;
}

void DriveListChanged(Workflow& w, int item) {
  if (w.update.Running)
    return;
  // No item (-1) wraps to an index outside the table: the commands then reach no drive.
  w.startup.SelectedDevice = static_cast<DeviceIndex>(item);
}

void IdentifyDrives(Workflow& w) {
  if (!transport::LoadAspi(w.t)) {
    w.window.Show(Message::kAspiFail);
    return;
  }
  FillDriveList(w);
  const bool vendorDrives = AnyDeviceAnswersVendorCommands(w);
  if (!ScanCandidates(w))
    return;

  if (!vendorDrives) {
    SelectDrive(w, 0);
    w.window.ShowDriveList(false);
    w.window.ShowButtons(false);
    return;
  }

  StartupState& s = w.startup;
  SelectDrive(w, s.DefaultCandidate);
  w.window.ShowButtons(true);
  if (w.window.Show(Message::kRightsPrompt) != ui::ModalResult::kYes) {
    w.window.QuitApplication();
    return;
  }
  // A front end that reports each drive on its own judges every candidate whole before the
  // first is prepared; the first that remains is selected.
  if (w.update.SkipUnfitDrives) {
    const bool selectedWithdrawn = WithdrawRefused(w, [&w](DeviceIndex device) {
      probe::Checks(w.t, device, w.startup.VendorBlockLength, w.image, w.startup.Facts[device]);
    });
    if (selectedWithdrawn && s.CandidateCount > 0) {
      s.DefaultCandidate = s.CandidateList[0];
      SelectDrive(w, s.DefaultCandidate);
    }
  }
  if (s.CandidateCount == 0)
    return;

  if (!PrepareSelectedDrive(w) || w.update.SkipUnfitDrives)
    return;
  // Drives that would not take this image are withdrawn. When that takes the selected drive,
  // the first remaining one is selected and prepared as the first was; its own checks have
  // passed already. It starts from nothing, as the first did: should its capability check
  // fail, no letter or parameters of the withdrawn drive are left for the Update click.
  if (WithdrawUnfitCandidates(w) && s.CandidateCount > 0) {
    s.DefaultCandidate = s.CandidateList[0];
    SelectDrive(w, s.DefaultCandidate);
    s.ModelLetter = 0;
    s.Plan = {};
    DriveFacts& facts = s.Facts[s.DefaultCandidate];
    facts.vendorBlock = {};
    facts.flashSize = {};
    PrepareSelectedDrive(w);
  }
}

}  // namespace update
