#include "update/candidate_checks.h"

#include <optional>
#include <string_view>

#include "commands/commands.h"
#include "commands/replies.h"
#include "update/model_families.h"

namespace update {

namespace {
constexpr std::string_view kGateCharacters = "NnJjXx-";
// The gate reads this much of the block, whatever length the drive's descriptor gives.
constexpr std::uint32_t kGateReadLength = 128;

bool FlashIsTwoMiB(Workflow& w) {
  return commands::ReadFlashSize(w.t) && commands::FlashSizeReply(w.t).FlashSize() == kTwoMiBFlash;
}

// The drive's three region pairs; none when its block is too short to hold them (then it is
// not asked) or the read fails.
std::optional<image::RegionPairs> DriveRegionPairs(Workflow& w, std::uint16_t blockLength) {
  if (blockLength < commands::VendorBlockReply::kRegionPairsEnd ||
      !commands::ReadVendorBlock(w.t, blockLength, commands::kVendorBlock)) {
    return std::nullopt;
  }
  return commands::VendorBlockReply(w.t, blockLength).DriveRegionPairs();
}

// Both sides' three pairs valid and the drive's identifiers equal to the image's, in order.
bool RegionsMatch(Workflow& w, std::uint8_t device) {
  const CandidateDescriptor& d = w.startup.Descriptors[device];
  const std::optional<image::RegionPairs> drive = DriveRegionPairs(w, d.blockLength);
  if (!drive)
    return false;
  const image::RegionPairs mine =
      image::ImageRegionPairs(w.image, w.image.ImageMode, d.regionAreaOffset);
  for (std::size_t i = 0; i < image::kRegionPairCount; ++i) {
    const image::RegionPair theirs = (*drive)[i];
    if (!image::IsValid(theirs) || !image::IsValid(mine[i]) || theirs.id != mine[i].id)
      return false;
  }
  return true;
}

bool Fits(Workflow& w, std::uint8_t device, bool selected) {
  w.t.CurrentDeviceIndex = device;
  if (!selected) {
    const ModelFamily* family = FindModelFamily(w.startup.ModelLetter);
    if (family != nullptr && family->sizedByImage && !FlashIsTwoMiB(w))
      return false;
    if (GateRefuses(w))
      return false;
  }
  return !RegionCheckApplies(w.startup.ModelLetter, w.image.ImageMode) || RegionsMatch(w, device);
}
}  // namespace

bool FailsGate(std::uint8_t character) {
  return kGateCharacters.find(static_cast<char>(character)) != std::string_view::npos;
}

bool GateRefuses(Workflow& w) {
  if (!commands::ReadVendorBlock(w.t, kGateReadLength, commands::kVendorBlock))
    return false;
  const std::optional<std::uint8_t> character =
      commands::VendorBlockReply(w.t, kGateReadLength).GateCharacter();
  return character && FailsGate(*character);
}

bool WithdrawUnfitCandidates(Workflow& w) {
  StartupState& s = w.startup;
  const std::uint8_t selected = w.t.CurrentDeviceIndex;
  bool selectedWithdrawn = false;
  std::uint8_t kept = 0;
  for (std::uint8_t i = 0; i < s.CandidateCount; ++i) {
    const std::uint8_t device = s.CandidateList[i];
    if (Fits(w, device, device == selected)) {
      s.CandidateList[kept++] = device;
    } else if (device == selected) {
      selectedWithdrawn = true;
    }
  }
  s.CandidateCount = kept;
  w.t.CurrentDeviceIndex = selected;
  return selectedWithdrawn;
}

}  // namespace update
