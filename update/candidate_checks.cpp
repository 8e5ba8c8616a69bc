/*
 * Reads a drive's own answers to decide whether it would take the image: its flash size, its
 * vendor block's gate character and its three region pairs. FlashIsTwoMiB, GateRefuses and
 * RegionsMatch each make one kind of read. UnfitReason chains them into a sentence naming the
 * first refusal. SkipCandidates and WithdrawUnfitCandidates compact StartupState's CandidateList
 * in place. SkipCandidates also appends a kCheckFailed PassRecord to UpdateState for each drive it
 * drops. The list-level checks read StartupState's ModelLetter, Plan.imageMode and Descriptors, so
 * they take their meaning from the selected drive's preparation.
 */
#include "update/candidate_checks.h"

#include <optional>
#include <string_view>

#include "commands/commands.h"
#include "update/model_families.h"

namespace update {

namespace {
// FailsGate matches a drive's gate byte against each of these characters; any other byte passes.
constexpr std::string_view kGateCharacters = "NnJjXx-";
constexpr std::string_view kFlashNotTwoMiB = "its flash is not 2 MiB";
constexpr std::string_view kRegionsDiffer = "its region identifiers differ from the firmware's";
constexpr std::string_view kGateRefuses =
    "its block 7 marks a drive that this firmware must not go to";
// The gate reads this much of the block, whatever length the drive's descriptor gives.
constexpr std::uint32_t kGateReadLength = 128;

// The drive's three region pairs; none when its block is too short to hold them (then it is
// not asked) or the read fails.
std::optional<image::RegionPairs> DriveRegionPairs(transport::Transport& t, DeviceIndex device,
                                                   std::uint16_t blockLength) {
  // No command is sent for a block too short to hold the pairs, and RegionsMatch then refuses the
  // drive.
  if (blockLength < commands::VendorBlockReply::kRegionPairsEnd)
    return std::nullopt;
  const std::optional<commands::VendorBlockReply> block =
      commands::ReadVendorBlock(t, device, blockLength, commands::kVendorBlock);
  // A failed read also gives no pairs, which RegionsMatch treats as a refusal.
  return block ? block->DriveRegionPairs() : std::nullopt;
}

// The selected drive is judged only by its regions here; its flash and gate are left to other
// steps. A drive whose start-up model letter has no family skips the flash check.
bool Fits(Workflow& w, DeviceIndex device, bool selected) {
  if (!selected) {
    const ModelFamily* family = FindModelFamily(w.startup.ModelLetter);
    if (family != nullptr && family->sizedByImage && !FlashIsTwoMiB(w.t, device))
      return false;
    if (GateRefuses(w.t, device))
      return false;
  }
  // When the region check does not apply to this letter and image mode, the drive fits on the
  // earlier checks alone.
  return !RegionCheckApplies(w.startup.ModelLetter, w.startup.Plan.imageMode) ||
         RegionsMatch(w.t, w.image, device, w.startup.Descriptors[device],
                      w.startup.Plan.imageMode);
}
}  // namespace

bool FlashIsTwoMiB(transport::Transport& t, DeviceIndex device) {
  const std::optional<commands::FlashSizeReply> size = commands::ReadFlashSize(t, device);
  // A drive that does not answer the read counts as not 2 MiB, so the flash checks withdraw it.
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
    // An invalid pair on either side refuses the drive even when the identifiers are equal; the
    // first mismatch ends the loop.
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
  // A failed read or a block with no gate character never refuses the drive.
  const std::optional<std::uint8_t> character = block ? block->GateCharacter() : std::nullopt;
  return character && FailsGate(*character);
}

std::string_view UnfitReason(transport::Transport& t, const image::ImageState& image,
                             DeviceIndex device, std::uint8_t letter) {
  // The order here is descriptor, family, flash size, regions, then gate. The first check that
  // fails names the reason.
  const std::optional<commands::DescriptorReply> descriptor =
      commands::ReadVendorDescriptor(t, device);
  if (!descriptor)
    return "it does not answer the vendor descriptor read";
  const ModelFamily* family = FindModelFamily(letter);
  if (family == nullptr)
    return "this program has no upload steps for its model letter";
  if (family->sizedByImage && !FlashIsTwoMiB(t, device))
    return kFlashNotTwoMiB;
  // The image mode comes from the family and the image, not from the start-up plan, so no prepared
  // drive is needed.
  const std::uint8_t imageMode = ImageModeFor(*family, image);
  // The descriptor just read is used here, not the one stored at start-up.
  const CandidateDescriptor d{descriptor->RegionAreaOffset(), descriptor->BlockLength()};
  if (RegionCheckApplies(letter, imageMode) && !RegionsMatch(t, image, device, d, imageMode))
    return kRegionsDiffer;
  if (GateRefuses(t, device))
    return kGateRefuses;
  return {};
}

namespace {

// Withdraws the candidates whose problem (none: empty) the check finds, each recorded as a
// pass that failed its checks; true when the selected drive was among them.
template <typename Check>
bool SkipCandidates(Workflow& w, Check problemOf) {
  StartupState& s = w.startup;
  UpdateState& u = w.update;
  bool selectedWithdrawn = false;
  std::uint8_t kept = 0;
  // Example: list [3,5,8] where 5 fails gives [3,8], so kept ends at 2. Drives before a withdrawn
  // one keep their slots.
  for (std::uint8_t i = 0; i < s.CandidateCount; ++i) {
    const DeviceIndex device = s.CandidateList[i];
    const std::string_view problem = problemOf(device);
    // Once the pass records are full, a failing drive is kept rather than dropped without a
    // record.
    if (problem.empty() || u.PassCount >= u.Passes.size()) {
      s.CandidateList[kept++] = device;
      continue;
    }
    selectedWithdrawn = selectedWithdrawn || device == s.SelectedDevice;
    // Begin and end share one time, since no work was done for the drive.
    const std::uint64_t now = w.window.NowMs();
    u.Passes[u.PassCount++] = {.device = device,
                               .outcome = PassRecord::Outcome::kCheckFailed,
                               .message = std::nullopt,
                               .reason = problem,
                               .beganMs = now,
                               .endedMs = now};
  }
  s.CandidateCount = kept;
  return selectedWithdrawn;
}

}  // namespace

void SkipCandidatesOfAnotherFlashSize(Workflow& w) {
  // This goes by the image's model letter, not start-up's. Without an image-sized family nothing
  // is read.
  const ModelFamily* family = FindModelFamily(w.image.ImageModelLetter);
  if (family == nullptr || !family->sizedByImage)
    return;
  StartupState& s = w.startup;
  const bool selectedWithdrawn = SkipCandidates(w, [&w](DeviceIndex device) {
    return FlashIsTwoMiB(w.t, device) ? std::string_view() : kFlashNotTwoMiB;
  });
  // If every candidate went, the selection stays on the withdrawn drive.
  if (selectedWithdrawn && s.CandidateCount > 0) {
    s.DefaultCandidate = s.CandidateList[0];
    SelectDrive(w, s.DefaultCandidate);
  }
}

bool SkipUnfitCandidates(Workflow& w) {
  const StartupState& s = w.startup;
  // Whether regions apply is settled once before the loop, from the start-up letter and plan.
  const bool regions = RegionCheckApplies(s.ModelLetter, s.Plan.imageMode);
  return SkipCandidates(w, [&w, regions](DeviceIndex device) {
    const StartupState& st = w.startup;
    // Regions are checked before the gate, so a drive failing both is recorded with the regions
    // reason.
    if (regions && !RegionsMatch(w.t, w.image, device, st.Descriptors[device], st.Plan.imageMode))
      return kRegionsDiffer;
    return GateRefuses(w.t, device) ? kGateRefuses : std::string_view();
  });
}

bool WithdrawUnfitCandidates(Workflow& w) {
  StartupState& s = w.startup;
  const DeviceIndex selected = s.SelectedDevice;
  bool selectedWithdrawn = false;
  std::uint8_t kept = 0;
  for (std::uint8_t i = 0; i < s.CandidateCount; ++i) {
    const DeviceIndex device = s.CandidateList[i];
    // Unlike SkipCandidates, a drive withdrawn here gets no pass record.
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
