// The busy wait for a request's status byte: once it is long it waits in the system, but it
// never waits for a byte that has already changed, and a change made by another thread ends
// it. The byte sits at offset 1 of an aligned word, as SRB_Status does in the request.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "os/spin.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint8_t kPending = 0x00;
constexpr std::uint8_t kDone = 0x01;

std::uint8_t Load(std::uint8_t& byte) {
  return std::atomic_ref<std::uint8_t>(byte).load(std::memory_order_acquire);
}

TEST(StatusWait, AByteThatHasChangedIsNotWaitedFor) {
  alignas(4) std::array<std::uint8_t, 4> record{0x02, kDone, 0x07, 0x10};
  const auto started = Clock::now();
  os::WaitWhileByteIs(&record[1], kPending, 60'000'000'000);  // a minute, if it waited
  EXPECT_LT(Clock::now() - started, std::chrono::seconds(30));
}

// Past the spinning and the yielding, the passes wait in the system until the byte changes.
TEST(StatusWait, AChangeFromAnotherThreadEndsALongWait) {
  alignas(4) std::array<std::uint8_t, 4> record{0x02, kPending, 0x07, 0x10};
  os::SpinWait wait;
  wait.Begin(&record[1]);
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    std::atomic_ref<std::uint8_t>(record[1]).store(kDone, std::memory_order_release);
  });
  int passes = 0;
  while (Load(record[1]) == kPending) {
    wait.Pass();
    ++passes;
  }
  writer.join();
  EXPECT_EQ(record[0], 0x02);
  EXPECT_EQ(record[2], 0x07);
  EXPECT_GT(passes, 0);
}

}  // namespace
