// How the image goes to the drives of this run: what the selected drive's model family and
// answers decided at start-up. Every candidate matches the image's model letter, so one plan
// serves every pass.
#pragma once

#include <cstdint>

namespace update {

struct UpdateParameters {
  std::uint32_t start = 0;
  std::uint32_t total = 0;
  std::uint32_t chunk = 0;
  std::uint32_t flashSize = 0;
};

struct UploadPlan {
  UpdateParameters params{};
  // 2: the whole image with its header goes from slot B (a signed image for a 2 MiB family);
  // 1: chunks of slot A go.
  std::uint8_t imageMode = 1;
  // The payload length that slot B's header gives, for the 2 MiB families.
  std::uint32_t imageLength = 0;
};

}  // namespace update
