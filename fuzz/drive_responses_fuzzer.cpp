// libFuzzer: the whole program against drives that answer with the fuzz input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz/drive_responses.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::DriveResponseRun run = fuzz::RunDriveResponses({data, size});
  if (!run.problems.empty()) {
    for (const auto& p : run.problems)
      std::fprintf(stderr, "unsound run: %s\n", p.c_str());
    std::abort();
  }
  return 0;
}
