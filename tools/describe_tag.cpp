// Says which drives a build updates, for the release's notes: the version tag, the model
// letter the program reads from it and the letters of that model's family, on one line.
// Usage: brisolt_describe_tag <version tag>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "image/image.h"
#include "update/model_families.h"

int main(int argc, char** argv) {
  if (argc != 2 || std::string_view(argv[1]).size() != image::kTagLength) {
    std::fprintf(stderr, "usage: %s <four-character version tag>\n", argv[0]);
    return 2;
  }
  // Only the tag is read: the slots stay empty.
  static constexpr std::array<std::uint8_t, image::kSlotASize> kNoSlotA{};
  static constexpr std::array<std::uint8_t, image::kSlotBSize> kNoSlotB{};
  image::ImageState image{kNoSlotA, kNoSlotB};
  std::copy_n(argv[1], image::kTagLength, image.VersionTag.begin());
  image::DecodeVersionTag(image);
  const update::ModelFamily* family = update::FindModelFamily(image.ImageModelLetter);
  if (family == nullptr) {
    std::fprintf(stderr, "%s: no model family has the letter of %s\n", argv[0], argv[1]);
    return 1;
  }
  std::printf("%s %c %.*s\n", image.VersionTag.data(), image.ImageModelLetter,
              static_cast<int>(family->letters.size()), family->letters.data());
  return 0;
}
