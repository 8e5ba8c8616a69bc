#include "update/candidate_checks.h"

#include <optional>
#include <string_view>

#include "commands/commands.h"
#include "update/model_families.h"

namespace update {

namespace {
constexpr std::string_view kGateCharacters = "NnJjXx-";
// The gate reads this much of the block, whatever length the drive's descriptor gives.
constexpr std::uint32_t kGateReadLength = 128;

bool FlashIsTwoMiB(Workflow& w, DeviceIndex device) {
  const std::optional<commands::FlashSizeReply> size = commands::ReadFlashSize(w.t, device);
  return size && size->FlashSize() == kTwoMiBFlash;
}

// The drive's three region pairs; none when its block is too short to hold them (then it is
// not asked) or the read fails.
std::optional<image::RegionPairs> DriveRegionPairs(Workflow& w, DeviceIndex device,
                                                   std::uint16_t blockLength) {
  if (blockLength < commands::VendorBlockReply::kRegionPairsEnd)
    return std::nullopt;
  const std::optional<commands::VendorBlockReply> block =
      commands::ReadVendorBlock(w.t, device, blockLength, commands::kVendorBlock);
  return block ? block->DriveRegionPairs() : std::nullopt;
}

// Both sides' three pairs valid and the drive's identifiers equal to the image's, in order.
bool RegionsMatch(Workflow& w, DeviceIndex device) {
  const CandidateDescriptor& d = w.startup.Descriptors[device];
  const std::optional<image::RegionPairs> drive = DriveRegionPairs(w, device, d.blockLength);
  if (!drive)
    return false;
  const image::RegionPairs mine =
      image::ImageRegionPairs(w.image, w.startup.Plan.imageMode, d.regionAreaOffset);
  for (std::size_t i = 0; i < image::kRegionPairCount; ++i) {
    const image::RegionPair theirs = (*drive)[i];
    if (!image::IsValid(theirs) || !image::IsValid(mine[i]) || theirs.id != mine[i].id)
      return false;
  }
  return true;
}

bool Fits(Workflow& w, DeviceIndex device, bool selected) {
  if (!selected) {
    const ModelFamily* family = FindModelFamily(w.startup.ModelLetter);
    if (family != nullptr && family->sizedByImage && !FlashIsTwoMiB(w, device))
      return false;
    if (GateRefuses(w, device))
      return false;
  }
  return !RegionCheckApplies(w.startup.ModelLetter, w.startup.Plan.imageMode) ||
         RegionsMatch(w, device);
}
}  // namespace

bool FailsGate(std::uint8_t character) {
  return kGateCharacters.find(static_cast<char>(character)) != std::string_view::npos;
}

bool GateRefuses(Workflow& w, DeviceIndex device) {
  const std::optional<commands::VendorBlockReply> block =
      commands::ReadVendorBlock(w.t, device, kGateReadLength, commands::kVendorBlock);
  const std::optional<std::uint8_t> character = block ? block->GateCharacter() : std::nullopt;
  return character && FailsGate(*character);
}

bool WithdrawUnfitCandidates(Workflow& w) {
  StartupState& s = w.startup;
  const DeviceIndex selected = s.SelectedDevice;
  bool selectedWithdrawn = false;
  std::uint8_t kept = 0;
  for (std::uint8_t i = 0; i < s.CandidateCount; ++i) {
    const DeviceIndex device = s.CandidateList[i];
    if (Fits(w, device, device == selected)) {
      s.CandidateList[kept++] = device;
    } else if (device == selected) {
      selectedWithdrawn = true;
    }
  }
  s.CandidateCount = kept;
  return selectedWithdrawn;
}

}  // namespace update
