/*
 * Runs one simulated drive through single commands. Each table case builds a drive in one of a few
 * states, sends one command block through Send, and checks the status, the sense, the violation
 * flag and chosen bytes of the returned data. Separate tests cover a bricked drive, how many
 * commands a unit attention lasts after programming, and how many tries a drive stays becoming
 * ready.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "aspi/sim/drive.h"
#include "tests/aspi/sim/drive_support.h"

namespace {

using namespace aspi::sim;
using testing_support::CommitBlock;
using testing_support::ReadBlock;
using testing_support::Send;
using testing_support::WriteBlock;

// The states a case can start a drive in. Make turns each one into configuration fields or
// drive-state fields.
enum class State { NoMedium, Medium, UnitAttention, BecomingReady, Bricked, OtherCd, Disk };

Drive Make(State state) {
  DriveConfig config;
  // Set for every state. 0x5A is what ReadBuffer expects to read back at addresses never written.
  config.regionAreaOffset = 0x100;
  config.bufferFill = 0x5A;
  // Only Medium and BecomingReady have a medium. BecomingReady stays not ready for one try.
  config.mediumPresent = state == State::Medium || state == State::BecomingReady;
  config.becomingReadyTries = state == State::BecomingReady ? 1 : 0;
  if (state == State::OtherCd) {
    config.kind = DriveKind::OtherCd;
  } else if (state == State::Disk) {
    config.kind = DriveKind::Disk;
  }
  Drive drive(config);
  // Unit attention and bricked are drive state, so they are set after construction.
  drive.state().unitAttention = state == State::UnitAttention ? 1 : 0;
  drive.state().bricked = state == State::Bricked;
  return drive;
}

struct Bytes {
  std::size_t offset;
  std::vector<std::uint8_t> bytes;
};

// When sense is set, the command must fail with CHECK CONDITION and that sense. violation is the
// flag the outcome must carry. expect lists bytes that must appear at offsets of the returned
// data.
struct CommandCase {
  const char* name;
  State state;
  std::vector<std::uint8_t> cdb;
  Direction direction;
  std::uint32_t length;
  std::optional<Sense> sense;  // none: the command completes
  bool violation = false;
  std::vector<Bytes> expect = {};
  std::size_t cdbLength = 12;
};

constexpr Sense kNoMedium = sense::kMediumNotPresent;
constexpr Sense kBadField = sense::kInvalidFieldInCdb;
constexpr Sense kOutOfRange = sense::kLbaOutOfRange;

const std::vector<std::uint8_t> kInquiry{0x12, 0, 0, 0, 36};
const std::vector<std::uint8_t> kTur{0x00};
const std::vector<std::uint8_t> kStop{0x1B};
const std::vector<std::uint8_t> kPrevent{0x1E, 0, 0, 0, 1};
const std::vector<std::uint8_t> kDriveInfo{0xF3, 0x0E, 0x02};
const std::vector<std::uint8_t> kFlashSize{0xF3, 0x0E, 0x10};
const std::vector<std::uint8_t> kDescriptor{0xF3, 0x0F, 0x00, 0, 0, 0, 0, 0, 0x32};
const std::vector<std::uint8_t> kBlock7{0xF3, 0x0F, 0x02, 0, 0, 0, 7, 0, 0x80};

// Pads the block to twelve bytes before writing, so an index past the end of a short constant
// still lands: With(kStop, 4, 0x04) gives 1B 00 00 00 04 followed by zeros.
std::vector<std::uint8_t> With(std::vector<std::uint8_t> cdb, std::size_t at, std::uint8_t v) {
  cdb.resize(12, 0);
  cdb[at] = v;
  return cdb;
}

std::vector<std::uint8_t> Text(const char* text) {
  return std::vector<std::uint8_t>(text, text + std::char_traits<char>::length(text));
}

using enum State;
using enum aspi::core::Direction;  // the enum itself: clang 14 takes no alias here

// Lengths sit on edges: INQUIRY takes 36 but not 35, drive info 84 but not 83, and the descriptor
// 50 (byte 8 is 0x32) but not 48. The buffer cases use the default 0x200000 of flash: 0x1FFFF0 +
// 0x20 and 0x1FF000 + 0x2000 both pass its end, and 0xFFFFFFF0 + 0x20 wraps past 32 bits.
const CommandCase kCases[] = {
    // Standard commands.
    {"InquiryAnswers",
     NoMedium,
     kInquiry,
     In,
     36,
     {},
     false,
     {{0, {0x05, 0x80}}, {8, Text("VYK     CD-RW DRIVE     DU05")}}},
    {"InquiryRunsUnderUnitAttention", UnitAttention, kInquiry, In, 36, {}, false, {{0, {0x05}}}},
    {"InquiryOfADisk", Disk, kInquiry, In, 36, {}, false, {{0, {0x00, 0x00}}}},
    {"InquiryWithEvpdIsRefused", NoMedium, With(kInquiry, 1, 1), In, 36, kBadField, true},
    {"InquiryLengthMustMatch", NoMedium, kInquiry, In, 35, kBadField, true},
    {"TestUnitReadyWithoutMedium", NoMedium, kTur, None, 0, kNoMedium},
    {"TestUnitReadyWithMedium", Medium, kTur, None, 0, {}},
    {"TestUnitReadyOfADisk", Disk, kTur, None, 0, {}},
    {"TestUnitReadyUnderUnitAttention", UnitAttention, kTur, None, 0, sense::kPowerOnReset},
    {"TestUnitReadyAsSixBytes", Medium, kTur, None, 0, kBadField, true, {}, 6},
    {"TestUnitReadyWithDataIn", Medium, kTur, In, 0, kBadField, true},
    {"StopWithoutMedium", NoMedium, kStop, None, 0, kNoMedium},
    {"StopWhileBecomingReady", BecomingReady, kStop, None, 0, sense::kNotReadyBecomingReady},
    {"StopWithMedium", Medium, kStop, None, 0, {}},
    {"StopWithReservedBits", Medium, With(kStop, 4, 0x04), None, 0, kBadField, true},
    {"PreventRemoval", NoMedium, kPrevent, None, 0, {}},
    {"PreventUnderUnitAttention", UnitAttention, kPrevent, None, 0, sense::kPowerOnReset},
    {"UnknownOpcode", Medium, {0x28}, In, 0, sense::kInvalidOpcode},
    // The F3h family.
    {"DriveInfo", NoMedium, kDriveInfo, In, 84, {}, false, {{0, {'D'}}}},
    {"DriveInfoUnderUnitAttention", UnitAttention, kDriveInfo, In, 84, sense::kPowerOnReset},
    {"DriveInfoOfAnotherMaker", OtherCd, kDriveInfo, In, 84, sense::kInvalidOpcode},
    {"DriveInfoOfADisk", Disk, kDriveInfo, In, 84, sense::kInvalidOpcode},
    {"DriveInfoShort", NoMedium, kDriveInfo, In, 83, kBadField, true},
    {"DriveInfoOut", NoMedium, kDriveInfo, Out, 84, kBadField, true},
    {"DriveInfoReservedByte", NoMedium, With(kDriveInfo, 5, 1), In, 84, kBadField, true},
    {"FlashSize", NoMedium, kFlashSize, In, 4, {}, false, {{0, {0x00, 0x20, 0x00, 0x00}}}},
    {"Descriptor",
     NoMedium,
     kDescriptor,
     In,
     50,
     {},
     false,
     {{39, {0x00, 0x01, 0x00}}, {46, {0x00, 0x80}}}},
    {"DescriptorLengthMustMatchByte8", NoMedium, kDescriptor, In, 48, kBadField, true},
    {"VendorBlock",
     NoMedium,
     kBlock7,
     In,
     128,
     {},
     false,
     {{7, {'U'}}, {122, {0x44, 0xBB, 0x00, 0xFF, 0x00, 0xFF}}}},
    {"VendorBlockOtherNumber", NoMedium, With(kBlock7, 6, 6), In, 128, kBadField, true},
    {"VendorBlockPastItsEnd", NoMedium, With(kBlock7, 8, 0x81), In, 129, kBadField, true},
    {"ReadBuffer", NoMedium, ReadBlock(0x10, 4), In, 4, {}, false, {{0, {0x5A, 0x5A}}}},
    {"ReadBufferPastTheEnd", NoMedium, ReadBlock(0x1FFFF0, 0x20), In, 0x20, kOutOfRange, true},
    {"WriteBufferPastTheEnd", NoMedium, WriteBlock(0x1FFFF0, 0x20), Out, 0x20, kOutOfRange, true},
    {"WriteBufferAddressWraps", NoMedium, WriteBlock(0xFFFFFFF0, 0x20), Out, 0x20, kOutOfRange,
     true},
    {"WriteBufferLengthMustMatch", NoMedium, WriteBlock(0, 0x20), Out, 0x21, kBadField, true},
    {"CommitPastTheEnd", NoMedium, CommitBlock(0x1FF000, 0x2000), None, 0, kOutOfRange, true},
    {"CommitOfNothing", NoMedium, CommitBlock(0, 0), None, 0, kOutOfRange, true},
    {"CommitWithMode", NoMedium, With(CommitBlock(0, 0x10), 3, 1), None, 0, kBadField, true},
    {"FinishWithoutUpload", NoMedium, {0xF3, 0x0F, 0x83}, None, 0, sense::kCommandSequenceError},
    {"UnknownVendorFunction", NoMedium, {0xF3, 0x0F, 0x99}, None, 0, kBadField, true},
};

class Commands : public ::testing::TestWithParam<CommandCase> {};

TEST_P(Commands, AnswerAsTheDriveStateSays) {
  const CommandCase& c = GetParam();
  Drive drive = Make(c.state);
  // Each case gets a fresh drive, so nothing carries over between rows.
  const auto reply = Send(drive, c.cdb, c.direction, c.length, {}, c.cdbLength);

  // A failed command transfers nothing. A completed one transfers the full length only for
  // data-in, so Out and None rows expect 0.
  if (c.sense) {
    EXPECT_EQ(reply.outcome.status, aspi::SS_ERR);
    EXPECT_TRUE(reply.outcome.checkCondition);
    EXPECT_EQ(reply.outcome.sense, *c.sense);
    EXPECT_EQ(reply.outcome.transferred, 0u);
  } else {
    EXPECT_EQ(reply.outcome.status, aspi::SS_COMP);
    EXPECT_EQ(reply.outcome.transferred, c.direction == In ? c.length : 0u);
  }
  EXPECT_EQ(reply.outcome.violation, c.violation);
  // The ASSERT comes first so that a short buffer ends the row instead of reading past it.
  for (const Bytes& b : c.expect) {
    ASSERT_LE(b.offset + b.bytes.size(), reply.data.size());
    EXPECT_EQ(std::vector<std::uint8_t>(reply.data.begin() + b.offset,
                                        reply.data.begin() + b.offset + b.bytes.size()),
              b.bytes)
        << "at " << b.offset;
  }
}

// Row names become test names, so each must be a distinct identifier.
INSTANTIATE_TEST_SUITE_P(Drive, Commands, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A bricked drive fails each command at the adapter with a selection timeout and no CHECK
// CONDITION, and the 0xEE filler stays untouched.
TEST(Drive, BrickedDriveAnswersNothing) {
  Drive drive = Make(Bricked);
  for (const auto& cdb : {kInquiry, kTur, kDriveInfo}) {
    const auto reply = Send(drive, cdb, In, 36);
    EXPECT_EQ(reply.outcome.status, aspi::SS_ERR);
    EXPECT_EQ(reply.outcome.haStat, kSelectionTimeout);
    EXPECT_FALSE(reply.outcome.checkCondition);
    EXPECT_EQ(reply.data[0], 0xEE);
  }
}

// The reset after programming sets the unit attention from the configuration.
TEST(Drive, UnitAttentionLastsTheConfiguredNumberOfCommands) {
  DriveConfig config;
  config.mediumPresent = true;
  config.flashSize = 0x1000;
  config.unitAttentionCommands = 3;
  Drive drive(config);
  ASSERT_EQ(Send(drive, kTur).outcome.status, aspi::SS_COMP);  // none before the reset
  // A 16-byte write inside the 0x1000 of flash, then its commit, programs the drive.
  ASSERT_EQ(Send(drive, WriteBlock(0, 16), Out, 16).outcome.status, aspi::SS_COMP);
  ASSERT_EQ(Send(drive, CommitBlock(0, 16)).outcome.status, aspi::SS_COMP);
  std::vector<bool> results;
  // The first three TEST UNIT READYs after the commit fail and the next two pass: each command
  // under unit attention uses up one of the three.
  for (int i = 0; i < 5; ++i) {
    results.push_back(Send(drive, kTur).outcome.status == aspi::SS_COMP);
  }
  EXPECT_EQ(results, (std::vector<bool>{false, false, false, true, true}));
}

TEST(Drive, BecomingReadyLastsTheConfiguredNumberOfTries) {
  DriveConfig config;
  config.becomingReadyTries = 2;
  Drive drive(config);  // no medium: once ready it reports that
  std::vector<Sense> senses;
  for (int i = 0; i < 3; ++i) {
    // STOP reports becoming ready on the first two tries. The third finds the drive ready, and
    // with no medium it gets medium-not-present.
    senses.push_back(Send(drive, kStop).outcome.sense);
  }
  EXPECT_EQ(senses, (std::vector<Sense>{sense::kNotReadyBecomingReady,
                                        sense::kNotReadyBecomingReady, kNoMedium}));
}

}  // namespace
