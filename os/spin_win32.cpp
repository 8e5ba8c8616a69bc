#include <windows.h>

#include "os/spin.h"

namespace os {

void GiveUpTimeSlice() {
  ::SwitchToThread();
}

}  // namespace os
