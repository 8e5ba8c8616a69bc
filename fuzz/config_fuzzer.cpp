// libFuzzer: the simulator's configuration parser on any text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz/config_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto problems = fuzz::RunConfigParser({data, size});
  // Any unsound parse prints each problem and aborts, so libFuzzer keeps the input as a crash.
  if (!problems.empty()) {
    for (const auto& p : problems)
      std::fprintf(stderr, "unsound parse: %s\n", p.c_str());
    std::abort();
  }
  return 0;
}
