#include "commands/fields.h"
#include "image/image.h"

namespace image {

namespace {

// Only a..z change; every other byte, letters of other alphabets included, stays as it is.
std::uint8_t UpperAscii(char c) {
  const auto byte = static_cast<std::uint8_t>(c);
  return (byte >= 'a' && byte <= 'z') ? static_cast<std::uint8_t>(byte - ('a' - 'A')) : byte;
}

}  // namespace

void DecodeVersionTag(ImageState& image) {
  image.ImageModelLetter = UpperAscii(image.VersionTag[0]);
  image.ImageFamilyLetter = UpperAscii(image.VersionTag[1]);
  // Characters are not checked for digits: the arithmetic simply wraps at 256, so "ZZ"
  // gives (42 * 10 + 42) mod 256.
  image.ImageRevision = commands::TwoDigitRevision(static_cast<std::uint8_t>(image.VersionTag[2]),
                                                   static_cast<std::uint8_t>(image.VersionTag[3]));
}

}  // namespace image
