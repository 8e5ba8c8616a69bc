// The model family table: a drive's model letter to the upload range and chunk size.
#pragma once

#include <cstdint>
#include <string_view>

namespace image {

struct ModelFamily {
  std::string_view letters;
  std::uint32_t start;
  std::uint32_t total;
  std::uint32_t chunk;
  // The 2 MiB families: the flash size is checked, the image mode follows the signature of
  // slot B, and total is the image's own length with its header.
  bool sizedByImage;
};

inline constexpr std::uint32_t kTwoMiBFlash = 0x200000;

// The row of a letter, compared as a raw byte (a lower-case letter has no row); null when
// no row has it.
const ModelFamily* FindModelFamily(std::uint8_t letter);

}  // namespace image
