// A library with the manager's file name and entry points that no run may load: the moment
// it is loaded it leaves a mark in the current directory.
#include <cstdint>
#include <cstdio>

namespace {

void Mark() {
  if (std::FILE* f = std::fopen("planted-library-was-loaded", "w"))
    std::fclose(f);
}

[[gnu::constructor]] void MarkOnLoad() {
  Mark();
}

}  // namespace

extern "C" [[gnu::visibility("default")]] std::uint32_t GetASPI32SupportInfo() {
  Mark();
  return 0x0101;  // one adapter, status complete
}

extern "C" [[gnu::visibility("default")]] std::uint32_t SendASPI32Command(void*) {
  Mark();
  return 0x04;  // every request fails
}
