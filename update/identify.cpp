// Start-up: the drive list, the candidates, the rights question and the selected drive.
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
  for (std::uint8_t d = 0; d < w.t.DeviceCount; ++d) {
    w.t.CurrentDeviceIndex = d;
    const std::string_view text = commands::Inquiry(w.t, 36)
                                      ? commands::InquiryReply(w.t).Identification()
                                      : kUnidentifiedDevice;
    w.window.AddDriveItem(std::string(text));
  }
}

bool AnyDeviceAnswersVendorCommands(Workflow& w) {
  bool answered = false;
  for (std::uint8_t d = 0; d < w.t.DeviceCount; ++d) {
    w.t.CurrentDeviceIndex = d;
    if (commands::ReadVendorDescriptor(w.t))
      answered = true;
  }
  return answered;
}

// False when a matching drive does not answer its descriptor read: start-up ends there.
bool ScanCandidates(Workflow& w) {
  StartupState& s = w.startup;
  for (std::uint8_t d = 0; d < w.t.DeviceCount; ++d) {
    w.t.CurrentDeviceIndex = d;
    if (!commands::ReadDriveInfo(w.t) ||
        commands::DriveInfoReply(w.t).ModelLetter() != w.image.ImageModelLetter) {
      continue;
    }
    if (!commands::ReadVendorDescriptor(w.t)) {
      w.window.Show(Message::kNoVendorSupport);
      return false;
    }
    const commands::DescriptorReply descriptor(w.t);
    s.VendorBlockLength = descriptor.BlockLength();
    s.Descriptors[d] = {descriptor.RegionAreaOffset(), s.VendorBlockLength};
    if (s.CandidateCount == 0)
      s.DefaultCandidate = d;
    s.CandidateList[s.CandidateCount++] = d;
  }
  return true;
}

// The selected drive answers the vendor commands and its family has upload parameters.
bool PrepareSelectedDrive(Workflow& w) {
  if (!commands::ReadVendorBlock(w.t, w.startup.VendorBlockLength, commands::kVendorBlock) ||
      !commands::ReadDriveInfo(w.t)) {
    w.window.Show(Message::kNoVendorSupport);
    return false;
  }
  w.startup.ModelLetter = commands::DriveInfoReply(w.t).ModelLetter();
  return ApplyModelTable(w, w.startup.ModelLetter);
}
}  // namespace

void SelectDrive(Workflow& w, std::uint8_t device) {
  w.window.SelectDriveItem(device);
  w.t.CurrentDeviceIndex = static_cast<std::uint8_t>(w.window.SelectedDriveItem());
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
    w.t.CurrentDeviceIndex = 0;
    w.window.SelectDriveItem(0);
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
  if (w.startup.CandidateCount == 0)
    return;

  if (!PrepareSelectedDrive(w))
    return;
  // Drives that would not take this image are withdrawn. When that takes the selected drive,
  // the first remaining one is selected and prepared as the first was; its own checks have
  // passed already. It starts from nothing, as the first did: should its capability check
  // fail, no letter or parameters of the withdrawn drive are left for the Update click.
  if (WithdrawUnfitCandidates(w) && w.startup.CandidateCount > 0) {
    w.startup.DefaultCandidate = w.startup.CandidateList[0];
    SelectDrive(w, w.startup.DefaultCandidate);
    w.startup.ModelLetter = 0;
    w.image.params = {};
    PrepareSelectedDrive(w);
  }
}

}  // namespace update
