// The TCM-User command ring, walked over a mailbox built in memory the way the kernel lays it
// out: commands, padding at the ring's end, data in both directions over several iovecs,
// sense, residuals, and entries that point outside the shared memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <numeric>
#include <utility>
#include <vector>

#include "tools/drive/ring.h"
#include "tools/drive/tcmu_layout.h"

namespace {

using drive_server::Ring;
using drive_server::RingReply;
using drive_server::RingRequest;

// The fake mailbox is one 16384-byte area: the ring occupies offsets 128 up to 1151, while command
// blocks and data sit from 4032 upward (the default block at 4096 - 64, data from 4096), clear of
// every entry.
constexpr std::uint32_t kRingAt = 128;
constexpr std::uint32_t kRingBytes = 1024;
constexpr std::uint32_t kDataAt = 4096;
constexpr std::size_t kAreaBytes = 16384;

// An iovec as an entry lists it: an offset into the shared area rather than an address, and a
// length in bytes.
struct Iov {
  std::uint64_t offset;
  std::uint64_t length;
};

// The kernel's side: puts entries at the head, as target_core_user does.
class FakeKernel {
 public:
  // Head and tail both start at start, so the ring begins empty at that ring offset; the
  // read-length capability is advertised only when readLengthCapable is set.
  explicit FakeKernel(bool readLengthCapable = true, std::uint32_t start = 0)
      : area_(kAreaBytes, 0) {
    Put16(kTcmu.mailboxVersion, static_cast<std::uint16_t>(kTcmu.version));
    Put16(kTcmu.mailboxFlags,
          readLengthCapable ? static_cast<std::uint16_t>(kTcmu.capReadLength) : 0);
    Put32(kTcmu.ringOffset, kRingAt);
    Put32(kTcmu.ringSize, kRingBytes);
    Put32(kTcmu.head, start);
    Put32(kTcmu.tail, start);
  }

  // A command whose block sits at cdbAt; returns where its entry is.
  std::uint32_t Command(const std::vector<std::uint8_t>& cdb, const std::vector<Iov>& iovs,
                        std::uint32_t cdbAt = kDataAt - 64) {
    std::memcpy(area_.data() + cdbAt, cdb.data(), cdb.size());
    const std::uint32_t length = EntryLength(iovs.size());
    const std::uint32_t at = Put(kTcmu.opCommand, length);
    Put32(at + kTcmu.iovCount, static_cast<std::uint32_t>(iovs.size()));
    Put64(at + kTcmu.cdbOffset, cdbAt);
    for (std::size_t i = 0; i < iovs.size(); ++i) {
      const std::size_t iov = at + kTcmu.iovs + i * kTcmu.iovBytes;
      Put64(iov + kTcmu.iovBase, iovs[i].offset);
      Put64(iov + kTcmu.iovLength, iovs[i].length);
    }
    return at;
  }
  // Padding to the end of the ring, so that the next entry starts at its beginning.
  void PadToEnd() { Put(kTcmu.opPad, kRingBytes - Get32(kTcmu.head)); }

  // An entry must hold its iovecs and also the sense its answer writes, so its length is the
  // larger of the two ends, rounded up to a multiple of 8: a 61-byte need gives (61 + 7) / 8 * 8 =
  // 64.
  static std::uint32_t EntryLength(std::size_t iovs) {
    const std::size_t bytes =
        std::max<std::size_t>(kTcmu.iovs + iovs * kTcmu.iovBytes, kTcmu.sense + kTcmu.senseBytes);
    return static_cast<std::uint32_t>((bytes + 7) / 8 * 8);
  }

  // The entry is written at the head without wrapping, so a caller that needs room at the ring's
  // end pads first. The op is ORed into the length's word, so it must not share a bit with the
  // length. The head moves modulo the ring: from 960, a 64-byte pad gives (960 + 64) % 1024 = 0.
  std::uint32_t Put(std::uint32_t op, std::uint32_t length) {
    const std::uint32_t head = Get32(kTcmu.head);
    const std::uint32_t at = kRingAt + head;
    Put32(at + kTcmu.lenOp, length | op);
    Put32(kTcmu.head, (head + length) % kRingBytes);
    return at;
  }

  std::uint8_t& operator[](std::size_t offset) { return area_[offset]; }
  std::uint32_t Get32(std::size_t offset) const {
    std::uint32_t v;
    std::memcpy(&v, area_.data() + offset, sizeof v);
    return v;
  }
  void Put16(std::size_t offset, std::uint16_t v) {
    std::memcpy(area_.data() + offset, &v, sizeof v);
  }
  void Put32(std::size_t offset, std::uint32_t v) {
    std::memcpy(area_.data() + offset, &v, sizeof v);
  }
  void Put64(std::size_t offset, std::uint64_t v) {
    std::memcpy(area_.data() + offset, &v, sizeof v);
  }
  std::vector<std::uint8_t> Bytes(std::size_t offset, std::size_t count) const {
    return {area_.begin() + static_cast<std::ptrdiff_t>(offset),
            area_.begin() + static_cast<std::ptrdiff_t>(offset + count)};
  }
  // Ring is handed this span and sees every later write through it; the vector is never resized,
  // so the span stays valid while the fake lives.
  std::span<std::uint8_t> area() { return area_; }

 private:
  std::vector<std::uint8_t> area_;
};

// The drive's side: records what it was asked and answers as told.
class Recorder final : public drive_server::RingHandler {
 public:
  // The data is recorded before being overwritten with 0x40, 0x41 and onward, so data keeps what
  // arrived on a data-out while the written bytes are what a data-in hands back; the preset reply
  // is returned each time.
  RingReply Handle(const RingRequest& request) override {
    cdbs.emplace_back(request.cdb.begin(), request.cdb.end());
    data.emplace_back(request.data.begin(), request.data.end());
    std::iota(request.data.begin(), request.data.end(), std::uint8_t{0x40});
    return reply;
  }
  RingReply reply;
  std::vector<std::vector<std::uint8_t>> cdbs;
  std::vector<std::vector<std::uint8_t>> data;
};

std::vector<std::uint8_t> Counting(std::uint8_t from, std::size_t count) {
  std::vector<std::uint8_t> bytes(count);
  std::iota(bytes.begin(), bytes.end(), from);
  return bytes;
}

// The second block goes at kDataAt - 32, clear of the first at kDataAt - 64, so both survive until
// the ring reads them.
TEST(RingTest, AnswersEachCommandInOrderAndMovesTheTailToTheHead) {
  FakeKernel kernel;
  Recorder drive;
  std::vector<std::uint8_t> staging(4096);
  Ring ring(kernel.area(), staging);
  ASSERT_EQ(ring.Problem(), "");
  const std::uint32_t first = kernel.Command({0x00, 0, 0, 0, 0, 0}, {});
  kernel.Command({0x1B, 0, 0, 0, 0, 0}, {}, kDataAt - 32);

  EXPECT_EQ(ring.Serve(drive), 2u);
  ASSERT_EQ(drive.cdbs.size(), 2u);
  EXPECT_EQ(drive.cdbs[0], (std::vector<std::uint8_t>{0x00, 0, 0, 0, 0, 0}));
  EXPECT_EQ(drive.cdbs[1][0], 0x1B);
  EXPECT_EQ(kernel.Get32(kTcmu.tail), kernel.Get32(kTcmu.head));
  EXPECT_EQ(kernel[first + kTcmu.status], 0x00);
  EXPECT_EQ(ring.Serve(drive), 0u);  // nothing new
}

// Sixteen rising bytes are written for each opcode and only the group's length is expected back:
// 0x12 is group 0 and gives 6, 0x46 group 2 gives 10, 0xA8 group 5 gives 12, 0x88 group 4 gives
// 16, and 0xF3 in group 7 is expected at 10.
TEST(RingTest, CommandBlockLengthFollowsTheOperationGroupAsTheKernelCopiesIt) {
  struct Case {
    std::uint8_t opcode;
    std::size_t length;
  };
  for (const Case c :
       {Case{0x12, 6}, Case{0x46, 10}, Case{0xA8, 12}, Case{0x88, 16}, Case{0xF3, 10}}) {
    FakeKernel kernel;
    Recorder drive;
    std::vector<std::uint8_t> staging(64);
    Ring ring(kernel.area(), staging);
    kernel.Command(Counting(c.opcode, 16), {});
    ring.Serve(drive);
    ASSERT_EQ(drive.cdbs.size(), 1u);
    EXPECT_EQ(drive.cdbs[0], Counting(c.opcode, c.length)) << int{c.opcode};
  }
}

// The pad fills ring offsets 960 to 1023, the head wraps to 0 and the command lands at the ring's
// start; serving takes the tail across pad and command, ending at the command's length.
TEST(RingTest, PaddingAtTheEndOfTheRingIsSkippedAndTheNextEntryStartsAtItsBeginning) {
  // The head starts 64 bytes before the end: too little for a command entry.
  FakeKernel kernel(true, kRingBytes - 64);
  Recorder drive;
  std::vector<std::uint8_t> staging(64);
  Ring ring(kernel.area(), staging);
  kernel.PadToEnd();
  const std::uint32_t at = kernel.Command({0x00, 0, 0, 0, 0, 0}, {});
  EXPECT_EQ(at, kRingAt);

  EXPECT_EQ(ring.Unanswered(), 1u);  // the padding is no command
  EXPECT_EQ(ring.Serve(drive), 1u);
  EXPECT_EQ(drive.cdbs.size(), 1u);
  EXPECT_EQ(kernel.Get32(kTcmu.tail), FakeKernel::EntryLength(0));
  EXPECT_EQ(ring.Unanswered(), 0u);
}

// The first iovec points at 1100 and the second at 1000, so gathered data follows the list's
// order, not address order; moved 300 covers the whole 200 + 100.
TEST(RingTest, DataOutIsGatheredFromEveryIovecInOrder) {
  FakeKernel kernel;
  Recorder drive;
  drive.reply.moved = 300;
  std::vector<std::uint8_t> staging(4096);
  Ring ring(kernel.area(), staging);
  for (std::size_t i = 0; i < 300; ++i) {
    kernel[kDataAt + 1000 + i] = static_cast<std::uint8_t>(i);  // second iovec, written first
  }
  kernel.Command({0xF3, 0x0F, 0x82}, {{kDataAt + 1100, 200}, {kDataAt + 1000, 100}});

  ring.Serve(drive);
  ASSERT_EQ(drive.data.size(), 1u);
  std::vector<std::uint8_t> expected = kernel.Bytes(kDataAt + 1100, 200);
  const std::vector<std::uint8_t> tail = kernel.Bytes(kDataAt + 1000, 100);
  expected.insert(expected.end(), tail.begin(), tail.end());
  EXPECT_EQ(drive.data[0], expected);
  // The drive's scribbles on a data-out go nowhere.
  EXPECT_EQ(kernel.Bytes(kDataAt + 1000, 100), Counting(0, 100));
}

// The iovecs hold 32 and 64 bytes: a short answer of 40 fills the first and 8 bytes of the second.
// The read length and its flag are written only when the mailbox advertised the capability;
// otherwise both stay zero.
TEST(RingTest, DataInIsScatteredOverTheIovecsAndAShortAnswerLeavesAResidual) {
  struct Case {
    const char* name;
    std::uint32_t moved;
    bool readLengthCapable;
  };
  for (const Case c : {Case{"whole", 96, true}, Case{"short", 40, true},
                       Case{"short, no read length", 40, false}}) {
    SCOPED_TRACE(c.name);
    FakeKernel kernel(c.readLengthCapable);
    Recorder drive;
    drive.reply.dataIn = true;
    drive.reply.moved = c.moved;
    std::vector<std::uint8_t> staging(4096);
    Ring ring(kernel.area(), staging);
    const std::uint32_t at =
        kernel.Command({0x12, 0, 0, 0, 96, 0}, {{kDataAt, 32}, {kDataAt + 512, 64}});

    ring.Serve(drive);
    std::vector<std::uint8_t> received = kernel.Bytes(kDataAt, 32);
    const std::vector<std::uint8_t> second = kernel.Bytes(kDataAt + 512, 64);
    received.insert(received.end(), second.begin(), second.end());
    std::vector<std::uint8_t> expected = Counting(0x40, c.moved);
    expected.resize(96, 0);  // what the drive did not move stays as the kernel left it
    EXPECT_EQ(received, expected);
    const bool flagged = (kernel[at + kTcmu.userFlags] & kTcmu.flagReadLength) != 0;
    EXPECT_EQ(flagged, c.readLengthCapable);
    EXPECT_EQ(kernel.Get32(at + kTcmu.readLength), c.readLengthCapable ? c.moved : 0u);
  }
}

// Fixed-format sense: response code 0x70 at byte 0, the key at byte 2, additional length 10 at
// byte 7, and the additional sense code and qualifier at bytes 12 and 13.
TEST(RingTest, CheckConditionCarriesFixedFormatSense) {
  FakeKernel kernel;
  Recorder drive;
  drive.reply = {.scsiStatus = 0x02, .senseKey = 0x06, .asc = 0x29, .ascq = 0x00};
  std::vector<std::uint8_t> staging(64);
  Ring ring(kernel.area(), staging);
  const std::uint32_t at = kernel.Command({0x00, 0, 0, 0, 0, 0}, {});

  ring.Serve(drive);
  EXPECT_EQ(kernel[at + kTcmu.status], 0x02);
  const std::vector<std::uint8_t> sense = kernel.Bytes(at + kTcmu.sense, 14);
  EXPECT_EQ(sense[0], 0x70);
  EXPECT_EQ(sense[2], 0x06);
  EXPECT_EQ(sense[7], 10);
  EXPECT_EQ(sense[12], 0x29);
  EXPECT_EQ(sense[13], 0x00);
}

// A 65-byte iovec against 64 bytes of staging is counted as served although the drive never sees
// it; it fails with CHECK CONDITION and additional sense 24/00.
TEST(RingTest, ATransferLongerThanTheStagingRoomIsRefusedWithoutTheDrive) {
  FakeKernel kernel;
  Recorder drive;
  std::vector<std::uint8_t> staging(64);
  Ring ring(kernel.area(), staging);
  const std::uint32_t at = kernel.Command({0xF3, 0x0F, 0x82}, {{kDataAt, 65}});

  EXPECT_EQ(ring.Serve(drive), 1u);
  EXPECT_TRUE(drive.cdbs.empty());
  EXPECT_EQ(kernel[at + kTcmu.status], 0x02);
  EXPECT_EQ(kernel.Bytes(at + kTcmu.sense + 12, 2), (std::vector<std::uint8_t>{0x24, 0x00}));
}

// Each case spoils one field of an otherwise good entry whose block sits 16 bytes before the
// area's end: a 16384-byte iovec from 4096, a length that overflows when added to its offset, a
// block 2 bytes from the end, 1000 iovecs, a 2048-byte entry in a 1024-byte ring, a 16-byte entry
// with no room for sense, or a head at 1032. The walk must stop before the drive, leaving the tail
// at 0.
TEST(RingTest, AnEntryPointingOutsideTheSharedMemoryStopsTheWalkUnanswered) {
  struct Case {
    const char* name;
    void (*spoil)(FakeKernel&, std::uint32_t at);
  };
  const Case cases[] = {
      {"iovec past the end",
       [](FakeKernel& k, std::uint32_t at) {
         k.Put64(at + kTcmu.iovs + kTcmu.iovLength, kAreaBytes);
       }},
      {"iovec length that wraps",
       [](FakeKernel& k, std::uint32_t at) { k.Put64(at + kTcmu.iovs + kTcmu.iovLength, ~0ull); }},
      {"command block past the end",
       [](FakeKernel& k, std::uint32_t at) { k.Put64(at + kTcmu.cdbOffset, kAreaBytes - 2); }},
      {"more iovecs than the entry holds",
       [](FakeKernel& k, std::uint32_t at) { k.Put32(at + kTcmu.iovCount, 1000); }},
      {"entry longer than the ring",
       [](FakeKernel& k, std::uint32_t at) { k.Put32(at + kTcmu.lenOp, (kRingBytes * 2) | 1); }},
      {"entry too short for its answer",
       [](FakeKernel& k, std::uint32_t at) { k.Put32(at + kTcmu.lenOp, 16 | 1); }},
      {"head outside the ring",
       [](FakeKernel& k, std::uint32_t) { k.Put32(kTcmu.head, kRingBytes + 8); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeKernel kernel;
    Recorder drive;
    std::vector<std::uint8_t> staging(4096);
    Ring ring(kernel.area(), staging);
    c.spoil(kernel, kernel.Command({0xF3, 0x0F, 0x82}, {{kDataAt, 16}}, kAreaBytes - 16));

    EXPECT_EQ(ring.Serve(drive), 0u);
    EXPECT_TRUE(drive.cdbs.empty());
    EXPECT_NE(ring.Problem(), "");
    EXPECT_EQ(kernel.Get32(kTcmu.tail), 0u);
  }
}

// A version the ring does not accept, and a 16384-byte ring starting at 128 that runs past the
// area's end, each leave a problem from the constructor alone.
TEST(RingTest, AMailboxItCannotServeIsNamed) {
  FakeKernel wrongVersion;
  wrongVersion.Put16(kTcmu.mailboxVersion, 7);
  std::vector<std::uint8_t> staging(64);
  EXPECT_NE(Ring(wrongVersion.area(), staging).Problem(), "");
  FakeKernel ringOutside;
  ringOutside.Put32(kTcmu.ringSize, kAreaBytes);
  EXPECT_NE(Ring(ringOutside.area(), staging).Problem(), "");
}

// The kernel's side may rewrite an entry while the drive answers it: the answer goes where
// the iovecs pointed when they were checked, never where they point afterwards (here, past
// the end of the shared memory).
TEST(RingTest, AnIovecMovedAfterItsCheckIsNotFollowed) {
  // When asked, it points the entry's first iovec 4096 bytes past the area and makes it 1 MiB
  // long; the 32 bytes must still land at kDataAt, where the iovec pointed when checked.
  class Mover final : public drive_server::RingHandler {
   public:
    Mover(FakeKernel& kernel, std::uint32_t& at) : kernel_(kernel), at_(at) {}
    RingReply Handle(const RingRequest& request) override {
      kernel_.Put64(at_ + kTcmu.iovs + kTcmu.iovBase, kAreaBytes + 4096);
      kernel_.Put64(at_ + kTcmu.iovs + kTcmu.iovLength, 1u << 20);
      std::iota(request.data.begin(), request.data.end(), std::uint8_t{0x40});
      return {.dataIn = true, .moved = static_cast<std::uint32_t>(request.data.size())};
    }

   private:
    FakeKernel& kernel_;
    std::uint32_t& at_;
  };
  FakeKernel kernel;
  // The entry's offset is known only after Command, so the Mover reads it through a reference, and
  // only inside Handle, which Serve calls later.
  std::uint32_t at = 0;
  Mover drive(kernel, at);
  std::vector<std::uint8_t> staging(4096);
  Ring ring(kernel.area(), staging);
  at = kernel.Command({0x12, 0, 0, 0, 32, 0}, {{kDataAt, 32}});

  EXPECT_EQ(ring.Serve(drive), 1u);
  EXPECT_EQ(kernel.Bytes(kDataAt, 32), Counting(0x40, 32));
  EXPECT_EQ(ring.Problem(), "");
}

// A head that points into the middle of an entry: the walk would pass it and go round the
// ring, answering old entries again and again. It answers the entries before it and stops.
TEST(RingTest, AHeadInsideAnEntryEndsTheWalk) {
  FakeKernel kernel;
  Recorder drive;
  std::vector<std::uint8_t> staging(4096);
  Ring ring(kernel.area(), staging);
  kernel.Command({0x00, 0, 0, 0, 0, 0}, {});
  const std::uint32_t second = kernel.Command({0x00, 0, 0, 0, 0, 0}, {});
  // second - kRingAt is the second entry's ring offset; adding 8 puts the head inside that entry.
  kernel.Put32(kTcmu.head, second - kRingAt + 8);

  EXPECT_EQ(ring.Serve(drive), 1u);
  EXPECT_EQ(drive.cdbs.size(), 1u);
  EXPECT_NE(ring.Problem(), "");
  EXPECT_EQ(ring.Serve(drive), 0u);
}

// The first reply says never, so Serve stops there with nothing answered. Clearing never does not
// help, since the walk will not pass that command: the drive is asked once, all three stay
// unanswered, the tail stays at 0, and no problem is reported.
TEST(RingTest, ACommandLeftUnansweredStopsAllLaterAnswers) {
  FakeKernel kernel;
  Recorder drive;
  drive.reply.never = true;
  std::vector<std::uint8_t> staging(64);
  Ring ring(kernel.area(), staging);
  kernel.Command({0x00, 0, 0, 0, 0, 0}, {});
  kernel.Command({0x00, 0, 0, 0, 0, 0}, {});

  EXPECT_EQ(ring.Serve(drive), 0u);
  drive.reply.never = false;
  kernel.Command({0x00, 0, 0, 0, 0, 0}, {});
  EXPECT_EQ(ring.Serve(drive), 0u);
  EXPECT_EQ(drive.cdbs.size(), 1u);
  EXPECT_EQ(ring.Unanswered(), 3u);
  EXPECT_EQ(kernel.Get32(kTcmu.tail), 0u);
  EXPECT_EQ(ring.Problem(), "");
}

}  // namespace
