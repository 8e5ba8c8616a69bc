// What reaches the flash: the drive programs exactly what the host sent, boots the version the
// image names, and does not come back when the programmed range holds bytes it never got.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "aspi/sim/drive.h"
#include "aspi/sim/manager.h"
#include "tests/aspi/sim/drive_support.h"

namespace {

using namespace aspi::sim;
using testing_support::CommitBlock;
using testing_support::ReadBlock;
using testing_support::Send;
using testing_support::WriteBlock;

// Odd content length: uploads send one extra byte to make it even, while commits name this length.
constexpr std::uint32_t kContentLength = 0xC3D7F;
constexpr std::uint32_t kChunk = 0x8000;

// Deterministic filler that differs between chunks. With a tag, FWREV= and four characters are
// written at 3000h, a position the later tests show the drive reads.
std::vector<std::uint8_t> Image(std::uint32_t length, const char* tag) {
  std::vector<std::uint8_t> image(length);
  for (std::size_t i = 0; i < image.size(); ++i) {
    image[i] = static_cast<std::uint8_t>(i * 31 + (i >> 11));
  }
  if (tag != nullptr) {
    std::memcpy(&image[0x3000], "FWREV=", 6);
    std::memcpy(&image[0x3006], tag, 4);
  }
  return image;
}

// Sends image[from, to) in chunks; skips the chunk that starts at skip.
void Upload(Drive& drive, const std::vector<std::uint8_t>& image, std::uint32_t from,
            std::uint32_t to, std::uint32_t chunk, std::uint32_t skip = 0xFFFFFFFF) {
  // The last chunk is shortened to the bytes left; for example, from C0000h to C3D80h it is 3D80h.
  // The default skip never equals a chunk start.
  for (std::uint32_t at = from; at < to; at += chunk) {
    const std::uint32_t n = std::min(chunk, to - at);
    if (at == skip) {
      continue;
    }
    const std::vector<std::uint8_t> data(image.begin() + at, image.begin() + at + n);
    ASSERT_EQ(Send(drive, WriteBlock(at, n), Direction::Out, n, data).outcome.status,
              aspi::SS_COMP);
  }
}

// The revision is INQUIRY bytes 32 to 35. A drive that does not answer, such as a bricked one,
// gives '(none)'.
std::string Revision(Drive& drive) {
  const auto reply = Send(drive, {0x12, 0, 0, 0, 36}, Direction::In, 36);
  if (reply.outcome.status != aspi::SS_COMP) {
    return "(none)";
  }
  return std::string(reply.data.begin() + 32, reply.data.begin() + 36);
}

TEST(Programming, FullUploadAndCommitLeaveTheFlashEqualToWhatWasSent) {
  Drive drive{DriveConfig{}};
  const auto image = Image(kContentLength + 1, "DU07");  // made even, as the upload sends it
  Upload(drive, image, 0, kContentLength + 1, kChunk);
  ASSERT_EQ(Send(drive, CommitBlock(0, kContentLength)).outcome.status, aspi::SS_COMP);

  const auto& flash = drive.state().flash;
  // Flash matches the image up to the committed length and stays FFh past it, so the extra even
  // byte was not programmed.
  EXPECT_TRUE(std::equal(image.begin(), image.begin() + kContentLength, flash.begin()));
  EXPECT_TRUE(std::all_of(flash.begin() + kContentLength, flash.end(),
                          [](std::uint8_t b) { return b == 0xFF; }));
  EXPECT_FALSE(drive.state().bricked);
  // The commit resets the drive once, and the revision then comes from the tag in the new image.
  EXPECT_EQ(drive.Resets(), 1u);
  EXPECT_EQ(Revision(drive), "DU07");
}

TEST(Programming, UnitAttentionFollowsTheReset) {
  DriveConfig config;
  // Two unit attentions after the reset: the first two TEST UNIT READY commands report power-on
  // reset, and the third succeeds because medium is present.
  config.unitAttentionCommands = 2;
  config.mediumPresent = true;
  Drive drive(config);
  const auto image = Image(0x10000, nullptr);
  Upload(drive, image, 0, 0x10000, kChunk);
  ASSERT_EQ(Send(drive, CommitBlock(0, 0x10000)).outcome.status, aspi::SS_COMP);

  EXPECT_EQ(Send(drive, {0x00}).outcome.sense, sense::kPowerOnReset);
  EXPECT_EQ(Revision(drive), "DU05");  // INQUIRY does not take the unit attention
  EXPECT_EQ(Send(drive, {0x00}).outcome.sense, sense::kPowerOnReset);
  EXPECT_EQ(Send(drive, {0x00}).outcome.status, aspi::SS_COMP);
}

TEST(Programming, ImageWithoutATagKeepsTheRevision) {
  Drive drive{DriveConfig{}};
  const auto image = Image(0x20000, nullptr);
  Upload(drive, image, 0, 0x20000, kChunk);
  ASSERT_EQ(Send(drive, CommitBlock(0, 0x20000)).outcome.status, aspi::SS_COMP);
  EXPECT_EQ(Revision(drive), "DU05");
}

TEST(Programming, TagOutsideItsWindowIsNotRead) {
  // One tag ends just before 2000h and one has its last byte at 10000h; neither changes the
  // revision.
  for (const std::uint32_t at : {0x1FFFu, 0xFFF7u}) {
    Drive drive{DriveConfig{}};
    auto image = Image(0x20000, nullptr);
    std::memcpy(&image[at], "FWREV=DU09", 10);
    Upload(drive, image, 0, 0x20000, kChunk);
    ASSERT_EQ(Send(drive, CommitBlock(0, 0x20000)).outcome.status, aspi::SS_COMP);
    EXPECT_EQ(Revision(drive), "DU05") << std::hex << at;
  }
}

TEST(Programming, CommitOverUnsentBytesBricksTheDrive) {
  Drive drive{DriveConfig{}};
  const auto image = Image(kContentLength + 1, "DU07");
  // The chunk at 28000h is never sent, yet the commit covers it, so the drive ends bricked and
  // INQUIRY gets no answer.
  Upload(drive, image, 0, kContentLength + 1, kChunk, /*skip=*/5 * kChunk);
  ASSERT_EQ(Send(drive, CommitBlock(0, kContentLength)).outcome.status, aspi::SS_COMP);

  EXPECT_TRUE(drive.state().bricked);
  EXPECT_EQ(Revision(drive), "(none)");
}

TEST(Programming, OneMissingByteAtTheEndBricksTheDrive) {
  Drive drive{DriveConfig{}};
  const auto image = Image(kContentLength, "DU07");
  // The last byte before kContentLength is never sent.
  Upload(drive, image, 0, kContentLength - 1, kChunk);
  ASSERT_EQ(Send(drive, CommitBlock(0, kContentLength)).outcome.status, aspi::SS_COMP);
  EXPECT_TRUE(drive.state().bricked);
}

TEST(Programming, LeadingAreaReadAndWrittenBackCountsAsSent) {
  DriveConfig config;
  config.modelLetter = 'E';
  config.flashSize = 0x20000;
  Drive drive(config);
  const auto image = Image(0x20000, "EU02");
  // The leading area goes back unchanged, then two chunks of F800h from 1000h.
  const auto leading = Send(drive, ReadBlock(0, 0x1000), Direction::In, 0x1000);
  ASSERT_EQ(leading.outcome.status, aspi::SS_COMP);
  ASSERT_EQ(Send(drive, WriteBlock(0, 0x1000), Direction::Out, 0x1000, leading.data).outcome.status,
            aspi::SS_COMP);
  // The 1F000h bytes from 1000h go as exactly two chunks of F800h. The commit names start 1000h
  // and that length, ending at the 20000h flash size.
  Upload(drive, image, 0x1000, 0x20000, 0xF800);
  ASSERT_EQ(Send(drive, CommitBlock(0x1000, 0x1F000)).outcome.status, aspi::SS_COMP);

  EXPECT_FALSE(drive.state().bricked);
  EXPECT_TRUE(
      std::equal(image.begin() + 0x1000, image.end(), drive.state().flash.begin() + 0x1000));
  EXPECT_EQ(Revision(drive), "EU02");
}

TEST(Programming, FinishProgramsTheUploadedRange) {
  DriveConfig config;
  config.modelLetter = 'M';
  config.flashSize = 0x40000;
  Drive drive(config);
  const auto image = Image(0x20000, "MU03");
  Upload(drive, image, 0, 0x20000, 0x80);
  // The finish command carries no range, yet programs the 20000h bytes uploaded in 80h chunks;
  // flash beyond them stays FFh.
  ASSERT_EQ(Send(drive, {0xF3, 0x0F, 0x83}).outcome.status, aspi::SS_COMP);

  EXPECT_TRUE(std::equal(image.begin(), image.end(), drive.state().flash.begin()));
  EXPECT_EQ(drive.state().flash[0x20000], 0xFF);
  EXPECT_EQ(Revision(drive), "MU03");
  // The next finish has nothing new to program.
  EXPECT_EQ(Send(drive, {0xF3, 0x0F, 0x83}).outcome.sense, sense::kPowerOnReset);
  EXPECT_EQ(Send(drive, {0xF3, 0x0F, 0x83}).outcome.sense, sense::kCommandSequenceError);
}

TEST(Programming, TakesItsTimeOnTheHostClock) {
  class StepClock final : public Clock {
   public:
    std::uint64_t NowMs() override { return now; }
    void Advance(std::uint64_t ms) override { now += ms; }
    // Starts at 0 so the expected totals are just the charged times.
    std::uint64_t now = 0;
  } clock;
  DriveConfig config;
  config.latencyMs = 3;
  config.programmingMs = 4000;
  Bus bus;
  bus.AddAdapter();
  bus.Attach(0, 0, std::make_unique<Drive>(config));
  Manager manager(std::move(bus), Completion::BeforeReturn);
  manager.SetClock(&clock);

  std::vector<std::uint8_t> data(0x80, 0x42);
  aspi::SRB_ExecSCSICmd request{};
  request.SRB_Cmd = aspi::SC_EXEC_SCSI_CMD;
  request.SRB_Flags = aspi::SRB_DIR_OUT;
  request.SRB_BufLen = 0x80;
  request.SRB_BufPointer = data.data();
  request.SRB_CDBLen = 12;
  const auto write = WriteBlock(0, 0x80);
  std::copy(write.begin(), write.end(), request.CDBByte);
  manager.Send(&request);
  // The write costs only the 3 ms latency.
  EXPECT_EQ(clock.now, 3u);

  // Clearing the request drops the data buffer and direction, so the commit carries no data and
  // goes to 0:0.
  request = {};
  request.SRB_Cmd = aspi::SC_EXEC_SCSI_CMD;
  request.SRB_CDBLen = 12;
  const auto commit = CommitBlock(0, 0x80);
  std::copy(commit.begin(), commit.end(), request.CDBByte);
  manager.Send(&request);
  EXPECT_EQ(request.SRB_Status, aspi::SS_COMP);
  // The commit costs the latency plus programmingMs.
  EXPECT_EQ(clock.now, 3u + 3u + 4000u);
}

}  // namespace
