// Writes the synthetic firmware image that the build embeds when no image file is given.
// Usage: brisolt_make_image <output file> <version tag>
#include <cstdio>
#include <exception>
#include <fstream>
#include <string_view>
#include <vector>

#include "tools/test_image.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <output file> <version tag>\n", argv[0]);
    return 2;
  }
  try {
    const std::vector<std::uint8_t> bytes =
        tools::MakeTestImage(tools::TestImageOptions{.tag = std::string_view(argv[2])});
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
      return 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
    return 1;
  }
  return 0;
}
