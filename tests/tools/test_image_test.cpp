/*
 * Checks the builder of test firmware images and the helpers that load them into slot buffers.
 * MakeTestImage lays out a 14-byte signature text and an 18-byte header holding the region pairs
 * and the payload length, then the payload, with a version mark and the region pairs again at
 * fixed offsets. BindTestImage copies two images into fixed-size slots, zero-fills each tail and
 * returns an ImageState that points at those slots and carries the given tag. MakeTestImageState
 * builds one image from the options and fills both slots of a TestSlots with it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "image/header.h"
#include "image/image.h"
#include "tools/test_image.h"

namespace {

using tools::MakeTestImage;
using tools::TestImageOptions;

// Views length bytes at offset as characters without copying; the caller keeps offset plus length
// within bytes, since nothing here checks it.
std::string_view Text(const std::vector<std::uint8_t>& bytes, std::size_t offset,
                      std::size_t length) {
  return std::string_view(reinterpret_cast<const char*>(bytes.data()) + offset, length);
}

TEST(MakeTestImageTest, LaysOutTheHeaderAndTheVersionMark) {
  const image::RegionPairs pairs = {image::RegionPair{0x52, 0xAD}, image::RegionPair{0x01, 0xFE},
                                    image::RegionPair{0x44, 0xFF}};
  const std::vector<std::uint8_t> bytes = MakeTestImage(
      TestImageOptions{.tag = "HX31", .payloadLength = 0x12345, .regionPairs = pairs});

  // The total is the payload plus 32: fourteen signature bytes and an eighteen-byte header.
  ASSERT_EQ(bytes.size(), 0x12345u + 32);
  EXPECT_EQ(Text(bytes, 0, 14), "VYK F/W File  ");
  const std::vector<std::uint8_t> header(bytes.begin() + 14, bytes.begin() + 32);
  // Header layout: the three region pairs in order, six zero bytes, the payload length big-endian
  // in four bytes (0x12345 gives 00 01 23 45), then two zero bytes.
  EXPECT_EQ(header, (std::vector<std::uint8_t>{0x52, 0xAD, 0x01, 0xFE, 0x44, 0xFF, 0, 0, 0, 0, 0, 0,
                                               0x00, 0x01, 0x23, 0x45, 0, 0}));
  EXPECT_EQ(Text(bytes, tools::kVersionMarkOffset, tools::kVersionMarkLength), "FWREV=HX31");
  // The same region pairs appear a second time at the region area, in the same order.
  const std::size_t area = tools::kRegionAreaOffset + image::kRegionAreaFirst;
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + area, bytes.begin() + area + 6),
            (std::vector<std::uint8_t>{0x52, 0xAD, 0x01, 0xFE, 0x44, 0xFF}));
}

// The fourteenth signature byte is a space in a signed image and a zero byte in an unsigned one.
TEST(MakeTestImageTest, UnsignedImageEndsTheSignatureTextInAZeroByte) {
  const std::vector<std::uint8_t> bytes = MakeTestImage(TestImageOptions{.isSigned = false});
  EXPECT_EQ(Text(bytes, 0, 14), std::string_view("VYK F/W File \0", 14));
}

// Every 128-byte piece of the payload differs from every other, so a chunk that is lost,
// sent twice or sent to the wrong address shows in the drive's flash.
TEST(MakeTestImageTest, PayloadIsTheSameEveryTimeAndNoPieceRepeats) {
  const std::vector<std::uint8_t> bytes = MakeTestImage(TestImageOptions{});
  EXPECT_EQ(bytes, MakeTestImage(TestImageOptions{}));

  std::set<std::string_view> pieces;
  // The count rounds down, so a last partial piece goes unchecked; the first piece holds the
  // signature and header as well as payload.
  const std::size_t pieceCount = bytes.size() / 128;
  for (std::size_t i = 0; i < pieceCount; ++i) {
    // The set compares by content, so two equal pieces collapse into one and leave it smaller than
    // pieceCount.
    pieces.insert(Text(bytes, i * 128, 128));
  }
  EXPECT_EQ(pieces.size(), pieceCount);
}

TEST(MakeTestImageTest, ShortPayloadLeavesOutWhatDoesNotFit) {
  const std::vector<std::uint8_t> bytes = MakeTestImage(TestImageOptions{.payloadLength = 0x100});
  // 0x100 payload bytes plus the 32 of signature and header give 0x120.
  ASSERT_EQ(bytes.size(), 0x120u);
  EXPECT_EQ(Text(bytes, 0, 14), "VYK F/W File  ");
  // With no payload, only the signature and header remain.
  EXPECT_EQ(MakeTestImage(TestImageOptions{.payloadLength = 0}).size(), 32u);
}

TEST(MakeTestImageTest, RefusesATagThatIsNotFourCharacters) {
  // Both three and five characters throw, so the tag length is checked on both sides of four.
  EXPECT_THROW(MakeTestImage(TestImageOptions{.tag = "DU7"}), std::invalid_argument);
  EXPECT_THROW(MakeTestImage(TestImageOptions{.tag = "DU007"}), std::invalid_argument);
}

TEST(BindTestImageTest, FillsEachSlotWithItsImageThenZerosToTheLastByte) {
  tools::TestSlots slots;
  // Both slots start nonzero so that the zero checks below prove the tails were written, not left
  // as they were.
  std::fill(slots.a.begin(), slots.a.end(), std::uint8_t{0xA5});
  std::fill(slots.b.begin(), slots.b.end(), std::uint8_t{0x5A});
  const std::vector<std::uint8_t> imageA =
      MakeTestImage(TestImageOptions{.payloadLength = 0x1FF000});
  const std::vector<std::uint8_t> imageB =
      MakeTestImage(TestImageOptions{.payloadLength = 0x30000, .isSigned = false});

  const image::ImageState state =
      tools::BindTestImage(std::span<std::uint8_t, image::kSlotASize>(slots.a), imageA,
                           std::span<std::uint8_t, image::kSlotBSize>(slots.b), imageB, "ae42");

  // The state points into the caller's slots rather than holding copies of them.
  EXPECT_EQ(state.ImageSlotA.data(), slots.a.data());
  EXPECT_EQ(state.ImageSlotB.data(), slots.b.data());
  EXPECT_EQ(std::string_view(state.VersionTag.data()), "ae42");
  EXPECT_TRUE(std::equal(imageA.begin(), imageA.end(), slots.a.begin()));
  EXPECT_TRUE(std::equal(imageB.begin(), imageB.end(), slots.b.begin()));
  const auto zero = [](std::uint8_t b) { return b == 0; };
  EXPECT_TRUE(std::all_of(slots.a.begin() + imageA.size(), slots.a.end(), zero));
  EXPECT_TRUE(std::all_of(slots.b.begin() + imageB.size(), slots.b.end(), zero));
  // Only imageB is unsigned, and the bound state reads as unsigned.
  EXPECT_FALSE(image::IsSigned(state));
}

TEST(BindTestImageTest, RefusesAnImageLargerThanItsSlot) {
  tools::TestSlots slots;
  const std::vector<std::uint8_t> tooLong(image::kSlotBSize + 1);
  EXPECT_THROW(
      tools::BindTestImage(std::span<std::uint8_t, image::kSlotASize>(slots.a), tooLong,
                           std::span<std::uint8_t, image::kSlotBSize>(slots.b), tooLong, "DU07"),
      std::length_error);
}

TEST(MakeTestImageStateTest, EveryModelLetterGetsItsTagAndTheSameImageInBothSlots) {
  for (const std::string_view tag :
       {"EA01", "NS02", "MF03", "WC04", "UA05", "BD06", "LU07", "HH08"}) {
    for (const bool isSigned : {true, false}) {
      tools::TestSlots slots;
      image::ImageState state =
          tools::MakeTestImageState(slots, TestImageOptions{.tag = tag, .isSigned = isSigned});
      // The model letter is read only after DecodeVersionTag and must equal the tag's first
      // character.
      image::DecodeVersionTag(state);

      EXPECT_EQ(state.ImageModelLetter, tag[0]);
      EXPECT_EQ(image::IsSigned(state), isSigned) << tag;
      // Compares all of slot B with the start of slot A, so slot A holds slot B's whole contents,
      // image and zero tail alike.
      EXPECT_TRUE(std::equal(slots.b.begin(), slots.b.end(), slots.a.begin())) << tag;
      const std::string mark = "FWREV=" + std::string(tag);
      EXPECT_TRUE(std::equal(mark.begin(), mark.end(),
                             state.ImageSlotB.begin() + tools::kVersionMarkOffset))
          << tag;
    }
  }
}

}  // namespace
