#include "os/spin.h"

#include <chrono>

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
#include <immintrin.h>
#define BRISOLT_CPU_PAUSE() _mm_pause()
#elif defined(__aarch64__)
#define BRISOLT_CPU_PAUSE() __asm__ __volatile__("yield")
#else
#define BRISOLT_CPU_PAUSE() static_cast<void>(0)
#endif

namespace os {
namespace {

std::uint64_t NowNs() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

}  // namespace

void SpinWait::Begin() {
  startedNs_ = NowNs();
}

void SpinWait::Pass() {
  BRISOLT_CPU_PAUSE();
  if (NowNs() - startedNs_ >= kSpinBeforeYieldNs) {
    GiveUpTimeSlice();
  }
}

}  // namespace os
