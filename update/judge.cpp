/*
 * Decides a drive's verdict from its read facts against the image and a family table, and sends
 * nothing. Judge runs the checks in a fixed order: held, model letter, descriptor, vendor block,
 * family, flash size, regions, gate. It stops at the first refusal and passes over any check whose
 * fact was never asked. A drive that passes them all gets the version comparison. The Needs
 * helpers tell callers which reads a check will look at, and VerdictName gives a verdict's script
 * word.
 */
#include "update/judge.h"

#include <array>

#include "image/header.h"
#include "update/model_families.h"
#include "update/workflow.h"

namespace update {
namespace {

struct VerdictRow {
  Verdict verdict;
  const char* name;
};

// VerdictName indexes this table by the enumerator's value, so the rows must stay in the
// enumeration's order; the assertion below checks only the count.
constexpr std::array kVerdictNames = {
    VerdictRow{Verdict::kUpdate, "update"},
    VerdictRow{Verdict::kSameVersion, "same-version"},
    VerdictRow{Verdict::kOlderVersion, "older-version"},
    VerdictRow{Verdict::kNotThisModel, "not-this-model"},
    VerdictRow{Verdict::kCheckFailed, "check-failed"},
    VerdictRow{Verdict::kNoAnswer, "no-answer"},
    VerdictRow{Verdict::kBusy, "busy"},
};
static_assert(kVerdictNames.size() == static_cast<std::size_t>(Verdict::kBusy) + 1);

constexpr std::string_view kGateCharacters = "NnJjXx-";

// Every refusal is kCheckFailed with the check named. The reason is kept as a view, so only text
// that outlives the Judgement, such as a literal, may be passed.
Judgement Refused(Check check, std::string_view reason) {
  return {Verdict::kCheckFailed, check, reason};
}

// The first row whose letters hold the byte, compared raw; null when no row does.
const ModelFamily* FamilyOf(std::span<const ModelFamily> families, std::uint8_t letter) {
  for (const ModelFamily& f : families) {
    if (f.letters.find(static_cast<char>(letter)) != std::string_view::npos)
      return &f;
  }
  return nullptr;
}

bool RegionsMatch(const DriveFacts& facts, const image::ImageState& image, std::uint8_t imageMode) {
  if (!facts.regions.Answered())
    return false;
  // Without an answered descriptor, the image's region area is taken at offset 0.
  const std::uint32_t offset = facts.descriptor.Answered() ? facts.descriptor->regionAreaOffset : 0;
  const image::RegionPairs mine = image::ImageRegionPairs(image, imageMode, offset);
  // Every pair must be valid on both sides and carry the same id. One invalid or differing pair
  // refuses the drive, and an unanswered region read never matches.
  for (std::size_t i = 0; i < image::kRegionPairCount; ++i) {
    const image::RegionPair theirs = (*facts.regions)[i];
    if (!image::IsValid(theirs) || !image::IsValid(mine[i]) || theirs.id != mine[i].id)
      return false;
  }
  return true;
}

// Whether the region identifiers of a drive of the image's model are compared with the
// image's, in the mode its family takes the image in.
bool RegionCheckApplies(const ModelFamily& family, const image::ImageState& image) {
  return RegionCheckApplies(family, image.ImageModelLetter, ImageModeFor(family, image));
}

// The drives that pass the model check are of the image's model letter: its row is theirs.
const ModelFamily* FamilyOf(std::span<const ModelFamily> families, const image::ImageState& image) {
  return FamilyOf(families, image.ImageModelLetter);
}

// The revision against the image's, within the image's own family; any other family's drive
// takes it without a question.
Verdict VersionVerdict(const DriveFacts& facts, const image::ImageState& image) {
  if (!facts.identification.Answered())
    return Verdict::kUpdate;
  const Identification& id = *facts.identification;
  if (id.familyLetter != image.ImageFamilyLetter || image.ImageRevision > id.revision)
    return Verdict::kUpdate;
  // Worked: image revision 5 against drive revision 3 is an update, 5 against 5 is the same
  // version, and 3 against 5 is older. A different family letter or an unanswered identification
  // gives an update whatever the numbers.
  return image.ImageRevision < id.revision ? Verdict::kOlderVersion : Verdict::kSameVersion;
}

}  // namespace

const char* VerdictName(Verdict verdict) {
  return kVerdictNames[static_cast<std::size_t>(verdict)].name;
}

bool NeedsFlashSize(const image::ImageState& image, std::span<const ModelFamily> families) {
  const ModelFamily* family = FamilyOf(families, image);
  return family != nullptr && family->sizedByImage;
}

bool NeedsRegions(const image::ImageState& image, std::span<const ModelFamily> families) {
  const ModelFamily* family = FamilyOf(families, image);
  return family != nullptr && RegionCheckApplies(*family, image);
}

bool FailsGate(std::uint8_t character) {
  return kGateCharacters.find(static_cast<char>(character)) != std::string_view::npos;
}

Judgement Judge(const DriveFacts& facts, const image::ImageState& image,
                std::span<const ModelFamily> families) {
  // Tested before every other fact, so a held drive is busy whatever else was recorded for it.
  if (facts.heldElsewhere)
    return {Verdict::kBusy, Check::kNone, "another program holds it"};

  // Who it is: the vendor's own drive-information read decides, whether or not the standard
  // identification answered.
  if (facts.modelLetter.Unanswered()) {
    // When both are unanswered the verdict is kNoAnswer. An identification that answered or was
    // never asked gives kNotThisModel.
    return {facts.identification.Unanswered() ? Verdict::kNoAnswer : Verdict::kNotThisModel,
            Check::kNone,
            {}};
  }
  // An unasked model letter passes on to the checks below.
  if (facts.modelLetter.Answered() && *facts.modelLetter != image.ImageModelLetter)
    return {Verdict::kNotThisModel, Check::kNone, {}};

  if (facts.descriptor.Unanswered())
    return Refused(Check::kDescriptor, "it does not answer the vendor descriptor read");
  if (facts.vendorBlock.Unanswered()) {
    return Refused(Check::kVendorBlock,
                   "it does not answer its block read with the length that start-up asks of "
                   "every drive of its model (the last one's)");
  }

  const ModelFamily* family = FamilyOf(families, image);
  // A missing row refuses only a drive whose letter answered. With the letter unasked, the
  // family-based checks below are skipped.
  if (facts.modelLetter.Answered() && family == nullptr)
    return Refused(Check::kFamily, "this program has no upload steps for its model letter");
  // Once asked, an unanswered flash size refuses just as a wrong one does; only exactly 0x200000
  // passes.
  if (family != nullptr && family->sizedByImage && facts.flashSize.Asked() &&
      !(facts.flashSize.Answered() && *facts.flashSize == kTwoMiBFlash)) {
    return Refused(Check::kFlashSize, "its flash is not 2 MiB");
  }
  if (family != nullptr && facts.regions.Asked() && RegionCheckApplies(*family, image) &&
      !RegionsMatch(facts, image, ImageModeFor(*family, image))) {
    return Refused(Check::kRegions, "its region identifiers differ from the firmware's");
  }
  // Unlike the flash size, an unanswered gate read passes; only an answered character from the
  // list refuses.
  if (facts.gate.Answered() && FailsGate(*facts.gate))
    return Refused(Check::kGate, "its block 7 marks a drive that this firmware must not go to");

  return {VersionVerdict(facts, image), Check::kNone, {}};
}

}  // namespace update
