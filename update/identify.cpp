// Start-up: the drive list, the candidates, the rights question and the selected drive.
#include <optional>
#include <string>
#include <string_view>

#include "commands/commands.h"
#include "commands/replies.h"
#include "update/candidate_checks.h"
#include "update/workflow.h"

namespace update {

namespace {
// A device that does not say who it is still gets its place in the list, so that item
// indexes stay the DeviceTable indexes that every pass selects by.
constexpr std::string_view kUnidentifiedDevice = "(device does not answer)";

void FillDriveList(Workflow& w) {
  for (DeviceIndex d = 0; d < w.t.DeviceCount; ++d) {
    const std::optional<commands::InquiryReply> inquiry = commands::Inquiry(w.t, d, 36);
    w.window.AddDriveItem(std::string(inquiry ? inquiry->Identification() : kUnidentifiedDevice));
  }
}

bool AnyDeviceAnswersVendorCommands(Workflow& w) {
  bool answered = false;
  for (DeviceIndex d = 0; d < w.t.DeviceCount; ++d) {
    if (commands::ReadVendorDescriptor(w.t, d))
      answered = true;
  }
  return answered;
}

// False when a matching drive does not answer its descriptor read: start-up ends there.
bool ScanCandidates(Workflow& w) {
  StartupState& s = w.startup;
  for (DeviceIndex d = 0; d < w.t.DeviceCount; ++d) {
    const std::optional<commands::DriveInfoReply> info = commands::ReadDriveInfo(w.t, d);
    if (!info || info->ModelLetter() != w.image.ImageModelLetter)
      continue;
    const std::optional<commands::DescriptorReply> descriptor =
        commands::ReadVendorDescriptor(w.t, d);
    if (!descriptor) {
      w.window.Show(Message::kNoVendorSupport);
      return false;
    }
    s.VendorBlockLength = descriptor->BlockLength();
    s.Descriptors[d] = {descriptor->RegionAreaOffset(), s.VendorBlockLength};
    if (s.CandidateCount == 0)
      s.DefaultCandidate = d;
    s.CandidateList[s.CandidateCount++] = d;
  }
  return true;
}

// The selected drive answers the vendor commands and its family has upload parameters.
bool PrepareSelectedDrive(Workflow& w) {
  const DeviceIndex device = w.startup.SelectedDevice;
  // The block read only shows that the drive answers it; its bytes are not needed here.
  const bool blockRead =
      commands::ReadVendorBlock(w.t, device, w.startup.VendorBlockLength, commands::kVendorBlock)
          .has_value();
  const std::optional<commands::DriveInfoReply> info =
      blockRead ? commands::ReadDriveInfo(w.t, device) : std::nullopt;
  if (!info) {
    w.window.Show(Message::kNoVendorSupport);
    return false;
  }
  w.startup.ModelLetter = info->ModelLetter();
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

  SelectDrive(w, w.startup.DefaultCandidate);
  w.window.ShowButtons(true);
  if (w.window.Show(Message::kRightsPrompt) != ui::ModalResult::kYes) {
    w.window.QuitApplication();
    return;
  }
  if (w.update.SkipUnfitDrives)
    SkipCandidatesOfAnotherFlashSize(w);
  if (w.startup.CandidateCount == 0)
    return;

  if (!PrepareSelectedDrive(w))
    return;
  // Drives that would not take this image are withdrawn. When that takes the selected drive,
  // the first remaining one is selected and prepared as the first was; its own checks have
  // passed already. It starts from nothing, as the first did: should its capability check
  // fail, no letter or parameters of the withdrawn drive are left for the Update click.
  const bool selectedWithdrawn =
      w.update.SkipUnfitDrives ? SkipUnfitCandidates(w) : WithdrawUnfitCandidates(w);
  if (selectedWithdrawn && w.startup.CandidateCount > 0) {
    w.startup.DefaultCandidate = w.startup.CandidateList[0];
    SelectDrive(w, w.startup.DefaultCandidate);
    w.startup.ModelLetter = 0;
    w.startup.Plan = {};
    PrepareSelectedDrive(w);
  }
}

}  // namespace update
