// Several drives: the order of the passes, drives of other makers among them, the version
// questions, and the checks that keep firmware from a drive that would not take it.
#include <gtest/gtest.h>

#include "tests/update/scenario.h"

namespace scenario {
namespace {

using aspi::sim::FailWithSense;
namespace sense = aspi::sim::sense;

// The devices that received commits, in order, as adapter * 256 + target.
std::vector<int> CommitOrder(const Scenario& s) {
  // Only commit commands are collected, so a drive that got chunks but no commit is absent, and
  // the vector keeps the order in which Sent returns them.
  std::vector<int> order;
  for (const auto& e : s.Sent(CommandKind::CommitFlash))
    order.push_back(e.adapter * 256 + e.target);
  return order;
}

// Five devices on two adapters: three matching drives, another maker's drive at 0:1 and a hard
// disk at 0:3. Only the three matching drives get commits, and the expected order 0x100, 0x002,
// 0x000 runs from the highest adapter and target down to 0:0.
TEST(CandidatesTest, EveryMatchingDriveIsUpdatedFromTheLastToTheFirst) {
  Scenario s;
  const DriveConfig vyk = VykDrive('D', "DU05");
  // The hard disk never reaches the drive list (four entries for five devices), while the other
  // maker's drive keeps its slot between the matching ones.
  s.Drive(0, 0, vyk).Drive(0, 1, OtherMakersDrive()).Drive(0, 2, vyk).Drive(0, 3, HardDisk());
  // Every matching drive starts at DU05, below the image's DU07, so no version question comes
  // between the start-up Yes and the completion Ok.
  s.Drive(1, 0, vyk).Answer(ModalResult::kYes).ClickUpdateAt().Answer(ModalResult::kOk);

  EXPECT_EQ(s.Run(), 0);
  EXPECT_EQ(s.Messages(), (std::vector<Shown>{kPromptYes, kCompleted}));
  EXPECT_EQ(CommitOrder(s), (std::vector<int>{0x100, 0x002, 0x000}));
  // Each of the three matching drives, on either adapter, must end on the image's revision.
  for (auto [a, t] : {std::pair{0, 0}, {0, 2}, {1, 0}}) {
    EXPECT_EQ(s.DriveAt(a, t).state().revision, "DU07");
  }
  EXPECT_EQ(s.DriveAt(0, 1).state().resets, 0u);  // the other maker's drive got nothing
  const auto& list = s.Control("cbDrv");
  // Matching entries show DU07 after the run, while the other maker's entry keeps its own 1.02.
  EXPECT_EQ(list.items,
            (std::vector<std::string>{ListText(vyk, "DU07"), ListText(OtherMakersDrive(), "1.02"),
                                      ListText(vyk, "DU07"), ListText(vyk, "DU07")}));
  EXPECT_EQ(list.itemIndex, 0);  // the first entry is the last one processed
}

// The first Inquiry to target 0 fails, so the other maker's drive cannot be identified. It still
// holds list slot 0, the matching drive stays at slot 1, and only target 1 (0x001) is committed.
TEST(CandidatesTest, ADeviceThatDoesNotSayWhoItIsKeepsItsPlaceInTheList) {
  Scenario s;
  s.Drive(0, 0, OtherMakersDrive()).Drive(0, 1, VykDrive('D', "DU05"));
  // The lambda runs at once and builds the fault in place: FailWithSense sets kind, occurrence and
  // sense, and the target is narrowed to 0 afterwards.
  s.Fault([] {
    auto f = FailWithSense(CommandKind::Inquiry, 1, sense::kInvalidFieldInCdb);
    f.target = 0;
    return f;
  }());
  s.Answer(ModalResult::kYes).ClickUpdateAt().Answer(ModalResult::kOk);

  EXPECT_EQ(s.Run(), 0);
  EXPECT_EQ(s.Messages(), (std::vector<Shown>{kPromptYes, kCompleted}));
  EXPECT_EQ(s.Control("cbDrv").items.size(), 2u);
  EXPECT_EQ(s.Control("cbDrv").items[1], ListText(VykDrive('D', ""), "DU07"));
  EXPECT_EQ(CommitOrder(s), std::vector<int>{0x001});
}

// One row of the version table: the revision the drive reports, and the questions with their
// answers expected between the start-up prompt and the completion box.
struct VersionCase {
  const char* name;
  const char* driveRevision;
  std::vector<Shown> questions;
};

void PrintTo(const VersionCase& c, std::ostream* os) {
  *os << c.name;
}

class VersionTest : public ::testing::TestWithParam<VersionCase> {};

// DU09 is asked about as older and DU07 as the same, while DU05 and a revision of another family
// (DX09) go ahead without a question. Each question is answered Yes, so every row ends on DU07.
TEST_P(VersionTest, AsksBeforeAnOlderOrTheSameRevisionOfItsFamily) {
  const VersionCase& c = GetParam();
  Scenario s;
  s.Drive(0, 0, VykDrive('D', c.driveRevision)).Answer(ModalResult::kYes).ClickUpdateAt();
  // Answers are queued in the order the boxes appear, so the question answers sit between the
  // start-up Yes and the final Ok.
  for (const Shown& q : c.questions)
    s.Answer(q.answer);
  s.Answer(ModalResult::kOk);

  EXPECT_EQ(s.Run(), 0);
  // The expected list is built around the row's questions; an empty list reduces it to the prompt
  // followed by the completion box.
  std::vector<Shown> expected{kPromptYes};
  expected.insert(expected.end(), c.questions.begin(), c.questions.end());
  expected.push_back(kCompleted);
  EXPECT_EQ(s.Messages(), expected);
  EXPECT_EQ(s.DriveAt(0, 0).state().revision, "DU07");
}

INSTANTIATE_TEST_SUITE_P(
    EveryComparison, VersionTest,
    ::testing::Values(VersionCase{"Older", "DU09", {{Message::kOlderFirmware, ModalResult::kYes}}},
                      VersionCase{"Same", "DU07", {{Message::kSameFirmware, ModalResult::kYes}}},
                      VersionCase{"Newer", "DU05", {}}, VersionCase{"OtherFamily", "DX09", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Passes run from the last drive to the first. 0:1 at DU05 is updated without a question, then 0:0
// at DU09 asks the older-firmware question, and No ends the run: no chunk goes to target 0 and no
// completion box follows.
TEST(CandidatesTest, NoOnTheSecondPassLeavesTheFirstDriveUpdated) {
  Scenario s;
  s.Drive(0, 0, VykDrive('D', "DU09")).Drive(0, 1, VykDrive('D', "DU05"));
  // No Ok is queued, because after the No no further box is expected.
  s.Answer(ModalResult::kYes).ClickUpdateAt().Answer(ModalResult::kNo);

  EXPECT_EQ(s.Run(), 0);
  EXPECT_EQ(s.Messages(),
            (std::vector<Shown>{kPromptYes, {Message::kOlderFirmware, ModalResult::kNo}}));
  EXPECT_EQ(s.DriveAt(0, 1).state().revision, "DU07");
  EXPECT_EQ(s.DriveAt(0, 0).state().revision, "DU09");
  EXPECT_EQ(s.Sent(CommandKind::WriteBufferChunk, 0).size(), 0u);
  EXPECT_EQ(s.os.releases(), 1u);
}

// A failed identification at the start of a pass must not leave the previous drive's
// revision in place of its own.
TEST(CandidatesTest, EachPassJudgesItsOwnDrive) {
  Scenario s;
  // Target 1 at DU09 is processed first and asks the older-firmware question. Target 0 at DU05
  // must then go ahead without asking, so the expected messages hold exactly one question. A DU09
  // carried over from target 1 would make target 0 ask again.
  s.Drive(0, 0, VykDrive('D', "DU05")).Drive(0, 1, VykDrive('D', "DU09"));
  auto f = FailWithSense(CommandKind::Inquiry, 2, sense::kInvalidFieldInCdb);
  f.target = 0;  // its drive-list read, then the read at the start of its pass
  // The answers cover, in order, the start-up prompt, target 1's older-firmware question and the
  // completion box.
  s.Fault(f)
      .Answer(ModalResult::kYes)
      .ClickUpdateAt()
      .Answer(ModalResult::kYes)
      .Answer(ModalResult::kOk);

  EXPECT_EQ(s.Run(), 0);
  EXPECT_EQ(
      s.Messages(),
      (std::vector<Shown>{kPromptYes, {Message::kOlderFirmware, ModalResult::kYes}, kCompleted}));
}

// The selected drive is withdrawn and the second drive takes over the selection, then fails
// its own capability check: start-up ends as that check's failure does, and the Update click
// flashes nothing.
struct TakeOverCase {
  const char* name;
  CommandKind kind;
  std::uint32_t occurrence;  // of that kind on the second drive
};

void PrintTo(const TakeOverCase& c, std::ostream* os) {
  *os << c.name;
}

class TakeOverTest : public ::testing::TestWithParam<TakeOverCase> {};

// 0:0 is withdrawn, so the selection moves to 0:1. The fault then breaks 0:1's check, which shows
// kNoVendorSupport during start-up and kModelMismatch after the click, and no chunk or commit is
// ever sent.
TEST_P(TakeOverTest, ADriveThatFailsItsCheckAfterTakingOverIsNeverFlashed) {
  Scenario s;
  DriveConfig withdrawn = VykDrive('D', "DU05");
  withdrawn.regionPairs = {0x45, 0xBA, 0x00, 0xFF, 0x00, 0xFF};
  aspi::sim::Fault fault =
      FailWithSense(GetParam().kind, GetParam().occurrence, sense::kInvalidFieldInCdb);
  // Only target 1's reads fail; the withdrawn drive's reads are answered normally.
  fault.target = 1;
  s.Drive(0, 0, withdrawn).Drive(0, 1, VykDrive('D', "DU05")).Fault(fault);
  // The Ok before the click answers the start-up failure box, and the Ok after it answers the box
  // the click brings.
  s.Answer(ModalResult::kYes).Answer(ModalResult::kOk).ClickUpdateAt().Answer(ModalResult::kOk);

  EXPECT_EQ(s.Run(), 0);
  EXPECT_EQ(s.Messages(), (std::vector<Shown>{kPromptYes,
                                              {Message::kNoVendorSupport, ModalResult::kOk},
                                              {Message::kModelMismatch, ModalResult::kOk}}));
  // The selection stays at index 1 on the drive that took over, even though that drive was never
  // flashed.
  EXPECT_EQ(s.Control("cbDrv").itemIndex, 1);
  EXPECT_TRUE(s.Sent(CommandKind::WriteBufferChunk).empty());
  EXPECT_TRUE(s.Sent(CommandKind::CommitFlash).empty());
  EXPECT_EQ(s.DriveAt(0, 1).state().revision, "DU05");
}

// The second drive's block is read for the gate and the regions, then for its capability
// check; its drive information once in the scan, then in the check.
INSTANTIATE_TEST_SUITE_P(
    EitherRead, TakeOverTest,
    ::testing::Values(TakeOverCase{"BlockReadFails", CommandKind::ReadVendorBlock, 3},
                      TakeOverCase{"DriveInfoFails", CommandKind::ReadDriveInfo, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// setup edits the two copies of the base drive before they are placed. letter and signedImage
// choose the family and the image mode, and faults are added after the click is queued.
struct WithdrawCase {
  const char* name;
  std::function<void(DriveConfig& selected, DriveConfig& other)> setup;
  std::vector<int> updated;  // as adapter * 256 + target
  // The drive-list index expected to be selected after the run.
  int selectedAtEnd;
  char letter = 'D';
  bool signedImage = true;
  std::vector<aspi::sim::Fault> faults = {};
};

void PrintTo(const WithdrawCase& c, std::ostream* os) {
  *os << c.name;
}

class WithdrawTest : public ::testing::TestWithParam<WithdrawCase> {};

TEST_P(WithdrawTest, ADriveThatWouldNotTakeTheImageIsNeverSentIt) {
  const WithdrawCase& c = GetParam();
  // Both drives start at the family's U05 and the image carries U07, so reaching the tag means the
  // drive was updated.
  const std::string tag = std::string(1, c.letter) + "U07";
  Scenario s(tools::TestImageOptions{.tag = tag, .isSigned = c.signedImage});
  DriveConfig first = VykDrive(c.letter, (std::string(1, c.letter) + "U05").c_str());
  DriveConfig second = first;
  c.setup(first, second);
  s.Drive(0, 0, first).Drive(0, 1, second).Answer(ModalResult::kYes).ClickUpdateAt();
  for (const aspi::sim::Fault& f : c.faults)
    s.Fault(f);
  s.Answer(ModalResult::kOk);

  EXPECT_EQ(s.Run(), 0);
  // The closing box is kNoMatch exactly when the row expects no drive to be updated.
  const Message ending = c.updated.empty() ? Message::kNoMatch : Message::kCompleted;
  EXPECT_EQ(s.Messages(), (std::vector<Shown>{kPromptYes, {ending, ModalResult::kOk}}));
  // Commits and finish commands are summed, one ending command per updated drive, and compared
  // with the number of expected targets.
  EXPECT_EQ(CommitOrder(s).size() + s.Sent(CommandKind::FinishFlash).size(), c.updated.size());
  for (int target : {0, 1}) {
    // updated holds adapter * 256 + target values; on adapter 0 they equal the target, so the
    // target is searched for directly.
    const bool wanted = std::find(c.updated.begin(), c.updated.end(), target) != c.updated.end();
    EXPECT_EQ(s.DriveAt(0, target).state().revision == tag, wanted) << target;
    if (!wanted) {
      // A drive that is not updated must have received no chunk at all, not just kept its
      // revision.
      EXPECT_EQ(s.Sent(CommandKind::WriteBufferChunk, target).size(), 0u) << target;
    }
  }
  EXPECT_EQ(s.Control("cbDrv").itemIndex, c.selectedAtEnd);
}

// The second drive ends every block read with good status after its first eight bytes: the
// first drive's block, read just before, is still in the buffer behind them.
aspi::sim::Fault SecondDriveAnswersBlockReadsShort() {
  aspi::sim::Fault f = aspi::sim::GoodWithBytes(CommandKind::ReadVendorBlock, 0, 8);
  f.target = 1;
  return f;
}

// In most rows the other drive (target 1) is withdrawn and target 0 is updated and stays selected.
// When the selected drive is broken, target 1 is updated and takes index 1. The W row with an
// unsigned image has no region check, so both are updated, 1 before 0.
INSTANTIATE_TEST_SUITE_P(
    EveryCheck, WithdrawTest,
    ::testing::Values(
        WithdrawCase{"OtherDriveFlashNotTwoMiB",
                     [](DriveConfig&, DriveConfig& o) { o.flashSize = 0x100000; },
                     {0},
                     0},
        WithdrawCase{"OtherDriveFailsTheGate",
                     [](DriveConfig&, DriveConfig& o) { o.regionCharacter = 'X'; },
                     {0},
                     0},
        WithdrawCase{"OtherDriveOfAnotherRegion",
                     [](DriveConfig&, DriveConfig& o) { o.regionPairs = kOtherRegion; },
                     {0},
                     0},
        WithdrawCase{"OtherDriveOfAnotherRegionAnsweringShort",
                     [](DriveConfig&, DriveConfig& o) { o.regionPairs = kOtherRegion; },
                     {0},
                     0,
                     'D',
                     true,
                     {SecondDriveAnswersBlockReadsShort()}},
        WithdrawCase{"OtherDriveBlockTooShortForItsRegion",
                     [](DriveConfig&, DriveConfig& o) { o.vendorBlockLength = 64; },
                     {0},
                     0},
        WithdrawCase{"SelectedDriveOfAnotherRegionHandsOverTheSelection",
                     [](DriveConfig& s, DriveConfig&) { s.regionPairs = kOtherRegion; },
                     {1},
                     1},
        WithdrawCase{"NoDriveLeft",
                     [](DriveConfig& s, DriveConfig& o) {
                       // With both drives in another region, no candidate remains: updated is
                       // empty, the closing box is kNoMatch and the selection stays at index 0.
                       s.regionPairs = kOtherRegion;
                       o.regionPairs = kOtherRegion;
                     },
                     {},
                     0},
        WithdrawCase{"RegionAreaOutsideTheSlotNeverMatches",
                     [](DriveConfig&, DriveConfig& o) { o.regionAreaOffset = 0x1FFC01; },
                     {0},
                     0,
                     'U'},
        WithdrawCase{"NoRegionCheckForThisFamilyWithoutSignature",
                     [](DriveConfig&, DriveConfig& o) { o.regionPairs = kOtherRegion; },
                     {1, 0},
                     0,
                     'W',
                     false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace scenario
