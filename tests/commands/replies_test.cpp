// The named views of the replies: each field where the drive puts it, and no view reading past
// the length that its command asked for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "commands/replies.h"
#include "image/image.h"
#include "tools/test_image.h"

namespace {

// DataBuffer as a drive left it: the given bytes at the given places, 0xEE everywhere else.
class Reply {
 public:
  Reply() { t->DataBuffer.fill(0xEE); }
  Reply& Put(std::size_t at, const std::string& bytes) {
    std::memcpy(t->DataBuffer.data() + at, bytes.data(), bytes.size());
    return *this;
  }
  const transport::Transport& transport() const { return *t; }

 private:
  std::unique_ptr<transport::Transport> t = std::make_unique<transport::Transport>();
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
    EXPECT_EQ(commands::InquiryReply(r.transport()).Identification(), c.identification) << c.name;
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
    const commands::InquiryReply inquiry(r.transport());

    std::copy_n(revision, 4, tag.VersionTag.begin());
    image::DecodeVersionTag(tag);
    EXPECT_EQ(inquiry.FamilyLetter(), tag.ImageFamilyLetter) << revision;
    EXPECT_EQ(inquiry.Revision(), tag.ImageRevision) << revision;
  }
  Reply r;
  r.Put(32, "DU42");
  EXPECT_EQ(commands::InquiryReply(r.transport()).Revision(), 42);
}

TEST(FixedRepliesTest, NameTheirFieldsMostSignificantByteFirst) {
  Reply r;
  r.Put(0, "D\x12\x34\x56");
  EXPECT_EQ(commands::DriveInfoReply(r.transport()).ModelLetter(), 'D');
  EXPECT_EQ(commands::FlashSizeReply(r.transport()).FlashSize(), 0x44123456u);

  r.Put(38, std::string("\xAA\x01\x02\x03\xBB", 5)).Put(45, std::string("\xCC\xFF\x80\xDD", 4));
  const commands::DescriptorReply descriptor(r.transport());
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
      // Longer than DataBuffer: the view stops at its end.
      {0xFFFFFFFF, 'x', pairs},
  };
  Reply r;
  r.Put(7, "x").Put(122, "\x44\xBB\x01\xFE\x02\xFD");
  for (const Case& c : cases) {
    const commands::VendorBlockReply block(r.transport(), c.asked);
    EXPECT_EQ(block.GateCharacter(), c.gate) << c.asked;
    EXPECT_EQ(block.DriveRegionPairs(), c.pairs) << c.asked;
  }
}

}  // namespace
