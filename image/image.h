// The firmware image as the program sees it: two constant slots, the version tag and the
// values decoded from them at start-up. The running program binds one ImageState to the
// embedded data (EmbeddedImage); tests build their own with other tags and slot contents.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace image {

inline constexpr std::size_t kSlotASize = 0x200000;
inline constexpr std::size_t kSlotBSize = 0x100000;
inline constexpr std::size_t kHeaderSize = 32;
inline constexpr std::size_t kTagLength = 4;

struct ImageState {
  std::span<const std::uint8_t, kSlotASize> ImageSlotA;
  std::span<const std::uint8_t, kSlotBSize> ImageSlotB;
  // Four characters and a terminating zero.
  std::array<char, kTagLength + 1> VersionTag{};

  std::uint8_t ImageModelLetter = 0;
  std::uint8_t ImageFamilyLetter = 0;
  std::uint8_t ImageRevision = 0;
};

// The state bound to the image embedded at build time, as it is when the program starts.
ImageState EmbeddedImage();

// Decodes VersionTag into ImageModelLetter, ImageFamilyLetter and ImageRevision. The tag is
// not validated: any four bytes yield values.
void DecodeVersionTag(ImageState& image);

}  // namespace image
