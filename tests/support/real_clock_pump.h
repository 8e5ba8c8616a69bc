// A message pump for programs that drive the transport without a window: message processing
// does nothing and the clock is the real one, so that a real drive's time is waited for.
#pragma once

#include <chrono>
#include <cstdint>
#include <thread>

#include "ui/message_pump.h"

namespace test_support {

class RealClockPump final : public ui::MessagePump {
 public:
  void ProcessMessages() override {}
  std::uint64_t NowMs() override {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
  }
  void SpinPause() override { std::this_thread::yield(); }
};

}  // namespace test_support
