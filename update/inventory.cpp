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
    VerdictRow{Verdict::kBusy, "busy"},
};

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
      drive.reason = UnfitReason(t, image, d, drive.modelLetter);
      drive.verdict =
          drive.reason.empty() ? VersionVerdict(image, *inquiry) : Verdict::kCheckFailed;
    }
    drives.push_back(drive);
  }
  for (DriveListing& held : HeldDrives(t))
    drives.push_back(std::move(held));
  return drives;
}

std::vector<DriveListing> HeldDrives(const transport::Transport& t) {
  std::vector<DriveListing> drives;
  for (const transport::Transport::HeldDevice& held : t.Held) {
    DriveListing drive;
    drive.where = held.where;
    const std::string& text = held.identification;
    drive.vendor = text.substr(0, 8);
    drive.product = text.size() > 8 ? text.substr(8, 16) : std::string();
    drive.revision = text.size() > 24 ? text.substr(24, 4) : std::string();
    drive.verdict = Verdict::kBusy;
    drive.reason = "another program holds it";
    drives.push_back(std::move(drive));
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
