/*
 * Tests the header readers of image/header.h on tools::MakeTestImageState, whose slots have their
 * exact sizes so that an out-of-range read leaves the allocation. PayloadLength reads four
 * big-endian bytes from the chosen slot, and IsSigned looks only at slot B's first fourteen bytes.
 * ImageRegionPairs takes the pairs from slot B's header in mode 2, or from slot A's area at X in
 * mode 1, and IsValid judges each pair. SlotRead returns views only for ranges that fit. Cases
 * that need an untouched image build fresh slots of their own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "image/header.h"
#include "image/image.h"
#include "tools/test_image.h"

namespace {

using image::RegionPair;
using image::RegionPairs;
using image::Slot;

// The default synthetic image in slots of their exact sizes, so that a read past a slot's
// end is a read past its allocation. Tests change slot bytes through `slots`.
class ImageHeaderTest : public testing::Test {
 protected:
  tools::TestSlots slots;
  image::ImageState state = tools::MakeTestImageState(slots, tools::TestImageOptions{});
};

TEST_F(ImageHeaderTest, PayloadLengthIsBigEndianFromTheSlotAsked) {
  struct Case {
    std::array<std::uint8_t, 4> field;
    std::uint32_t length;
  };
  const Case cases[] = {
      {{0x00, 0x0C, 0x3D, 0x5F}, 0xC3D5F},
      {{0x12, 0x34, 0x56, 0x78}, 0x12345678},
      {{0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFFFFFF},
      {{0x00, 0x00, 0x00, 0x00}, 0},
  };
  for (const Case& c : cases) {
    std::copy(c.field.begin(), c.field.end(), slots.b.begin() + image::kPayloadLengthOffset);
    // Slot A's field is filled with 01h bytes, so a read from the wrong slot would show up as
    // 0x01010101 instead of the case's value.
    std::fill_n(slots.a.begin() + image::kPayloadLengthOffset, 4, std::uint8_t{0x01});

    EXPECT_EQ(image::PayloadLength(state, Slot::B), c.length) << std::hex << c.length;
    EXPECT_EQ(image::PayloadLength(state, Slot::A), 0x01010101u);
  }
}

TEST_F(ImageHeaderTest, SignedOnlyWhenAllFourteenBytesOfSlotBMatch) {
  struct Case {
    const char* what;
    std::size_t position;
    std::uint8_t value;
    bool isSigned;
  };
  const Case cases[] = {
      {"signature as it stands", 0, 'V', true},
      {"last blank replaced by a zero byte", 13, 0x00, false},
      {"first letter in lower case", 0, 'v', false},
      {"a middle byte changed", 7, '_', false},
      {"byte 14 is not part of the signature", 14, 0x00, true},
  };
  for (const Case& c : cases) {
    // Each case gets fresh slots, since a byte changed in the fixture's slots would carry over
    // into the next case.
    tools::TestSlots fresh;
    image::ImageState s = tools::MakeTestImageState(fresh, tools::TestImageOptions{});
    fresh.b[c.position] = c.value;

    EXPECT_EQ(image::IsSigned(s), c.isSigned) << c.what;
  }
}

TEST_F(ImageHeaderTest, OnlySlotBDecidesTheSignature) {
  slots.a[0] = 0;
  EXPECT_TRUE(image::IsSigned(state));

  // Giving slot A the full signature does not help once slot B's byte 13 is changed; only slot B
  // counts.
  std::copy(image::ImageSignature.begin(), image::ImageSignature.end(), slots.a.begin());
  slots.b[13] = 0;
  EXPECT_FALSE(image::IsSigned(state));
}

TEST(RegionPairTest, ValidWhenTheTwoBytesOrToFF) {
  struct Case {
    RegionPair pair;
    bool valid;
  };
  // The rule is id | check == FFh. 44h | BBh = FFh is valid and 44h | BAh = FEh is not. 44h with
  // FFh also passes, so the check need not be the complement of the id.
  const Case cases[] = {
      {{0x44, 0xBB}, true}, {{0x00, 0xFF}, true},  {{0x44, 0xBA}, false}, {{0x44, 0xFF}, true},
      {{0xFF, 0x00}, true}, {{0x00, 0x00}, false}, {{0x0F, 0xF0}, true},  {{0x0F, 0xE0}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(image::IsValid(c.pair), c.valid)
        << std::hex << int{c.pair.id} << "/" << int{c.pair.check};
  }
}

constexpr RegionPairs kAreaPairs = {RegionPair{0x11, 0xEE}, RegionPair{0x22, 0xDD},
                                    RegionPair{0x33, 0xCC}};
// This is value-initialized, so every pair is 00h/00h, a pair IsValid rejects.
constexpr RegionPairs kNoPairs = {};

TEST_F(ImageHeaderTest, ImageModeTwoReadsTheHeaderOfSlotB) {
  std::copy_n(std::array<std::uint8_t, 6>{0x55, 0xAA, 0x66, 0x99, 0x77, 0x88}.begin(), 6,
              slots.b.begin() + image::kRegionPairsOffset);

  const RegionPairs expected = {RegionPair{0x55, 0xAA}, RegionPair{0x66, 0x99},
                                RegionPair{0x77, 0x88}};
  EXPECT_EQ(image::ImageRegionPairs(state, 2, 0), expected);
  EXPECT_EQ(image::ImageRegionPairs(state, 2, 0xFFFFFF), expected) << "X plays no part";
}

TEST_F(ImageHeaderTest, ImageModeOneReadsTheRegionAreaOfSlotAAtX) {
  struct Case {
    std::uint32_t x;
    bool inside;
  };
  const Case cases[] = {
      {0, true},
      {tools::kRegionAreaOffset, true},
      // X + 3FFh = 1FFFFFh: the area ends on the slot's last byte.
      {0x1FFC00, true},
      {0x1FFC01, false},
      {0x200000, false},
      {0xFFFFFF, false},
      // X + 3FFh wraps to a small number in 32 bits.
      {0xFFFFFC01, false},
  };
  for (const Case& c : cases) {
    tools::TestSlots fresh;
    image::ImageState s = tools::MakeTestImageState(fresh, tools::TestImageOptions{});
    // Pairs are written only where the whole area fits. An X outside slot A must then yield
    // all-zero pairs, never bytes read from elsewhere.
    if (c.inside) {
      for (std::size_t i = 0; i < kAreaPairs.size(); ++i) {
        fresh.a[c.x + image::kRegionAreaFirst + 2 * i] = kAreaPairs[i].id;
        fresh.a[c.x + image::kRegionAreaFirst + 2 * i + 1] = kAreaPairs[i].check;
      }
    }

    // Mode 1 reads from X + kRegionAreaFirst in slot A. The 400h-byte area must fit whole: at
    // 1FFC00h it ends on the last byte, and at 1FFC01h it would pass the end by one byte.
    const RegionPairs pairs = image::ImageRegionPairs(s, 1, c.x);

    EXPECT_EQ(pairs, c.inside ? kAreaPairs : kNoPairs) << std::hex << "X = " << c.x;
    EXPECT_EQ(std::count_if(pairs.begin(), pairs.end(), image::IsValid), c.inside ? 3 : 0);
  }
}

TEST_F(ImageHeaderTest, TheImageCarriesItsPairsInTheHeaderAndInItsRegionArea) {
  EXPECT_EQ(image::ImageRegionPairs(state, 2, 0), tools::kDefaultRegionPairs);
  EXPECT_EQ(image::ImageRegionPairs(state, 1, tools::kRegionAreaOffset),
            tools::kDefaultRegionPairs);
}

TEST_F(ImageHeaderTest, SlotReadGivesOnlyRangesInsideTheSlot) {
  struct Case {
    Slot slot;
    std::uint32_t offset;
    std::uint32_t length;
    bool inside;
  };
  // Slot A ends at 200000h. A one-byte read at 1FFFFFh fits and a two-byte read there does not. An
  // empty read at the very end is allowed, while one a byte past the end is refused.
  const Case cases[] = {
      {Slot::A, 0, image::kSlotASize, true},
      {Slot::A, 0x1FFFFF, 1, true},
      {Slot::A, 0x1FFFFF, 2, false},
      {Slot::A, 0x200000, 0, true},
      {Slot::A, 0x200001, 0, false},
      {Slot::B, 0, image::kSlotBSize, true},
      {Slot::B, 0, image::kSlotBSize + 1, false},
      {Slot::B, 0xC0000, 0x3D80, true},
      {Slot::B, 0x100000, 1, false},
      // offset + length wraps to 1 in 32 bits.
      {Slot::B, 0xFFFFFFFF, 2, false},
  };
  for (const Case& c : cases) {
    const auto bytes = image::SlotRead(state, c.slot, c.offset, c.length);
    const auto slot = image::SlotBytes(state, c.slot);
    ASSERT_EQ(bytes.has_value(), c.inside) << std::hex << c.offset << "+" << c.length;
    if (c.inside) {
      // A hit is a view into the slot's own bytes at the offset, not a copy of them.
      EXPECT_EQ(bytes->data(), slot.data() + c.offset);
      EXPECT_EQ(bytes->size(), c.length);
    }
  }
}

}  // namespace
