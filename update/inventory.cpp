/*
 * Builds a report of every drive the transport lists, plus drives the transport holds as used
 * elsewhere, each judged against the image. TakeInventory reads in two rounds. The first round
 * reads identification and model letter, and the descriptor of each drive of the image's model, to
 * settle one vendor block length. The second round runs probe::Checks on every device with that
 * length and turns its facts into a DriveListing through Judge. HeldDrives lists held devices
 * without asking them anything. DescribeUpload renders a family's upload plan as one sentence.
 */
#include "update/inventory.h"

#include <cstdio>
#include <string_view>

#include "update/model_families.h"
#include "update/probe.h"

namespace update {
namespace {

// The item's text in its three fields, blanks kept.
void SetIdentification(DriveListing& drive, std::string_view text) {
  // The fields sit at fixed offsets 0, 8 and 24; a 20-character text gives an 8-character vendor,
  // a 12-character product and an empty revision.
  const std::string all(text);
  drive.vendor = all.substr(0, 8);
  drive.product = all.size() > 8 ? all.substr(8, 16) : std::string();
  drive.revision = all.size() > 24 ? all.substr(24, 4) : std::string();
}

DriveListing ListingOf(const DriveFacts& facts, const image::ImageState& image) {
  DriveListing drive;
  if (facts.identification.Answered())
    SetIdentification(drive, facts.identification->Text());
  // Zero stands for a drive that gave no model letter.
  drive.modelLetter = facts.modelLetter.Answered() ? *facts.modelLetter : 0;
  const Judgement judged = Judge(facts, image, ModelFamilies());
  drive.thisModel = judged.ThisModel();
  drive.verdict = judged.verdict;
  drive.reason = std::string(judged.reason);
  return drive;
}

}  // namespace

std::vector<DriveListing> TakeInventory(transport::Transport& t, const image::ImageState& image) {
  // First what start-up reads of each device, which gives the length that the block of every
  // candidate is read with; then each candidate's checks.
  std::vector<DriveFacts> facts(t.DeviceCount);
  // This stays zero when no drive of the image's model answers its descriptor.
  std::uint16_t runBlockLength = 0;
  for (DeviceIndex d = 0; d < t.DeviceCount; ++d) {
    probe::Identification(t, d, facts[d]);
    probe::ModelLetter(t, d, facts[d]);
    if (!Judge(facts[d], image, ModelFamilies()).ThisModel())
      continue;
    probe::Descriptor(t, d, facts[d]);
    // Each candidate that answers overwrites the length, so the last one's length is used for all.
    if (Judge(facts[d], image, ModelFamilies()).check != Check::kDescriptor)
      runBlockLength = facts[d].descriptor->blockLength;
  }
  std::vector<DriveListing> drives;
  for (DeviceIndex d = 0; d < t.DeviceCount; ++d) {
    // Every device gets the checks, matching or not, with the one shared length.
    probe::Checks(t, d, runBlockLength, image, facts[d]);
    DriveListing drive = ListingOf(facts[d], image);
    // Each table entry keeps the adapter in its second byte and the target in its low byte; 0x0203
    // gives adapter 2, target 3.
    drive.adapter = static_cast<std::uint8_t>(t.DeviceTable[d] >> 8);
    drive.target = static_cast<std::uint8_t>(t.DeviceTable[d]);
    drives.push_back(std::move(drive));
  }
  for (DriveListing& held : HeldDrives(t, image))
    drives.push_back(std::move(held));
  return drives;
}

std::vector<DriveListing> HeldDrives(const transport::Transport& t,
                                     const image::ImageState& image) {
  std::vector<DriveListing> drives;
  for (const transport::Transport::HeldDevice& held : t.Held) {
    DriveFacts facts;
    // Held drives are never probed, so Judge sees only this flag and the listing's judgement rests
    // on it.
    facts.heldElsewhere = true;
    DriveListing drive = ListingOf(facts, image);
    drive.where = held.where;
    SetIdentification(drive, held.identification);
    drives.push_back(std::move(drive));
  }
  return drives;
}

std::string DescribeUpload(std::uint8_t letter, const UploadPlan& plan) {
  const ModelFamily* family = FindModelFamily(letter);
  if (family == nullptr)
    return {};
  const UpdateParameters& p = plan.params;
  // Slot B is named only for families sending the whole image with image mode 2, which
  // ImageModeFor gives signed images of image-sized families.
  const bool slotB = family->sends == ImagePart::kWholeImage && plan.imageMode == 2;
  const char* what = family->sends == ImagePart::kWholeImage ? "the whole image" : "whole chunks";
  const char* end = family->end.command == EndCommand::kFinishFlash ? "finish" : "commit";
  auto hex = [](std::uint32_t n) {
    char text[16];
    // Sixteen bytes hold any 32-bit value: at most eight hex digits, the suffix and the
    // terminator.
    std::snprintf(text, sizeof text, "%Xh", n);
    return std::string(text);
  };
  std::string locking =
      family->before == BeforeUpload::kLockAndStop ? "lock the tray and stop, " : "";
  // A family that keeps its leading area gets this text in place of the locking phrase.
  if (family->before == BeforeUpload::kKeepLeadingArea)
    locking = "read its buffer's bytes 0.." + hex(p.start) + " and send them back unchanged, ";
  // Example: start 1000h, total 20000h, chunk 8000h with a finish end reads "… from 1000h to
  // 20000h in chunks of 8000h, then finish".
  return locking + what + " of slot " + (slotB ? "B" : "A") + " from " + hex(p.start) + " to " +
         hex(p.total) + " in chunks of " + hex(p.chunk) + ", then " + end;
}

}  // namespace update
