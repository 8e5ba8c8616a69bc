// The replies: each field where the drive puts it, and no reply reading past the length that
// its command asked for.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "commands/replies.h"
#include "image/image.h"
#include "tools/test_image.h"
#include "transport/transport.h"

namespace {

// What a drive sent: the given bytes at the given places, 0xEE everywhere else.
class Reply {
 public:
  Reply() { bytes->fill(0xEE); }
  Reply& Put(std::size_t at, const std::string& text) {
    std::memcpy(bytes->data() + at, text.data(), text.size());
    return *this;
  }
  // The first n bytes, as the command that asked for n would have them.
  template <typename R>
  R As() const {
    return R(std::span<const std::uint8_t>(*bytes).first<R::kLength>());
  }
  std::span<const std::uint8_t> First(std::size_t n) const {
    return std::span<const std::uint8_t>(*bytes).first(n);
  }

 private:
  std::unique_ptr<std::array<std::uint8_t, transport::kDataBufferSize>> bytes =
      std::make_unique<std::array<std::uint8_t, transport::kDataBufferSize>>();
};

TEST(InquiryReplyTest, TheIdentificationIsBytesEightToThirtyFiveEndedEarlyByAZero) {
  struct Case {
    const char* name;
    std::string bytes;  // from byte 8
    std::string identification;
  };
  const std::string full = "VYK     CD-RW CRX4      DU05";
  const Case cases[] = {
      {"all 28", full + "MORE", full},
      {"zero inside", std::string("VYK\0    CD-RW", 13), "VYK"},
      {"zero first", std::string(1, '\0') + full, ""},
  };
  for (const Case& c : cases) {
    Reply r;
    r.Put(8, c.bytes);
    EXPECT_EQ(r.As<commands::InquiryReply>().Identification(), c.identification) << c.name;
  }
}

// The drive's revision is decoded as the image's tag is, so that the two compare alike, also
// when the characters are not digits.
TEST(InquiryReplyTest, FamilyAndRevisionAreReadAsTheImageTagIs) {
  tools::TestSlots slots;
  image::ImageState tag = tools::MakeTestImageState(slots, {});
  for (const char* revision : {"DU07", "DU99", "DX00", "DUZZ", "DU 9"}) {
    Reply r;
    r.Put(32, revision);
    const auto inquiry = r.As<commands::InquiryReply>();

    std::copy_n(revision, 4, tag.VersionTag.begin());
    image::DecodeVersionTag(tag);
    EXPECT_EQ(inquiry.FamilyLetter(), tag.ImageFamilyLetter) << revision;
    EXPECT_EQ(inquiry.Revision(), tag.ImageRevision) << revision;
  }
  Reply r;
  r.Put(32, "DU42");
  EXPECT_EQ(r.As<commands::InquiryReply>().Revision(), 42);
}

TEST(FixedRepliesTest, NameTheirFieldsMostSignificantByteFirst) {
  Reply r;
  r.Put(0, "D\x12\x34\x56");
  EXPECT_EQ(r.As<commands::DriveInfoReply>().ModelLetter(), 'D');
  EXPECT_EQ(r.As<commands::FlashSizeReply>().FlashSize(), 0x44123456u);

  r.Put(38, std::string("\xAA\x01\x02\x03\xBB", 5)).Put(45, std::string("\xCC\xFF\x80\xDD", 4));
  const auto descriptor = r.As<commands::DescriptorReply>();
  EXPECT_EQ(descriptor.RegionAreaOffset(), 0x010203u);
  EXPECT_EQ(descriptor.BlockLength(), 0xFF80u);
}

TEST(VendorBlockReplyTest, ReadsOnlyTheFieldsThatTheAskedLengthHolds) {
  using commands::RegionPair;
  using commands::RegionPairs;
  const RegionPairs pairs = {RegionPair{0x44, 0xBB}, RegionPair{0x01, 0xFE},
                             RegionPair{0x02, 0xFD}};
  struct Case {
    std::uint32_t asked;
    std::optional<std::uint8_t> gate;
    std::optional<RegionPairs> pairs;
  };
  const Case cases[] = {
      {128, 'x', pairs},
      {127, 'x', std::nullopt},
      {8, 'x', std::nullopt},
      {7, std::nullopt, std::nullopt},
      {0, std::nullopt, std::nullopt},
      // The longest read the block's 16-bit length can ask for.
      {0xFFFF, 'x', pairs},
  };
  Reply r;
  r.Put(7, "x").Put(122, "\x44\xBB\x01\xFE\x02\xFD");
  for (const Case& c : cases) {
    const commands::VendorBlockReply block(r.First(c.asked));
    EXPECT_EQ(block.GateCharacter(), c.gate) << c.asked;
    EXPECT_EQ(block.DriveRegionPairs(), c.pairs) << c.asked;
  }
}

}  // namespace
