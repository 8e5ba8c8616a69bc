/*
 * Builds synthetic firmware images and binds them into slot storage. MakeTestImage sizes a buffer
 * as header plus payload and fills the payload with a seeded pattern. It then writes the
 * signature, region pairs and payload length into the header, plus the version mark and a second
 * copy of the pairs where the buffer reaches them. BindTestImage copies two images into caller
 * slots, zeroing the rest, and builds a state viewing them. MakeTestImageState chains the two with
 * one image in both slots.
 */
#include "tools/test_image.h"

#include <algorithm>
#include <stdexcept>

namespace tools {

namespace {

// The seed fixes the pattern, so images of equal payload length share payload bytes. It must be
// nonzero, since xorshift from zero stays zero.
constexpr std::uint32_t kPatternSeed = 0x2545F491;

// Most significant byte first: 0xC3D5F is written as 00 0C 3D 5F.
void PutBigEndian32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value) {
  bytes[offset] = static_cast<std::uint8_t>(value >> 24);
  bytes[offset + 1] = static_cast<std::uint8_t>(value >> 16);
  bytes[offset + 2] = static_cast<std::uint8_t>(value >> 8);
  bytes[offset + 3] = static_cast<std::uint8_t>(value);
}

// Two bytes per pair, id then check; the default pairs come out as 44 BB 00 FF 00 FF.
void PutPairs(std::vector<std::uint8_t>& bytes, std::size_t offset,
              const image::RegionPairs& pairs) {
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    bytes[offset + 2 * i] = pairs[i].id;
    bytes[offset + 2 * i + 1] = pairs[i].check;
  }
}

// xorshift32: cheap, fixed for a given seed, and never long runs of one value.
void FillPattern(std::span<std::uint8_t> bytes) {
  std::uint32_t state = kPatternSeed;
  for (std::uint8_t& byte : bytes) {
    // The standard 13/17/5 xorshift32 step; only the top byte of each state is kept.
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    byte = static_cast<std::uint8_t>(state >> 24);
  }
}

}  // namespace

std::vector<std::uint8_t> MakeTestImage(const TestImageOptions& options) {
  if (options.tag.size() != image::kTagLength) {
    throw std::invalid_argument("a version tag has four characters");
  }
  std::vector<std::uint8_t> bytes(image::kHeaderSize + std::size_t{options.payloadLength});
  // The pattern goes in first, so the version mark and RegionArea written below overwrite the
  // pattern at their offsets.
  FillPattern(std::span(bytes).subspan(image::kHeaderSize));

  std::copy(image::ImageSignature.begin(), image::ImageSignature.end(), bytes.begin());
  // Only the signature's last byte changes; the rest of the text stays.
  if (!options.isSigned) {
    bytes[image::kSignatureLength - 1] = 0;
  }
  PutPairs(bytes, image::kRegionPairsOffset, options.regionPairs);
  PutBigEndian32(bytes, image::kPayloadLengthOffset, options.payloadLength);

  // A short payload leaves the buffer below kVersionMarkOffset plus the mark's length, and the
  // mark is then skipped entirely rather than cut.
  if (bytes.size() >= kVersionMarkOffset + kVersionMarkLength) {
    auto mark = bytes.begin() + kVersionMarkOffset;
    mark = std::copy(kVersionMarkPrefix.begin(), kVersionMarkPrefix.end(), mark);
    std::copy(options.tag.begin(), options.tag.end(), mark);
  }
  // The second copy of the pairs needs two bytes per pair past this point.
  const std::size_t area = std::size_t{kRegionAreaOffset} + image::kRegionAreaFirst;
  if (bytes.size() >= area + 2 * image::kRegionPairCount) {
    PutPairs(bytes, area, options.regionPairs);
  }
  return bytes;
}

image::ImageState BindTestImage(std::span<std::uint8_t, image::kSlotASize> slotA,
                                std::span<const std::uint8_t> imageA,
                                std::span<std::uint8_t, image::kSlotBSize> slotB,
                                std::span<const std::uint8_t> imageB, std::string_view tag) {
  // Both checks run before any write, so a throwing call leaves the slots untouched.
  if (imageA.size() > slotA.size() || imageB.size() > slotB.size()) {
    throw std::length_error("the image does not fit its slot");
  }
  if (tag.size() != image::kTagLength) {
    throw std::invalid_argument("a version tag has four characters");
  }
  // copy returns the end of the copied bytes, and zeroing from there to the slot end leaves
  // nothing from an earlier image behind.
  std::fill(std::copy(imageA.begin(), imageA.end(), slotA.begin()), slotA.end(), 0);
  std::fill(std::copy(imageB.begin(), imageB.end(), slotB.begin()), slotB.end(), 0);

  image::ImageState state{.ImageSlotA = slotA, .ImageSlotB = slotB};
  std::copy(tag.begin(), tag.end(), state.VersionTag.begin());
  return state;
}

image::ImageState MakeTestImageState(TestSlots& slots, const TestImageOptions& options) {
  const std::vector<std::uint8_t> bytes = MakeTestImage(options);
  // The fixed-extent spans require the vectors to be exactly slot-sized, as TestSlots' defaults
  // make them.
  return BindTestImage(std::span<std::uint8_t, image::kSlotASize>(slots.a), bytes,
                       std::span<std::uint8_t, image::kSlotBSize>(slots.b), bytes, options.tag);
}

}  // namespace tools
