// One busy wait's passes, for a thread that polls a status another thread writes: the CPU's
// pause instruction on every pass, and once the wait has spun for a while, the rest of the
// time slice handed to any thread that is ready to run (on a machine with one CPU that is
// the thread that will write the status), and once the wait is long, a wait in the system
// that a change of the status ends. Never a sleep of fixed length.
#pragma once

#include <cstdint>

namespace os {

// Spinning shorter than this costs little and answers a completion at once.
inline constexpr std::uint64_t kSpinBeforeYieldNs = 300'000;
// A yield returns at once when no other thread is ready, so a wait that yields for long keeps
// a core busy (a drive programming its flash for minutes). After this much of the wait, each
// pass waits in the system for the status byte to change, at most kStatusWaitNs.
inline constexpr std::uint64_t kYieldBeforeBlockNs = 5'000'000;
inline constexpr std::uint64_t kStatusWaitNs = 1'000'000;

class SpinWait {
 public:
  // A new wait for the byte at `status` to leave the value it holds now starts: the next
  // passes spin, then yield, then wait in the system. Without a byte they only yield.
  void Begin(const std::uint8_t* status = nullptr);
  void Pass();

 private:
  std::uint64_t startedNs_ = 0;
  const std::uint8_t* status_ = nullptr;
  std::uint8_t waitedValue_ = 0;
};

// The platform's yield: the rest of this thread's time slice to a ready thread, if any.
void GiveUpTimeSlice();
// Returns when the byte no longer holds `value` (at once if it does not now), or at the
// latest after `limitNs`, whichever comes first; it may return earlier. Where the system
// cannot wait on a byte, it yields once.
void WaitWhileByteIs(const std::uint8_t* byte, std::uint8_t value, std::uint64_t limitNs);

}  // namespace os
