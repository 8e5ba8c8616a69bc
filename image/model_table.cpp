/*
 * A fixed table of model families, searched by letter in row order. A compile-time check keeps
 * each fixed row's range a whole number of chunks.
 */
#include "image/model_table.h"

#include <array>

namespace image {

namespace {
constexpr std::array<ModelFamily, 7> kModelFamilies = {{
    {"E", 0x1000, 0x20000, 0xF800, false},
    {"NSV", 0x2000, 0x40000, 0xF800, false},
    {"MF", 0, 0x20000, 0x80, false},
    {"WC", 0, 0x10000, 0x80, false},
    {"UAGRJ", 0, 0x80000, 0x8000, false},
    {"BDL", 0, 0, 0x8000, true},
    {"H", 0, 0x100000, 0x8000, false},
}};

// Each fixed row's whole chunks end exactly at its total.
constexpr bool ChunksCoverTheirRange() {
  for (const ModelFamily& f : kModelFamilies) {
    // E.g. row E: 0x20000 - 0x1000 = 0x1F000, exactly two chunks of 0xF800. BDL, sized by the
    // image, is skipped.
    if (!f.sizedByImage && (f.total - f.start) % f.chunk != 0)
      return false;
  }
  return true;
}
static_assert(ChunksCoverTheirRange());
}  // namespace

const ModelFamily* FindModelFamily(std::uint8_t letter) {
  for (const ModelFamily& f : kModelFamilies) {
    if (f.letters.find(static_cast<char>(letter)) != std::string_view::npos)
      return &f;
  }
  return nullptr;
}

}  // namespace image
