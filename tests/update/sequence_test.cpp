// Every way the Update sequence can fail, each as a row: the drive, the injected fault, what
// the user saw, and what the drive was sent and holds afterwards.
#include <gtest/gtest.h>

#include <functional>

#include "tests/support/console_rig.h"
#include "tests/update/scenario.h"
#include "update/judge.h"

namespace scenario {
namespace {

using aspi::sim::FailWithSense;
using aspi::sim::FailWithStatus;
using aspi::sim::GoodWithBytes;
namespace sense = aspi::sim::sense;

constexpr aspi::sim::Sense kOtherNotReady{0x02, 0x04, 0x00};

struct SequenceCase {
  const char* name;
  char letter;
  std::function<void(DriveConfig&)> drive;
  std::vector<aspi::sim::Fault> faults;
  // Messages after the rights prompt; every one is answered OK.
  std::vector<Message> messages;
  // Whether the drive ends up holding the image's revision.
  bool updated;
  std::function<void(const Scenario&)> check = nullptr;
  // Where the console goes its own way: it skips a drive that fails its own checks, says why
  // in its report and shows these messages instead; its status is then 1.
  std::vector<Message> consoleMessages = {};
};

void PrintTo(const SequenceCase& c, std::ostream* os) {
  *os << c.name;
}

class SequenceTest : public ::testing::TestWithParam<SequenceCase> {};

std::size_t CountOf(const Scenario& s, CommandKind kind) {
  return s.Sent(kind).size();
}

std::string LastCall(const Scenario& s, const std::string& prefix) {
  std::string last;
  for (const auto& call : s.ws.Calls()) {
    if (call.rfind(prefix, 0) == 0)
      last = call;
  }
  return last;
}

TEST_P(SequenceTest, EndsAsItShould) {
  const SequenceCase& c = GetParam();
  const std::string tag = std::string(1, c.letter) + "U07";
  Scenario s(tools::TestImageOptions{.tag = tag});
  DriveConfig drive = VykDrive(c.letter, (std::string(1, c.letter) + "U05").c_str());
  if (c.drive)
    c.drive(drive);
  s.Drive(0, 0, drive).Answer(ModalResult::kYes).ClickUpdateAt();
  for (const auto& f : c.faults)
    s.Fault(f);
  std::vector<Shown> expected{{Message::kRightsPrompt, ModalResult::kYes}};
  for (Message m : c.messages) {
    s.Answer(ModalResult::kOk);
    expected.push_back({m, ModalResult::kOk});
  }

  EXPECT_EQ(s.Run(), 0);
  EXPECT_EQ(s.Messages(), expected);
  EXPECT_EQ(s.DriveAt(0, 0).state().revision == tag, c.updated);
  EXPECT_FALSE(s.DriveAt(0, 0).state().bricked);
  EXPECT_FALSE(s.AnyViolation());
  EXPECT_EQ(s.os.releases(), 1u);
  if (c.messages.back() != Message::kCompleted) {
    // Every failure of the sequence gives the title bar its system menu back.
    EXPECT_EQ(LastCall(s, "Form1.SetBorderIcons"), "Form1.SetBorderIcons(system min)");
  }
  if (c.check)
    c.check(s);
}

// The same run on the console: the same messages in the same order, each printed with the
// window's text, the drive left as the window leaves it, and the status a script reads.
TEST_P(SequenceTest, TheConsoleShowsTheSameMessagesAndEndsWithTheirStatus) {
  const SequenceCase& c = GetParam();
  const std::string tag = std::string(1, c.letter) + "U07";
  DriveConfig drive = VykDrive(c.letter, (std::string(1, c.letter) + "U05").c_str());
  if (c.drive)
    c.drive(drive);
  const console_rig::ConsoleRun run =
      console_rig::RunConsole({"--update", "--yes"}, {drive}, {}, c.faults, {.tag = tag});

  const bool skipped = !c.consoleMessages.empty();
  const std::vector<Message>& messages = skipped ? c.consoleMessages : c.messages;
  std::vector<Message> shown{Message::kRightsPrompt};
  shown.insert(shown.end(), messages.begin(), messages.end());
  std::size_t at = 0;
  for (const Message m : shown) {
    at = run.text.find(": " + update::RequestFor(m).text + "\n", at);
    ASSERT_NE(at, std::string::npos) << update::RequestFor(m).text << "\nin:\n" << run.text;
    ++at;
  }
  const Message last = messages.back();
  const int status = skipped                       ? app::kExitFailed
                     : last == Message::kCompleted ? app::kExitUpdated
                     : last == Message::kNoMatch   ? app::kExitNothingToDo
                                                   : app::kExitFailed;
  EXPECT_EQ(run.status, status) << run.text;
  EXPECT_EQ(run.revisions.front() == tag, c.updated);
}

aspi::sim::Fault WithoutResidual(aspi::sim::Fault fault) {
  fault.noResidual = true;
  return fault;
}

auto NoUploadSent = [](const Scenario& s) {
  EXPECT_EQ(CountOf(s, CommandKind::WriteBufferChunk), 0u);
  EXPECT_EQ(CountOf(s, CommandKind::CommitFlash), 0u);
};
auto NothingCommitted = [](const Scenario& s) {
  EXPECT_EQ(CountOf(s, CommandKind::CommitFlash), 0u);
  EXPECT_EQ(CountOf(s, CommandKind::FinishFlash), 0u);
};

INSTANTIATE_TEST_SUITE_P(
    EveryFailure, SequenceTest,
    ::testing::Values(
        SequenceCase{"GateRefusesTheDrive",
                     'D',
                     [](DriveConfig& d) { d.regionCharacter = 'x'; },
                     {},
                     {Message::kGateMismatch},
                     false,
                     [](const Scenario& s) {
                       EXPECT_EQ(CountOf(s, CommandKind::Inquiry), 1u);  // the drive list's only
                       NoUploadSent(s);
                     },
                     {Message::kNoMatch}},
        // Start-up reads block 7 twice (capability, regions); the third read is the gate.
        SequenceCase{"GateReadFailsAndThePassesRun",
                     'D',
                     nullptr,
                     {FailWithSense(CommandKind::ReadVendorBlock, 3, sense::kInvalidFieldInCdb)},
                     {Message::kCompleted},
                     true},
        SequenceCase{"ModelLetterNeverRead",
                     'D',
                     nullptr,
                     {FailWithSense(CommandKind::ReadDriveInfo, 2, sense::kInvalidFieldInCdb)},
                     {Message::kNoVendorSupport, Message::kModelMismatch},
                     false,
                     NoUploadSent},
        SequenceCase{"ChunkFailsMF",
                     'M',
                     nullptr,
                     {FailWithSense(CommandKind::WriteBufferChunk, 3, sense::kLbaOutOfRange)},
                     {Message::kError911},
                     false,
                     NothingCommitted},
        SequenceCase{"ChunkFailsWC",
                     'W',
                     nullptr,
                     {FailWithSense(CommandKind::WriteBufferChunk, 3, sense::kLbaOutOfRange)},
                     {Message::kError241},
                     false,
                     NothingCommitted},
        SequenceCase{"ChunkFailsBDL",
                     'D',
                     nullptr,
                     {FailWithSense(CommandKind::WriteBufferChunk, 25, sense::kLbaOutOfRange)},
                     {Message::kError911},
                     false,
                     NothingCommitted},
        SequenceCase{"LeadingAreaReadFails",
                     'E',
                     nullptr,
                     {FailWithSense(CommandKind::ReadBufferChunk, 1, sense::kLbaOutOfRange)},
                     {Message::kError896},
                     false,
                     NoUploadSent},
        // Zeros in place of what did not come would go back to the drive's leading area.
        SequenceCase{"LeadingAreaReadComesBackShort",
                     'V',
                     nullptr,
                     {GoodWithBytes(CommandKind::ReadBufferChunk, 1, 0x800)},
                     {Message::kError896},
                     false,
                     NoUploadSent},
        // The same where the system has no residual for it (libata): the two reads with
        // their two fills differ where nothing came, the first read short or the second (a
        // drive whose buffer holds neither fill there).
        SequenceCase{"LeadingAreaShortWithoutAResidual",
                     'E',
                     [](DriveConfig& d) { d.bufferFill = 0x5A; },
                     {WithoutResidual(GoodWithBytes(CommandKind::ReadBufferChunk, 1, 0x800))},
                     {Message::kError896},
                     false,
                     NoUploadSent},
        SequenceCase{"LeadingAreaShortOnlyTheSecondTime",
                     'E',
                     nullptr,
                     {WithoutResidual(GoodWithBytes(CommandKind::ReadBufferChunk, 2, 0xFFF))},
                     {Message::kError896},
                     false,
                     NoUploadSent},
        SequenceCase{"LeadingAreaWriteFails",
                     'N',
                     nullptr,
                     {FailWithSense(CommandKind::WriteBufferChunk, 1, sense::kLbaOutOfRange)},
                     {Message::kError911},
                     false,
                     NothingCommitted},
        SequenceCase{"FinishFails",
                     'F',
                     nullptr,
                     {FailWithSense(CommandKind::FinishFlash, 1, sense::kInvalidFieldInCdb)},
                     {Message::kFlashFail},
                     false,
                     [](const Scenario& s) {
                       // The window was closed before the sequence gave up.
                       EXPECT_FALSE(s.Control("Form1").visible);
                       EXPECT_EQ(CountOf(s, CommandKind::TestUnitReady), 0u);
                     }},
        SequenceCase{"CommitFailsAndMustSucceed",
                     'E',
                     nullptr,
                     {FailWithSense(CommandKind::CommitFlash, 1, sense::kInvalidFieldInCdb)},
                     {Message::kError972},
                     false,
                     [](const Scenario& s) { EXPECT_FALSE(s.Control("Form1").visible); }},
        SequenceCase{"UnansweredCommitNotConfirmedByTheDrive",
                     'G',
                     nullptr,
                     {FailWithSense(CommandKind::CommitFlash, 1, sense::kInvalidFieldInCdb)},
                     {Message::kFlashMayError},
                     false,
                     [](const Scenario& s) { EXPECT_EQ(s.Control("ProgressBar1").position, 60); }},
        SequenceCase{"IdentificationAfterUploadFails",
                     'H',
                     nullptr,
                     {FailWithSense(CommandKind::Inquiry, 3, kOtherNotReady)},
                     {Message::kFlashMayError},
                     true,
                     [](const Scenario& s) {
                       // The drive took the image but keeps its old list item.
                       EXPECT_EQ(s.Control("cbDrv").items[0].substr(24), "HU05");
                     }},
        SequenceCase{"StopLoopWaitsForABecomingReadyDrive",
                     'B',
                     [](DriveConfig& d) {
                       d.mediumPresent = true;
                       d.becomingReadyTries = 3;
                     },
                     {},
                     {Message::kCompleted},
                     true,
                     [](const Scenario& s) {
                       EXPECT_EQ(CountOf(s, CommandKind::StartStopUnit), 4u);
                       EXPECT_EQ(CountOf(s, CommandKind::PreventAllowMediumRemoval), 1u);
                     }},
        SequenceCase{"StopLoopGivesUpAfterAMinute",
                     'L',
                     [](DriveConfig& d) { d.mediumPresent = true; },
                     {FailWithSense(CommandKind::StartStopUnit, 0, kOtherNotReady)},
                     {Message::kError911},
                     false,
                     NoUploadSent},
        // A drive gone from under the loop (its manager finds no drive it may take for it)
        // fails every stop without sense: the minute runs out, and nothing is written anywhere.
        SequenceCase{"StopLoopOfADriveThatWentGivesUpAfterAMinute",
                     'L',
                     [](DriveConfig& d) { d.mediumPresent = true; },
                     {FailWithStatus(CommandKind::StartStopUnit, 0, aspi::SS_NO_DEVICE)},
                     {Message::kError911},
                     false,
                     [](const Scenario& s) {
                       NoUploadSent(s);
                       EXPECT_EQ(CountOf(s, CommandKind::FinishFlash), 0u);
                     }},
        SequenceCase{
            "UnitAttentionIsWaitedOut",
            'U',
            [](DriveConfig& d) { d.unitAttentionCommands = 3; },
            {},
            {Message::kCompleted},
            true,
            [](const Scenario& s) { EXPECT_EQ(CountOf(s, CommandKind::TestUnitReady), 4u); }},
        SequenceCase{
            "NotReadyEndsTheUnitAttentionLoop",
            'A',
            nullptr,
            {FailWithSense(CommandKind::TestUnitReady, 1, sense::kNotReadyBecomingReady)},
            {Message::kCompleted},
            true,
            [](const Scenario& s) { EXPECT_EQ(CountOf(s, CommandKind::TestUnitReady), 1u); }},
        SequenceCase{
            "EndlessUnitAttentionGivesUpAfterAMinute",
            'R',
            nullptr,
            {FailWithSense(CommandKind::TestUnitReady, 0, sense::kPowerOnReset)},
            {Message::kCompleted},
            true,
            [](const Scenario& s) { EXPECT_GT(CountOf(s, CommandKind::TestUnitReady), 1000u); }}),
    [](const auto& info) { return std::string(info.param.name); });

// The gate refuses exactly seven characters; every other byte lets the drive through.
TEST(Gate, RefusesExactlyItsSevenCharacters) {
  const std::string refused = "NnJjXx-";
  for (int c = 0; c < 256; ++c) {
    const bool inSet = refused.find(static_cast<char>(c)) != std::string::npos;
    EXPECT_EQ(update::FailsGate(static_cast<std::uint8_t>(c)), inSet) << "character " << c;
  }
}

// The two loops that repeat a command, each failed once with sense that must not end it or
// must end it. The stop loop of B, D, L ends on 2/3A/00 alone: after another qualifier or
// another key with the same code the command goes again, and the drive (without a medium) then
// answers 2/3A/00. The unit-attention loop goes on only while byte 2 of the sense is 6: any
// other failure of the first TEST UNIT READY ends it at once, a unit attention with a flag bit
// (46h) as well.
struct LoopCase {
  const char* name;
  char letter;
  CommandKind kind;
  aspi::sim::Sense sense;
  std::size_t sent;  // commands of that kind in the whole run
};

void PrintTo(const LoopCase& c, std::ostream* os) {
  *os << c.name;
}

class LoopTest : public ::testing::TestWithParam<LoopCase> {};

TEST_P(LoopTest, EndsOnlyOnItsOwnSense) {
  const LoopCase& c = GetParam();
  const std::string tag = std::string(1, c.letter) + "U07";
  Scenario s(tools::TestImageOptions{.tag = tag});
  s.Drive(0, 0, VykDrive(c.letter, (std::string(1, c.letter) + "U05").c_str()))
      .Fault(FailWithSense(c.kind, 1, c.sense))
      .Answer(ModalResult::kYes)
      .ClickUpdateAt()
      .Answer(ModalResult::kOk);

  EXPECT_EQ(s.Run(), 0);
  EXPECT_EQ(s.Messages().back().message, Message::kCompleted);
  EXPECT_EQ(CountOf(s, c.kind), c.sent);
  EXPECT_EQ(s.DriveAt(0, 0).state().revision, tag);
}

constexpr CommandKind kStop = CommandKind::StartStopUnit;
constexpr CommandKind kTur = CommandKind::TestUnitReady;

INSTANTIATE_TEST_SUITE_P(
    OtherSense, LoopTest,
    ::testing::Values(LoopCase{"StopLoopGoesOnAfter_2_3A_01", 'D', kStop, {0x02, 0x3A, 0x01}, 2},
                      LoopCase{"StopLoopGoesOnAfter_2_3A_02", 'D', kStop, {0x02, 0x3A, 0x02}, 2},
                      LoopCase{"StopLoopGoesOnAfter_5_3A_00", 'D', kStop, {0x05, 0x3A, 0x00}, 2},
                      LoopCase{"UnitAttentionLoopEndsOn_3_11_00", 'U', kTur, {0x03, 0x11, 0x00}, 1},
                      LoopCase{"UnitAttentionLoopEndsOn_4_44_00", 'U', kTur, {0x04, 0x44, 0x00}, 1},
                      LoopCase{"UnitAttentionLoopEndsOn_5_24_00", 'U', kTur, {0x05, 0x24, 0x00}, 1},
                      LoopCase{"UnitAttentionLoopEndsOn_B_00_00", 'U', kTur, {0x0B, 0x00, 0x00}, 1},
                      LoopCase{
                          "UnitAttentionLoopEndsOn_46_29_00", 'U', kTur, {0x46, 0x29, 0x00}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace scenario
