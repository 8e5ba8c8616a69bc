#include "image/embedded_symbols.h"
#include "image/embedded_tag.h"
#include "image/image.h"

namespace image {

ImageState EmbeddedImage() {
  return ImageState{
      .ImageSlotA = std::span<const std::uint8_t, kSlotASize>(brisolt_image_slot_a),
      .ImageSlotB = std::span<const std::uint8_t, kSlotBSize>(brisolt_image_slot_b),
      // The build passes the tag as its four byte values, so no character of it can change
      // how this line is read.
      .VersionTag = {BRISOLT_VERSION_TAG_BYTES, '\0'},
  };
}

}  // namespace image
