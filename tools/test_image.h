// Synthetic firmware images: the default image that the build embeds when no image file is
// given, and the images that tests lay into their own slots. The payload is a fixed
// pseudo-random pattern, so a lost, repeated or shifted chunk shows in a flash dump.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "image/header.h"
#include "image/image.h"

namespace tools {

inline constexpr std::uint32_t kDefaultPayloadLength = 0xC3D5F;

// Every image names its own version as "FWREV=" and its four-character tag at this offset,
// inside the range that the upload of every model family covers.
inline constexpr std::size_t kVersionMarkOffset = 0x4000;
inline constexpr std::string_view kVersionMarkPrefix = "FWREV=";
inline constexpr std::size_t kVersionMarkLength = kVersionMarkPrefix.size() + image::kTagLength;

// The offset X at which the images carry their region identifiers a second time, as the
// RegionArea that a drive points to for the image without a signature.
inline constexpr std::uint32_t kRegionAreaOffset = 0x8000;

inline constexpr image::RegionPairs kDefaultRegionPairs = {
    image::RegionPair{0x44, 0xBB}, image::RegionPair{0x00, 0xFF}, image::RegionPair{0x00, 0xFF}};

struct TestImageOptions {
  // Exactly four characters.
  std::string_view tag = "DU07";
  std::uint32_t payloadLength = kDefaultPayloadLength;
  // Unsigned images carry the signature text with its last blank replaced by a zero byte.
  bool isSigned = true;
  image::RegionPairs regionPairs = kDefaultRegionPairs;
};

// The header and payload of one image. The version mark and the RegionArea are written only
// where the payload reaches over them. Throws std::invalid_argument for a tag that is not
// four characters long.
std::vector<std::uint8_t> MakeTestImage(const TestImageOptions& options);

// Zero-fills the two caller-owned slots, copies an image to offset 0 of each and returns a
// state that views them with the given tag, as the program has it before start-up. Throws
// std::length_error when an image does not fit its slot.
image::ImageState BindTestImage(std::span<std::uint8_t, image::kSlotASize> slotA,
                                std::span<const std::uint8_t> imageA,
                                std::span<std::uint8_t, image::kSlotBSize> slotB,
                                std::span<const std::uint8_t> imageB, std::string_view tag);

// Slot storage for a test: the two slots at their exact sizes, so that a read past a slot's
// end is a read past the allocation.
struct TestSlots {
  std::vector<std::uint8_t> a = std::vector<std::uint8_t>(image::kSlotASize);
  std::vector<std::uint8_t> b = std::vector<std::uint8_t>(image::kSlotBSize);
};

// The same image in both slots, as the program carries it, with the tag of `options`.
image::ImageState MakeTestImageState(TestSlots& slots, const TestImageOptions& options);

}  // namespace tools
