// The narrow view of the application that lower layers get: process pending messages once,
// read the widget set's monotonic clock, and begin a busy wait and take its passes.
#pragma once

#include <cstdint>

namespace ui {

class MessagePump {
 public:
  virtual ~MessagePump() = default;
  // Processes every pending window message once (timers, repaints, user input).
  virtual void ProcessMessages() = 0;
  // Milliseconds on the widget set's monotonic clock (virtual in the headless set, unless it
  // runs on the real clock).
  virtual std::uint64_t NowMs() = 0;
  // One pass of a busy wait that processes no messages. The headless set moves its virtual
  // clock on by a small step so that a bounded wait ends; real sets pause the CPU, yield it
  // once the wait, begun by BeginSpin, has spun for a few hundred microseconds, and after a
  // few milliseconds wait in the system, a millisecond at most, for the status to change.
  virtual void SpinPause() = 0;
  // `status` is the byte whose change ends the wait (the request's SRB_Status).
  virtual void BeginSpin(const std::uint8_t* /*status*/) {}
};

}  // namespace ui
