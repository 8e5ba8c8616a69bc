/*
 * Checks CopyBytes, which copies count bytes from source plus offset into the destination and
 * stores a zero byte right after them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "transport/transport.h"

namespace {

TEST(CopyBytes, CountZeroStoresOnlyTheTerminator) {
  const std::vector<std::uint8_t> source(16, 0x55);
  std::vector<std::uint8_t> destination(4, 0xEE);
  transport::CopyBytes(source.data(), 3, 0, destination.data());
  // With a count of zero, the offset is not used and only the first destination byte becomes zero.
  EXPECT_EQ(destination, (std::vector<std::uint8_t>{0x00, 0xEE, 0xEE, 0xEE}));
}

TEST(CopyBytes, LargestChunkAndItsTerminatorFitTheDataBuffer) {
  constexpr std::uint32_t kChunk = 0xF800;
  // 0x10800 plus 0xF800 is exactly 0x20000, so the copy ends at the slot's last byte.
  constexpr std::int32_t kOffset = 0x10800;
  std::vector<std::uint8_t> slot(0x20000);
  for (std::size_t i = 0; i < slot.size(); ++i) {
    // The pattern repeats only every 256 bytes, so a copy taken from a misplaced offset would not
    // match.
    slot[i] = static_cast<std::uint8_t>(i * 7 + 1);
  }
  auto t = std::make_unique<transport::Transport>();
  t->DataBuffer.fill(0xEE);

  transport::CopyBytes(slot.data(), kOffset, kChunk, t->DataBuffer.data());

  EXPECT_TRUE(
      std::equal(t->DataBuffer.begin(), t->DataBuffer.begin() + kChunk, slot.begin() + kOffset));
  EXPECT_EQ(t->DataBuffer[kChunk], 0x00);
  // Bytes past the terminator keep 0xEE, so nothing is written beyond it.
  EXPECT_TRUE(std::all_of(t->DataBuffer.begin() + kChunk + 1, t->DataBuffer.end(),
                          [](std::uint8_t b) { return b == 0xEE; }));
}

}  // namespace
