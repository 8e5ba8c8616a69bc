// One busy wait's passes, for a thread that polls a status another thread writes: the CPU's
// pause instruction on every pass, and once the wait has spun for a while, the rest of the
// time slice handed to any thread that is ready to run (on a machine with one CPU that is
// the thread that will write the status). Never a sleep of fixed length.
#pragma once

#include <cstdint>

namespace os {

// Spinning shorter than this costs little and answers a completion at once.
inline constexpr std::uint64_t kSpinBeforeYieldNs = 300'000;

class SpinWait {
 public:
  // A new wait starts: the next passes spin before they yield.
  void Begin();
  void Pass();

 private:
  std::uint64_t startedNs_ = 0;
};

// The platform's yield: the rest of this thread's time slice to a ready thread, if any.
void GiveUpTimeSlice();

}  // namespace os
