/*
 * Begin records the start time and the status byte's current value; each Pass pauses the CPU,
 * then, by the time spent since Begin, returns, yields, or waits for that byte to change.
 */
#include "os/spin.h"

#include <atomic>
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

void SpinWait::Begin(const std::uint8_t* status) {
  startedNs_ = NowNs();
  status_ = status;
  if (status_ != nullptr) {
    // An atomic acquire read, since another thread writes the byte; later passes wait for it to
    // leave this value.
    waitedValue_ = std::atomic_ref<std::uint8_t>(const_cast<std::uint8_t&>(*status_))
                       .load(std::memory_order_acquire);
  }
}

void SpinWait::Pass() {
  BRISOLT_CPU_PAUSE();
  const std::uint64_t spent = NowNs() - startedNs_;
  if (spent < kSpinBeforeYieldNs) {
    return;
  }
  // From 300 µs to 5 ms of the wait it yields; with no byte it keeps yielding however long the
  // wait.
  if (spent < kYieldBeforeBlockNs || status_ == nullptr) {
    GiveUpTimeSlice();
    return;
  }
  WaitWhileByteIs(status_, waitedValue_, kStatusWaitNs);
}

}  // namespace os
