/*
 * Checks image::DecodeVersionTag on states that hold nothing but a tag. The first two characters
 * become the model and family letters, with a..z raised to capitals and every other byte kept as
 * it is. The last two characters become the revision: ten times the first one's distance from '0'
 * plus the second one's, modulo 256. The tag text itself must come out unchanged.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "image/image.h"

namespace {

struct TagCase {
  std::string_view tag;
  std::uint8_t model;
  std::uint8_t family;
  std::uint8_t revision;
};

const std::array<std::uint8_t, image::kSlotASize> kEmptySlotA{};
const std::array<std::uint8_t, image::kSlotBSize> kEmptySlotB{};

image::ImageState StateWithTag(std::string_view tag) {
  // Both slots view the same zero-filled arrays, so the cases differ only in their tag.
  image::ImageState state{.ImageSlotA = kEmptySlotA, .ImageSlotB = kEmptySlotB};
  std::copy(tag.begin(), tag.end(), state.VersionTag.begin());
  return state;
}

class VersionTagTest : public testing::TestWithParam<TagCase> {};

TEST_P(VersionTagTest, DecodesModelFamilyAndRevision) {
  const TagCase& c = GetParam();
  image::ImageState state = StateWithTag(c.tag);

  image::DecodeVersionTag(state);

  EXPECT_EQ(state.ImageModelLetter, c.model);
  EXPECT_EQ(state.ImageFamilyLetter, c.family);
  EXPECT_EQ(state.ImageRevision, c.revision);
  EXPECT_EQ(std::string_view(state.VersionTag.data()), c.tag) << "the tag text is not changed";
}

// 'A' stands 17 above '0', so DU0A gives 0 * 10 + 17 = 17, and lower-case du07 decodes to the same
// letters as DU07.
INSTANTIATE_TEST_SUITE_P(Tags, VersionTagTest,
                         testing::Values(TagCase{"DU07", 'D', 'U', 7}, TagCase{"du07", 'D', 'U', 7},
                                         TagCase{"DU0A", 'D', 'U', 17},
                                         // (42 * 10 + 42) mod 256.
                                         TagCase{"DUZZ", 'D', 'U', 206},
                                         TagCase{"BH99", 'B', 'H', 99},
                                         // The bytes just outside a..z stay as they are.
                                         TagCase{"`{00", '`', '{', 0},
                                         TagCase{"az10", 'A', 'Z', 10},
                                         // Below '0' the digit values wrap: (-1 * 10 - 1) mod 256.
                                         TagCase{"E1//", 'E', '1', 245},
                                         TagCase{"\xE4\xF6"
                                                 "00",
                                                 0xE4, 0xF6, 0}));

}  // namespace
