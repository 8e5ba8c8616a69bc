// The symbols that the generated assembler file defines: the marker bytes and the two slots,
// laid out one after the other in read-only data. Only EmbeddedImage and the layout tests
// name them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/image.h"

namespace image {

inline constexpr std::size_t kMarkerLength = 6;

}  // namespace image

extern "C" const std::uint8_t brisolt_image_marker[image::kMarkerLength];
extern "C" const std::uint8_t brisolt_image_slot_a[image::kSlotASize];
extern "C" const std::uint8_t brisolt_image_slot_b[image::kSlotBSize];
