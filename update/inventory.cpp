#include "update/inventory.h"

#include <array>
#include <cstdio>
#include <optional>
#include <string_view>

#include "commands/commands.h"
#include "update/candidate_checks.h"
#include "update/model_families.h"

namespace update {
namespace {

struct VerdictRow {
  Verdict verdict;
  const char* name;
};

constexpr std::array kVerdictNames = {
    VerdictRow{Verdict::kUpdate, "update"},
    VerdictRow{Verdict::kSameVersion, "same-version"},
    VerdictRow{Verdict::kOlderVersion, "older-version"},
    VerdictRow{Verdict::kNotThisModel, "not-this-model"},
    VerdictRow{Verdict::kCheckFailed, "check-failed"},
    VerdictRow{Verdict::kNoAnswer, "no-answer"},
};

// The checks Update makes of a drive of the image's model, in its order; the first that
// refuses gives the reason.
std::string CheckFailure(transport::Transport& t, const image::ImageState& image,
                         DeviceIndex device, std::uint8_t letter) {
  const std::optional<commands::DescriptorReply> descriptor =
      commands::ReadVendorDescriptor(t, device);
  if (!descriptor)
    return "it does not answer the vendor descriptor read";
  const ModelFamily* family = FindModelFamily(letter);
  if (family == nullptr)
    return "this program has no upload steps for its model letter";
  if (family->sizedByImage && !FlashIsTwoMiB(t, device))
    return "its flash is not 2 MiB";
  const std::uint8_t imageMode = ImageModeFor(*family, image);
  if (GateRefuses(t, device))
    return "its block 7 marks a drive that this firmware must not go to";
  const CandidateDescriptor d{descriptor->RegionAreaOffset(), descriptor->BlockLength()};
  if (RegionCheckApplies(letter, imageMode) && !RegionsMatch(t, image, device, d, imageMode))
    return "its region identifiers differ from the firmware's";
  return {};
}

Verdict VersionVerdict(const image::ImageState& image, const commands::InquiryReply& inquiry) {
  if (inquiry.FamilyLetter() != image.ImageFamilyLetter ||
      image.ImageRevision > inquiry.Revision()) {
    return Verdict::kUpdate;
  }
  return image.ImageRevision < inquiry.Revision() ? Verdict::kOlderVersion : Verdict::kSameVersion;
}

}  // namespace

const char* VerdictName(Verdict verdict) {
  return kVerdictNames[static_cast<std::size_t>(verdict)].name;
}

std::vector<DriveListing> TakeInventory(transport::Transport& t, const image::ImageState& image) {
  std::vector<DriveListing> drives;
  for (DeviceIndex d = 0; d < t.DeviceCount; ++d) {
    DriveListing drive;
    drive.adapter = static_cast<std::uint8_t>(t.DeviceTable[d] >> 8);
    drive.target = static_cast<std::uint8_t>(t.DeviceTable[d]);
    const std::optional<commands::InquiryReply> inquiry = commands::Inquiry(t, d, 36);
    if (!inquiry) {
      drive.verdict = Verdict::kNoAnswer;
      drives.push_back(drive);
      continue;
    }
    const std::string text(inquiry->Identification());
    drive.vendor = text.substr(0, 8);
    drive.product = text.size() > 8 ? text.substr(8, 16) : std::string();
    drive.revision = text.size() > 24 ? text.substr(24, 4) : std::string();
    const std::optional<commands::DriveInfoReply> info = commands::ReadDriveInfo(t, d);
    drive.modelLetter = info ? info->ModelLetter() : 0;
    drive.thisModel = info && info->ModelLetter() == image.ImageModelLetter;
    if (drive.thisModel) {
      drive.reason = CheckFailure(t, image, d, drive.modelLetter);
      drive.verdict =
          drive.reason.empty() ? VersionVerdict(image, *inquiry) : Verdict::kCheckFailed;
    }
    drives.push_back(drive);
  }
  return drives;
}

std::string DescribeUpload(std::uint8_t letter, const UploadPlan& plan) {
  const ModelFamily* family = FindModelFamily(letter);
  if (family == nullptr)
    return {};
  const UpdateParameters& p = plan.params;
  const bool slotB = family->sends == ImagePart::kWholeImage && plan.imageMode == 2;
  const char* what = family->sends == ImagePart::kWholeImage ? "the whole image" : "whole chunks";
  const char* end = family->end.command == EndCommand::kFinishFlash ? "finish" : "commit";
  auto hex = [](std::uint32_t n) {
    char text[16];
    std::snprintf(text, sizeof text, "%Xh", n);
    return std::string(text);
  };
  std::string locking =
      family->before == BeforeUpload::kLockAndStop ? "lock the tray and stop, " : "";
  if (family->before == BeforeUpload::kKeepLeadingArea)
    locking = "read its buffer's bytes 0.." + hex(p.start) + " and send them back unchanged, ";
  return locking + what + " of slot " + (slotB ? "B" : "A") + " from " + hex(p.start) + " to " +
         hex(p.total) + " in chunks of " + hex(p.chunk) + ", then " + end;
}

}  // namespace update
