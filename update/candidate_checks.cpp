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

// The drive's three region pairs; none when its block is too short to hold them (then it is
// not asked) or the read fails.
std::optional<image::RegionPairs> DriveRegionPairs(transport::Transport& t, DeviceIndex device,
                                                   std::uint16_t blockLength) {
  if (blockLength < commands::VendorBlockReply::kRegionPairsEnd)
    return std::nullopt;
  const std::optional<commands::VendorBlockReply> block =
      commands::ReadVendorBlock(t, device, blockLength, commands::kVendorBlock);
  return block ? block->DriveRegionPairs() : std::nullopt;
}

bool Fits(Workflow& w, DeviceIndex device, bool selected) {
  if (!selected) {
    const ModelFamily* family = FindModelFamily(w.startup.ModelLetter);
    if (family != nullptr && family->sizedByImage && !FlashIsTwoMiB(w.t, device))
      return false;
    if (GateRefuses(w.t, device))
      return false;
  }
  return !RegionCheckApplies(w.startup.ModelLetter, w.startup.Plan.imageMode) ||
         RegionsMatch(w.t, w.image, device, w.startup.Descriptors[device],
                      w.startup.Plan.imageMode);
}
}  // namespace

bool FlashIsTwoMiB(transport::Transport& t, DeviceIndex device) {
  const std::optional<commands::FlashSizeReply> size = commands::ReadFlashSize(t, device);
  return size && size->FlashSize() == kTwoMiBFlash;
}

bool RegionsMatch(transport::Transport& t, const image::ImageState& image, DeviceIndex device,
                  const CandidateDescriptor& descriptor, std::uint8_t imageMode) {
  const std::optional<image::RegionPairs> drive =
      DriveRegionPairs(t, device, descriptor.blockLength);
  if (!drive)
    return false;
  const image::RegionPairs mine =
      image::ImageRegionPairs(image, imageMode, descriptor.regionAreaOffset);
  for (std::size_t i = 0; i < image::kRegionPairCount; ++i) {
    const image::RegionPair theirs = (*drive)[i];
    if (!image::IsValid(theirs) || !image::IsValid(mine[i]) || theirs.id != mine[i].id)
      return false;
  }
  return true;
}

bool FailsGate(std::uint8_t character) {
  return kGateCharacters.find(static_cast<char>(character)) != std::string_view::npos;
}

bool GateRefuses(transport::Transport& t, DeviceIndex device) {
  const std::optional<commands::VendorBlockReply> block =
      commands::ReadVendorBlock(t, device, kGateReadLength, commands::kVendorBlock);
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
