// brisolt-usb-drive's bulk-only command loop over a pipe in memory: the wrappers as the host
// sends and reads them, the residue either way, the short packet that ends a short data-in,
// the host's own REQUEST SENSE answered from the failed command's sense, and resets dropping
// the command in hand. The drive behind it is a stand-in, or the real drive model where the
// whole command block matters.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "aspi/sim/drive.h"
#include "aspi/sim/trace.h"
#include "tools/drive/bulk_only.h"
#include "tools/drive/command_loop.h"
#include "tools/drive/server.h"

namespace {

using aspi::sim::Direction;
using drive_server::CommandLoop;
using drive_server::RingReply;
using Bytes = std::vector<std::uint8_t>;

Bytes Wrapper(std::uint32_t tag, std::uint32_t length, bool dataIn, Bytes block) {
  Bytes w(31, 0);
  const std::uint32_t fields[] = {0x43425355, tag, length};
  for (int f = 0; f < 3; ++f) {
    for (int i = 0; i < 4; ++i) {
      w[f * 4 + i] = static_cast<std::uint8_t>(fields[f] >> (8 * i));
    }
  }
  w[12] = dataIn ? 0x80 : 0x00;
  w[14] = static_cast<std::uint8_t>(block.size());
  std::copy(block.begin(), block.end(), w.begin() + 15);
  return w;
}

struct Status {
  std::uint32_t tag;
  std::uint32_t residue;
  std::uint8_t status;
};

// The host's side: what it sends, one transfer after another, and what it reads back.
class MemoryPipe final : public drive_server::BulkPipe {
 public:
  std::optional<std::size_t> Receive(std::span<std::uint8_t> into) override {
    if (inbound.empty()) {
      stopping = true;
      return std::nullopt;
    }
    Bytes& front = inbound.front();
    const std::size_t n = std::min(into.size(), front.size());
    std::copy_n(front.begin(), n, into.begin());
    front.erase(front.begin(), front.begin() + static_cast<std::ptrdiff_t>(n));
    if (front.empty()) {
      inbound.pop_front();
    }
    return n;
  }
  bool Send(std::span<const std::uint8_t> bytes) override {
    outbound.emplace_back(bytes.begin(), bytes.end());
    return true;
  }
  std::uint32_t PacketSize() const override { return 512; }
  void Halt() override { halted = true; }
  std::uint64_t Resets() const override { return resets; }
  // The host's reset recovery follows at once.
  void AwaitReset(std::uint64_t seen) override {
    awaited = true;
    if (resets == seen) {
      ++resets;
    }
  }
  bool Stopping() const override { return stopping; }

  // The status wrapper among the transfers the host read, and the data before it.
  Status StatusAt(std::size_t i) const {
    const Bytes& b = outbound.at(i);
    EXPECT_EQ(b.size(), 13u);
    auto le = [&](std::size_t at) {
      return static_cast<std::uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24);
    };
    EXPECT_EQ(le(0), 0x53425355u);
    return {le(4), le(8), b[12]};
  }

  std::deque<Bytes> inbound;
  std::vector<Bytes> outbound;
  std::uint64_t resets = 0;
  bool halted = false;
  bool awaited = false;
  bool stopping = false;
};

struct Seen {
  Bytes block;
  Direction direction;
  Bytes data;
};

class StandIn final : public drive_server::CommandAnswerer {
 public:
  RingReply Answer(std::span<const std::uint8_t> block, Direction direction,
                   std::span<std::uint8_t> data) override {
    seen.push_back({Bytes(block.begin(), block.end()), direction, Bytes(data.begin(), data.end())});
    for (std::size_t i = 0; i < data.size() && direction == Direction::In; ++i) {
      data[i] = static_cast<std::uint8_t>(i);
    }
    if (during) {
      during();
    }
    return reply;
  }
  RingReply reply;
  std::function<void()> during;
  std::vector<Seen> seen;
};

struct Rig {
  // Serves every wrapper the host sent.
  void Run() {
    while (loop.ServeOne()) {
    }
  }
  MemoryPipe pipe;
  StandIn drive;
  Bytes staging = Bytes(64 * 1024);
  CommandLoop loop{pipe, drive, staging};
};

// A data-in the drive answers with fewer bytes than the host asked for: the bytes it moved, a
// zero-length packet where they end on a packet boundary, and the rest as the residue.
TEST(CommandLoopTest, AShortDataInEndsShortAndReportsItsResidue) {
  struct Case {
    std::uint32_t asked;
    std::uint32_t moved;
    bool zeroLengthPacket;
  };
  const Case cases[] = {
      {100, 8, false}, {1024, 512, true}, {36, 0, true}, {36, 36, false}, {2048, 2048, false}};
  for (const Case& c : cases) {
    Rig rig;
    rig.drive.reply.dataIn = true;
    rig.drive.reply.moved = c.moved;
    rig.pipe.inbound.push_back(Wrapper(7, c.asked, true, {0x12, 0, 0, 0, 36, 0}));
    rig.Run();
    SCOPED_TRACE("asked " + std::to_string(c.asked) + ", moved " + std::to_string(c.moved));
    ASSERT_EQ(rig.drive.seen.size(), 1u);
    EXPECT_EQ(rig.drive.seen[0].direction, Direction::In);
    EXPECT_EQ(rig.drive.seen[0].data.size(), c.asked);
    Bytes sent;
    for (std::size_t i = 0; i + 1 < rig.pipe.outbound.size(); ++i) {
      sent.insert(sent.end(), rig.pipe.outbound[i].begin(), rig.pipe.outbound[i].end());
    }
    EXPECT_EQ(sent.size(), c.moved);
    const bool endsEmpty =
        rig.pipe.outbound.size() >= 2 && rig.pipe.outbound[rig.pipe.outbound.size() - 2].empty();
    EXPECT_EQ(endsEmpty, c.zeroLengthPacket);
    const Status s = rig.pipe.StatusAt(rig.pipe.outbound.size() - 1);
    EXPECT_EQ(s.tag, 7u);
    EXPECT_EQ(s.residue, c.asked - c.moved);
    EXPECT_EQ(s.status, 0);
  }
}

// A data-out is read whole, whatever the drive takes of it; what it did not take is the
// residue, and the next wrapper is read from where the host sent it.
TEST(CommandLoopTest, ADataOutIsReadWholeAndWhatTheDriveLeftIsTheResidue) {
  Rig rig;
  rig.drive.reply.moved = 16384;
  Bytes chunk(32768);
  for (std::size_t i = 0; i < chunk.size(); ++i) {
    chunk[i] = static_cast<std::uint8_t>(i * 7);
  }
  rig.pipe.inbound.push_back(Wrapper(1, 32768, false, {0xF3, 0x0F, 0x82, 0, 0, 0, 0, 0, 0x80}));
  rig.pipe.inbound.push_back(chunk);
  rig.pipe.inbound.push_back(Wrapper(2, 0, false, {0x00, 0, 0, 0, 0, 0}));
  rig.Run();
  ASSERT_EQ(rig.drive.seen.size(), 2u);
  EXPECT_EQ(rig.drive.seen[0].direction, Direction::Out);
  EXPECT_EQ(rig.drive.seen[0].data, chunk);
  EXPECT_EQ(rig.drive.seen[1].direction, Direction::None);
  ASSERT_EQ(rig.pipe.outbound.size(), 2u);
  EXPECT_EQ(rig.pipe.StatusAt(0).residue, 16384u);
  EXPECT_EQ(rig.pipe.StatusAt(0).status, 0);
  EXPECT_EQ(rig.pipe.StatusAt(1).tag, 2u);
  EXPECT_EQ(rig.pipe.StatusAt(1).residue, 0u);
}

// After a failed command the host asks for its sense itself: answered here, not by the drive.
// A REQUEST SENSE that follows no failure is the drive's.
TEST(CommandLoopTest, TheHostsRequestSenseAfterAFailureIsAnsweredFromThePendingSense) {
  Rig rig;
  rig.drive.reply =
      RingReply{.scsiStatus = scsi::kCheckCondition, .senseKey = 0x05, .asc = 0x24, .ascq = 0x00};
  rig.pipe.inbound.push_back(Wrapper(1, 0, false, {0xF3, 0x0F, 0x80}));
  rig.pipe.inbound.push_back(Wrapper(2, 96, true, {0x03, 0, 0, 0, 96, 0}));
  rig.Run();
  ASSERT_EQ(rig.drive.seen.size(), 1u);
  ASSERT_EQ(rig.pipe.outbound.size(), 3u);
  EXPECT_EQ(rig.pipe.StatusAt(0).status, 1);
  const Bytes& sense = rig.pipe.outbound[1];
  ASSERT_EQ(sense.size(), 18u);
  EXPECT_EQ(sense[0], 0x70);
  EXPECT_EQ(sense[2], 0x05);
  EXPECT_EQ(sense[7], 10);
  EXPECT_EQ(sense[12], 0x24);
  EXPECT_EQ(sense[13], 0x00);
  EXPECT_EQ(rig.pipe.StatusAt(2).residue, 96u - 18u);
  EXPECT_EQ(rig.pipe.StatusAt(2).status, 0);

  Rig plain;
  plain.drive.reply.dataIn = true;
  plain.drive.reply.moved = 18;
  plain.pipe.inbound.push_back(Wrapper(1, 18, true, {0x03, 0, 0, 0, 18, 0}));
  plain.Run();
  EXPECT_EQ(plain.drive.seen.size(), 1u);
}

// A reset while the drive works on a command (a port reset after the host's time-out, an
// unplug) drops it: no data and no status go out for it, and the next command is served.
TEST(CommandLoopTest, AResetDropsTheCommandInHand) {
  Rig rig;
  rig.drive.during = [&rig] {
    if (rig.drive.seen.size() == 1) {
      ++rig.pipe.resets;
    }
  };
  rig.drive.reply.dataIn = true;
  rig.drive.reply.moved = 36;
  rig.pipe.inbound.push_back(Wrapper(1, 36, true, {0x12, 0, 0, 0, 36, 0}));
  rig.pipe.inbound.push_back(Wrapper(2, 36, true, {0x12, 0, 0, 0, 36, 0}));
  rig.Run();
  EXPECT_EQ(rig.drive.seen.size(), 2u);
  EXPECT_EQ(rig.loop.Dropped(), 1u);
  ASSERT_EQ(rig.pipe.outbound.size(), 2u);
  EXPECT_EQ(rig.pipe.StatusAt(1).tag, 2u);
}

// A command the drive never answers stays unanswered until the host resets the function.
TEST(CommandLoopTest, ACommandTheDriveNeverAnswersWaitsForTheReset) {
  Rig rig;
  rig.drive.reply.never = true;
  rig.pipe.inbound.push_back(Wrapper(1, 32768, false, {0xF3, 0x0F, 0x82}));
  rig.pipe.inbound.push_back(Bytes(32768));
  rig.Run();
  EXPECT_TRUE(rig.pipe.awaited);
  EXPECT_TRUE(rig.pipe.outbound.empty());
  EXPECT_EQ(rig.loop.Dropped(), 1u);
}

// Anything but a meaningful command wrapper stalls both pipes until the host's reset recovery,
// and reaches no drive.
TEST(CommandLoopTest, AWrapperThatMakesNoSenseStallsUntilTheReset) {
  const Bytes good = Wrapper(1, 0, false, {0x00, 0, 0, 0, 0, 0});
  auto with = [&good](std::size_t at, std::uint8_t value) {
    Bytes w = good;
    w[at] = value;
    return w;
  };
  const std::vector<Bytes> bad = {
      Bytes(good.begin(), good.end() - 1),  // 30 bytes
      [&good] {
        Bytes w = good;
        w.push_back(0);
        return w;
      }(),            // 32 bytes
      with(0, 0x54),  // signature
      with(13, 1),    // LUN 1
      with(14, 0),    // no command block
      with(14, 17),   // a block longer than sixteen bytes
  };
  for (const Bytes& w : bad) {
    Rig rig;
    rig.pipe.inbound.push_back(w);
    rig.Run();
    EXPECT_TRUE(rig.pipe.halted);
    EXPECT_TRUE(rig.pipe.awaited);
    EXPECT_TRUE(rig.drive.seen.empty());
    EXPECT_TRUE(rig.pipe.outbound.empty());
  }
}

// A transfer longer than the staging room: a data-out is still read whole so that the next
// wrapper is found, a data-in ends at once; both fail with 5/24/00.
TEST(CommandLoopTest, ATransferLongerThanTheStagingRoomFailsWithInvalidField) {
  for (const bool dataIn : {false, true}) {
    Rig rig;
    const std::uint32_t length = 3 * 64 * 1024 + 100;
    rig.pipe.inbound.push_back(Wrapper(1, length, dataIn, {0xF3, 0x0F, 0x82}));
    if (!dataIn) {
      rig.pipe.inbound.push_back(Bytes(length));
    }
    rig.pipe.inbound.push_back(Wrapper(2, 18, true, {0x03, 0, 0, 0, 18, 0}));
    rig.Run();
    EXPECT_TRUE(rig.drive.seen.empty());
    const std::size_t statusAt = dataIn ? 1 : 0;  // a data-in sends its empty packet first
    ASSERT_EQ(rig.pipe.outbound.size(), statusAt + 3);
    EXPECT_EQ(rig.pipe.StatusAt(statusAt).status, 1);
    EXPECT_EQ(rig.pipe.StatusAt(statusAt).residue, length);
    EXPECT_EQ(rig.pipe.outbound[statusAt + 1][2], 0x05);
    EXPECT_EQ(rig.pipe.outbound[statusAt + 1][12], 0x24);
    EXPECT_EQ(rig.pipe.StatusAt(statusAt + 2).tag, 2u);
  }
}

// Through the real drive model: a twelve-byte vendor command reaches the drive whole, its
// bytes 10 and 11 included, and its trace line says so.
TEST(CommandLoopTest, TheWholeTwelveByteBlockReachesTheDriveAndItsTrace) {
  aspi::sim::Drive drive{aspi::sim::DriveConfig{}};
  drive_server::Shared shared;
  shared.realTime = false;
  std::vector<std::string> lines;
  shared.trace = [&lines](const aspi::sim::TraceEntry& e) {
    lines.push_back(aspi::sim::FormatTraceLine(e));
  };
  drive_server::DriveServer server{drive, 0, 0, shared};
  MemoryPipe pipe;
  Bytes staging(64 * 1024);
  CommandLoop loop{pipe, server, staging};
  pipe.inbound.push_back(
      Wrapper(1, 0, false, {0xF3, 0x0F, 0x80, 0, 0, 0, 0, 0, 0, 0x0C, 0x3D, 0x7F}));
  while (loop.ServeOne()) {
  }
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("F3 0F 80 00 00 00 00 00 00 0C 3D 7F\tnone\t0"), std::string::npos)
      << lines[0];
}

}  // namespace
