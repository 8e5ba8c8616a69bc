// The verdict on a drive from its facts alone: every check, its order, and the facts that were
// not read. No bus: the facts are written down as a drive would have answered.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/test_image.h"
#include "update/judge.h"
#include "update/model_families.h"

namespace update {
namespace {

// Pairs the regions check refuses for a 'D' drive, yet an 'M' drive in image mode 1 is updated
// with them, because that letter skips the comparison there.
constexpr commands::RegionPairs kOtherRegion = {commands::RegionPair{0x45, 0xBA},
                                                commands::RegionPair{0x00, 0xFF},
                                                commands::RegionPair{0x00, 0xFF}};

// Builds the text an identifying drive returns: vendor padded to 8, product to 16, then the
// 4-character revision, 28 bytes in all. The revision must have at least four characters, with
// digits at positions 2 and 3.
Identification Identified(std::string_view revision) {
  Identification id;
  const std::string text = std::string("VYK     CD-RW CRX4      ") + std::string(revision);
  id.length = static_cast<std::uint8_t>(text.size());
  std::copy(text.begin(), text.end(), id.text.begin());
  // The family letter is the revision's second character and the number is its last two digits.
  // "DU05" gives 'U' and 5, "DX09" gives 'X' and 9. So a revision whose family differs from the
  // tag's 'U' is updated whatever its number.
  id.familyLetter = static_cast<std::uint8_t>(revision[1]);
  id.revision = static_cast<std::uint8_t>((revision[2] - '0') * 10 + (revision[3] - '0'));
  return id;
}

// A drive of the image's model that answered every read of its checks, and would take it.
DriveFacts Fit(std::string_view revision = "DU05") {
  // Fit fills every fact. A case that leaves a fact at its default stands for a read that was
  // never made.
  DriveFacts f;
  f.identification = Fact<Identification>::Answer(Identified(revision));
  // 'D' matches the first letter of the default tag "DU07", so the image's model row applies.
  f.modelLetter = Fact<std::uint8_t>::Answer('D');
  f.descriptor = Fact<Descriptor>::Answer({0, 0x80});
  f.vendorBlock = Fact<Answered>::Answer({});
  // 'D' is a 2 MiB family whose row checks the size. Half of it (FlashOfOneMiB) is refused.
  f.flashSize = Fact<std::uint32_t>::Answer(kTwoMiBFlash);
  // 'A' passes the gate. Every other letter the cases give, in either case, is refused. An
  // unanswered gate is not a refusal.
  f.gate = Fact<std::uint8_t>::Answer('A');
  f.regions = Fact<commands::RegionPairs>::Answer(tools::kDefaultRegionPairs);
  return f;
}

// The image the facts are judged against comes from tag and signedImage. The expected check is
// given only where the verdict is kCheckFailed and stays kNone otherwise.
struct JudgeCase {
  const char* name;
  std::function<DriveFacts()> facts;
  Verdict verdict;
  Check check = Check::kNone;
  std::string_view tag = "DU07";
  bool signedImage = true;
};

void PrintTo(const JudgeCase& c, std::ostream* out) {
  *out << c.name;
}

class JudgeTest : public testing::TestWithParam<JudgeCase> {};

TEST_P(JudgeTest, GivesTheVerdictOfTheFirstCheckThatRefuses) {
  const JudgeCase& c = GetParam();
  tools::TestSlots slots;
  // Each case builds its own image, so a case with another tag or image mode does not affect the
  // rest.
  image::ImageState image = tools::MakeTestImageState(
      slots, tools::TestImageOptions{.tag = c.tag, .isSigned = c.signedImage});
  // Decoding the tag before judging gives Judge the image's model letter and version to compare
  // with.
  image::DecodeVersionTag(image);
  // The factory runs once per case, so every case starts from fresh facts.
  const Judgement judged = Judge(c.facts(), image, ModelFamilies());
  // Compared by name, so a failure prints readable verdicts instead of enum values.
  EXPECT_EQ(VerdictName(judged.verdict), std::string(VerdictName(c.verdict)));
  // The check must match too, so an earlier check that refuses for the wrong reason fails the
  // case.
  EXPECT_EQ(judged.check, c.check);
  // A refusal always says why; a verdict on the version or the model never does.
  EXPECT_EQ(judged.reason.empty(),
            c.verdict != Verdict::kCheckFailed && c.verdict != Verdict::kBusy);
}

// Captures the change and the revision by value and returns a factory. Each call rebuilds
// Fit(revision) and then applies the one change.
template <typename Change>
std::function<DriveFacts()> FitBut(Change change, std::string_view revision = "DU05") {
  return [change, revision] {
    DriveFacts f = Fit(revision);
    change(f);
    return f;
  };
}

INSTANTIATE_TEST_SUITE_P(
    Facts, JudgeTest,
    testing::Values(
        JudgeCase{"Fit", [] { return Fit(); }, Verdict::kUpdate},
        JudgeCase{"SameRevision", [] { return Fit("DU07"); }, Verdict::kSameVersion},
        JudgeCase{"NewerOnTheDrive", [] { return Fit("DU09"); }, Verdict::kOlderVersion},
        JudgeCase{"OtherFamilyOlderNumber", [] { return Fit("DX03"); }, Verdict::kUpdate},
        JudgeCase{"OtherFamilyNewerNumber", [] { return Fit("DX09"); }, Verdict::kUpdate},
        JudgeCase{"HeldElsewhere", FitBut([](DriveFacts& f) { f.heldElsewhere = true; }),
                  Verdict::kBusy},
        JudgeCase{"SaysNothing", FitBut([](DriveFacts& f) {
                    // Neither identification read answers, which gives kNoAnswer. Losing only one
                    // of them gives kUpdate or kNotThisModel instead.
                    f.identification = Fact<Identification>::NoAnswer();
                    f.modelLetter = Fact<std::uint8_t>::NoAnswer();
                  }),
                  Verdict::kNoAnswer},
        // Identification is by the vendor's own read: a drive that does not answer INQUIRY is
        // still updated, without a question about its revision.
        JudgeCase{"NoInquiryButOfThisModel",
                  FitBut([](DriveFacts& f) { f.identification = Fact<Identification>::NoAnswer(); },
                         "DU07"),
                  Verdict::kUpdate},
        JudgeCase{"IdentifiesButNoVendorRead",
                  FitBut([](DriveFacts& f) { f.modelLetter = Fact<std::uint8_t>::NoAnswer(); }),
                  Verdict::kNotThisModel},
        JudgeCase{"LowerCaseLetter",
                  FitBut([](DriveFacts& f) { f.modelLetter = Fact<std::uint8_t>::Answer('d'); }),
                  Verdict::kNotThisModel},
        JudgeCase{"OtherModel", FitBut([](DriveFacts& f) {
                    // With another letter the descriptor is never judged. The missing descriptor
                    // yields kNotThisModel, not a kDescriptor failure, because the model is
                    // decided first.
                    f.modelLetter = Fact<std::uint8_t>::Answer('B');
                    f.descriptor = Fact<Descriptor>::NoAnswer();
                  }),
                  Verdict::kNotThisModel},
        JudgeCase{"NoDescriptor",
                  FitBut([](DriveFacts& f) { f.descriptor = Fact<Descriptor>::NoAnswer(); }),
                  Verdict::kCheckFailed, Check::kDescriptor},
        // The block read with the length start-up asks of every drive of the model.
        JudgeCase{"NoBlockAtTheRunsLength",
                  FitBut([](DriveFacts& f) { f.vendorBlock = Fact<Answered>::NoAnswer(); }),
                  Verdict::kCheckFailed, Check::kVendorBlock},
        JudgeCase{"NoRowForTheImagesLetter",
                  FitBut([](DriveFacts& f) { f.modelLetter = Fact<std::uint8_t>::Answer('Q'); }),
                  Verdict::kCheckFailed, Check::kFamily, "QU07"},
        JudgeCase{"FlashOfOneMiB", FitBut([](DriveFacts& f) {
                    // 1 MiB, half the 2 MiB the image's family expects.
                    f.flashSize = Fact<std::uint32_t>::Answer(0x100000);
                  }),
                  Verdict::kCheckFailed, Check::kFlashSize},
        JudgeCase{"FlashSizeUnanswered",
                  FitBut([](DriveFacts& f) { f.flashSize = Fact<std::uint32_t>::NoAnswer(); }),
                  Verdict::kCheckFailed, Check::kFlashSize},
        // A family whose parameters are fixed does not look at the size.
        JudgeCase{"FlashOfAnotherSizeForAFixedFamily",
                  [] {
                    // 'U' has fixed parameters, so neither the 1 MiB size nor the regions reset to
                    // unread stops the update against "UU07".
                    DriveFacts f = Fit("UU05");
                    f.modelLetter = Fact<std::uint8_t>::Answer('U');
                    f.flashSize = Fact<std::uint32_t>::Answer(0x100000);
                    f.regions = {};
                    return f;
                  },
                  Verdict::kUpdate, Check::kNone, "UU07"},
        JudgeCase{"OtherRegion", FitBut([](DriveFacts& f) {
                    // Regions answered but different from the default pairs the image carries.
                    f.regions = Fact<commands::RegionPairs>::Answer(kOtherRegion);
                  }),
                  Verdict::kCheckFailed, Check::kRegions},
        JudgeCase{"RegionsUnanswered", FitBut([](DriveFacts& f) {
                    // Unlike the gate, regions that do not answer count as a refusal.
                    f.regions = Fact<commands::RegionPairs>::NoAnswer();
                  }),
                  Verdict::kCheckFailed, Check::kRegions},
        JudgeCase{"InvalidRegionPair", FitBut([](DriveFacts& f) {
                    // Only the check byte of the third pair changes, and that alone is enough for
                    // the regions check to refuse.
                    commands::RegionPairs pairs = tools::kDefaultRegionPairs;
                    pairs[2].check = 0x00;
                    f.regions = Fact<commands::RegionPairs>::Answer(pairs);
                  }),
                  Verdict::kCheckFailed, Check::kRegions},
        // The letters whose drives carry no identifiers worth comparing in image mode 1.
        JudgeCase{"OtherRegionWhereNotCompared",
                  [] {
                    // 'M' with a signed "MU07" image is image mode 1, where this letter's regions
                    // are not compared.
                    DriveFacts f = Fit("MU05");
                    f.modelLetter = Fact<std::uint8_t>::Answer('M');
                    f.regions = Fact<commands::RegionPairs>::Answer(kOtherRegion);
                    return f;
                  },
                  Verdict::kUpdate, Check::kNone, "MU07"},
        JudgeCase{"GateRefuses",
                  FitBut([](DriveFacts& f) { f.gate = Fact<std::uint8_t>::Answer('x'); }),
                  Verdict::kCheckFailed, Check::kGate},
        JudgeCase{"GateUnanswered",
                  FitBut([](DriveFacts& f) { f.gate = Fact<std::uint8_t>::NoAnswer(); }),
                  Verdict::kUpdate},
        // The order: the first check that refuses names the verdict.
        JudgeCase{"BlockBeforeFlash", FitBut([](DriveFacts& f) {
                    // Both facts are missing. The vendor block is named because it is checked
                    // before the flash size.
                    f.vendorBlock = Fact<Answered>::NoAnswer();
                    f.flashSize = Fact<std::uint32_t>::NoAnswer();
                  }),
                  Verdict::kCheckFailed, Check::kVendorBlock},
        JudgeCase{"FlashBeforeRegionsAndGate", FitBut([](DriveFacts& f) {
                    // Flash, regions and gate would each refuse. The flash size is named as the
                    // earliest of the three.
                    f.flashSize = Fact<std::uint32_t>::Answer(0x100000);
                    f.regions = Fact<commands::RegionPairs>::Answer(kOtherRegion);
                    f.gate = Fact<std::uint8_t>::Answer('N');
                  }),
                  Verdict::kCheckFailed, Check::kFlashSize},
        JudgeCase{"RegionsBeforeGate", FitBut([](DriveFacts& f) {
                    // Both would refuse. The regions check comes before the gate.
                    f.regions = Fact<commands::RegionPairs>::Answer(kOtherRegion);
                    f.gate = Fact<std::uint8_t>::Answer('-');
                  }),
                  Verdict::kCheckFailed, Check::kRegions},
        JudgeCase{"ChecksBeforeTheVersion",
                  FitBut([](DriveFacts& f) { f.gate = Fact<std::uint8_t>::Answer('J'); }, "DU07"),
                  Verdict::kCheckFailed, Check::kGate},
        // What was not read is not judged: each step judges what it has read so far.
        JudgeCase{"OnlyTheLetter",
                  [] {
                    // Only the letter is read, so there is nothing further to refuse.
                    DriveFacts f;
                    f.modelLetter = Fact<std::uint8_t>::Answer('D');
                    return f;
                  },
                  Verdict::kUpdate},
        JudgeCase{"OnlyTheGate",
                  [] {
                    // The gate is judged even though no letter or identification was read.
                    DriveFacts f;
                    f.gate = Fact<std::uint8_t>::Answer('n');
                    return f;
                  },
                  Verdict::kCheckFailed, Check::kGate},
        JudgeCase{"OnlyAFlashSize",
                  [] {
                    // 4 MiB is refused with no letter read. The size is judged against the image's
                    // model 'D'.
                    DriveFacts f;
                    f.flashSize = Fact<std::uint32_t>::Answer(0x400000);
                    return f;
                  },
                  Verdict::kCheckFailed, Check::kFlashSize}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace update
