// The narrow view of the application that lower layers get: process pending messages once,
// read the widget set's monotonic clock, and take one pass of a busy wait.
#pragma once

#include <cstdint>

namespace ui {

class MessagePump {
 public:
  virtual ~MessagePump() = default;
  // Processes every pending window message once (timers, repaints, user input).
  virtual void ProcessMessages() = 0;
  // Milliseconds on the widget set's monotonic clock (virtual in the headless set).
  virtual std::uint64_t NowMs() = 0;
  // One pass of a busy wait that processes no messages. The headless set moves its virtual
  // clock on by a small step so that a bounded wait ends; real sets return at once.
  virtual void SpinPause() = 0;
};

}  // namespace ui
