// The Update sequence holds off sleep, shutdown and the end of the program from the click to
// its end, whichever way it ends, and never outside it.
#include <gtest/gtest.h>

#include <functional>

#include "tests/update/scenario.h"
#include "ui/controls.h"

namespace scenario {
namespace {

using aspi::sim::FailWithSense;
namespace sense = aspi::sim::sense;

constexpr std::uint64_t kClickMs = 1'000;

struct WayOut {
  const char* name;
  char letter;
  std::function<void(Scenario&, DriveConfig&)> setup;
  // What the user sees after the click; the last one ends the run.
  std::vector<Shown> shown;
};

void PrintTo(const WayOut& c, std::ostream* os) {
  *os << c.name;
}

// Held exactly once, from the click on: every command sent from the click on and every box
// shown after it come while it is held; nothing is sent after its end.
void ExpectHeldFromTheClickToTheEnd(const Scenario& s) {
  const auto& spans = s.ws.CriticalWork();
  ASSERT_EQ(spans.size(), 1u);
  const ui::headless::CriticalSpan& span = spans[0];
  EXPECT_EQ(span.who, "Brisolt");
  EXPECT_EQ(span.why, "Updating drive firmware");
  EXPECT_EQ(span.beganMs, kClickMs);
  ASSERT_TRUE(span.endedMs.has_value());
  EXPECT_FALSE(s.ws.CriticalWorkHeld());
  const auto trace = s.Trace();
  ASSERT_FALSE(trace.empty());
  EXPECT_LE(trace.back().timeMs, *span.endedMs);
  for (const auto& m : s.ws.Messages())
    EXPECT_EQ(m.duringCriticalWork, m.atMs >= kClickMs) << m.request.text;
}

class CriticalWorkTest : public ::testing::TestWithParam<WayOut> {};

TEST_P(CriticalWorkTest, IsHeldFromTheClickToTheEnd) {
  const WayOut& c = GetParam();
  Scenario s(tools::TestImageOptions{.tag = std::string(1, c.letter) + "U07"});
  DriveConfig drive = VykDrive(c.letter, (std::string(1, c.letter) + "U05").c_str());
  c.setup(s, drive);
  s.Drive(0, 0, drive).Answer(ModalResult::kYes).ClickUpdateAt(kClickMs);
  std::vector<Shown> expected{kPromptYes};
  for (const Shown& shown : c.shown) {
    s.Answer(shown.answer);
    expected.push_back(shown);
  }

  EXPECT_EQ(s.Run(), 0);
  EXPECT_EQ(s.Messages(), expected);
  ExpectHeldFromTheClickToTheEnd(s);
  EXPECT_EQ(s.os.releases(), 1u);
}

void Fails(Scenario& s, CommandKind kind, std::uint32_t nth, aspi::sim::Sense sense) {
  s.Fault(FailWithSense(kind, nth, sense));
}

INSTANTIATE_TEST_SUITE_P(
    EveryWayOut, CriticalWorkTest,
    ::testing::Values(WayOut{"Success",
                             'D',
                             [](Scenario&, DriveConfig&) {},
                             {{Message::kCompleted, ModalResult::kOk}}},
                      WayOut{"GateRefusesTheDrive",
                             'D',
                             [](Scenario&, DriveConfig& d) { d.regionCharacter = 'x'; },
                             {{Message::kGateMismatch, ModalResult::kOk}}},
                      WayOut{"NoCandidateLeft",
                             'D',
                             [](Scenario&, DriveConfig& d) { d.regionPairs = kOtherRegion; },
                             {{Message::kNoMatch, ModalResult::kOk}}},
                      WayOut{"NoToTheVersionQuestion",
                             'D',
                             [](Scenario&, DriveConfig& d) { d.identity.revision = "DU07"; },
                             {{Message::kSameFirmware, ModalResult::kNo}}},
                      WayOut{"ChunkFails",
                             'D',
                             [](Scenario& s, DriveConfig&) {
                               Fails(s, CommandKind::WriteBufferChunk, 3, sense::kLbaOutOfRange);
                             },
                             {{Message::kError911, ModalResult::kOk}}},
                      // The last two close the window before they give up.
                      WayOut{"FinishFails",
                             'F',
                             [](Scenario& s, DriveConfig&) {
                               Fails(s, CommandKind::FinishFlash, 1, sense::kInvalidFieldInCdb);
                             },
                             {{Message::kFlashFail, ModalResult::kOk}}},
                      WayOut{"CommitFailsAndMustSucceed",
                             'E',
                             [](Scenario& s, DriveConfig&) {
                               Fails(s, CommandKind::CommitFlash, 1, sense::kInvalidFieldInCdb);
                             },
                             {{Message::kError972, ModalResult::kOk}}},
                      WayOut{"IdentificationAfterUploadFails",
                             'H',
                             [](Scenario& s, DriveConfig&) {
                               Fails(s, CommandKind::Inquiry, 3, sense::kNotReadyBecomingReady);
                             },
                             {{Message::kFlashMayError, ModalResult::kOk}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A framework exception in the middle of the run leaves the sequence by unwinding; the hold
// ends with it.
TEST(CriticalWorkTest, EndsWhenAnExceptionLeavesTheSequence) {
  Scenario s;
  s.Drive(0, 0, VykDrive('D', "DU05")).Answer(ModalResult::kYes).ClickUpdateAt(kClickMs);
  s.At(kClickMs + 5, [&s] { s.ws.Find<ui::TComboBox>("cbDrv").SetItem(4, "no such item"); });

  EXPECT_EQ(s.Run(), 0);
  EXPECT_EQ(s.ws.Exceptions(), std::vector<std::string>{"List index out of bounds (4)"});
  ExpectHeldFromTheClickToTheEnd(s);
}

// Start-up alone, its questions included, and the program's end without a click hold nothing.
TEST(CriticalWorkTest, IsNeverHeldWithoutAClick) {
  Scenario s;
  s.Drive(0, 0, VykDrive('D', "DU05")).Answer(ModalResult::kYes);
  s.At(3'000, [&s] { s.ws.Find<ui::TButton>("btnExit").UserClick(); });

  EXPECT_EQ(s.Run(), 0);
  EXPECT_TRUE(s.ws.CriticalWork().empty());
  EXPECT_TRUE(s.Sent(CommandKind::WriteBufferChunk).empty());
}

// A request to end the program during the run (a signal, logging out) waits: every drive is
// updated, the success message is shown, and the program ends after the sequence.
TEST(CriticalWorkTest, ARequestToEndWaitsForTheEndOfTheRun) {
  Scenario s;
  s.Drive(0, 0, VykDrive('D', "DU05")).Drive(0, 1, VykDrive('D', "DU05"));
  s.Answer(ModalResult::kYes).ClickUpdateAt(kClickMs).Answer(ModalResult::kOk);
  s.At(kClickMs + 10, [&s] { s.ws.SessionAsksToEnd(); });

  EXPECT_EQ(s.Run(), 0);
  EXPECT_EQ(s.Messages(),
            (std::vector<Shown>{kPromptYes, {Message::kCompleted, ModalResult::kOk}}));
  for (std::uint8_t target : {0, 1})
    EXPECT_EQ(s.DriveAt(0, target).state().revision, "DU07");
  ExpectHeldFromTheClickToTheEnd(s);
  EXPECT_TRUE(s.ws.CriticalWork()[0].endHeldOff);
  EXPECT_EQ(s.os.releases(), 1u);
  EXPECT_EQ(s.os.strayReleases(), 0u);
}

}  // namespace
}  // namespace scenario
