#include <windows.h>

#include "os/spin.h"

namespace os {

void GiveUpTimeSlice() {
  ::SwitchToThread();
}

// The oldest systems the program runs on cannot wait on an address: it yields.
void WaitWhileByteIs(const std::uint8_t* /*byte*/, std::uint8_t /*value*/,
                     std::uint64_t /*limitNs*/) {
  ::SwitchToThread();
}

}  // namespace os
