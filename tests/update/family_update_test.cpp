// A complete update of one drive of each model family group, in both image modes of the
// 2 MiB families: the messages, the flash, the drive list and the way out.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/family_rows.h"
#include "tests/update/scenario.h"

namespace scenario {
namespace {

struct FamilyCase {
  const char* name;
  char letter;
  bool signedImage;
  image::Slot slot;
  // The flash range the drive programs.
  std::uint32_t from;
  std::uint32_t to;
  int finalPosition;
};

void PrintTo(const FamilyCase& c, std::ostream* os) {
  *os << c.name;
}

class FamilyUpdateTest : public ::testing::TestWithParam<FamilyCase> {};

TEST_P(FamilyUpdateTest, UpdatesTheDriveAndReportsSuccess) {
  const FamilyCase& c = GetParam();
  const std::string tag = std::string(1, c.letter) + "U07";
  const std::string oldRevision = std::string(1, c.letter) + "U05";
  Scenario s(tools::TestImageOptions{.tag = tag, .isSigned = c.signedImage});
  const DriveConfig drive = VykDrive(c.letter, oldRevision.c_str());
  s.Drive(0, 0, drive).Answer(ModalResult::kYes).ClickUpdateAt().Answer(ModalResult::kOk);

  EXPECT_EQ(s.Run(), 0);
  EXPECT_EQ(s.Messages(), (std::vector<Shown>{{Message::kRightsPrompt, ModalResult::kYes},
                                              {Message::kCompleted, ModalResult::kOk}}));
  EXPECT_TRUE(s.FlashHolds(0, 0, c.slot, c.from, c.to));
  EXPECT_FALSE(s.DriveAt(0, 0).state().bricked);
  EXPECT_EQ(s.DriveAt(0, 0).state().revision, tag);
  EXPECT_EQ(s.Control("cbDrv").items, std::vector<std::string>{ListText(drive, tag)});
  EXPECT_EQ(s.Control("cbDrv").itemIndex, 0);
  EXPECT_TRUE(s.Control("cbDrv").focused);
  EXPECT_EQ(s.Control("ProgressBar1").position, c.finalPosition);
  EXPECT_EQ(s.Control("ProgressBar1").max, 60);
  EXPECT_FALSE(s.Control("bbFlash").enabled);
  EXPECT_FALSE(s.AnyViolation());
  EXPECT_EQ(s.os.releases(), 1u);
  EXPECT_EQ(s.os.LoadedCount(), 0u);
}

constexpr std::uint32_t kImageEnd = 0xC3D7F;

const FamilyCase kFamilyCases[] = {
    {"MF", 'M', true, image::Slot::A, 0, 0x20000, 60},
    {"WC", 'C', true, image::Slot::A, 0, 0x10000, 60},
    {"UAGRJ", 'G', true, image::Slot::A, 0, 0x80000, 60},
    {"H", 'H', true, image::Slot::A, 0, 0x100000, 60},
    {"E", 'E', true, image::Slot::A, 0x1000, 0x20000, 60},
    {"NSV", 'S', true, image::Slot::A, 0x2000, 0x40000, 60},
    {"BDL_Signed", 'D', true, image::Slot::B, 0, kImageEnd, 60},
    {"BDL_Unsigned", 'L', false, image::Slot::A, 0, kImageEnd, 60},
};

INSTANTIATE_TEST_SUITE_P(EveryFamily, FamilyUpdateTest, ::testing::ValuesIn(kFamilyCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The cases above carry their own expectations; a row added to the family table without a case
// here is named. A 2 MiB family needs a case in each image mode.
TEST(FamilyTable, EveryRowHasAnUpdateCase) {
  const auto missing = testing_support::FamilyRowsWithoutCase([](std::string_view letters,
                                                                 bool signedImage) {
    return std::any_of(std::begin(kFamilyCases), std::end(kFamilyCases), [&](const FamilyCase& c) {
      return c.signedImage == signedImage && letters.find(c.letter) != std::string_view::npos;
    });
  });
  EXPECT_EQ(missing, std::vector<std::string>{}) << "families without an update case";
}

// B, D, L send the image with its header, C3D7Fh bytes, rounded up to an even length: 24 whole
// chunks and a last piece of 3D80h at C0000h, in either image mode. No data-out is odd.
class WholeImageTest : public ::testing::TestWithParam<bool> {};

TEST_P(WholeImageTest, GoesOutInEvenPiecesEndingWithTheRoundedRest) {
  Scenario s(tools::TestImageOptions{.tag = "BU07", .isSigned = GetParam()});
  s.Drive(0, 0, VykDrive('B', "BU05")).Answer(ModalResult::kYes).ClickUpdateAt();
  s.Answer(ModalResult::kOk);

  EXPECT_EQ(s.Run(), 0);
  for (const auto& e : s.Trace()) {
    if (e.direction == aspi::sim::Direction::Out) {
      EXPECT_EQ(e.length % 2, 0u) << e.length;
    }
  }
  const auto writes = s.Sent(CommandKind::WriteBufferChunk);
  ASSERT_EQ(writes.size(), 25u);
  const auto& last = writes.back();
  const std::uint32_t address = static_cast<std::uint32_t>(last.cdb[4]) << 24 |
                                static_cast<std::uint32_t>(last.cdb[5]) << 16 |
                                static_cast<std::uint32_t>(last.cdb[6]) << 8 | last.cdb[7];
  EXPECT_EQ(address, 0xC0000u);
  EXPECT_EQ(last.length, 0x3D80u);
  EXPECT_EQ(last.cdb[8] << 8 | last.cdb[9], 0x3D80);
}

INSTANTIATE_TEST_SUITE_P(BothImageModes, WholeImageTest, ::testing::Bool(), [](const auto& info) {
  return std::string(info.param ? "ImageMode2" : "ImageMode1");
});

}  // namespace
}  // namespace scenario
