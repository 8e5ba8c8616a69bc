// Reads of the image header and the slots: payload length, signature, region identifiers
// and the bounded slot read that stages upload chunks. None of them sends a command.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "commands/fields.h"
#include "image/image.h"

namespace image {

enum class Slot : std::uint8_t { A, B };

inline constexpr std::size_t kSignatureLength = 14;
// "VYK F/W File  ", ending in two blanks, without a terminator.
inline constexpr std::array<std::uint8_t, kSignatureLength> ImageSignature = {
    'V', 'Y', 'K', ' ', 'F', '/', 'W', ' ', 'F', 'i', 'l', 'e', ' ', ' '};

inline constexpr std::size_t kRegionPairsOffset = 14;
inline constexpr std::size_t kPayloadLengthOffset = 26;
// The RegionArea ends at X + 3FFh; its six bytes start at X + 3FAh.
inline constexpr std::uint32_t kRegionAreaFirst = 0x3FA;
inline constexpr std::uint32_t kRegionAreaLast = 0x3FF;

// The region identifiers are read the same way from the image and from a drive's reply.
using commands::IsValid;
using commands::kRegionPairCount;
using commands::RegionPair;
using commands::RegionPairs;

std::span<const std::uint8_t> SlotBytes(const ImageState& image, Slot slot);

// Header bytes 26..29 of the slot, most significant first.
std::uint32_t PayloadLength(const ImageState& image, Slot slot);

// True when ImageSlotB begins with the 14 bytes of ImageSignature.
bool IsSigned(const ImageState& image);

// The image's three region identifiers: header bytes 14..19 of ImageSlotB in image mode 2,
// otherwise the RegionArea of ImageSlotA at the drive-supplied offset x. An x whose area
// would end past ImageSlotA yields three zero pairs, none of them valid, and reads nothing.
RegionPairs ImageRegionPairs(const ImageState& image, std::uint8_t mode, std::uint32_t x);

// The bytes offset .. offset + length - 1 of the slot; nothing when they do not all lie
// inside it.
std::optional<std::span<const std::uint8_t>> SlotRead(const ImageState& image, Slot slot,
                                                      std::uint32_t offset, std::uint32_t length);

}  // namespace image
