#include "update/candidate_checks.h"

#include <algorithm>
#include <string_view>

#include "commands/commands.h"
#include "image/model_table.h"
#include "update/bytes.h"

namespace update {

namespace {
constexpr std::string_view kGateCharacters = "NnJjXx-";
// In ImageMode 1 these families carry no region identifiers worth comparing.
constexpr std::string_view kNoRegionCheckInModeOne = "CWEMFNS";
constexpr std::uint32_t kGateBlockLength = 128;
constexpr std::uint16_t kBlock = 7;
constexpr std::size_t kDrivePairsAt = 122;

bool FlashIsTwoMiB(Workflow& w) {
  return commands::ReadFlashSize(w.t) && Be32(w.t.DataBuffer, 0) == image::kTwoMiBFlash;
}

bool PassesGate(Workflow& w) {
  return !(commands::ReadVendorBlock(w.t, kGateBlockLength, kBlock) &&
           FailsGate(w.t.DataBuffer[7]));
}

bool RegionCheckApplies(const Workflow& w) {
  return !(w.image.ImageMode == 1 && kNoRegionCheckInModeOne.find(static_cast<char>(
                                         w.startup.ModelLetter)) != std::string_view::npos);
}

// Both sides' three pairs valid and the drive's identifiers equal to the image's, in order.
bool RegionsMatch(Workflow& w, std::uint8_t device) {
  const CandidateDescriptor& d = w.startup.Descriptors[device];
  if (d.blockLength < kDrivePairsAt + 6 || !commands::ReadVendorBlock(w.t, d.blockLength, kBlock)) {
    return false;
  }
  const image::RegionPairs mine =
      image::ImageRegionPairs(w.image, w.image.ImageMode, d.regionAreaOffset);
  for (std::size_t i = 0; i < image::kRegionPairCount; ++i) {
    const image::RegionPair drive{w.t.DataBuffer[kDrivePairsAt + 2 * i],
                                  w.t.DataBuffer[kDrivePairsAt + 2 * i + 1]};
    if (!image::IsValid(drive) || !image::IsValid(mine[i]) || drive.id != mine[i].id)
      return false;
  }
  return true;
}

bool Fits(Workflow& w, std::uint8_t device, bool selected) {
  w.t.CurrentDeviceIndex = device;
  if (!selected) {
    const image::ModelFamily* family = image::FindModelFamily(w.startup.ModelLetter);
    if (family != nullptr && family->sizedByImage && !FlashIsTwoMiB(w))
      return false;
    if (!PassesGate(w))
      return false;
  }
  return !RegionCheckApplies(w) || RegionsMatch(w, device);
}
}  // namespace

bool FailsGate(std::uint8_t byte7) {
  return kGateCharacters.find(static_cast<char>(byte7)) != std::string_view::npos;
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
