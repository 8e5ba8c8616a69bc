// One simulated drive behind the ring's handler interface: blocks as the kernel passes them
// (shorter than twelve bytes), the direction taken from the operation, faults shared by the
// bus, unit attention after programming, and the trace line of every command.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "aspi/sim/drive.h"
#include "aspi/sim/fault.h"
#include "aspi/sim/trace.h"
#include "tools/drive/server.h"

namespace {

using aspi::sim::CommandKind;
using drive_server::DriveServer;
using drive_server::RingReply;

struct Rig {
  Rig() {
    shared.realTime = false;
    shared.trace = [this](const aspi::sim::TraceEntry& e) {
      lines.push_back(aspi::sim::FormatTraceLine(e));
    };
  }
  RingReply Send(std::vector<std::uint8_t> cdb, std::vector<std::uint8_t>& data) {
    return server.Handle({cdb, data});
  }
  // The trace line without its time.
  std::string Line(std::size_t i) const { return lines.at(i).substr(lines.at(i).find('\t') + 1); }

  aspi::sim::Drive drive{aspi::sim::DriveConfig{}};
  drive_server::Shared shared;
  DriveServer server{drive, 0, 3, shared};
  std::vector<std::string> lines;
};

TEST(DriveServerTest, ASixByteInquiryIsTheDrivesTwelveByteBlockAndReportsACdRom) {
  Rig rig;
  std::vector<std::uint8_t> data(36);
  const RingReply reply = rig.Send({0x12, 0, 0, 0, 36, 0}, data);
  EXPECT_EQ(reply.scsiStatus, 0x00);
  EXPECT_TRUE(reply.dataIn);
  EXPECT_EQ(reply.moved, 36u);
  EXPECT_EQ(data[0], 0x05);
  EXPECT_EQ(std::string(data.begin() + 8, data.begin() + 11), "VYK");
  EXPECT_EQ(rig.Line(0), "0:3\t12 00 00 00 24 00 00 00 00 00 00 00\tin\t36\t01\t-\t-\tinquiry");
}

TEST(DriveServerTest, ABufferWriteTakesTheWholeChunkAndIsTracedWithItsCrc) {
  Rig rig;
  std::vector<std::uint8_t> chunk(128, 0x5A);
  const RingReply written = rig.Send({0xF3, 0x0F, 0x82, 0, 0, 0, 0x10, 0, 0, 0x80}, chunk);
  EXPECT_EQ(written.scsiStatus, 0x00);
  EXPECT_FALSE(written.dataIn);
  EXPECT_EQ(written.moved, 128u);
  std::vector<std::uint8_t> back(128);
  rig.Send({0xF3, 0x0F, 0x81, 0, 0, 0, 0x10, 0, 0, 0x80}, back);
  EXPECT_EQ(back, chunk);
  // Direction, length, status and no sense; then the data's CRC (eight hex digits, not "-") and
  // the command's name.
  const std::string line = rig.Line(0);
  const std::string head = "\tout\t128\t01\t-\t";
  const std::string tail = "\twrite-buffer";
  const std::size_t at = line.find(head);
  ASSERT_NE(at, std::string::npos) << line;
  ASSERT_TRUE(line.ends_with(tail)) << line;
  EXPECT_EQ(line.size() - tail.size() - (at + head.size()), 8u) << line;
  EXPECT_EQ(line.find('-', at + head.size()), line.size() - tail.size() + 6) << line;
}

TEST(DriveServerTest, AChunkTheDriveTakesOnlyPartOfIsReportedAsMovedThatFar) {
  Rig rig;
  rig.shared.faults.Add(aspi::sim::TakesBytes(CommandKind::WriteBufferChunk, 1, 100));
  std::vector<std::uint8_t> chunk(128, 0x5A);
  const RingReply written = rig.Send({0xF3, 0x0F, 0x82, 0, 0, 0, 0x10, 0, 0, 0x80}, chunk);
  EXPECT_EQ(written.scsiStatus, 0x00);
  EXPECT_EQ(written.moved, 100u);
  EXPECT_NE(rig.Line(0).find("\tfault"), std::string::npos);
}

TEST(DriveServerTest, AfterProgrammingTheDriveReportsUnitAttentionAsSense) {
  Rig rig;
  std::vector<std::uint8_t> chunk(0x8000, 0x11);
  rig.Send({0xF3, 0x0F, 0x82, 0, 0, 0, 0x00, 0, 0x80, 0x00}, chunk);
  rig.Send({0xF3, 0x0F, 0x82, 0, 0, 0, 0x80, 0, 0x80, 0x00}, chunk);
  std::vector<std::uint8_t> none;
  // Commit 10000h bytes from 0: the length fits the ten bytes the kernel passes.
  EXPECT_EQ(rig.Send({0xF3, 0x0F, 0x80, 0, 0, 0, 0, 0, 0, 0x01}, none).scsiStatus, 0x00);
  EXPECT_EQ(rig.drive.state().flash[0x8000], 0x11);
  const RingReply attention = rig.Send({0x00, 0, 0, 0, 0, 0}, none);
  EXPECT_EQ(attention.scsiStatus, 0x02);
  EXPECT_EQ(attention.senseKey, 0x06);
  EXPECT_EQ(attention.asc, 0x29);
  EXPECT_EQ(rig.Line(3),
            "0:3\t00 00 00 00 00 00 00 00 00 00 00 00\tnone\t0\t04\t6/29/00\t-\ttest-unit-ready");
}

// The kernel suite acts while a commit is in flight: the hold comes once the flash is programmed
// and before the answer (the trace line is written as the answer goes), and only for the
// command that programmed.
TEST(DriveServerTest, OnlyTheCommandThatProgrammedIsHeldAndBeforeItsAnswer) {
  Rig rig;
  std::vector<std::size_t> tracedWhenHeld;
  std::vector<std::uint8_t> flashWhenHeld;
  rig.shared.holdProgrammed = [&] {
    tracedWhenHeld.push_back(rig.lines.size());
    flashWhenHeld.push_back(rig.drive.state().flash[0x8000]);
  };
  std::vector<std::uint8_t> chunk(0x8000, 0x11);
  rig.Send({0xF3, 0x0F, 0x82, 0, 0, 0, 0x00, 0, 0x80, 0x00}, chunk);
  rig.Send({0xF3, 0x0F, 0x82, 0, 0, 0, 0x80, 0, 0x80, 0x00}, chunk);
  EXPECT_TRUE(tracedWhenHeld.empty());
  std::vector<std::uint8_t> none;
  EXPECT_EQ(rig.Send({0xF3, 0x0F, 0x80, 0, 0, 0, 0, 0, 0, 0x01}, none).scsiStatus, 0x00);
  ASSERT_EQ(tracedWhenHeld.size(), 1u);
  EXPECT_EQ(tracedWhenHeld[0], 2u);
  EXPECT_EQ(flashWhenHeld[0], 0x11);
  EXPECT_EQ(rig.lines.size(), 3u);
  rig.Send({0x00, 0, 0, 0, 0, 0}, none);
  EXPECT_EQ(tracedWhenHeld.size(), 1u);
}

TEST(DriveServerTest, FaultRulesOfTheBusDecideAsInProcess) {
  Rig rig;
  rig.shared.faults.Add(aspi::sim::GoodWithBytes(CommandKind::Inquiry, 1, 8));
  rig.shared.faults.Add(
      aspi::sim::FailWithSense(CommandKind::TestUnitReady, 1, {0x02, 0x04, 0x01}));
  std::vector<std::uint8_t> data(36, 0xEE);
  const RingReply shortened = rig.Send({0x12, 0, 0, 0, 36, 0}, data);
  EXPECT_EQ(shortened.scsiStatus, 0x00);
  EXPECT_EQ(shortened.moved, 8u);
  std::vector<std::uint8_t> none;
  const RingReply failed = rig.Send({0x00, 0, 0, 0, 0, 0}, none);
  EXPECT_EQ(failed.senseKey, 0x02);
  EXPECT_EQ(failed.asc, 0x04);
  EXPECT_NE(rig.Line(0).find("\tfault"), std::string::npos);
  EXPECT_NE(rig.Line(1).find("\tfault"), std::string::npos);
}

TEST(DriveServerTest, ACommandTheDriveNeverAnswersIsLeftToTheKernel) {
  Rig rig;
  rig.shared.faults.Add(aspi::sim::NeverComplete(CommandKind::TestUnitReady, 1));
  std::vector<std::uint8_t> none;
  EXPECT_TRUE(rig.Send({0x00, 0, 0, 0, 0, 0}, none).never);
  EXPECT_TRUE(rig.lines.empty());
}

TEST(DriveServerTest, ADriveProgrammedWithBytesItNeverGotAnswersNothingAfterItsReset) {
  Rig rig;
  std::vector<std::uint8_t> none;
  rig.Send({0xF3, 0x0F, 0x80, 0, 0, 0, 0, 0, 0, 0x01}, none);
  EXPECT_TRUE(rig.Send({0x00, 0, 0, 0, 0, 0}, none).never);
  std::vector<std::uint8_t> data(36);
  EXPECT_TRUE(rig.Send({0x12, 0, 0, 0, 36, 0}, data).never);
}

}  // namespace
