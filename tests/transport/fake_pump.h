// The window as the transport sees it, for tests: counts message processing, and keeps a
// virtual clock that each spin of a wait moves on by one millisecond. The simulator moves the
// same clock by each command's time.
#pragma once

#include <cstdint>
#include <thread>

#include "aspi/sim/clock.h"
#include "ui/message_pump.h"

namespace testing_support {

class FakePump final : public ui::MessagePump, public aspi::sim::Clock {
 public:
  void ProcessMessages() override { ++processed; }
  std::uint64_t NowMs() override { return now; }
  void SpinPause() override {
    ++spins;
    now += spinStepMs;
    // Lets a worker thread of the manager run on a machine with few cores.
    std::this_thread::yield();
  }
  void Advance(std::uint64_t ms) override { now += ms; }

  std::uint64_t now = 0;
  std::uint64_t spinStepMs = 1;
  std::uint64_t processed = 0;
  std::uint64_t spins = 0;
};

}  // namespace testing_support
