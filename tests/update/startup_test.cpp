// Every way start-up can end: the message, the drive list, the buttons, and whether the
// program keeps running (until the watchdog) or quits at once.
#include <gtest/gtest.h>

#include <functional>

#include "tests/update/scenario.h"

namespace scenario {
namespace {

using aspi::sim::FailWithSense;
namespace sense = aspi::sim::sense;

// One row per way start-up can end: setup queues the drives, faults and modal answers on the
// scenario before it runs, and the other fields give the end state the run must reach. The tag is
// the test image's version tag; it defaults to "DU07", and only ModelWithoutParameters gives its
// own, "QU07".
struct StartupCase {
  const char* name;
  std::function<void(Scenario&)> setup;
  std::vector<Shown> messages;
  bool listShown;
  std::size_t items;
  // Index of the selected list item, -1 where nothing is selected, as in the rows that end before
  // any drive is picked.
  int selected;
  bool buttonsShown;
  bool quits;  // otherwise the watchdog ends the program
  const char* tag = "DU07";
};

// Names each row by its name field, so gtest reports show the case rather than a dump of the
// struct's bytes.
void PrintTo(const StartupCase& c, std::ostream* os) {
  *os << c.name;
}

class StartupTest : public ::testing::TestWithParam<StartupCase> {};

// Queued answers are consumed in order by the modal messages, and Messages must match the row
// exactly, so one message too many or too few fails the row.
TEST_P(StartupTest, EndsAsItShould) {
  const StartupCase& c = GetParam();
  Scenario s(tools::TestImageOptions{.tag = c.tag});
  c.setup(s);
  EXPECT_EQ(s.Run(), 0);
  EXPECT_EQ(s.Messages(), c.messages);
  EXPECT_EQ(s.Control("cbDrv").visible, c.listShown);
  EXPECT_EQ(s.Control("cbDrv").items.size(), c.items);
  EXPECT_EQ(s.Control("cbDrv").itemIndex, c.selected);
  EXPECT_EQ(s.Control("pCtrl").visible, c.buttonsShown);
  // A row that quits must end before the rig's clock reaches 22'000. Any other row must have run
  // at least that long, which is how it shows the watchdog ended it.
  EXPECT_EQ(s.ws.Now() >= 22'000, !c.quits);
  // Whatever the ending, the rig's os must have been released exactly once.
  EXPECT_EQ(s.os.releases(), 1u);
  EXPECT_FALSE(s.AnyViolation());
}

INSTANTIATE_TEST_SUITE_P(
    EveryEnding, StartupTest,
    ::testing::Values(
        StartupCase{"NoAdapters",
                    [](Scenario& s) { s.Answer(ModalResult::kOk); },
                    {{Message::kAspiFail, ModalResult::kOk}},
                    true,
                    0,
                    -1,
                    false,
                    false},
        StartupCase{"MatchingDriveFailsItsDescriptor",
                    [](Scenario& s) {
                      // Both matching drives stay in the list (two items), yet nothing is selected
                      // and the buttons stay hidden once the second drive's descriptor read fails.
                      s.Drive(0, 0, VykDrive('D', "DU05"))
                          .Drive(0, 1, VykDrive('D', "DU05"))
                          // the second read of the second drive: after the probe
                          .Fault(FailWithSense(CommandKind::ReadVendorDescriptor, 4,
                                               sense::kInvalidFieldInCdb))
                          .Answer(ModalResult::kOk);
                    },
                    {{Message::kNoVendorSupport, ModalResult::kOk}},
                    true,
                    2,
                    -1,
                    false,
                    false},
        StartupCase{"NoVendorDrive",
                    [](Scenario& s) { s.Drive(0, 0, OtherMakersDrive()).Drive(0, 1, HardDisk()); },
                    {},
                    false,
                    1,
                    0,
                    false,
                    false},
        StartupCase{"NoCdClassDevice",
                    [](Scenario& s) { s.Drive(0, 0, HardDisk()); },
                    {},
                    false,
                    0,
                    -1,
                    false,
                    false},
        StartupCase{
            "RightsRefused",
            [](Scenario& s) { s.Drive(0, 0, VykDrive('D', "DU05")).Answer(ModalResult::kNo); },
            {{Message::kRightsPrompt, ModalResult::kNo}},
            true,
            1,
            0,
            true,
            true},
        StartupCase{"NoCandidate",
                    [](Scenario& s) {
                      // Neither drive is a candidate, because the vendor drive's letter is C. The
                      // list still holds both items with the first selected, and only the rights
                      // prompt is shown before the program waits for the watchdog.
                      s.Drive(0, 0, OtherMakersDrive())
                          .Drive(0, 1, VykDrive('C', "CU05"))
                          .Answer(ModalResult::kYes);
                    },
                    {kPromptYes},
                    true,
                    2,
                    0,
                    true,
                    false},
        StartupCase{
            "LowerCaseLetterIsNoCandidate",
            [](Scenario& s) { s.Drive(0, 0, VykDrive('d', "dU05")).Answer(ModalResult::kYes); },
            {kPromptYes},
            true,
            1,
            0,
            true,
            false},
        StartupCase{"CapabilityCheckFails",
                    [](Scenario& s) {
                      // The first vendor-block read is the capability check; failing it ends
                      // start-up with kNoVendorSupport, which the queued kOk closes.
                      s.Drive(0, 0, VykDrive('D', "DU05"))
                          .Fault(FailWithSense(CommandKind::ReadVendorBlock, 1,
                                               sense::kInvalidFieldInCdb))
                          .Answer(ModalResult::kYes)
                          .Answer(ModalResult::kOk);
                    },
                    {kPromptYes, {Message::kNoVendorSupport, ModalResult::kOk}},
                    true,
                    1,
                    0,
                    true,
                    false},
        StartupCase{"ModelWithoutParameters",
                    [](Scenario& s) {
                      // The image tag "QU07" is given with the same letter Q as the drive, so that
                      // kUnsupportedModel is the only message after the prompt.
                      s.Drive(0, 0, VykDrive('Q', "QU05"));
                      s.Answer(ModalResult::kYes).Answer(ModalResult::kOk);
                    },
                    {kPromptYes, {Message::kUnsupportedModel, ModalResult::kOk}},
                    true,
                    1,
                    0,
                    true,
                    false,
                    "QU07"},
        StartupCase{"FlashNotTwoMiB",
                    [](Scenario& s) {
                      DriveConfig d = VykDrive('D', "DU05");
                      // 0x100000 is 1 MiB, half of the 2 MiB the row's name requires. This ending
                      // quits at once, while the failed capability check leaves the program
                      // running.
                      d.flashSize = 0x100000;
                      s.Drive(0, 0, d).Answer(ModalResult::kYes).Answer(ModalResult::kOk);
                    },
                    {kPromptYes, {Message::kIncompatible, ModalResult::kOk}},
                    true,
                    1,
                    0,
                    true,
                    true},
        StartupCase{"Complete",
                    [](Scenario& s) {
                      // The vendor drive sits on the second adapter, behind another maker's drive,
                      // so it is item 1 of 2 and is the one selected.
                      s.Drive(0, 0, OtherMakersDrive())
                          .Drive(1, 0, VykDrive('D', "DU05"))
                          .Answer(ModalResult::kYes);
                    },
                    {kPromptYes},
                    true,
                    2,
                    1,
                    true,
                    false}),
    [](const auto& info) { return std::string(info.param.name); });

// The selected drive's block is read with the last candidate's length, which its own block is
// too short for: start-up ends at the capability check (the listing names this check for it).
TEST(StartupCapability, TheSelectedDriveIsAskedForTheLastCandidatesBlockLength) {
  Scenario s;
  DriveConfig first = VykDrive('D', "DU05");
  first.vendorBlockLength = 0x80;
  DriveConfig second = VykDrive('D', "DU05");
  // The first drive's block is 0x80 long and the second's is 0x100, so the length of the single
  // read shows which drive's length was used.
  second.vendorBlockLength = 0x100;
  s.Drive(0, 0, first).Drive(0, 1, second);
  s.Answer(ModalResult::kYes).Answer(ModalResult::kOk);
  EXPECT_EQ(s.Run(), 0);
  EXPECT_EQ(s.Messages(),
            (std::vector<Shown>{kPromptYes, {Message::kNoVendorSupport, ModalResult::kOk}}));
  EXPECT_EQ(s.Control("cbDrv").itemIndex, 0);
  EXPECT_TRUE(s.Control("pCtrl").visible);
  // Collects the target and length of every vendor-block read in the trace. Exactly one read is
  // expected, at target 0 with length 0x100.
  std::vector<std::pair<int, std::uint32_t>> blockReads;
  for (const aspi::sim::TraceEntry& e : s.Trace()) {
    if (e.kind == CommandKind::ReadVendorBlock)
      blockReads.emplace_back(e.target, e.length);
  }
  EXPECT_EQ(blockReads, (std::vector<std::pair<int, std::uint32_t>>{{0, 0x100}}));
}

}  // namespace
}  // namespace scenario
