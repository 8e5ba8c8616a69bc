/*
 * Tests the functions that build and send each drive command, over a Rig that holds a simulated
 * bus with two CD drives. Each test reads back what the simulator traced: every command's 12-byte
 * block, direction, transfer length, kind, adapter and target. The fixture's responder answers
 * data-in commands with a counting pattern unless a test sets answer. Faults added to the rig's
 * manager make single calls end short, fail or never complete. Replies are checked as values the
 * caller keeps, and outcomes as the only report of how a call ended. The time-out marks and the
 * big-endian helpers are checked without a bus.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "aspi/core/timeouts.h"
#include "aspi/sim/crc32.h"
#include "aspi/sim/scripted_device.h"
#include "aspi/sim/types.h"
#include "commands/big_endian.h"
#include "commands/command_table.h"
#include "commands/commands.h"
#include "scsi/sense.h"
#include "tests/transport/rig.h"
#include "transport/transport.h"

namespace {

using aspi::sim::CommandKind;
using aspi::sim::Direction;
using aspi::sim::Exchange;
using aspi::sim::Outcome;
using aspi::sim::TraceEntry;
using Block = std::array<std::uint8_t, 12>;

// The drive under test is not at adapter 0, target 0, so the trace's adapter and target tell it
// apart from the other drive.
constexpr std::uint8_t kAdapter = 1;
constexpr std::uint8_t kTarget = 2;

// Two CD drives; every command goes to the one at adapter 1, target 2. Data-in commands get
// a counting pattern as long as the host asked for; the test may answer instead.
class CommandsTest : public testing::Test {
 protected:
  // The loops below call this again, and each call builds a new bus and Rig, dropping the previous
  // case's faults and trace. The answer member is not reset by it.
  void SetUp() override {
    aspi::sim::Bus bus;
    bus.AddAdapter();
    bus.AddAdapter();
    // This second drive gives the table two entries, so a command sent to the wrong index reaches
    // a drive that is traced too.
    bus.Attach(0, 0, std::make_unique<aspi::sim::ScriptedDevice>(aspi::DTYPE_CDROM));
    bus.Attach(kAdapter, kTarget,
               std::make_unique<aspi::sim::ScriptedDevice>(
                   aspi::DTYPE_CDROM, aspi::sim::Responder{[this](const Exchange& e) {
                     // Capturing this lets a test set or swap answer after SetUp, even between
                     // commands, without rebuilding the bus.
                     return answer ? answer(e) : Pattern(e);
                   }}));
    rig = std::make_unique<testing_support::Rig>(std::move(bus));
    // LoadAspi must succeed before DeviceTable is searched for the drive.
    ASSERT_TRUE(transport::LoadAspi(t()));
    // Table entries hold the adapter shifted left by 8 bits with the target below it, so adapter
    // 1, target 2 is 0x102.
    const auto* selected = std::find(t().DeviceTable.begin(), t().DeviceTable.end(),
                                     std::uint32_t{kAdapter} << 8 | kTarget);
    // A match at or past DeviceCount counts as not found.
    ASSERT_NE(selected, t().DeviceTable.begin() + t().DeviceCount);
    device = static_cast<transport::DeviceIndex>(selected - t().DeviceTable.begin());
  }

  // Byte i of a reply is i+1 truncated to 8 bits, so 0x1000 bytes run 1 to 255, then 0, 1 and so
  // on, and a write-back of them can be checked byte by byte.
  static Outcome Pattern(const Exchange& e) {
    // Data-out and no-data commands only need a good status.
    if (e.direction() != Direction::In) {
      return Exchange::Ok();
    }
    std::vector<std::uint8_t> bytes(e.length());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      bytes[i] = static_cast<std::uint8_t>(i + 1);
    }
    return e.Reply(bytes, e.length());
  }

  transport::Transport& t() { return *rig->t; }
  std::vector<TraceEntry> Trace() const { return rig->manager.TraceEntries(); }

  // Empty by default; when set, it answers every command for the drive at 1,2 in place of Pattern.
  std::function<Outcome(const Exchange&)> answer;
  std::unique_ptr<testing_support::Rig> rig;
  // The drive at adapter 1, target 2.
  transport::DeviceIndex device = 0;
};

// One row of the table: how to send the command, and the block, direction, transfer length and
// trace kind it must produce.
struct BlockCase {
  const char* what;
  // Returns whether the command was answered, so that one field can wrap functions whose result
  // types differ.
  std::function<bool(transport::Transport&, transport::DeviceIndex)> send;
  Block block;
  Direction direction;
  std::uint32_t length;
  CommandKind kind;
};

// Gives gtest the row's label when it prints a failing parameter.
void PrintTo(const BlockCase& c, std::ostream* out) {
  *out << c.what;
}

class CommandBlockTest : public CommandsTest, public testing::WithParamInterface<BlockCase> {};

// Each command follows one that sets every block byte from 3 to 11, so a byte that the row
// leaves alone shows if it kept the earlier command's value.
TEST_P(CommandBlockTest, SendsItsRowExactly) {
  const BlockCase& c = GetParam();
  // All-ones arguments set block bytes 3 to 11 to 0xFF. The CommitFlash rows show the layout: byte
  // 3 takes the last argument, and bytes 4-7 and 8-11 take the two 32-bit values.
  ASSERT_TRUE(commands::CommitFlash(t(), device, 0xFFFFFFFF, 0xFFFFFFFF, 0xFF));

  EXPECT_TRUE(c.send(t(), device));

  const std::vector<TraceEntry> trace = Trace();
  // Two entries: the priming commit and the command under test.
  ASSERT_EQ(trace.size(), 2u);
  const TraceEntry& entry = trace[1];
  EXPECT_EQ(entry.cdb, c.block);
  EXPECT_EQ(entry.direction, c.direction);
  EXPECT_EQ(entry.length, c.length);
  EXPECT_EQ(entry.kind, c.kind);
  EXPECT_EQ(entry.adapter, kAdapter);
  EXPECT_EQ(entry.target, kTarget);
  // Every command uses a 12-byte block, short ones included.
  EXPECT_EQ(t().CommandRequest.SRB_CDBLen, 12);
}

using transport::Transport;
using D = transport::DeviceIndex;

// Multi-byte fields are big-endian. ReadVendorBlock(128, 7) puts 7 in bytes 5-6 as 00 07 and 128
// in bytes 7-8 as 00 80. ReadBufferChunk and the write-back put the 32-bit offset in bytes 4-7 and
// the length in bytes 8-9. Inquiry puts its argument in byte 4, yet the traced length stays 36
// even when it asks for 0xFF.
INSTANTIATE_TEST_SUITE_P(
    EveryCommand, CommandBlockTest,
    testing::Values(
        BlockCase{"Inquiry(36)",
                  [](Transport& t, D d) { return commands::Inquiry(t, d, 36).has_value(); },
                  {0x12, 0, 0, 0, 0x24, 0, 0, 0, 0, 0, 0, 0},
                  Direction::In,
                  36,
                  CommandKind::Inquiry},
        BlockCase{"Inquiry transfers 36 whatever it asks for",
                  [](Transport& t, D d) { return commands::Inquiry(t, d, 0xFF).has_value(); },
                  {0x12, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0},
                  Direction::In,
                  36,
                  CommandKind::Inquiry},
        BlockCase{"TestUnitReady",
                  [](Transport& t, D d) { return commands::TestUnitReady(t, d).Answered(); },
                  {},
                  Direction::None,
                  0,
                  CommandKind::TestUnitReady},
        BlockCase{
            "StartStopUnit(3, 1)",
            [](Transport& t, D d) { return commands::StartStopUnit(t, d, 0x03, 0x01).Answered(); },
            {0x1B, 0x01, 0, 0, 0x03, 0, 0, 0, 0, 0, 0, 0},
            Direction::None,
            0,
            CommandKind::StartStopUnit},
        BlockCase{"StartStopUnit(0, 0)",
                  [](Transport& t, D d) { return commands::StartStopUnit(t, d, 0, 0).Answered(); },
                  {0x1B, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                  Direction::None,
                  0,
                  CommandKind::StartStopUnit},
        BlockCase{
            "PreventAllowMediumRemoval",
            [](Transport& t, D d) { return commands::PreventAllowMediumRemoval(t, d).Answered(); },
            {0x1E, 0, 0, 0, 0x01, 0, 0, 0, 0, 0, 0, 0},
            Direction::None,
            0,
            CommandKind::PreventAllowMediumRemoval},
        BlockCase{"ReadDriveInfo",
                  [](Transport& t, D d) { return commands::ReadDriveInfo(t, d).has_value(); },
                  {0xF3, 0x0E, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                  Direction::In,
                  84,
                  CommandKind::ReadDriveInfo},
        BlockCase{"ReadFlashSize",
                  [](Transport& t, D d) { return commands::ReadFlashSize(t, d).has_value(); },
                  {0xF3, 0x0E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                  Direction::In,
                  4,
                  CommandKind::ReadFlashSize},
        BlockCase{
            "ReadVendorDescriptor",
            [](Transport& t, D d) { return commands::ReadVendorDescriptor(t, d).has_value(); },
            {0xF3, 0x0F, 0x00, 0, 0, 0, 0, 0, 0x32, 0, 0, 0},
            Direction::In,
            50,
            CommandKind::ReadVendorDescriptor},
        BlockCase{
            "ReadVendorBlock(128, 7)",
            [](Transport& t, D d) { return commands::ReadVendorBlock(t, d, 128, 7).has_value(); },
            {0xF3, 0x0F, 0x02, 0, 0, 0x00, 0x07, 0x00, 0x80, 0, 0, 0},
            Direction::In,
            128,
            CommandKind::ReadVendorBlock},
        BlockCase{"ReadVendorBlock(FFFFh, 1234h)",
                  [](Transport& t, D d) {
                    // 0xFFFF, the largest 16-bit length, goes in bytes 7-8 and becomes the
                    // transfer length, while 0x1234 goes in bytes 5-6.
                    return commands::ReadVendorBlock(t, d, 0xFFFF, 0x1234).has_value();
                  },
                  {0xF3, 0x0F, 0x02, 0, 0, 0x12, 0x34, 0xFF, 0xFF, 0, 0, 0},
                  Direction::In,
                  0xFFFF,
                  CommandKind::ReadVendorBlock},
        BlockCase{"CommitFlash(1000h, 1F000h, 0)",
                  [](Transport& t,
                     D d) { return commands::CommitFlash(t, d, 0x1000, 0x1F000, 0).Answered(); },
                  {0xF3, 0x0F, 0x80, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x01, 0xF0, 0x00},
                  Direction::None,
                  0,
                  CommandKind::CommitFlash},
        BlockCase{
            "CommitFlash(0, C3D7Fh, 0)",
            [](Transport& t, D d) { return commands::CommitFlash(t, d, 0, 0xC3D7F, 0).Answered(); },
            {0xF3, 0x0F, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x3D, 0x7F},
            Direction::None,
            0,
            CommandKind::CommitFlash},
        BlockCase{
            "CommitFlash(12345678h, 9ABCDEF0h, 5Ah)",
            [](Transport& t,
               D d) { return commands::CommitFlash(t, d, 0x12345678, 0x9ABCDEF0, 0x5A).Answered(); },
            {0xF3, 0x0F, 0x80, 0x5A, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0},
            Direction::None,
            0,
            CommandKind::CommitFlash},
        BlockCase{
            "ReadBufferChunk(0, 2000h)",
            [](Transport& t, D d) { return commands::ReadBufferChunk(t, d, 0, 0x2000).Answered(); },
            {0xF3, 0x0F, 0x81, 0, 0x00, 0x00, 0x00, 0x00, 0x20, 0x00, 0, 0},
            Direction::In,
            0x2000,
            CommandKind::ReadBufferChunk},
        BlockCase{
            "WriteBackBufferChunk(10800h, F800h)",
            [](Transport& t, D d) {
              // The write-back is traced with the WriteBufferChunk kind and sends 0xF800 bytes,
              // that is 63488, out to the drive.
              return commands::WriteBackBufferChunk(t, d, 0x10800, 0xF800).Answered();
            },
            {0xF3, 0x0F, 0x82, 0, 0x00, 0x01, 0x08, 0x00, 0xF8, 0x00, 0, 0},
            Direction::Out,
            63488,
            CommandKind::WriteBufferChunk},
        BlockCase{
            "WriteBackBufferChunk(FFFFFFFFh, 1)",
            [](Transport& t,
               D d) { return commands::WriteBackBufferChunk(t, d, 0xFFFFFFFF, 1).Answered(); },
            {0xF3, 0x0F, 0x82, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x01, 0, 0},
            Direction::Out,
            1,
            CommandKind::WriteBufferChunk},
        BlockCase{"FinishFlash",
                  [](Transport& t, D d) { return commands::FinishFlash(t, d).Answered(); },
                  {0xF3, 0x0F, 0x83, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                  Direction::None,
                  0,
                  CommandKind::FinishFlash}));

// TestUnitReady after the 84-byte ReadDriveInfo must trace an all-zero block with no data. The
// Inquiry after the second ReadDriveInfo must carry only its own bytes.
TEST_F(CommandsTest, ShortCommandsAfterAnEightyFourByteReadKeepZerosWhereTheirRowSetsNothing) {
  ASSERT_TRUE(commands::ReadDriveInfo(t(), device));
  ASSERT_TRUE(commands::TestUnitReady(t(), device));
  ASSERT_TRUE(commands::ReadDriveInfo(t(), device));
  ASSERT_TRUE(commands::Inquiry(t(), device, 36));

  const std::vector<TraceEntry> trace = Trace();
  ASSERT_EQ(trace.size(), 4u);
  EXPECT_EQ(trace[1].cdb, Block{});
  EXPECT_EQ(trace[1].length, 0u);
  EXPECT_EQ(trace[1].direction, Direction::None);
  EXPECT_EQ(trace[3].cdb, (Block{0x12, 0, 0, 0, 0x24, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(trace[3].length, 36u);
}

// Each command goes to the device it names, whatever went before.
TEST_F(CommandsTest, EachCommandGoesToTheDeviceItNames) {
  // Whichever of the two indices is not the drive at 1,2.
  const transport::DeviceIndex other = device == 0 ? 1 : 0;
  ASSERT_TRUE(commands::TestUnitReady(t(), other));
  ASSERT_TRUE(commands::TestUnitReady(t(), device));
  ASSERT_TRUE(commands::TestUnitReady(t(), other));
  // An index outside the table reaches no drive.
  EXPECT_FALSE(commands::TestUnitReady(t(), transport::kMaxDevices));

  const std::vector<TraceEntry> trace = Trace();
  // Three entries, because the out-of-range call sent nothing.
  ASSERT_EQ(trace.size(), 3u);
  // adapter * 256 + target rebuilds the table's entry form for comparison.
  EXPECT_EQ(trace[0].adapter * 256 + trace[0].target, t().DeviceTable[other]);
  EXPECT_EQ(trace[1].adapter * 256 + trace[1].target, t().DeviceTable[device]);
  EXPECT_EQ(trace[2].adapter * 256 + trace[2].target, t().DeviceTable[other]);
}

// The bytes go out as given, with nothing of what the buffer held before; the write-back sends
// what the read before it brought in, untouched.
TEST_F(CommandsTest, WritesSendTheGivenBytesOrWhatTheReadBroughtIn) {
  std::vector<std::uint8_t> received;
  // Records the bytes of each data-out command, while reads still get Pattern.
  answer = [&](const Exchange& e) {
    if (e.direction() == Direction::Out) {
      received.assign(e.data().begin(), e.data().end());
      return Exchange::Ok();
    }
    return Pattern(e);
  };
  // 0xF800 bytes following i*7+3 truncated to 8 bits: 3, 10, 17 and so on.
  std::vector<std::uint8_t> bytes(0xF800);
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);

  ASSERT_TRUE(commands::WriteBufferChunk(t(), device, 0x10800, bytes));
  EXPECT_EQ(received, bytes);
  // The trace's dataCrc is the Crc32 of the data the drive received, so it must match the given
  // bytes.
  EXPECT_EQ(Trace().back().dataCrc, aspi::sim::Crc32(bytes));

  // The read leaves Pattern's 0x1000 bytes behind, and the write-back, given no bytes, must send
  // exactly those.
  ASSERT_TRUE(commands::ReadBufferChunk(t(), device, 0, 0x1000));
  ASSERT_TRUE(commands::WriteBackBufferChunk(t(), device, 0, 0x1000));
  ASSERT_EQ(received.size(), 0x1000u);
  for (std::size_t i = 0; i < received.size(); ++i)
    ASSERT_EQ(received[i], static_cast<std::uint8_t>(i + 1)) << i;
}

// The callers' fields, from replies that stay as they came when later commands overwrite the
// transport's buffer.
TEST_F(CommandsTest, RepliesAreValuesThatOutliveTheNextCommand) {
  answer = [](const Exchange& e) {
    std::vector<std::uint8_t> reply(e.length());
    // Byte 2 equal to 0x10 marks ReadFlashSize, whose four bytes 00 20 00 00 read as 0x200000.
    if (e.cdb(2) == 0x10) {
      reply = {0x00, 0x20, 0x00, 0x00};
    } else if (e.cdb(0) == 0xF3) {
      reply[39] = 0x00;
      reply[40] = 0x01;
      reply[41] = 0x00;
      reply[46] = 0x00;
      reply[47] = 0x80;
    } else {
      // The Inquiry reply is all 0x77, so it overwrites what the earlier replies brought in.
      std::fill(reply.begin(), reply.end(), std::uint8_t{0x77});
    }
    return e.Reply(reply, e.length());
  };

  const std::optional<commands::FlashSizeReply> size = commands::ReadFlashSize(t(), device);
  const std::optional<commands::DescriptorReply> descriptor =
      commands::ReadVendorDescriptor(t(), device);
  ASSERT_TRUE(commands::Inquiry(t(), device, 36));
  ASSERT_TRUE(commands::ReadBufferChunk(t(), device, 0, 0x100));

  // These are read only after the two later commands, so the fields must still hold the earlier
  // replies' own bytes.
  ASSERT_TRUE(size && descriptor);
  EXPECT_EQ(size->FlashSize(), 0x200000u);
  EXPECT_EQ(descriptor->RegionAreaOffset(), 0x100u);
  EXPECT_EQ(descriptor->BlockLength(), 128u);
}

TEST_F(CommandsTest, FailedCommandGivesNoReplyAndItsSense) {
  // From here every command to the drive fails with a check condition and MediumNotPresent sense.
  answer = [](const Exchange&) { return Exchange::Error(aspi::sim::sense::kMediumNotPresent); };

  const commands::Outcome<> stop = commands::StartStopUnit(t(), device, 0, 0);
  const commands::Outcome<commands::InquiryReply> inquiry = commands::Inquiry(t(), device, 36);
  // Giving the last command a different sense shows that each outcome keeps the sense of its own
  // call.
  answer = [](const Exchange&) { return Exchange::Error(aspi::sim::sense::kPowerOnReset); };
  const commands::Outcome<commands::VendorBlockReply> block =
      commands::ReadVendorBlock(t(), device, 128, 7);

  // An Outcome<> tests false when its command failed.
  EXPECT_FALSE(stop);
  EXPECT_FALSE(inquiry.has_value());
  EXPECT_FALSE(block.has_value());
  // Each keeps its own sense, whatever came after it.
  for (const scsi::SenseCode& sense : {stop.Sense(), inquiry.Sense()})
    EXPECT_EQ(sense, scsi::kMediumNotPresent);
  EXPECT_EQ(block.Sense(), scsi::kPowerOnReset);
  EXPECT_EQ(stop.ending(), commands::Ending::kCheckCondition);
}

// How each call ended, as its outcome says: the caller reads nothing of the transport.
TEST_F(CommandsTest, EachOutcomeSaysHowItsCallEnded) {
  struct Case {
    const char* what;
    // The fault added to the rig's manager before the Inquiry, or none for a plain good answer.
    std::optional<aspi::sim::Fault> fault;
    commands::Ending ending;
    // Whether a reply value comes back: a short Inquiry still gives one, while the failures do
    // not.
    bool answered;
  };
  const std::vector<Case> cases = {
      {"good", std::nullopt, commands::Ending::kGood, true},
      {"eight bytes of 36", aspi::sim::GoodWithBytes(CommandKind::Inquiry, 1, 8),
       commands::Ending::kShort, true},
      {"check condition",
       aspi::sim::FailWithSense(CommandKind::Inquiry, 1, aspi::sim::sense::kInvalidFieldInCdb),
       commands::Ending::kCheckCondition, false},
      {"no device", aspi::sim::FailWithStatus(CommandKind::Inquiry, 1, aspi::SS_NO_DEVICE),
       commands::Ending::kGone, false},
      {"error without sense", aspi::sim::FailWithStatus(CommandKind::Inquiry, 1, aspi::SS_ERR),
       commands::Ending::kTransportError, false},
      {"never completes", aspi::sim::NeverComplete(CommandKind::Inquiry, 1),
       commands::Ending::kTransportError, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh rig for each case, so no earlier fault or trace entry remains.
    SetUp();
    if (c.fault)
      rig->manager.AddFault(*c.fault);
    const commands::Outcome<commands::InquiryReply> inquiry = commands::Inquiry(t(), device, 36);
    EXPECT_EQ(inquiry.ending(), c.ending);
    EXPECT_EQ(inquiry.has_value(), c.answered);
    if (c.ending == commands::Ending::kCheckCondition) {
      EXPECT_EQ(inquiry.Sense(), scsi::kInvalidFieldInCdb);
    }
  }
}

// Bytes that go back to a drive must be every byte it holds: a short read of them, flagged or
// not, ends short.
TEST_F(CommandsTest, AWholeReadThatCameShortEndsShort) {
  // Whether or not a residual reports the missing 0x800 bytes, a whole read of 0x1000 must end
  // kShort.
  for (const bool flagged : {true, false}) {
    SCOPED_TRACE(flagged ? "flagged short" : "short without a residual");
    SetUp();
    aspi::sim::Fault fault = aspi::sim::GoodWithBytes(CommandKind::ReadBufferChunk, 2, 0x800);
    fault.noResidual = !flagged;
    rig->manager.AddFault(fault);
    EXPECT_EQ(commands::ReadBufferChunkWhole(t(), device, 0, 0x1000).ending(),
              commands::Ending::kShort);
    // The fault covers only the first read: the same call repeated gets all 0x1000 bytes and ends
    // kGood.
    EXPECT_EQ(commands::ReadBufferChunkWhole(t(), device, 0, 0x1000).ending(),
              commands::Ending::kGood);
  }
}

// A transfer cannot reach past DataBuffer, whatever length a caller or a drive's descriptor
// supplies: such a command is not sent at all. Staged bytes need room for the zero after them.
TEST_F(CommandsTest, TransferLongerThanTheBufferIsNotSent) {
  // One byte more than DataBuffer holds. whole is exactly the buffer's size, which a write refuses
  // because the zero after the staged bytes would not fit.
  constexpr std::uint32_t kTooLong = transport::kDataBufferSize + 1;
  const std::vector<std::uint8_t> whole(transport::kDataBufferSize);
  EXPECT_FALSE(commands::ReadVendorBlock(t(), device, kTooLong, 7));
  EXPECT_FALSE(commands::ReadBufferChunk(t(), device, 0, kTooLong));
  EXPECT_FALSE(commands::WriteBackBufferChunk(t(), device, 0, 0xFFFFFFFF));
  EXPECT_FALSE(commands::WriteBufferChunk(t(), device, 0, whole));
  // None of the four refused calls reached the simulator.
  EXPECT_TRUE(Trace().empty());

  // 0xFFFF bytes fit, leaving room for the zero after staged writes, so both of these are sent.
  EXPECT_TRUE(commands::ReadBufferChunk(t(), device, 0, 0xFFFF));
  EXPECT_TRUE(commands::WriteBufferChunk(t(), device, 0, std::span(whole).first(0xFFFF)));
  EXPECT_EQ(Trace().size(), 2u);
}

// The managers give a command the flash-programming time-out by the leading bytes of its
// block, as the command list marks it. The commit and the finish must get it (a drive cut off
// after a minute while it programs is left half-written), and no other command may: a drive
// that hangs on a read would keep the program waiting five minutes. The simulator has no
// time-outs, so only this holds the mark to the two commands.
TEST(CommandTimeoutTest, OnlyTheCommitAndTheFinishGetTheFlashProgrammingTimeout) {
  for (std::size_t i = 0; i < commands::kCommandTable.size(); ++i) {
    // Table index i is cast to the Command with that value, so the enum order must follow the
    // table.
    const commands::Command command = static_cast<commands::Command>(i);
    SCOPED_TRACE(i);
    const auto& block = commands::kCommandTable[i].block;
    const bool programs =
        command == commands::Command::CommitFlash || command == commands::Command::FinishFlash;
    // The mark is read from the block alone, the same way the managers pick the time-out.
    EXPECT_EQ(aspi::core::ProgramsFlash(block), programs);
    EXPECT_EQ(aspi::core::TimeoutFor(block),
              programs ? aspi::core::kFlashTimeoutMs : aspi::core::kCommandTimeoutMs);
  }
}

TEST(BigEndianTest, StoresKeepTheLowBitsMostSignificantFirst) {
  std::array<std::uint8_t, 6> bytes{};
  // Stores 0A 0B 0C 0D at bytes 0-3.
  commands::StoreBigEndian32(bytes.data(), 0x0A0B0C0D);
  // Only the low 16 bits, 0x5678, are stored, as 56 78 at bytes 4-5.
  commands::StoreBigEndian16(bytes.data() + 4, 0x12345678);
  EXPECT_EQ(bytes, (std::array<std::uint8_t, 6>{0x0A, 0x0B, 0x0C, 0x0D, 0x56, 0x78}));
  EXPECT_EQ(commands::LoadBigEndian32(bytes.data()), 0x0A0B0C0Du);
  EXPECT_EQ(commands::LoadBigEndian16(bytes.data() + 4), 0x5678u);
  // Bytes 1-3 hold 0B 0C 0D, so the 24-bit load gives 0x0B0C0D.
  EXPECT_EQ(commands::LoadBigEndian24(bytes.data() + 1), 0x0B0C0Du);
}

}  // namespace
