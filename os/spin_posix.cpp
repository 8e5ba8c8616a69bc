#include <sched.h>

#if defined(__linux__)
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <ctime>
#endif

#include "os/spin.h"

namespace os {

void GiveUpTimeSlice() {
  sched_yield();
}

#if defined(__linux__)
// The kernel waits on an aligned 32-bit word: the one that holds the byte. It returns at
// once when the word no longer holds what was read, so a status written between the read
// and the call is not missed; a writer that does not wake the waiter is seen at the limit.
void WaitWhileByteIs(const std::uint8_t* byte, std::uint8_t value, std::uint64_t limitNs) {
  const auto base = reinterpret_cast<std::uintptr_t>(byte) & ~std::uintptr_t{3};
  const auto* word = reinterpret_cast<const std::uint32_t*>(base);
  // Read as one atomic word: the status byte in it is written by another thread meanwhile.
  const std::uint32_t seen = __atomic_load_n(word, __ATOMIC_RELAXED);
  if (std::atomic_ref<std::uint8_t>(const_cast<std::uint8_t&>(*byte))
          .load(std::memory_order_acquire) != value) {
    return;
  }
  timespec limit{};
  limit.tv_sec = static_cast<std::time_t>(limitNs / 1'000'000'000);
  limit.tv_nsec = static_cast<long>(limitNs % 1'000'000'000);
  ::syscall(SYS_futex, word, FUTEX_WAIT_PRIVATE, seen, &limit, nullptr, 0);
}
#else
void WaitWhileByteIs(const std::uint8_t* /*byte*/, std::uint8_t /*value*/,
                     std::uint64_t /*limitNs*/) {
  sched_yield();
}
#endif

}  // namespace os
